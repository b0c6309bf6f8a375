#pragma once
// Reading a TrueType font or collection in memory and building a subset that keeps the outlines
// of the glyphs a document uses. Glyph ids never change, so text written as glyph ids with the
// whole font stays valid with the subset.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/pdf/TrueTypeTables.h"

namespace qpx {

enum class TChecksumAction { Ignore, Throw, Warn };

class TrueTypeFont {
public:
  // The font whose offset table starts at `selector` inside `data` (the whole file); `file`
  // names it in messages. `data` must outlive the font.
  TrueTypeFont(const std::uint8_t* data, std::size_t size, std::size_t selector, std::string file,
               TChecksumAction action = TChecksumAction::Warn);

  // Reads the directory, loads and checks the tables; throws TrueTypeError naming the file and
  // the table for damaged data.
  void PrepareFont(const std::set<std::string>& skipList = DefaultSkipList());
  static const std::set<std::string>& DefaultSkipList();

  // Outlines in CFF form ("OTTO"): embedded as the CFF table, never as a TrueType font file.
  bool IsCFF() const { return cff_ != nullptr; }
  // Neither glyf nor CFF outlines: there is nothing to embed.
  bool HasOutlines() const { return IsCFF() || (glyph_table && index_to_location); }
  // The raw CFF table.
  std::string CffData() const;

  std::string FamilyName() const;
  std::string FullName() const;
  std::string PostScriptName() const;
  std::string SubstitutionName;

  std::uint16_t NumGlyphs() const { return profile ? profile->numGlyphs : 0; }
  int UnitsPerEm() const { return font_header ? font_header->unitsPerEm : 1000; }
  std::uint32_t GlyphOfChar(char32_t c) const { return cmap_table ? cmap_table->GlyphOf(c) : 0; }
  // The glyph of the blank, from the character map (0 when the font maps none).
  std::uint32_t SpaceGlyph() const { return GlyphOfChar(U' '); }

  // Glyphs to keep; a value beyond 16 bits fails with "Format error".
  void AddCharacterToKeepList(std::uint32_t glyph);
  void SetUsedGlyphs(const std::vector<std::uint32_t>& glyphs);
  const std::vector<std::uint32_t>& UsedGlyphs() const { return ListOfUsedGlyphs; }

  // The keep list with glyph 0 and every component at any depth, ascending.
  std::vector<std::uint32_t> BuildGlyphIndexList() const;
  // A complete TrueType file in which only the kept glyphs have outlines.
  std::string PackFont();

  // hmtx advance of a glyph in 1/1000 em (rounded to even).
  int get_GlyphWidth(std::uint32_t glyph) const;

  // Checksum mismatches and other things that were accepted but are not right.
  const std::vector<std::string>& Warnings() const { return warnings_; }
  const std::string& File() const { return file_; }

  std::unique_ptr<FontHeaderClass> font_header;
  std::unique_ptr<HorizontalHeaderClass> horizontal_header;
  std::unique_ptr<MaximumProfileClass> profile;
  std::unique_ptr<HorizontalMetrixClass> horizontal_metrix_table;
  std::unique_ptr<IndexToLocationClass> index_to_location;
  std::unique_ptr<GlyphTableClass> glyph_table;
  std::unique_ptr<CmapTableClass> cmap_table;
  std::unique_ptr<NameTableClass> name_table;
  std::unique_ptr<PostScriptClass> postscript;
  std::unique_ptr<OS2WindowsMetricsClass> windows_metrix;
  // Every table of the directory that was not skipped, in directory order.
  std::vector<std::unique_ptr<TrueTypeTable>> ListOfTables;

  static constexpr int kMaxComponentDepth = 32;

private:
  ttf::Span TableSpan(const TrueTypeTable& t) const;
  const TrueTypeTable* Find(const char tag[5]) const;
  void Warn(std::string text);
  [[noreturn]] void Fail(const std::string& why) const;

  const std::uint8_t* beginfile_ptr;
  std::size_t size_;
  std::size_t selector_;
  std::string file_;
  TChecksumAction checksum_action;
  const TrueTypeTable* cff_ = nullptr;
  std::vector<std::uint32_t> ListOfUsedGlyphs;
  std::vector<std::string> warnings_;
};

class TrueTypeCollection {
public:
  // Parses a single font ("\0\1\0\0", "true", "OTTO") or a collection ("ttcf"); the bytes are
  // kept by the collection.
  void Initialize(std::string data, std::string file);
  // The same over bytes the caller keeps alive (a face's file data, read once per process).
  void InitializeBorrowed(std::string_view data, std::string file);
  std::size_t Count() const { return fonts_collection.size(); }
  TrueTypeFont& Font(std::size_t i) { return *fonts_collection.at(i); }
  // The face at the locator's index; when there is no such face, the first whose full or
  // family name matches `name` (case ignored), else the first with a substitution name.
  TrueTypeFont& LoadFont(int faceIndex, const std::string& name = {});

private:
  std::string owned_;
  std::string_view data_;
  std::string file_;
  std::vector<std::unique_ptr<TrueTypeFont>> fonts_collection;
};

}  // namespace qpx
