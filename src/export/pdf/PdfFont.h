#pragma once
// One font face of a PDF document: the glyphs the pages used, the characters each stands for,
// and the Type0 font (Identity-H, CIDFontType2 or CIDFontType0 with an embedded subset, /W,
// descriptor, ToUnicode) written at the end.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/pdf/TrueTypeFont.h"
#include "platform/Canvas.h"

namespace qpx {

class LoadedFont;
class PdfWriter;

class TqpxPDFFont {
public:
  // Reads and checks the face's font data once; a damaged font throws TrueTypeError.
  TqpxPDFFont(const FontFace& face, int index);

  const std::string& Name() const { return name_; }  // resource name, "F1"
  int Reference() const { return reference_; }
  void SetReference(int object) { reference_ = object; }
  const FontFace& Face() const { return face_; }

  // Records a glyph; the first text given for a glyph is the one kept.
  // Records a glyph and the characters it shows (null: not known, the font's cmap tells);
  // the first known text of a glyph is kept.
  void Use(std::uint32_t glyph, const std::u32string* text);
  // Advance in 1/1000 em, as the /W array states it.
  int Width(std::uint32_t glyph) const { return ttf_ ? ttf_->get_GlyphWidth(glyph) : 0; }
  // 1/1000 em.
  double UnderlinePosition() const, UnderlineThickness() const, StrikePosition() const, StrikeThickness() const;

  // Writes font file, descriptor, descendant font, ToUnicode and the Type0 font at Reference().
  // `warnings` collects what the reader accepted but found wrong; under PDF/A a face without
  // outlines is an error.
  void Write(PdfWriter& w, bool embed, bool compress, bool pdfA, std::vector<std::string>& warnings);

  // Six capital letters that name this subset (from the glyphs it holds).
  std::string SubsetTag() const;
  // The ToUnicode program.
  std::string ToUnicode() const;
  std::vector<std::uint32_t> GlyphIds() const;

private:
  FontFace face_;
  std::string name_;
  int reference_ = 0;
  LoadedFont* loaded_ = nullptr;
  TrueTypeCollection collection_;
  TrueTypeFont* ttf_ = nullptr;
  struct Use_ {
    std::u32string text;
    bool known = false;
  };
  std::map<std::uint32_t, Use_> glyphs_;
  std::multimap<std::uint32_t, char32_t> reverse_;
  bool reverseReady_ = false;
};

}  // namespace qpx
