/*
 * Turns lines of text that carry a small set of case-insensitive tags into plain characters, plus
 * one attribute record for each kept character. ExpandHTMLTags scans a line and hands each '<' to
 * TryTag. TryTag recognises a tag, updates the running style, colour, size, offset and no-wrap
 * state through Apply, and returns how many source characters to skip; anything it does not
 * recognise stays as text. CurrentTag snapshots that state for each kept character and marks
 * whether it differs from the previous one. The running state and position survive between calls
 * until SetDefaults, while the stack of open tags lives for one line only.
 */
#include "text/HTMLTags.h"

#include <array>
#include <cmath>

#include "platform/Utf8.h"

namespace qpx {

namespace {

// Deeper nesting than this is not kept on the stack (the tags still take effect), so that a
// line of many thousand opening tags costs no more than its length.
constexpr std::size_t kMaxOpenTags = 64;

// Only ASCII letters are folded, so tag names, COLOR and hex digits compare case-insensitively
// while other scripts compare exactly.
char32_t Upper(char32_t c) { return (c >= U'a' && c <= U'z') ? c - 32 : c; }

bool EqualsNoCase(std::u32string_view a, std::u32string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// Matches `word` (upper case ASCII) at text[i] without regard to case.
bool At(std::u32string_view text, std::size_t i, std::u32string_view word) {
  return i + word.size() <= text.size() && EqualsNoCase(text.substr(i, word.size()), word);
}

// Each of these names must be followed directly by '>' (FONT is parsed separately), so a short
// name such as B never matches the start of a longer tag like <BIG>.
const std::array<std::u32string_view, 8> kNames = {U"B", U"I", U"U", U"STRIKE", U"SUB", U"SUP", U"NOWRAP", U"FONT"};

int HexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

// A font colour value: "#RRGGBB" in double quotes, or a colour name.
bool ParseColorValue(std::u32string_view v, Color& out) {
  while (!v.empty() && v.back() == U' ') v.remove_suffix(1);
  if (v.empty()) return false;
  if (v.front() == U'"') {
    // The quoted form needs at least '"', '#', one digit and the closing quote, hence four
    // characters. Trailing blanks were trimmed above; a leading blank makes the value fail as a
    // colour name.
    if (v.size() < 4 || v.back() != U'"' || v[1] != U'#') return false;
    std::u32string_view hex = v.substr(2, v.size() - 3);
    // One to six digits are read as one number, so "#FF" gives rgb 0x0000FF, which the swap below
    // turns into 0xFF0000.
    if (hex.empty() || hex.size() > 6) return false;
    std::uint32_t rgb = 0;
    for (char32_t c : hex) {
      int d = HexDigit(c);
      if (d < 0) return false;
      rgb = (rgb << 4) | static_cast<std::uint32_t>(d);
    }
    // Swaps the first and last bytes, so the red pair as written ends up in the low byte:
    // "#FF8000" gives rgb 0xFF8000 and out 0x0080FF.
    out = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    return true;
  }
  // An unquoted value is looked up by name, without regard to case.
  return ColorFromName(v, out);
}

}  // namespace

bool ColorFromName(std::u32string_view name, Color& out) {
  struct Named {
    std::u32string_view name;
    Color color;
  };
  static constexpr Named kColors[] = {
      {U"Black", clBlack},       {U"Maroon", clMaroon},     {U"Green", clGreen},   {U"Olive", clOlive},
      {U"Navy", clNavy},         {U"Purple", clPurple},     {U"Teal", clTeal},     {U"Gray", clGray},
      {U"Silver", clSilver},     {U"Red", clRed},           {U"Lime", clLime},     {U"Yellow", clYellow},
      {U"Blue", clBlue},         {U"Fuchsia", clFuchsia},   {U"Aqua", clAqua},     {U"White", clWhite},
      {U"LtGray", clSilver},     {U"DkGray", clGray},       {U"MoneyGreen", 0xC0DCC0}, {U"SkyBlue", 0xF0CAA6},
      {U"Cream", 0xF0FBFF},      {U"MedGray", 0xA4A0A0},
  };
  // Linear search over the fixed table; the first name that matches wins, and out is left
  // untouched when nothing does.
  for (const Named& n : kColors)
    if (EqualsNoCase(name, n.name)) {
      out = n.color;
      return true;
    }
  return false;
}

// Both the defaults and the running state are set, and positions restart at 1. The next line
// therefore has no previous character and compares its first character with these defaults.
void TqpxHTMLTagsList::SetDefaults(Color defColor, int defSize, std::uint8_t defStyle) {
  defColor_ = color_ = defColor;
  defSize_ = size_ = defSize;
  defStyle_ = style_ = defStyle;
  addY_ = 0;
  dontWrap_ = false;
  subStyle_ = ssNormal;
  position_ = 1;
  havePrev_ = false;
}

void TqpxHTMLTagsList::Apply(const std::u32string& name, bool opening, Color color) {
  auto bit = [&](std::uint8_t b) {
    if (opening) style_ |= b;
    else style_ &= static_cast<std::uint8_t>(~b);
  };
  // Apply counts no nesting: closing always switches the attribute off, and TryTag re-applies
  // whatever should survive.
  if (name == U"B") bit(kTextStyleBold);
  else if (name == U"I") bit(kTextStyleItalic);
  else if (name == U"U") bit(kTextStyleUnderline);
  else if (name == U"STRIKE") bit(kTextStyleStrikeOut);
  else if (name == U"SUB" || name == U"SUP") {
    if (opening) {
      // Sub- and superscript both use two thirds of the default size, rounded to the nearest
      // integer: 10 points gives 6.67, so 7. Closing either one restores the default size, not a
      // size that was in force before.
      size_ = static_cast<int>(std::nearbyint(defSize_ / 1.5L));
      addY_ = name == U"SUB" ? 1 : 0;
      subStyle_ = name == U"SUB" ? ssSubscript : ssSuperscript;
    } else {
      size_ = defSize_;
      addY_ = 0;
      subStyle_ = ssNormal;
    }
  } else if (name == U"NOWRAP") dontWrap_ = opening;
  else if (name == U"FONT") color_ = opening ? color : defColor_;
}

std::size_t TqpxHTMLTagsList::TryTag(std::u32string& text, std::size_t i, std::vector<Open>& stack) {
  std::u32string_view t(text);
  // A closing tag is '</', a known name and '>' with nothing between them; the length check keeps
  // the '>' index inside the line.
  if (i + 1 < t.size() && t[i + 1] == U'/') {
    for (std::u32string_view name : kNames) {
      if (!At(t, i + 2, name) || i + 2 + name.size() >= t.size() || t[i + 2 + name.size()] != U'>') continue;
      std::u32string n(name);
      // Entries above the matching one are closed here and opened again right after.
      std::size_t match = stack.size();
      // Finds the innermost open entry of this name. When there is none (it was opened on an
      // earlier line or past kMaxOpenTags), nothing is re-opened, but the attribute is still
      // switched off below.
      for (std::size_t k = stack.size(); k-- > 0;)
        if (stack[k].name == n) {
          match = k;
          break;
        }
      std::vector<Open> reopen;
      if (match < stack.size()) {
        std::size_t below = match;
        // Then looks for the next entry of the same name further out, if there is one.
        for (std::size_t k = match; k-- > 0;)
          if (stack[k].name == n) {
            below = k;
            break;
          }
        // An outer entry of the same name is re-opened too: an outer colour comes back.
        if (below != match) reopen.push_back(stack[below]);
        for (std::size_t k = match + 1; k < stack.size(); ++k) reopen.push_back(stack[k]);
        // Erasing `below` after the resize keeps its index valid, since below < match. Example:
        // stack [FONT red, B, FONT blue, I] and </FONT> give match 2, below 0, reopen [FONT red,
        // I] and stack [B]; after re-opening, the stack is [B, FONT red, I] with colour red and
        // italic kept.
        stack.resize(match);
        if (below != match) stack.erase(stack.begin() + static_cast<long>(below));
      }
      // Closing resets the attribute outright (a colour goes back to the default), which is why
      // every entry that must survive is applied again after it.
      Apply(n, false, 0);
      for (Open& o : reopen) {
        Color c = defColor_;
        // substr(8) skips the stored "COLOR = " prefix; this value was accepted when the tag was
        // opened, so it parses again here.
        if (o.name == U"FONT") ParseColorValue(std::u32string_view(o.attrs).substr(8), c);
        Apply(o.name, true, c);
        stack.push_back(std::move(o));
      }
      return 3 + name.size();
    }
    // A '</' that matches no known name is left as text.
    return 0;
  }
  for (std::u32string_view name : kNames) {
    // A bare <FONT> is no tag, since FONT must be followed by a blank and a COLOR attribute.
    if (name == U"FONT") continue;
    if (At(t, i + 1, name) && i + 1 + name.size() < t.size() && t[i + 1 + name.size()] == U'>') {
      std::u32string n(name);
      Apply(n, true, 0);
      if (stack.size() < kMaxOpenTags) stack.push_back(Open{n, U""});
      return 2 + name.size();
    }
  }
  // <FONT COLOR = value>
  if (!At(t, i + 1, U"FONT")) return 0;
  // p points just past '<FONT'. At least one blank must follow, then COLOR, '=' and the value,
  // each optionally padded with blanks, e.g. '<font  color = "#00FF00">'.
  std::size_t p = i + 5;
  if (p >= t.size() || t[p] != U' ') return 0;
  while (p < t.size() && t[p] == U' ') ++p;
  if (!At(t, p, U"COLOR")) return 0;
  p += 5;
  while (p < t.size() && t[p] == U' ') ++p;
  if (p >= t.size() || t[p] != U'=') return 0;
  ++p;
  while (p < t.size() && t[p] == U' ') ++p;
  // The value runs to the first '>'. An empty or unparsable value leaves the whole '<FONT'
  // sequence as text.
  std::size_t end = t.find(U'>', p);
  if (end == std::u32string_view::npos || end == p) return 0;
  std::u32string_view value = t.substr(p, end - p);
  Color c = 0;
  if (!ParseColorValue(value, c)) return 0;
  Apply(U"FONT", true, c);
  // The value is kept verbatim after a fixed prefix so that a later re-open can parse it again at
  // offset 8.
  if (stack.size() < kMaxOpenTags) stack.push_back(Open{U"FONT", U"COLOR = " + std::u32string(value)});
  return end + 1 - i;
}

// A character with the attributes in force; Default marks where they change from the last one.
TqpxHTMLTag TqpxHTMLTagsList::CurrentTag() const {
  TqpxHTMLTag tag;
  tag.Size = size_;
  tag.Style = style_;
  tag.Color = color_;
  tag.AddY = addY_;
  tag.DontWRAP = dontWrap_;
  tag.SubType = subStyle_;
  tag.Small = size_ != defSize_;
  // With tags off, every character counts as unchanged. Otherwise a character is compared with the
  // previous one when there is one (SubType is not compared, DontWRAP is); at the start of a text
  // only style, colour and size are compared with the defaults.
  if (!AllowTags) tag.Default = true;
  else if (havePrev_)
    tag.Default = prev_.Style == tag.Style && prev_.Color == tag.Color && prev_.Size == tag.Size &&
                  prev_.AddY == tag.AddY && prev_.DontWRAP == tag.DontWRAP;
  else
    tag.Default = tag.Style == defStyle_ && tag.Color == defColor_ && tag.Size == defSize_;
  return tag;
}

void TqpxHTMLTagsList::ExpandHTMLTags(std::u32string_view line, std::u32string& chars,
                                      std::vector<TqpxHTMLTag>& tags) {
  // Only a line with tags off or with no '<' at all skips the per-character parse.
  bool plain = !AllowTags;
  if (!plain) {
    plain = true;
    for (char32_t c : line)
      if (c == U'<') {
        plain = false;
        break;
      }
  }
  // An empty line goes to the general path even when it is plain, so it still gets its single
  // blank.
  if (plain && !line.empty()) {
    // Nothing to parse: every character has the current attributes.
    TqpxHTMLTag tag = CurrentTag();
    std::size_t base = tags.size();
    tags.resize(base + line.size());
    TqpxHTMLTag* out = tags.data() + base;
    for (std::size_t k = 0; k < line.size(); ++k) {
      out[k] = tag;
      out[k].Position = position_ + static_cast<int>(k);
      // Only the first character can mark a change; the rest repeat its attributes.
      tag.Default = true;
    }
    chars.append(line);
    position_ += static_cast<int>(line.size()) + 2;  // and CR LF
    prev_ = tags.back();
    havePrev_ = true;
    return;
  }
  std::u32string text(line);
  // Open tags are tracked for this line only. Attributes carry over to the next line, but a
  // closing tag there finds an empty stack and re-opens nothing.
  std::vector<Open> stack;
  std::size_t firstOut = chars.size();
  int lineStart = position_;
  std::size_t i = 0;
  while (i < text.size()) {
    if (AllowTags && text[i] == U'<') {
      std::size_t len = TryTag(text, i, stack);
      if (len > 0) {
        // Tag characters are skipped but still counted, so each kept character's Position is its
        // offset in the source.
        position_ += static_cast<int>(len);
        i += len;
        continue;
      }
    }
    TqpxHTMLTag tag = CurrentTag();
    tag.Position = position_;
    // prev_ moves with every kept character, so the next Default is computed against this one.
    prev_ = tag;
    havePrev_ = true;
    chars.push_back(text[i]);
    tags.push_back(tag);
    ++position_;
    ++i;
  }
  // Nothing was kept because the line was empty or held only tags; the blank takes the position
  // where the line began.
  if (chars.size() == firstOut) {
    TqpxHTMLTag tag = CurrentTag();
    tag.Position = lineStart;
    // An empty line's mark compares with the last one only, never with the defaults.
    tag.Default = !AllowTags || (havePrev_ && prev_.SameLook(tag));
    prev_ = tag;
    havePrev_ = true;
    chars.push_back(U' ');
    tags.push_back(tag);
  }
  position_ += 2;  // CR LF
}

std::string DeleteTags(std::string_view text) {
  TqpxHTMLTagsList list;
  list.SetDefaults(clBlack, 10, 0);
  std::u32string all = Utf8ToUtf32(text), out;
  std::vector<TqpxHTMLTag> tags;
  std::size_t start = 0;
  // `<=` makes a text that ends in '\n', or an empty text, run through one more empty line, which
  // yields nothing: "a\n" gives "a\r\n" and "" gives "".
  while (start <= all.size()) {
    std::size_t end = all.find(U'\n', start);
    std::size_t stop = end == std::u32string::npos ? all.size() : end;
    // A CR before the LF is dropped, so LF and CR LF line ends both come out as CR LF.
    std::size_t lineEnd = (stop > start && all[stop - 1] == U'\r') ? stop - 1 : stop;
    std::u32string_view line(all.data() + start, lineEnd - start);
    std::size_t before = out.size();
    list.ExpandHTMLTags(line, out, tags);
    // An empty line or one of only tags stays empty here.
    if (out.size() == before + 1 && out.back() == U' ' && (line.empty() || line.find(U' ') == std::u32string_view::npos))
      out.pop_back();
    if (end == std::u32string::npos) break;
    out += U"\r\n";
    start = end + 1;
  }
  return Utf32ToUtf8(out);
}

}  // namespace qpx
