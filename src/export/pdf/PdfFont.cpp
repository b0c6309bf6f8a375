/*
 * Collects the glyphs that pages draw with one font face and, at the end, writes that face as a
 * Type0 font with Identity-H encoding. Use records each glyph id in an ordered map, with the text
 * it stands for when the caller knows it. Write then emits the objects in this order: the embedded
 * font program when there is one, the descriptor, the ToUnicode stream, the descendant CID font,
 * and last the Type0 dictionary at the object number set earlier through SetReference. The subset
 * tag, the /W widths and the ToUnicode entries all walk the same map in ascending glyph order.
 */
#include "export/pdf/PdfFont.h"

#include <algorithm>
#include <cmath>

#include "export/pdf/PdfObjects.h"
#include "platform/Crypto.h"
#include "platform/fonts/LoadedFont.h"

namespace qpx {

namespace {

// Keeps every bfchar block to a bounded size; ToUnicode splits longer lists into several blocks.
constexpr std::size_t kBfcharBlock = 100;  // entries per beginbfchar block, at most

// Four uppercase hex digits from the low 16 bits, filled from the last digit backwards; for
// example 0x41 becomes "0041".
std::string Hex4(std::uint32_t v) {
  static const char* d = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = d[v & 15];
  return s;
}

// Characters as UTF-16BE hex, pairs for those beyond the BMP.
std::string Utf16Hex(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    // A supplementary character becomes a surrogate pair; for example U+1F600 minus 0x10000 is
    // 0xF600, which gives D83D and DE00. Lone surrogate code points and values above 0x10FFFF fall
    // through both branches and are dropped.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out += Hex4(0xD800 + (c >> 10));
      out += Hex4(0xDC00 + (c & 0x3FF));
    } else if (c < 0xD800 || (c >= 0xE000 && c < 0x10000)) {
      out += Hex4(c);
    }
  }
  return out;
}

std::string Ref(int n) { return std::to_string(n) + " 0 R"; }

}  // namespace

TqpxPDFFont::TqpxPDFFont(const FontFace& face, int index) : face_(face), name_("F" + std::to_string(index)) {
  loaded_ = &LoadedFont::Get(face.file, face.index);
  const auto& data = loaded_->FileData();
  collection_.InitializeBorrowed(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), face.file);
  ttf_ = &collection_.LoadFont(face.index);
}

void TqpxPDFFont::Use(std::uint32_t glyph, const std::u32string* text) {
  // try_emplace leaves an existing entry untouched, so a glyph's first known text stays. A later
  // call with null text does not clear it.
  auto [it, added] = glyphs_.try_emplace(glyph);
  if (text != nullptr && !it->second.known) {
    it->second.text = *text;
    it->second.known = true;
  }
  (void)added;
}

std::vector<std::uint32_t> TqpxPDFFont::GlyphIds() const {
  std::vector<std::uint32_t> ids;
  for (const auto& [g, u] : glyphs_) ids.push_back(g);
  return ids;
}

double TqpxPDFFont::UnderlinePosition() const {
  const FaceMetrics& m = loaded_->Metrics();
  // Font units are scaled to 1/1000 em; for example position -150 at 2048 units per em gives about
  // -73.2. When the face gives no thickness, fixed defaults are used.
  return m.underlineThickness > 0 ? m.underlinePosition * 1000.0 / m.unitsPerEm : -100;
}
double TqpxPDFFont::UnderlineThickness() const {
  const FaceMetrics& m = loaded_->Metrics();
  return m.underlineThickness > 0 ? m.underlineThickness * 1000.0 / m.unitsPerEm : 50;
}
double TqpxPDFFont::StrikePosition() const {
  const FaceMetrics& m = loaded_->Metrics();
  return m.strikeoutPosition > 0 ? m.strikeoutPosition * 1000.0 / m.unitsPerEm : 250;
}
double TqpxPDFFont::StrikeThickness() const {
  const FaceMetrics& m = loaded_->Metrics();
  // With no strikeout size, this falls back to the underline thickness, which has a default of its
  // own.
  return m.strikeoutSize > 0 ? m.strikeoutSize * 1000.0 / m.unitsPerEm : UnderlineThickness();
}

std::string TqpxPDFFont::SubsetTag() const {
  Md5 md5;
  // The hash covers the file path and each glyph id as two bytes, high byte first, taken in
  // ascending order. The same face with the same glyph set therefore always gets the same tag.
  md5.Update(face_.file);
  for (const auto& [g, u] : glyphs_) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(g >> 8), static_cast<std::uint8_t>(g & 0xFF)};
    md5.Update(b, 2);
  }
  Md5Digest d = md5.Final();
  std::string tag;
  // Each of the first six digest bytes, taken modulo 26, picks a capital letter.
  for (int i = 0; i < 6; ++i) tag.push_back(static_cast<char>('A' + d[static_cast<std::size_t>(i)] % 26));
  return tag;
}

std::string TqpxPDFFont::ToUnicode() const {
  std::multimap<std::uint32_t, char32_t> reverse;
  // The reverse cmap is built only when at least one glyph has no recorded text.
  bool needReverse = std::any_of(glyphs_.begin(), glyphs_.end(), [](const auto& e) { return !e.second.known; });
  if (needReverse && ttf_->cmap_table) reverse = ttf_->cmap_table->Reverse();
  std::vector<std::string> entries;
  for (const auto& [g, u] : glyphs_) {
    std::u32string text = u.text;
    if (!u.known) {
      // The smallest character that maps to the glyph.
      auto range = reverse.equal_range(g);
      char32_t best = 0;
      // When several characters map to the glyph, the smallest code point wins. A result of 0
      // means no mapping was found, and the text then stays empty.
      for (auto it = range.first; it != range.second; ++it)
        if (best == 0 || it->second < best) best = it->second;
      if (best != 0) text = std::u32string(1, best);
    }
    std::string hex = Utf16Hex(text);
    // A glyph with no usable text gets no entry at all, so readers cannot extract text for it.
    if (hex.empty()) continue;
    entries.push_back("<" + Hex4(g) + "> <" + hex + ">");
  }
  std::string s;
  auto line = [&](std::string_view t) {
    s += t;
    s += "\r\n";
  };
  line("/CIDInit /ProcSet findresource begin");
  line("12 dict begin");
  line("begincmap");
  line("/CIDSystemInfo");
  line("<< /Registry (Adobe)");
  line("/Ordering (UCS)");
  line("/Supplement 0");
  line(">> def");
  line("/CMapName /Adobe-Identity-UCS def");
  line("/CMapType 2 def");
  line("1 begincodespacerange");
  line("<0000> <FFFF>");
  line("endcodespacerange");
  // Splits the entries into blocks; for example 250 entries give blocks of 100, 100 and 50.
  for (std::size_t i = 0; i < entries.size(); i += kBfcharBlock) {
    const std::size_t n = std::min(kBfcharBlock, entries.size() - i);
    line(std::to_string(n) + " beginbfchar");
    for (std::size_t k = i; k < i + n; ++k) line(entries[k]);
    line("endbfchar");
  }
  line("endcmap");
  line("CMapName currentdict /CMap defineresource pop");
  line("end");
  line("end");
  return s;
}

void TqpxPDFFont::Write(PdfWriter& w, bool embed, bool compress, bool pdfA, std::vector<std::string>& warnings) {
  for (const std::string& m : ttf_->Warnings()) warnings.push_back(m);
  const bool outlines = ttf_->HasOutlines();
  // PDF/A requires fonts to be embedded, so a face without outlines is an error there. Elsewhere
  // it is only a warning, and the font is written unembedded.
  if (pdfA && !outlines)
    throw TrueTypeError("errTrueType", face_.file + ": the font has no outlines, which PDF/A needs embedded");
  if (embed && !outlines) warnings.push_back(face_.file + ": the font has no outlines and is not embedded");
  embed = embed && outlines;
  const bool cff = ttf_->IsCFF();

  // Falls back from the table's PostScript name to the loaded font's name, then to the family
  // name. Spaces are removed, and an empty result becomes "Font" plus the resource name, for
  // example "FontF2".
  std::string base = ttf_->PostScriptName();
  if (base.empty()) base = loaded_->PostScriptName();
  if (base.empty()) base = ttf_->FamilyName();
  base.erase(std::remove(base.begin(), base.end(), ' '), base.end());
  if (base.empty()) base = "Font" + name_;
  // Only an embedded subset gets the "TAG+" prefix before its name.
  std::string fontName = pdf::Name((embed ? SubsetTag() + "+" : std::string()) + base);

  int fileObj = 0;
  if (embed) {
    fileObj = w.Reserve();
    if (cff) {
      // A CFF face embeds its whole CFF data; only TrueType outlines are cut down to the used
      // glyphs.
      w.StreamObject(fileObj, "/Subtype/CIDFontType0C", ttf_->CffData(), compress);
    } else {
      ttf_->SetUsedGlyphs(GlyphIds());
      std::string subset = ttf_->PackFont();
      // /Length1 is the size of the packed font before any compression.
      w.StreamObject(fileObj, "/Length1 " + std::to_string(subset.size()), subset, compress);
    }
  }

  // k turns font units into 1/1000 em, the unit that every metric below is written in.
  const double k = 1000.0 / ttf_->UnitsPerEm();
  auto scaled = [&](double v) { return std::to_string(std::lrint(v * k)); };
  const FontHeaderClass& head = *ttf_->font_header;
  const HorizontalHeaderClass& hhea = *ttf_->horizontal_header;
  const OS2WindowsMetricsClass* os2 = ttf_->windows_metrix.get();
  const double italic = ttf_->postscript ? ttf_->postscript->italicAngle / 65536.0 : 0;
  const int weight = os2 ? os2->usWeightClass : 400;
  const double capHeight = os2 && os2->sCapHeight > 0 ? os2->sCapHeight : hhea.ascender;

  const int descriptor = w.Reserve();
  w.Begin(descriptor);
  w.Line("<<");
  w.Line("/Type /FontDescriptor");
  w.Line("/FontName /" + fontName);
  // 32 marks the font nonsymbolic, and 64 is added when the italic angle is not zero.
  w.Line("/Flags " + std::to_string(32 | (italic != 0 ? 64 : 0)));
  w.Line("/FontBBox [" + scaled(head.xMin) + " " + scaled(head.yMin) + " " + scaled(head.xMax) + " " +
         scaled(head.yMax) + " ]");
  w.Line("/ItalicAngle " + pdf::Num(italic, 2));
  w.Line("/Ascent " + scaled(hhea.ascender));
  w.Line("/Descent " + scaled(hhea.descender));
  w.Line("/Leading " + scaled(hhea.lineGap));
  w.Line("/CapHeight " + scaled(capHeight));
  // StemV is estimated from the weight class; for example weight 400 gives 50 plus
  // round((400/65)^2), which is 50 + 38 = 88.
  w.Line("/StemV " + std::to_string(50 + std::lrint(std::pow(weight / 65.0, 2))));
  if (os2) w.Line("/AvgWidth " + scaled(os2->xAvgCharWidth));
  w.Line("/MaxWidth " + scaled(hhea.advanceWidthMax));
  if (embed) w.Line((cff ? "/FontFile3 " : "/FontFile2 ") + Ref(fileObj));
  w.Line(">>");
  w.End();

  const int toUnicode = w.Reserve();
  w.StreamObject(toUnicode, "", ToUnicode(), compress);

  const int descendant = w.Reserve();
  w.Begin(descendant);
  w.Line("<<");
  w.Line("/Type /Font");
  w.Line(cff ? "/Subtype /CIDFontType0" : "/Subtype /CIDFontType2");
  w.Line("/BaseFont /" + fontName);
  // With an identity map, each CID equals a glyph id of the embedded TrueType program.
  if (!cff) w.Line("/CIDToGIDMap /Identity");
  w.Line("/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>");
  w.Line("/FontDescriptor " + Ref(descriptor));
  // Consecutive glyphs share one array.
  std::string widths = "/W [ ";
  // prev only matters once a run is open, so glyph 0 can still start the first run.
  std::uint32_t prev = 0;
  bool open = false;
  for (const auto& [g, u] : glyphs_) {
    if (open && g == prev + 1) {
      widths += " " + std::to_string(Width(g));
    } else {
      if (open) widths += "] ";
      widths += std::to_string(g) + " [" + std::to_string(Width(g));
      open = true;
    }
    prev = g;
  }
  if (open) widths += "] ";
  // For example glyphs 3, 4, 5 and 9 give "/W [ 3 [w3 w4 w5] 9 [w9] ]".
  widths += "]";
  w.Line(widths);
  w.Line(">>");
  w.End();

  // reference_ must already have been reserved by the caller; otherwise Begin fails on an object
  // number that does not exist.
  w.Begin(reference_);
  w.Line("<<");
  w.Line("/Type /Font");
  w.Line("/Subtype /Type0");
  w.Line("/BaseFont /" + fontName);
  w.Line("/Encoding /Identity-H");
  w.Line("/DescendantFonts [" + Ref(descendant) + "]");
  w.Line("/ToUnicode " + Ref(toUnicode));
  w.Line(">>");
  w.End();
}

}  // namespace qpx
