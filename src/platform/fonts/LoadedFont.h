#pragma once
// One font face loaded through FreeType: its file data, metrics, character map, raw sfnt
// tables and unhinted advance tables per pixel size. Faces live in a process-wide cache and are
// never released before exit, so pointers to them and to their tables stay valid.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qpx {

// Face-wide metrics in font units, as the font's tables state them.
struct FaceMetrics {
  int unitsPerEm = 1000;
  int ascender = 0;        // hhea ascender (positive)
  int descender = 0;       // hhea descender (negative)
  int lineGap = 0;         // hhea line gap
  int winAscent = 0;       // OS/2 usWinAscent, or the hhea ascender when there is no OS/2 table
  int winDescent = 0;      // OS/2 usWinDescent (positive)
  int capHeight = 0;
  int xHeight = 0;
  int avgCharWidth = 0;
  int weightClass = 400;
  int bboxXMin = 0, bboxYMin = 0, bboxXMax = 0, bboxYMax = 0;
  int underlinePosition = 0, underlineThickness = 0;
  int strikeoutPosition = 0, strikeoutSize = 0;
  long double italicAngle = 0;
  int numGlyphs = 0;
};

// Advances of every glyph of one face at one pixel size, in 1/65536 pixel (16.16), unhinted.
struct AdvanceTable {
  int pixelSize = 0;
  std::vector<std::int64_t> advance;  // indexed by glyph id
  std::int64_t Of(std::uint32_t glyph) const { return glyph < advance.size() ? advance[glyph] : 0; }
};

class LoadedFont {
public:
  // The face of a file, loaded once per process. Throws qpx::FormatError naming the file for a
  // file that is missing or not a font.
  static LoadedFont& Get(const std::string& file, int faceIndex);

  // Makes sure the face cache exists; a cache of objects that point into faces calls this
  // first, so that the faces outlive it at exit.
  static void KeepFacesAlive();

  ~LoadedFont();
  LoadedFont(const LoadedFont&) = delete;
  LoadedFont& operator=(const LoadedFont&) = delete;

  const std::string& File() const { return file_; }
  int FaceIndex() const { return index_; }
  const std::string& FamilyName() const { return family_; }
  const std::string& StyleName() const { return styleName_; }
  const std::string& PostScriptName() const { return psName_; }
  const FaceMetrics& Metrics() const { return metrics_; }

  // Glyph id of a character, 0 when the face lacks it. Lock-free.
  std::uint32_t GlyphIndex(char32_t c) const {
    if (c < 0x10000) return bmp_[c];
    auto it = astral_.find(c);
    return it == astral_.end() ? 0 : it->second;
  }

  // The advance table for a pixel size, filled on first use (one lock around creation).
  const AdvanceTable& Advances(int pixelSize);

  // A raw sfnt table (tag as four characters, e.g. "head"); empty when the face lacks it.
  std::vector<std::uint8_t> Table(const char tag[4]) const;
  // The whole font file as loaded.
  const std::vector<std::uint8_t>& FileData() const { return data_; }

  // Opaque handles for the shaper in this folder.
  void* FreeTypeFace() const { return ftFace_; }

private:
  LoadedFont() = default;
  void Load(const std::string& file, int faceIndex);

  std::string file_;
  int index_ = 0;
  std::string family_, styleName_, psName_;
  FaceMetrics metrics_;
  std::vector<std::uint8_t> data_;
  std::vector<std::uint16_t> bmp_;
  std::unordered_map<char32_t, std::uint32_t> astral_;
  void* ftFace_ = nullptr;
  mutable std::mutex mutex_;  // guards the FreeType face and the table map
  std::unordered_map<int, std::unique_ptr<AdvanceTable>> tables_;
};

// Pixel size of a font size in points at a resolution: round(points * ppi / 72), ties to even,
// kept within 1..kMaxPixelSize so that absurd sizes neither overflow nor exhaust memory.
inline constexpr int kMaxPixelSize = 8192;
int PixelSizeFor(long double points, int ppi);

}  // namespace qpx
