/*
 * Tests the text layout class through its public calls: wrapping and hyphenation, markup parsed
 * into per-character tag records, widths in 600-ppi pixels and report units, height bookkeeping,
 * and splitting an overflowing text into a kept part and a continuation. Most tests build a
 * TqpxDrawText with test::Layout, which applies an Options set and then lays the text out, and
 * read back lines, line flags and tag records. Tests that need other settings call the setters by
 * hand and call SetText last, after every setting. Mono gives every character the same width, so
 * the line breaks the tests expect can be counted by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextTestUtil.h"
#include "text/HTMLTags.h"
#include "platform/Utf8.h"

namespace qpx {
namespace {

using test::Layout;
using test::Options;

// With every character 49.81 px wide and 6.25 px per report unit (40 units = 250 px), a line of
// width w holds floor(w * 6.25 / 49.81) characters; for w = 40 that is 5.
Options Mono(int width) {
  Options o;
  o.width = width;
  o.font.Name = "Courier New";  // Liberation Mono: every character 49.81 px wide at 10 pt / 600 ppi
  return o;
}

// Line returns the text without markup (see PositionsCountTheSourceText), so these strings are
// plain characters.
std::vector<std::string> Lines(const TqpxDrawText& dt) {
  std::vector<std::string> out;
  for (int i = 0; i < dt.LineCount(); ++i) out.push_back(dt.Line(i));
  return out;
}

// flags holds one LineFlags value per expected line, compared together with the line texts.
struct WrapCase {
  const char* name;
  std::string text;
  int width;
  bool wordBreak;
  std::vector<std::string> lines;
  std::vector<int> flags;
};

// 40 units = 250 px: five monospaced characters (249 px) fit, six (299 px) do not.
TEST(TextLayout, WrapCases) {
  const std::vector<WrapCase> cases = {
      {"fits", "abcde", 40, false, {"abcde"}, {3}},
      {"breaks at blanks and drops them", "aaa bbb ccc", 40, false, {"aaa", "bbb", "ccc"}, {1, 0, 2}},
      {"long word cut at the last character that fits", "abcdefghijk", 40, false, {"abcde", "fghij", "k"}, {1, 0, 2}},
      {"word after a blank cut again when still too long", "ab cdefghijkl", 40, false, {"ab", "cdefg", "hijkl"}, {1, 0, 2}},
      {"a character wider than the box gets a line of its own", "ab", 5, false, {"a", "b"}, {1, 2}},
      {"zero width", "a b", 0, false, {"a", " ", "b"}, {1, 0, 2}},
      {"blank inside nowrap is no break point", "aaa <nowrap>bbb ccc</nowrap> ddd", 80, false,
       {"aaa", "bbb ccc", "ddd"}, {1, 0, 2}},
      {"same text without nowrap", "aaa bbb ccc ddd", 80, false, {"aaa bbb", "ccc ddd"}, {1, 2}},
      {"hyphenation of a Cyrillic word", "программирование", 40, true, {"прог-", "рам-", "миро-", "вание"},
       {1, 0, 0, 2}},
      {"too few letters before the overflow for a syllable", "ab программирование", 40, true,
       {"ab", "прог-", "рам-", "миро-", "вание"}, {1, 0, 0, 0, 2}},
      {"hyphenation after a blank keeps the blank", "ab программирование", 80, true,
       {"ab прог-", "раммирова-", "ние"}, {1, 0, 2}},
      {"Latin words have no hyphenation points", "abcdefghijk", 40, true, {"abcde", "fghij", "k"}, {1, 0, 2}},
      {"no-break blank is no break point", "aaa\xC2\xA0" "bbb", 40, false, {"aaa\xC2\xA0" "b", "bb"}, {1, 2}},
  };
  // SCOPED_TRACE tags every failure with the case name, so a wrong line or flag points straight at
  // the case that produced it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options o = Mono(c.width);
    o.wordBreak = c.wordBreak;
    auto dt = Layout(c.text, o);
    EXPECT_EQ(Lines(*dt), c.lines);
    std::vector<int> flags;
    for (int i = 0; i < dt->LineCount(); ++i) flags.push_back(dt->LineFlags(i));
    EXPECT_EQ(flags, c.flags);
  }
}

// A source line that is empty, or holds only tags, is expected as a single blank with both flags
// set (3), so it still occupies a full line. An empty vector gives no lines, and height and width
// are 0.
TEST(TextLayout, EmptyLinesAndTagOnlyLinesBecomeOneBlank) {
  TqpxDrawText dt;
  dt.SetOptions(true, true, false, false, true, true, 0);
  TqpxIntRect r{0, 0, 100, 100};
  dt.SetDimensions(1, 1, 1, r, r);
  dt.SetText(std::vector<std::string>{"", "<b></b>", "x"});
  ASSERT_EQ(dt.LineCount(), 3);
  EXPECT_EQ(dt.Line(0), " ");
  EXPECT_EQ(dt.LineFlags(0), 3);
  EXPECT_EQ(dt.Line(1), " ");
  EXPECT_EQ(dt.LineFlags(1), 3);
  dt.SetText(std::vector<std::string>{});
  EXPECT_EQ(dt.LineCount(), 0);
  EXPECT_EQ(dt.CalcHeight(), 0);
  EXPECT_EQ(dt.CalcWidth(), 0);
}

// Positions are 1-based indexes into the source including the markup: in "a<B>b</B>c", "a" is at
// 1, "b" at 5 after the four tag characters, and "c" at 10 after the five of "</B>".
TEST(TextTags, PositionsCountTheSourceText) {
  auto dt = Layout("a<B>b</B>c");
  ASSERT_EQ(dt->LineCount(), 1);
  EXPECT_EQ(dt->Line(0), "abc");
  const TqpxHTMLTag* t = dt->LineTags(0);
  EXPECT_EQ(t[0].Position, 1);
  EXPECT_EQ(t[1].Position, 5);
  EXPECT_EQ(t[2].Position, 10);
  EXPECT_EQ(t[0].Style, 0);
  EXPECT_EQ(t[1].Style, kTextStyleBold);
  EXPECT_FALSE(t[1].Default);
  EXPECT_EQ(t[2].Style, 0);
  EXPECT_FALSE(t[2].Default);
}

TEST(TextTags, ClosingATagReopensTheOnesAboveIt) {
  auto dt = Layout("<B><I>x</B>y");
  EXPECT_EQ(dt->Line(0), "xy");
  EXPECT_EQ(dt->LineTags(0)[0].Style, kTextStyleBold | kTextStyleItalic);
  EXPECT_EQ(dt->LineTags(0)[1].Style, kTextStyleItalic);
}

// Each closing font tag returns to the colour of the enclosing font tag, and after the outermost
// closes the colour is the default black.
TEST(TextTags, NestedFontColoursRestoreTheOuterColour) {
  auto dt = Layout("<font color=red>a<font color=\"#00FF00\">b</font>c</font>d");
  EXPECT_EQ(dt->Line(0), "abcd");
  const TqpxHTMLTag* t = dt->LineTags(0);
  EXPECT_EQ(t[0].Color, clRed);
  EXPECT_EQ(t[1].Color, clLime);
  EXPECT_EQ(t[2].Color, clRed);
  EXPECT_EQ(t[3].Color, clBlack);
  // Red and blue are exchanged: "#0000FF" is blue.
  auto blue = Layout("<font color=\"#0000FF\">x");
  EXPECT_EQ(blue->LineTags(0)[0].Color, clBlue);
}

// Malformed or unknown tags (no closing bracket, empty or bad colour values, unknown names, loose
// angle brackets) stay in the line as literal text. A closing tag with nothing open is dropped
// without effect.
TEST(TextTags, StylesSizesAndUnknownTags) {
  struct Case {
    std::string text, line;
    std::uint8_t style;  // of the last character
    int size;
    TSubStyle sub;
  };
  const std::vector<Case> cases = {
      {"<u>a</u><strike>b", "ab", kTextStyleStrikeOut, 10, ssNormal},
      {"a<sub>2", "a2", 0, 7, ssSubscript},
      {"a<SUP>2</sup>3", "a23", 0, 10, ssNormal},
      {"<q>x</q>", "<q>x</q>", 0, 10, ssNormal},
      {"</b>x<b>y", "xy", kTextStyleBold, 10, ssNormal},
      {"<b", "<b", 0, 10, ssNormal},
      {"<font color=>x", "<font color=>x", 0, 10, ssNormal},
      {"<font color=\"#GG0000\">x", "<font color=\"#GG0000\">x", 0, 10, ssNormal},
      {"<font color=nosuchcolour>x", "<font color=nosuchcolour>x", 0, 10, ssNormal},
      {"a < b > c", "a < b > c", 0, 10, ssNormal},
  };
  // The checked record is the one for the line's last byte; every case here is ASCII, so byte and
  // character counts agree. Small is expected true exactly when the size differs from the default
  // 10, as for the subscript of size 7.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto dt = Layout(c.text);
    ASSERT_EQ(dt->LineCount(), 1);
    EXPECT_EQ(dt->Line(0), c.line);
    const TqpxHTMLTag& last = dt->LineTags(0)[c.line.size() - 1];
    EXPECT_EQ(last.Style, c.style);
    EXPECT_EQ(last.Size, c.size);
    EXPECT_EQ(last.SubType, c.sub);
    EXPECT_EQ(last.Small, c.size != 10);
  }
  // With tags off everything is text.
  Options o;
  // With tags off the markup is laid out as text; DeleteTags strips tags independently of any
  // layout and keeps the CR LF between lines.
  o.tags = false;
  EXPECT_EQ(Layout("<b>x</b>", o)->Line(0), "<b>x</b>");
  EXPECT_EQ(DeleteTags("<b>a</b>\r\n<i>b"), "a\r\nb");
}

// The layout width must equal, to the pixel, the FreeType sum for the same face, checked for
// plain, bold and bold italic. CalcWidth is that width divided by TqpxDrawText::R.
TEST(TextMeasure, WidthsAreFreeTypeAdvancesAt600Ppi) {
  for (auto style : {std::uint8_t{0}, kTextStyleBold, std::uint8_t(kTextStyleBold | kTextStyleItalic)}) {
    Options o;
    o.font.Style = style;
    auto dt = Layout("Hello, World! Quillpress", o);
    test::FreeTypeRuler ruler("Arial", style & kTextStyleBold, style & kTextStyleItalic, 10);
    EXPECT_EQ(dt->LineWidth600(0), ruler.Width(U"Hello, World! Quillpress"));
    EXPECT_EQ(dt->CalcWidth(), ruler.Width(U"Hello, World! Quillpress") / TqpxDrawText::R);
  }
  // Mixed styles measure each run in its own face.
  auto mixed = Layout("ab<b>cd</b>");
  test::FreeTypeRuler plain("Arial", false, false, 10), bold("Arial", true, false, 10);
  EXPECT_NEAR(mixed->LineWidth600(0), plain.Width(U"ab") + bold.Width(U"cd"), 1);
  // Character spacing and paragraph gap.
  Options o;
  // A spacing unit is 6.25 px. The line width carries 6 px for each of the two gaps in "abc",
  // while CalcWidth adds round(3 * 6.25) = 19 px plus the 25 px paragraph gap before dividing by
  // R.
  o.charSpacing = 1;  // 6.25 -> 6 px after every character
  o.paragraphGap = 4;  // 25 px
  auto spaced = Layout("abc", o);
  EXPECT_EQ(spaced->LineWidth600(0), plain.Width(U"abc") + 2 * 6);
  EXPECT_EQ(spaced->CalcWidth(), (plain.Width(U"abc") + 19 + 25) / TqpxDrawText::R);  // round(6.25 * 3)
}

// 9 pt gives 12 units of text height; with 4 units of spacing a line is 16 units high, and three
// lines take 48.
TEST(TextMeasure, HeightsAndUnusedSpace) {
  Options o;
  o.font.Size = 9;  // 75 px: exactly 12 report units
  o.lineSpacing = 4;
  o.height = 47;    // 48 units high: three lines of 16 fill it exactly
  auto dt = Layout("a\nb\nc", o);
  EXPECT_EQ(dt->LineHeight(), 16);
  EXPECT_EQ(dt->TextHeight(), 12);
  EXPECT_EQ(dt->CalcHeight(), 48);
  EXPECT_EQ(dt->UnusedSpace(), 0.0001L);
  // The box here is 50 units, per the comment above, and the expected rest of 2 is what 50 leaves
  // after three 16-unit lines. For the 10-unit box below, with no room for a line, the expected
  // rest is 0.
  o.height = 49;
  EXPECT_EQ(Layout("a", o)->UnusedSpace(), 2);
  o.height = 9;
  EXPECT_EQ(Layout("a", o)->UnusedSpace(), 0);
  // Negative spacing: the last line carries none.
  o.lineSpacing = -2;
  EXPECT_EQ(Layout("a\nb", o)->CalcHeight(), 2 * 10 + 2);
  // Large fonts add the cell height beyond the em height once.
  Options big;
  // 24 pt at 600 ppi is 24 * 600 / 72 = 200 px; the cell adds 223 - 200 = 23 px, so the height is
  // 223 / 6.25 = 35.68 units.
  big.font.Size = 24;  // 200 px; Liberation Sans cell = 2288/2048 em = 223 px
  big.lineSpacing = 0;
  EXPECT_NEAR(static_cast<double>(Layout("a", big)->CalcHeight()), (200 + 23) / 6.25, 1e-9);
}

// The default 10 pt text height is 83 px = 13.28 units, so -13.28 exactly cancels it and the
// larger values overshoot; in every case the line height is clamped to 1 unit, giving 3 units for
// three lines and nothing cut off.
TEST(TextMeasure, LineSpacingThatEatsTheLineIsClamped) {
  for (long double spacing : {-13.28L, -100.0L, -1e30L}) {
    Options o;
    o.lineSpacing = spacing;
    o.height = 99;
    auto dt = Layout("a\nb\nc", o);
    EXPECT_EQ(dt->LineHeight(), 1);
    EXPECT_EQ(dt->CalcHeight(), 3);
    // Lines of one unit fill the box exactly: the "nothing left" mark, never a negative rest.
    EXPECT_EQ(dt->UnusedSpace(), 0.0001L);
    bool para = false;
    EXPECT_EQ(dt->GetOutBoundsText(para), "");
  }
}

// Angles are read modulo 360 (450 acts as 90, -90 as 270). At 90, 270 and 135 the lines run along
// the 40-unit height and wrap after five characters; 0, 45 and 180 run along the 10000-unit width
// and stay on one line.
TEST(TextLayout, RotationWrapsOnTheSideItRunsAlong) {
  struct Case {
    int rotation;
    int lines;
  };
  // 10000 wide, 40 high: sideways text has five characters per line.
  for (const Case& c : {Case{0, 1}, Case{90, 3}, Case{450, 3}, Case{-90, 3}, Case{180, 1}, Case{270, 3}, Case{45, 1},
                        Case{135, 3}}) {
    SCOPED_TRACE(c.rotation);
    Options o = Mono(10000);
    o.height = 40;
    o.rotation = c.rotation;
    EXPECT_EQ(Layout("aaa bbb ccc", o)->LineCount(), c.lines);
  }
}

// A 30-line text in a box of 10 lines: 10 lines stay, the rest starts with the formatting in force.
TEST(TextSplit, ThirtyLinesInATenLineBox) {
  // Six formats are opened once before the first line, so every later line inherits all of them.
  std::string text = "<font color=\"#FF0000\"><b><i><u><strike><nowrap>";
  for (int i = 1; i <= 30; ++i) text += "Line " + std::to_string(i) + (i == 30 ? "" : "\r\n");
  Options o;
  o.font.Size = 9;
  o.lineSpacing = 4;  // 16 units a line
  // 159 gives a 160-unit box, which holds exactly ten 16-unit lines.
  o.height = 159;     // 160 units
  auto dt = Layout(text, o);
  ASSERT_EQ(dt->LineCount(), 30);
  const TqpxHTMLTag before = dt->LineTags(10)[0];
  bool paraBreak = true;
  // The cut falls between paragraphs, so paraBreak is set false. The rest reopens the formats in
  // force, in the order font, nowrap, strike, u, i, b, and the kept text ends with its own CR LF.
  std::string rest = dt->GetOutBoundsText(paraBreak);
  EXPECT_FALSE(paraBreak);
  EXPECT_EQ(dt->LineCount(), 10);
  EXPECT_EQ(rest.rfind("<font color=\"#FF0000\"><nowrap><strike><u><i><b>Line 11\r\n", 0), 0u) << rest;
  std::string kept = dt->GetInBoundsText();
  EXPECT_EQ(kept.substr(kept.size() - 9), "Line 10\r\n");
  // The continuation laid out again starts exactly as the cut line did.
  auto next = Layout(rest, o);
  ASSERT_EQ(next->LineCount(), 20);
  const TqpxHTMLTag after = next->LineTags(0)[0];
  EXPECT_EQ(after.Style, before.Style);
  EXPECT_EQ(after.Color, before.Color);
  EXPECT_EQ(after.DontWRAP, before.DontWRAP);
  EXPECT_EQ(before.Style, kTextStyleBold | kTextStyleItalic | kTextStyleUnderline | kTextStyleStrikeOut);
  EXPECT_EQ(after.Color, clRed);
}

TEST(TextSplit, InsideAParagraphAndAfterAHyphen) {
  Options o = Mono(40);
  // A default line is 13.28 + 2 = 15.28 units, so two lines fit in 32 units but a third does not.
  o.height = 2 * 16;  // two lines of 15.28
  auto dt = Layout("aaa bbb ccc ddd", o);
  ASSERT_EQ(dt->LineCount(), 4);
  bool paraBreak = false;
  // The cut falls inside the paragraph "aaa bbb ccc ddd", so paraBreak becomes true. With tags on,
  // the rest opens with the font colour in force even though none was written; the kept part keeps
  // its trailing blank, and WrappedText joins the kept lines with CR LF.
  EXPECT_EQ(dt->GetOutBoundsText(paraBreak), "<font color=\"#000000\">ccc ddd\r\n");
  EXPECT_TRUE(paraBreak);
  EXPECT_EQ(dt->GetInBoundsText(), "aaa bbb ");
  EXPECT_EQ(dt->WrappedText(), "aaa\r\nbbb");

  o.wordBreak = true;
  o.tags = false;
  o.height = 16;
  // With tags off the rest has no font prefix. The hyphenated line "прог-" stays in the box, and
  // the rest resumes at the syllable after the cut without the hyphen.
  auto hy = Layout("программирование", o);
  EXPECT_EQ(hy->GetOutBoundsText(paraBreak), "раммирование\r\n");
  EXPECT_TRUE(paraBreak);
  EXPECT_EQ(hy->GetInBoundsText(), "прог-");

  // Nothing fits: everything goes on, nothing stays.
  o.height = 5;
  // A 5-unit box holds no line, so all text moves to the rest, the layout is left with zero lines,
  // and paraBreak is false because the cut comes before the paragraph starts.
  auto none = Layout("abc", o);
  EXPECT_EQ(none->GetOutBoundsText(paraBreak), "abc\r\n");
  EXPECT_FALSE(paraBreak);
  EXPECT_EQ(none->GetInBoundsText(), "");
  EXPECT_EQ(none->LineCount(), 0);
}

// SetParaBreaks(true, true) clears both the first-line and last-line bits on the lines it is
// given.
TEST(TextLayout, ParaBreaksClearTheFlags) {
  auto dt = Layout("aaa bbb ccc", Mono(40));
  dt->SetParaBreaks(true, true);
  EXPECT_EQ(dt->LineFlags(0), 0);
  EXPECT_EQ(dt->LineFlags(2), 0);
  // The first line of a continued paragraph gets the full width (no paragraph gap).
  Options o = Mono(40);
  // 16 units = 100 px, which takes two character widths from the first line: 3 characters instead
  // of 5.
  o.paragraphGap = 16;  // 100 px: two characters fewer on first lines
  EXPECT_EQ(Lines(*Layout("abcdefgh", o)), (std::vector<std::string>{"abc", "defgh"}));
  TqpxDrawText cont;
  cont.SetFont(o.font);
  TqpxIntRect r{0, 0, 40, 10000};
  cont.SetDimensions(1, 1, 1, r, r);
  cont.SetGaps(16, 0, 2);
  // The second SetText argument marks the text as continuing a paragraph, so its first line gets
  // no paragraph gap and holds the full five characters.
  cont.SetText(std::vector<std::string>{"abcdefgh"}, true);
  EXPECT_EQ(cont.Line(0), "abcde");
}

TEST(TextBadInput, NoCrashNoHang) {
  // A megabyte without a blank in a narrow box, with and without hyphenation.
  for (bool wordBreak : {false, true}) {
    // Both sizes leave 1 after division by 5 (65536 = 5 * 13107 + 1, 1048576 = 5 * 209715 + 1), so
    // the count is size / 5 full lines plus one line of a single character.
    std::size_t size = wordBreak ? 1 << 20 : 1 << 16;
    Options o = Mono(40);
    o.wordBreak = wordBreak;
    auto dt = Layout(std::string(size, 'x'), o);
    ASSERT_EQ(dt->LineCount(), static_cast<int>(size / 5 + 1));
    EXPECT_EQ(dt->Line(0), "xxxxx");
  }
  // Cyrillic without delimiters: hyphenation looks only a bounded distance ahead.
  std::string cyr;
  for (int i = 0; i < 20000; ++i) cyr += "про";
  Options o = Mono(40);
  o.wordBreak = true;
  // 60000 Cyrillic letters with no blank must still wrap into more than 10000 lines.
  EXPECT_GT(Layout(cyr, o)->LineCount(), 10000);
  // Zero and negative boxes.
  std::string words;
  for (int i = 0; i < 20000; ++i) words += "ab ";
  o = Mono(0);
  // 20000 repetitions of "ab " are 60000 characters; at zero width each character takes a line, as
  // in the zero-width wrap case, giving 60000.
  EXPECT_EQ(Layout(words, o)->LineCount(), 60000);
  o = Mono(-50);
  EXPECT_GT(Layout("abc def", o)->LineCount(), 0);
  // Huge and absurd font sizes.
  for (int size : {100000, 0, -5}) {
    Options f;
    f.font.Size = size;
    auto dt = Layout("Hello world", f);
    EXPECT_EQ(dt->LineCount(), 1);
    EXPECT_GT(dt->CalcWidth(), 0);
  }
  // Characters no font has, invalid UTF-8, control characters.
  auto odd = Layout("\xF4\x8F\xBF\xBD \xFF\xFE x\t\x01y");
  EXPECT_EQ(odd->LineCount(), 1);
  EXPECT_GT(odd->CalcWidth(), 0);
  // Deeply nested and unbalanced tags.
  std::string nested;
  for (int i = 0; i < 50000; ++i) nested += "<b><i>";
  nested += "x";
  for (int i = 0; i < 50000; ++i) nested += "</b>";
  // 100000 opening tags against 50000 closing ones must leave only the character "x" on the line.
  EXPECT_EQ(Layout(nested)->Line(0), "x");
}

}  // namespace
}  // namespace qpx
