#pragma once
// The text layout object: lays text out at 600 pixels per inch (word wrap, hyphenation, tags),
// answers heights and widths, splits text that does not fit, and draws the laid-out lines on a
// canvas so that every device shows the same line breaks and the same geometry.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Color.h"
#include "text/HTMLTags.h"

namespace qpx {

class Canvas;
class FontInstance;
class MemoryCharge;

enum THAlign { haLeft, haRight, haCenter, haBlock };
enum TqpxVAlign { vaTop, vaBottom, vaCenter };
enum TqpxUnderlinesTextMode { ulmNone, ulmUnderlinesAll, ulmUnderlinesText, ulmUnderlinesTextAndEmptyLines };

// The font a text is laid out in.
struct TqpxTextFont {
  std::string Name = "Arial";
  int Size = 10;               // points
  qpx::Color Color = clBlack;
  std::uint8_t Style = 0;      // kTextStyleBold | kTextStyleItalic | kTextStyleUnderline | kTextStyleStrikeOut
};

// An integer rectangle (report units or device pixels).
struct TqpxIntRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Line flag bits.
inline constexpr int kFirstLineOfParagraph = 1;
inline constexpr int kLastLineOfParagraph = 2;

class TqpxDrawText {
public:
  static constexpr int DefPPI = 600;
  static constexpr int ScrPPI = 96;
  static constexpr long double R = static_cast<long double>(DefPPI) / ScrPPI;  // 6.25

  TqpxDrawText();
  ~TqpxDrawText();
  TqpxDrawText(const TqpxDrawText&) = delete;
  TqpxDrawText& operator=(const TqpxDrawText&) = delete;

  // The one process-wide lock that guards every layout object (recursive: a caller that holds it
  // may call code that takes it again).
  static void Lock();
  static void Unlock();
  class Guard {
  public:
    Guard() { Lock(); }
    ~Guard() { Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
  };

  void SetFont(const TqpxTextFont& font);
  void SetOptions(bool wordWrap, bool htmlTags, bool rtlReading, bool wordBreak, bool clipped, bool wysiwyg,
                  int rotation);
  void SetGaps(long double paragraphGap, long double charSpacing, long double lineSpacing);
  void SetDimensions(long double scaleX, long double scaleY, long double printScale, const TqpxIntRect& originalRect,
                     const TqpxIntRect& scaledRect);
  // Lines are UTF-8 without line ends. The layout's memory is charged to the memory budget under
  // `Owner`; a text too big for it throws MemoryLimitError.
  void SetText(const std::vector<std::string>& lines, bool firstParaBreak = false);
  // Convenience: the text split at CR LF, LF or CR (a final line end adds no line).
  void SetText(std::string_view text, bool firstParaBreak = false);
  void SetParaBreaks(bool firstParaBreak, bool lastParaBreak);

  // Draws the laid-out lines. On a printer's canvas sizes follow its resolution and the print
  // scale; elsewhere the screen scale.
  void DrawText(Canvas& canvas, THAlign hAlign, TqpxVAlign vAlign, TqpxUnderlinesTextMode underlines);

  // Lines outside [first, last) of the next layouts are counted and measured but their
  // characters are not kept: a huge text shown in a small box holds only what the box shows.
  // LineCount() and the line accessors then see the kept lines only, starting at line
  // FirstKeptLine(); heights and widths still cover every line.
  void KeepLines(std::size_t first, std::size_t last);
  void KeepAllLines() { KeepLines(0, SIZE_MAX); }
  std::size_t FirstKeptLine() const { return firstKept_; }
  std::size_t TotalLineCount() const { return totalLines_; }
  // The lines (of all of them) that DrawText would paint inside the clip (or, unclipped, the
  // canvas) for this alignment, as [first, last); uses only the line count, so it may follow a
  // layout that kept nothing.
  std::pair<std::size_t, std::size_t> VisibleLines(const Canvas& canvas, TqpxVAlign vAlign) const;
  // Texts of fewer characters are laid out whole when drawn, without the counting pass that
  // finds the visible lines first.
  static inline std::size_t WindowedFromChars = 64 * 1024;
  std::string Owner = "text";

  long double CalcHeight() const;
  long double CalcWidth() const;
  long double LineHeight() const;
  long double TextHeight() const;
  // Height of the measuring font in measuring pixels (H600).
  int MeasuringFontHeight() const;
  long double UnusedSpace() const;
  // Cuts the lines that do not fit the original rectangle; returns their source text (UTF-8, CR LF
  // line ends), prefixed with the tags in force when tags are on.
  std::string GetOutBoundsText(bool& paraBreak);
  std::string GetInBoundsText() const;
  std::string WrappedText() const;

  // Laid-out lines.
  int LineCount() const { return static_cast<int>(lines_.size()); }
  std::string Line(int index) const;
  std::u32string_view Line32(int index) const;
  int LineFlags(int index) const { return lines_.at(static_cast<std::size_t>(index)).flags; }
  const TqpxHTMLTag* LineTags(int index) const { return tags_.data() + lines_.at(static_cast<std::size_t>(index)).start; }
  // The 600-ppi widths of a line's characters (character spacing included).
  const std::int32_t* LineWidths(int index) const {
    return widths_.data() + lines_.at(static_cast<std::size_t>(index)).start;
  }
  // A line's 600-ppi width: its characters' widths minus one character spacing.
  long LineWidth600(int index) const;

  const TqpxTextFont& Font() const { return font_; }
  bool UseMonoFont = false;
  bool UseDefaultCharset = false;
  bool UseOldLineHeight = true;

private:
  struct OutLine {
    std::size_t start = 0, length = 0;
    int flags = 0;
  };
  const FontInstance& Measuring(std::uint8_t style) const;
  // Per-character 600-ppi widths of a parsed source line.
  void Measure(const std::u32string& chars, const std::vector<TqpxHTMLTag>& tags, std::size_t from, std::size_t to,
               std::vector<std::int32_t>& widths, std::vector<std::int32_t>* raw) const;
  // Lines of all of them outside [keepFirst, keepLast) are only counted and measured.
  void Wrap(const std::u32string& chars, const std::vector<TqpxHTMLTag>& tags, long firstWidth, long fullWidth,
            std::size_t keepFirst, std::size_t keepLast);
  void AddLine(const std::u32string& chars, const std::vector<TqpxHTMLTag>& tags, const std::vector<std::int32_t>& w,
               const std::vector<std::int32_t>& raw, std::size_t from, std::size_t to, bool hyphen,
               std::size_t keepFirst, std::size_t keepLast);
  long double SafeLineHeight() const;
  // Where DrawText puts the lines: their count, total height, advances and first origin.
  struct Placement {
    bool printer = false;
    double dpi = 96;
    long h = 1, N = 0, T = 0;
    long double h600 = 0, S = 0;
    std::vector<int> adv;
    long double cosv = 1, sinv = 0;
    long L = 0, Tp = 0, Rt = 0, B = 0, x = 0, y = 0, W = 0;
  };
  Placement Place(const Canvas& canvas, TqpxVAlign vAlign) const;
  long DeviceFontSize(const Placement& p, int points) const;
  void ChargeLayout(std::uint64_t bytes);

  TqpxTextFont font_;
  int fontSize_ = 10;
  int pixelSize_ = 83;
  const FontInstance* measuring_[4] = {nullptr, nullptr, nullptr, nullptr};
  long double charSpacing_ = 0, lineSpacing_ = 0, paragraphGap_ = 0;
  bool wordWrap_ = true, tagsOn_ = false, rtl_ = false, wordBreak_ = false, clipped_ = true, wysiwyg_ = true;
  int rotation_ = 0;
  long double scaleX_ = 1, scaleY_ = 1, printScale_ = 1;
  TqpxIntRect originalRect_, scaledRect_;
  int spacing600_ = 0;

  TqpxHTMLTagsList tagList_;
  std::u32string plainText_;
  // All laid-out lines in flat arrays, so a million one-character lines stay cheap.
  std::u32string chars_;
  std::vector<TqpxHTMLTag> tags_;
  std::vector<std::int32_t> widths_;  // layout widths (spacing and small sizes applied)
  std::vector<std::int32_t> raw_;     // plain advances, for CalcWidth
  std::vector<OutLine> lines_;
  std::size_t keepFirst_ = 0, keepLast_ = SIZE_MAX;
  std::size_t firstKept_ = 0, totalLines_ = 0;
  bool paragraphStart_ = false, lastLineKept_ = false;
  long maxWidth600_ = 0;  // CalcWidth of every line, kept or not
  std::unique_ptr<MemoryCharge> charge_;
  std::string chargeOwner_;
  // Scratch space reused from line to line.
  std::u32string lineChars_;
  std::vector<TqpxHTMLTag> lineTags_;
  std::vector<std::int32_t> lineWidths_, lineRaw_;
  std::vector<std::int64_t> cumulative_;
  mutable std::vector<std::int64_t> advances_;
};

// Spreads n unit corrections over positions lo..hi of `a` (halving recursively; negative n as
// -1 units). Used for character and line nudging.
void SpreadCorrection(std::vector<int>& a, int lo, int hi, int n);

}  // namespace qpx
