/*
 * Lays text out at 600 pixels per inch and keeps the result in flat arrays of characters, tags and
 * widths, indexed by OutLine records. SetFont, SetOptions, SetGaps and SetDimensions set the state
 * that SetText then uses. SetText parses each source line's tags, measures it (Measure), breaks it
 * into lines (Wrap) and stores them (AddLine); lines outside the KeepLines range are counted and
 * measured but their characters are not kept. The height, width and splitting queries read those
 * arrays afterwards, and ChargeLayout charges the layout's memory to a budget. Scratch buffers and
 * the measuring-font cache are members reused across calls, and Lock/Unlock expose one
 * process-wide recursive mutex for callers to serialize on.
 */
#include "text/DrawText.h"

#include <algorithm>
#include <cmath>

#include "platform/Canvas.h"
#include "platform/MemoryBudget.h"
#include "platform/fonts/FontService.h"
#include "text/Hyphenation.h"
#include "text/TextShaping.h"
#include "platform/Utf8.h"

namespace qpx {

namespace {

// A function-local static is built on first use, whatever order the statics of other files are
// initialized in.
std::recursive_mutex& TheLock() {
  static std::recursive_mutex m;
  return m;
}

// Uses the same device rounding as the drawing code, so layout and drawing agree on every rounded
// width.
long Round(long double v) { return ToDeviceInt(v); }

// How far past the overflow point a word is looked at for hyphenation: keeps wrapping linear
// on text without any delimiter.
constexpr std::size_t kHyphenWindow = 256;

// Only these characters end the word hyphenHead is scanning; letters, digits and every other
// character count as part of it.
bool IsWordDelimiter(char32_t c) { return c == U' ' || c == U'.' || c == U',' || c == U'-' || c == U';'; }

}  // namespace

// Going through SetFont derives the pixel size and resets the cache from the default font, rather
// than relying on the field defaults alone.
TqpxDrawText::TqpxDrawText() { SetFont(TqpxTextFont{}); }
TqpxDrawText::~TqpxDrawText() = default;

void TqpxDrawText::Lock() { TheLock().lock(); }
void TqpxDrawText::Unlock() { TheLock().unlock(); }

void TqpxDrawText::SetFont(const TqpxTextFont& font) {
  font_ = font;
  // Tag defaults are built from font_.Color in SetText, so in mono mode every character starts out
  // black.
  if (UseMonoFont) font_.Color = clBlack;
  fontSize_ = font.Size;
  // Pixel size at 600 ppi, the resolution every layout width is measured in.
  pixelSize_ = PixelSizeFor(font.Size, DefPPI);
  // Cached instances belong to the old name and size; clearing them makes Measuring fetch new ones
  // on first use.
  for (auto& m : measuring_) m = nullptr;
}

const FontInstance& TqpxDrawText::Measuring(std::uint8_t style) const {
  // Only the low two style bits choose one of the four cached slots; higher style bits never
  // change the measuring font.
  unsigned k = style & 3u;
  // The cache is filled lazily from a const method through const_cast, and the pointer is reused
  // until SetFont clears it.
  if (measuring_[k] == nullptr)
    const_cast<TqpxDrawText*>(this)->measuring_[k] =
        &FontInstance::Get(font_.Name, (k & kTextStyleBold) != 0, (k & kTextStyleItalic) != 0, pixelSize_);
  return *measuring_[k];
}

void TqpxDrawText::SetOptions(bool wordWrap, bool htmlTags, bool rtlReading, bool wordBreak, bool clipped,
                              bool wysiwyg, int rotation) {
  wordWrap_ = wordWrap;
  tagsOn_ = htmlTags;
  tagList_.AllowTags = htmlTags;
  rtl_ = rtlReading;
  wordBreak_ = wordBreak;
  clipped_ = clipped;
  wysiwyg_ = wysiwyg;
  // Brings any rotation into 0..359: -90 gives ((-90 % 360) + 360) % 360 = 270, and 450 gives 90.
  rotation_ = ((rotation % 360) + 360) % 360;
}

void TqpxDrawText::SetGaps(long double paragraphGap, long double charSpacing, long double lineSpacing) {
  // NaN or infinite gaps become 0, so they never reach the rounded widths.
  paragraphGap_ = std::isfinite(paragraphGap) ? paragraphGap : 0;
  charSpacing_ = std::isfinite(charSpacing) ? charSpacing : 0;
  lineSpacing_ = std::isfinite(lineSpacing) ? lineSpacing : 0;
}

void TqpxDrawText::SetDimensions(long double scaleX, long double scaleY, long double printScale,
                                 const TqpxIntRect& originalRect, const TqpxIntRect& scaledRect) {
  // A scale that is zero, negative or not finite falls back to 1.
  scaleX_ = scaleX > 0 && std::isfinite(scaleX) ? scaleX : 1;
  scaleY_ = scaleY > 0 && std::isfinite(scaleY) ? scaleY : 1;
  printScale_ = printScale > 0 && std::isfinite(printScale) ? printScale : 1;
  originalRect_ = originalRect;
  scaledRect_ = scaledRect;
}

// Splits at CR LF, LF or a lone CR, so "a\r\nb\rc\n" gives "a", "b" and "c"; the final line end
// adds no line, and an empty text gives no lines.
void TqpxDrawText::SetText(std::string_view text, bool firstParaBreak) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string_view::npos) {
      lines.emplace_back(text.substr(i));
      break;
    }
    lines.emplace_back(text.substr(i, e - i));
    // CR LF is consumed as one line end (a step of 2); otherwise it would produce an empty line
    // between the two parts.
    i = e + ((text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? 2 : 1);
  }
  SetText(lines, firstParaBreak);
}

void TqpxDrawText::KeepLines(std::size_t first, std::size_t last) {
  keepFirst_ = first;
  // last is clamped to at least first, so a reversed range such as (5, 3) becomes [5, 5) and keeps
  // nothing.
  keepLast_ = std::max(first, last);
}

void TqpxDrawText::ChargeLayout(std::uint64_t bytes) {
  // A new charge is made when there is none, or when the old one holds zero bytes and Owner has
  // changed; a charge that holds bytes keeps its name until it is shrunk to zero.
  if (!charge_ || (charge_->Bytes() == 0 && chargeOwner_ != Owner)) {
    charge_ = std::make_unique<MemoryCharge>(Owner + " (text layout)");
    chargeOwner_ = Owner;
  }
  // Resize sets the full current need rather than adding to it, so every caller passes the running
  // total.
  charge_->Resize(bytes);
}

void TqpxDrawText::SetText(const std::vector<std::string>& lines, bool firstParaBreak) {
  // The keep range is read once and then reset, so KeepLines affects only this layout.
  const std::size_t keepFirst = keepFirst_, keepLast = keepLast_;
  keepFirst_ = 0;
  keepLast_ = SIZE_MAX;
  plainText_.clear();
  chars_.clear();
  tags_.clear();
  widths_.clear();
  raw_.clear();
  lines_.clear();
  firstKept_ = keepFirst;
  totalLines_ = 0;
  maxWidth600_ = 0;
  lastLineKept_ = false;
  // What a huge text left behind goes back before the next layout.
  if (chars_.capacity() > (1u << 20)) {
    std::u32string().swap(chars_);
    std::vector<TqpxHTMLTag>().swap(tags_);
    std::vector<std::int32_t>().swap(widths_);
    std::vector<std::int32_t>().swap(raw_);
    std::vector<OutLine>().swap(lines_);
  }
  // Scratch buffers are trimmed on their own threshold, because one long paragraph can grow them
  // even when few characters are kept.
  if (lineChars_.capacity() > (1u << 20)) {
    std::u32string().swap(lineChars_);
    std::vector<TqpxHTMLTag>().swap(lineTags_);
    std::vector<std::int32_t>().swap(lineWidths_);
    std::vector<std::int32_t>().swap(lineRaw_);
    std::vector<std::int64_t>().swap(cumulative_);
    std::vector<std::int64_t>().swap(advances_);
  }
  if (plainText_.capacity() > (4u << 20)) std::u32string().swap(plainText_);
  // The charge drops to zero before the early return, so an empty text holds no budget.
  if (charge_) charge_->Resize(0);
  if (lines.empty()) return;
  tagList_.SetDefaults(font_.Color, fontSize_, font_.Style);
  // One character spacing in 600-ppi pixels: with R = 6.25, a spacing of 1.6 gives 10.
  spacing600_ = static_cast<int>(Round(R * charSpacing_));
  // For these rotations the lines run along the rectangle's height, so the height serves as the
  // line width.
  bool sideways = (rotation_ >= 90 && rotation_ <= 179) || (rotation_ >= 270 && rotation_ <= 359);
  long w = sideways ? static_cast<long>(originalRect_.Bottom) - originalRect_.Top
                    : static_cast<long>(originalRect_.Right) - originalRect_.Left;
  // For example, a box 100 units wide gives full = 625.
  long full = Round(R * w);
  std::u32string& chars = lineChars_;
  std::vector<TqpxHTMLTag>& tags = lineTags_;
  std::size_t total = 0, longest = 0;
  for (const auto& l : lines) {
    // Each line counts two extra characters for the CR LF appended to plainText_.
    total += l.size() + 2;
    longest = std::max(longest, l.size() + 2);
  }
  // Bytes a kept character costs, and those each character of the paragraph being wrapped needs
  // while it is wrapped.
  constexpr std::uint64_t kKept = sizeof(char32_t) + sizeof(TqpxHTMLTag) + 2 * sizeof(std::int32_t);
  constexpr std::uint64_t kScratch = 2 * sizeof(char32_t) + sizeof(TqpxHTMLTag) + 2 * sizeof(std::int32_t) +
                                     2 * sizeof(std::int64_t);
  const bool keepAll = keepFirst == 0 && keepLast == SIZE_MAX;
  // fixed covers plainText_ plus one paragraph's scratch space, sized by the longest line; kept
  // characters are added on top of it, all at once when every line is kept and paragraph by
  // paragraph otherwise.
  const std::uint64_t fixed = static_cast<std::uint64_t>(total) * sizeof(char32_t) + longest * kScratch;
  ChargeLayout(fixed + (keepAll ? total * kKept : 0));
  plainText_.reserve(total);
  if (keepAll) {
    chars_.reserve(total);
    tags_.reserve(total);
    widths_.reserve(total);
    raw_.reserve(total);
  }
  // The first line of a paragraph loses the paragraph indent: a width of 100 with a gap of 8 gives
  // 6.25 * 92 = 575.
  const long first0 = Round(R * (w - paragraphGap_));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t at = plainText_.size();
    AppendUtf8(lines[i], plainText_);
    // An empty source line gets one space, so it still yields a line and keeps its place in
    // plainText_.
    if (plainText_.size() == at) plainText_ += U' ';
    std::u32string_view line(plainText_.data() + at, plainText_.size() - at);
    chars.clear();
    tags.clear();
    // The view points into plainText_, so it is parsed before CR LF is appended; the append may
    // reallocate the string.
    tagList_.ExpandHTMLTags(line, chars, tags);
    plainText_ += U"\r\n";
    if (!keepAll) ChargeLayout(fixed + (chars_.size() + chars.size()) * kKept + lines_.size() * sizeof(OutLine));
    // With firstParaBreak the first paragraph continues an earlier text, so its first line gets
    // the full width with no indent.
    long first = (firstParaBreak && i == 0) ? full : first0;
    paragraphStart_ = true;
    lastLineKept_ = false;
    std::size_t before = totalLines_;
    Wrap(chars, tags, first, full, keepFirst, keepLast);
    // Only a kept line is flagged; if this paragraph's last line was not kept, lines_.back()
    // belongs to an earlier paragraph.
    if (totalLines_ > before && lastLineKept_) lines_.back().flags |= kLastLineOfParagraph;
  }
  if (!keepAll) ChargeLayout(fixed + chars_.size() * kKept + lines_.size() * sizeof(OutLine));
  if (firstKept_ > totalLines_) firstKept_ = totalLines_;
}

void TqpxDrawText::SetParaBreaks(bool firstParaBreak, bool lastParaBreak) {
  if (lines_.empty()) return;
  if (firstParaBreak && firstKept_ == 0) lines_.front().flags &= ~kFirstLineOfParagraph;
  if (lastParaBreak && firstKept_ + lines_.size() == totalLines_) lines_.back().flags &= ~kLastLineOfParagraph;
}

// Each run of characters sharing the low style bits is measured with one font instance in one
// CharacterAdvances call; widths receives layout widths and raw receives plain advances, both
// indexed from `from`.
void TqpxDrawText::Measure(const std::u32string& chars, const std::vector<TqpxHTMLTag>& tags, std::size_t from,
                           std::size_t to, std::vector<std::int32_t>& widths, std::vector<std::int32_t>* raw) const {
  widths.resize(to - from);
  if (raw != nullptr) raw->resize(to - from);
  std::vector<std::int64_t>& adv = advances_;
  std::size_t i = from;
  while (i < to) {
    std::uint8_t style = tags[i].Style & 3u;
    std::size_t e = i + 1;
    while (e < to && (tags[e].Style & 3u) == style) ++e;
    const FontInstance& inst = Measuring(style);
    adv.assign(e - i, 0);
    CharacterAdvances(inst, chars.data() + i, e - i, adv.data());
    // Each character's width is the step between rounded cumulative advances of its run.
    std::int64_t cum = 0, prev = 0;
    for (std::size_t k = i; k < e; ++k) {
      cum += adv[k - i];
      // Rounding the running sum, not each advance, keeps every run within one pixel: advances of
      // 1.4 give sums 1.4, 2.8 and 4.2, rounded to 1, 3 and 4, so the widths are 1, 2 and 1.
      std::int64_t r = RoundFixed16(cum);
      auto w = static_cast<std::int32_t>(r - prev);
      prev = r;
      if (raw != nullptr) (*raw)[k - from] = w;
      std::int32_t s = w + spacing600_;
      // Small characters take two thirds of their width plus spacing, so 30 becomes 20.
      if (tags[k].Small) s = static_cast<std::int32_t>(std::nearbyint(s / 1.5L));
      widths[k - from] = s;
    }
    i = e;
  }
}

void TqpxDrawText::AddLine(const std::u32string& chars, const std::vector<TqpxHTMLTag>& tags,
                           const std::vector<std::int32_t>& w, const std::vector<std::int32_t>& raw, std::size_t from,
                           std::size_t to, bool hyphen, std::size_t keepFirst, std::size_t keepLast) {
  // Every line takes an index in the full count, kept or not, so totalLines_ and the keep test
  // line up.
  const std::size_t index = totalLines_++;
  const bool paragraphStart = paragraphStart_;
  paragraphStart_ = false;
  // CalcWidth of this line, kept or not.
  long sum = 0;
  // The spacing is then added once for the whole line (10 characters at 0.1 give 6.25 before
  // rounding) rather than once per character, so rounding does not add up.
  for (std::size_t k = from; k < to; ++k) sum += raw[k];
  std::int32_t hyphenRaw = 0, hyphenWidth = 0;
  TqpxHTMLTag hyphenTag;
  if (hyphen && to > from) {
    // The hyphen copies the style of the line's last character, marked Default.
    hyphenTag = tags[to - 1];
    hyphenTag.Default = true;
    const FontInstance& inst = Measuring(hyphenTag.Style & 3u);
    hyphenRaw = static_cast<std::int32_t>(RoundFixed16(inst.Map(U'-').advance));
    hyphenWidth = hyphenRaw + spacing600_;
    if (hyphenTag.Small) hyphenWidth = static_cast<std::int32_t>(std::nearbyint(hyphenWidth / 1.5L));
    sum += hyphenRaw;
  }
  const std::size_t length = to - from + (hyphen && to > from ? 1 : 0);
  sum += Round(R * static_cast<long double>(length) * charSpacing_);
  if (paragraphStart) sum += Round(R * paragraphGap_);
  maxWidth600_ = std::max(maxWidth600_, sum);
  // lastLineKept_ tells SetText whether lines_.back() belongs to this paragraph.
  lastLineKept_ = index >= keepFirst && index < keepLast;
  if (!lastLineKept_) return;
  OutLine line;
  line.start = chars_.size();
  line.flags = paragraphStart ? kFirstLineOfParagraph : 0;
  // Characters go onto the shared flat arrays; OutLine records only the line's start and length.
  chars_.append(chars, from, to - from);
  tags_.insert(tags_.end(), tags.begin() + static_cast<long>(from), tags.begin() + static_cast<long>(to));
  widths_.insert(widths_.end(), w.begin() + static_cast<long>(from), w.begin() + static_cast<long>(to));
  raw_.insert(raw_.end(), raw.begin() + static_cast<long>(from), raw.begin() + static_cast<long>(to));
  if (hyphen && to > from) {
    chars_.push_back(U'-');
    tags_.push_back(hyphenTag);
    widths_.push_back(hyphenWidth);
    raw_.push_back(hyphenRaw);
  }
  line.length = chars_.size() - line.start;
  lines_.push_back(line);
}

// Greedy line breaking over 1-based prefix widths C: a line grows until it overflows its limit,
// then breaks at the last space, hyphenates the word that overflowed, or cuts before the
// overflowing character. For example, with widths of 10, firstWidth 35 and "ab cd", C[4] = 40 > 35
// at j = 4 with pos = 3, so "ab" is added without its space, base becomes C[3] = 30, and "cd" ends
// as the last line.
void TqpxDrawText::Wrap(const std::u32string& chars, const std::vector<TqpxHTMLTag>& tags, long firstWidth,
                        long fullWidth, std::size_t keepFirst, std::size_t keepLast) {
  std::size_t n = chars.size();
  std::vector<std::int32_t>& w = lineWidths_;
  std::vector<std::int32_t>& raw = lineRaw_;
  Measure(chars, tags, 0, n, w, &raw);
  // Without word wrap, or for a single character, the paragraph is one line whatever its width.
  if (!wordWrap_ || n <= 1) {
    AddLine(chars, tags, w, raw, 0, n, false, keepFirst, keepLast);
    return;
  }
  // C[j]: width of characters 1..j (1-based as below).
  std::vector<std::int64_t>& C = cumulative_;
  C.assign(n + 1, 0);
  for (std::size_t j = 1; j <= n; ++j) C[j] = C[j - 1] + w[j - 1];
  // A paragraph narrower than its first line's width needs no breaking.
  if (C[n] < firstWidth) {
    AddLine(chars, tags, w, raw, 0, n, false, keepFirst, keepLast);
    return;
  }
  auto ch = [&](std::size_t j) { return chars[j - 1]; };
  // Letters of the word starting at `start` that may stay before the overflow at `j`.
  auto hyphenHead = [&](std::size_t start, std::size_t j) -> std::size_t {
    // Nothing is hyphenated without wordBreak, or when the overflow is at or before the word's
    // start.
    if (!wordBreak_ || start > n || j <= start) return 0;
    // The end of the word is sought at most kHyphenWindow characters past the overflow, and never
    // past n.
    std::size_t d = j, limit = std::min(n, j + kHyphenWindow);
    while (d <= limit && !IsWordDelimiter(ch(d))) ++d;
    std::size_t len = d - start;  // characters start..d-1
    int k = HyphenationHead(chars.data() + (start - 1), len, j - start);
    return k > 0 ? static_cast<std::size_t>(k) : 0;
  };
  std::size_t from = 1, pos = 1;
  std::int64_t base = 0;
  long limit = firstWidth;
  // A break after the first line: the line's first character carries its attributes in full.
  auto add = [&](std::size_t a, std::size_t b, bool hyphen) {
    std::size_t first = lines_.size();
    AddLine(chars, tags, w, raw, a - 1, b, hyphen, keepFirst, keepLast);
    if (a > 1 && lines_.size() > first) tags_[lines_[first].start].Default = false;
  };
  for (std::size_t j = 1; j <= n; ++j) {
    // pos keeps the last space where a break is allowed; when tags are on, spaces inside nowrap
    // are skipped.
    if (ch(j) == U' ' && !(tagsOn_ && tags[j - 1].DontWRAP)) pos = j;
    // After a break the rest of the line so far is checked again, so no line is left too wide.
    while (from <= j && C[j] - base > limit) {
      std::size_t next;
      // pos == from means no space since the line began.
      if (pos == from) {
        // A single character wider than the line goes on a line of its own, so the loop always
        // advances.
        if (j == from) {
          add(from, j, false);
          next = j + 1;
        } else if (std::size_t k = hyphenHead(from, j); k > 0) {
          add(from, from + k - 1, true);
          next = from + k;
        } else {
          // A word too long to hyphenate is cut just before the overflowing character.
          add(from, j - 1, false);
          next = j;
        }
      } else if (std::size_t k = hyphenHead(pos + 1, j); k > 0) {
        // The word after the space keeps k letters on this line, followed by a hyphen.
        add(from, pos + k, true);
        next = pos + k + 1;
      } else {
        // A plain break ends the line before the space, and next skips it, so the space is on
        // neither line.
        add(from, pos - 1, false);
        next = pos + 1;
      }
      // base is the width before next, so C[j] - base is the new line's width so far; every line
      // after the first gets fullWidth.
      base = C[next - 1];
      from = next;
      pos = from;
      limit = fullWidth;
    }
  }
  // Whatever remains after the last break forms the paragraph's final line.
  if (from <= n) add(from, n, false);
}

// Line height in report units: a measuring height of 83 gives 13.28, and a line spacing of -20
// would give -6.72, so 1 is used instead.
long double TqpxDrawText::SafeLineHeight() const {
  long double lh = MeasuringFontHeight() / R + lineSpacing_;
  // A line spacing that eats the whole line would make every height query divide by zero.
  return lh >= 1 ? lh : 1;
}

int TqpxDrawText::MeasuringFontHeight() const {
  // With UseOldLineHeight, the pixel size stands in for the font's cell height.
  if (UseOldLineHeight) return pixelSize_;
  return Measuring(font_.Style).CellHeight();
}

long double TqpxDrawText::LineHeight() const { return SafeLineHeight(); }

// The bare font size in report units, with no spacing.
long double TqpxDrawText::TextHeight() const { return pixelSize_ / R; }

long double TqpxDrawText::CalcHeight() const {
  if (totalLines_ == 0) return 0;
  long double n = static_cast<long double>(totalLines_);
  long double lh = MeasuringFontHeight() / R + lineSpacing_;
  long double h;
  // When spacing pushes the line height under 1, each line counts as 1.
  if (lh < 1) h = n * SafeLineHeight();
  else {
    h = n * lh;
    // Negative spacing is not applied after the last line: three lines of 11.28 (spacing -2) give
    // 33.84 + 2 = 35.84.
    if (lineSpacing_ < 0) h -= lineSpacing_;
  }
  // Above 12 points the height also includes how far the cell height exceeds MeasuringFontHeight;
  // the difference is 0 when UseOldLineHeight is off.
  if (fontSize_ > 12) {
    long double diff = (Measuring(font_.Style).CellHeight() - MeasuringFontHeight()) / R;
    if (diff > 0) h += diff;
  }
  return h;
}

long double TqpxDrawText::CalcWidth() const {
  // Lines not kept were measured as they were added (SetParaBreaks comes after, and only for
  // drawing, which keeps what it shows).
  if (firstKept_ != 0 || lines_.size() != totalLines_) return maxWidth600_ / R;
  // When every line is kept, the width is recomputed from the stored raw advances, which include
  // any stored hyphen, just as AddLine counted it.
  long best = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const OutLine& l = lines_[i];
    long sum = 0;
    for (std::size_t k = l.start; k < l.start + l.length; ++k) sum += raw_[k];
    sum += Round(R * static_cast<long double>(l.length) * charSpacing_);
    if (l.flags & kFirstLineOfParagraph) sum += Round(R * paragraphGap_);
    best = std::max(best, sum);
  }
  return best / R;
}

long TqpxDrawText::LineWidth600(int index) const {
  const OutLine& l = lines_.at(static_cast<std::size_t>(index));
  long sum = 0;
  for (std::size_t k = l.start; k < l.start + l.length; ++k) sum += widths_[k];
  // Every stored width carries one spacing, so subtracting one leaves out the spacing after the
  // last character.
  return sum - spacing600_;
}

long double TqpxDrawText::UnusedSpace() const {
  // The rectangle's Bottom is inclusive, hence +1.
  long double h = static_cast<long double>(originalRect_.Bottom) - originalRect_.Top + 1;
  long double lh = SafeLineHeight();
  // For example, h 100 with lh 13.28 fits 7 lines and leaves 7.04; a box that fits no line gives
  // 0, and an exact fit gives 0.0001 instead of 0.
  long double k = std::trunc(h / lh);
  if (k <= 0) return 0;
  long double r = h - k * lh;
  return r == 0 ? 0.0001L : r;
}

std::string TqpxDrawText::GetOutBoundsText(bool& paraBreak) {
  paraBreak = false;
  long double h = static_cast<long double>(originalRect_.Bottom) - originalRect_.Top + 1;
  long double kf = std::trunc(h / SafeLineHeight());
  // k is the number of kept lines that fit, clamped to 0..lines_.size(); when all of them fit,
  // nothing is cut.
  std::size_t k = kf <= 0 ? 0 : (kf >= static_cast<long double>(lines_.size()) ? lines_.size() : static_cast<std::size_t>(kf));
  if (k >= lines_.size()) return {};
  paraBreak = k > 0 && lines_[k - 1].flags < kLastLineOfParagraph;
  const TqpxHTMLTag first = tags_[lines_[k].start];
  // The rest starts at the source position of the first line that does not fit, Position being
  // taken as 1-based into plainText_.
  std::size_t cut = first.Position > 1 ? static_cast<std::size_t>(first.Position - 1) : 0;
  cut = std::min(cut, plainText_.size());
  std::u32string rest = plainText_.substr(cut);
  if (paraBreak && !rest.empty() && rest.front() == U' ') rest.erase(0, 1);
  bool hyphenEnd = false;
  if (k > 0) {
    const OutLine& last = lines_[k - 1];
    hyphenEnd = last.length > 0 && chars_[last.start + last.length - 1] == U'-';
  }
  // plainText_ keeps only the fitting text, plus a hyphen when the last fitting line ends in '-';
  // lines_ and totalLines_ shrink to match.
  plainText_.resize(cut);
  if (wordBreak_ && hyphenEnd) plainText_ += U'-';
  lines_.resize(k);
  totalLines_ = firstKept_ + k;
  std::string out;
  if (tagsOn_) {
    // The formatting in force at the first character, so the rest starts as it was.
    std::string prefix;
    // Each tag is prepended, so the font color ends up outermost, then sup or sub, nowrap, strike,
    // u, i, and b innermost.
    if (first.Style & kTextStyleBold) prefix = "<b>" + prefix;
    if (first.Style & kTextStyleItalic) prefix = "<i>" + prefix;
    if (first.Style & kTextStyleUnderline) prefix = "<u>" + prefix;
    if (first.Style & kTextStyleStrikeOut) prefix = "<strike>" + prefix;
    if (first.DontWRAP) prefix = "<nowrap>" + prefix;
    if (first.SubType == ssSubscript) prefix = "<sub>" + prefix;
    if (first.SubType == ssSuperscript) prefix = "<sup>" + prefix;
    prefix = "<font color=\"" + ColorToHtml(first.Color) + "\">" + prefix;
    out = prefix;
  }
  out += Utf32ToUtf8(rest);
  return out;
}

// Returns plainText_ as it stands: the whole text with CR LF after each line, or after
// GetOutBoundsText only the part that fits.
std::string TqpxDrawText::GetInBoundsText() const { return Utf32ToUtf8(plainText_); }

std::u32string_view TqpxDrawText::Line32(int index) const {
  const OutLine& l = lines_.at(static_cast<std::size_t>(index));
  return std::u32string_view(chars_).substr(l.start, l.length);
}

std::string TqpxDrawText::Line(int index) const { return Utf32ToUtf8(Line32(index)); }

// Joins the kept lines only, with CR LF between them and none after the last.
std::string TqpxDrawText::WrappedText() const {
  std::string out;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += Line(static_cast<int>(i));
  }
  return out;
}

// Example: n = 3 over four positions splits into 1 unit over the first two (landing on position 0)
// and 2 over the last two (one each), giving +1, 0, +1, +1; n = 5 gives each position 1 and then
// the spare unit to position 1.
void SpreadCorrection(std::vector<int>& a, int lo, int hi, int n) {
  if (n == 0 || hi < lo) return;
  int unit = n < 0 ? -1 : 1;
  int count = n < 0 ? -n : n;
  int positions = hi - lo + 1;
  // With at least as many units as positions, each position gets count / positions, and only the
  // remainder is spread by halving.
  if (count >= positions) {
    for (int i = lo; i <= hi; ++i) a[static_cast<std::size_t>(i)] += unit * (count / positions);
    count %= positions;
    if (count == 0) return;
  }
  int half = std::max(1, positions / 2);
  if (count == 1) {
    a[static_cast<std::size_t>(lo + half - 1)] += unit;
    return;
  }
  SpreadCorrection(a, lo, lo + half - 1, unit * (count / 2));
  SpreadCorrection(a, lo + half, hi, unit * (count - count / 2));
}

}  // namespace qpx
