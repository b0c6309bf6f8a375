// Cell references, number-format codes, numbers and dates read back from display texts, colours,
// rotations and escaping: the conversions every cell goes through.
#include <gtest/gtest.h>

#include "export/xlsx/XlsxFormat.h"
#include "export/xlsx/XmlWriter.h"

namespace qpx {
namespace {

// Column numbers are zero-based and named in bijective base 26. The 26 one-letter names cover
// 0..25 and the 676 two-letter names cover 26..701, so 702 is the first three-letter name, AAA,
// and 16383 gives XFD.
TEST(XlsxFormat, ColumnLettersUpToTheLastColumn) {
  const std::pair<int, const char*> cases[] = {{0, "A"},     {25, "Z"},    {26, "AA"},   {51, "AZ"},  {52, "BA"},
                                               {701, "ZZ"},  {702, "AAA"}, {703, "AAB"}, {728, "ABA"}, {16383, "XFD"}};
  for (const auto& [column, name] : cases) EXPECT_EQ(XlsxColumnName(column), name) << column;
  // XlsxCellRef takes the column first, then a zero-based row that is printed plus one, so (26,
  // 1048575) gives column AA and row 1048576.
  EXPECT_EQ(XlsxCellRef(1, 0), "B1");
  EXPECT_EQ(XlsxCellRef(26, 1048575), "AA1048576");
}

// Printf-style formats map to Excel codes: n and m add thousands grouping, f does not, and the
// precision sets the decimals. A bare %g, %d or %s gives an empty code, and codes already in Excel
// form pass through. Quoted text is dropped but the space before it is kept, and unknown text
// falls back to #,##0.00. Date dots are backslash-escaped with ;@ appended, an unknown date form
// becomes dd.mm.yyyy, and text cells get no code.
TEST(XlsxFormat, NumberFormatCodes) {
  struct Case {
    TqpxFormatKind kind;
    const char* format;
    const char* code;
  } cases[] = {
      {fkNumeric, "%2.2n", "#,##0.00"}, {fkNumeric, "%2.0n", "#,##0"},   {fkNumeric, "%2.3f", "0.000"},
      {fkNumeric, "%g", ""},            {fkNumeric, "%2.2g", "0.00"},     {fkNumeric, "%2.2m", "#,##0.00"},
      {fkNumeric, "%d", ""},            {fkNumeric, "%s", ""},            {fkNumeric, "0.00E+00", "0.00E+00"},
      {fkNumeric, "#,##0.00 \"kg\"", "#,##0.00 "},                      {fkNumeric, "abc", "#,##0.00"},
      {fkNumeric, "", ""},              {fkDateTime, "dd.mm.yyyy", "dd\\.mm\\.yyyy;@"},
      {fkDateTime, "mm.dd.yyyy", "mm\\.dd\\.yyyy;@"},                   {fkDateTime, "yyyy.mm.dd", "yyyy\\.mm\\.dd;@"},
      {fkDateTime, "d mmm", "dd\\.mm\\.yyyy;@"},                        {fkText, "%2.2f", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(XlsxNumberFormatCode(c.kind, c.format), c.code) << c.format;
}

// The separators come from the caller and may be empty. Parentheses or a trailing minus make the
// value negative. Text with units, an overflowing exponent, nan or inf yields no value.
TEST(XlsxFormat, NumbersFromDisplayTexts) {
  struct Case {
    const char* text;
    const char* thousand;
    const char* decimal;
    std::optional<double> value;
  } cases[] = {
      {"5,678.50", ",", ".", 5678.5},   {" 5 678,50 ", " ", ",", 5678.5}, {"1.234.567,5", ".", ",", 1234567.5},
      {"(12.00)", ",", ".", -12},       {"12.00-", ",", ".", -12},         {"-3", "", "", -3},
      {"1e3", "", ".", 1000},           {"n/a", ",", ".", std::nullopt},   {"", ",", ".", std::nullopt},
      {"1e999", "", ".", std::nullopt}, {"nan", "", ".", std::nullopt},    {"inf", "", ".", std::nullopt},
      {"12 kg", ",", ".", std::nullopt}, {"--", ",", ".", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(XlsxParseNumber(c.text, c.thousand, c.decimal), c.value) << c.text;
  // Whole numbers are written without a decimal point and others without trailing zeros, and 0.1
  // comes out as 0.1 rather than as a long binary expansion.
  EXPECT_EQ(XlsxNumberText(5678.5), "5678.5");
  EXPECT_EQ(XlsxNumberText(0.1), "0.1");
  EXPECT_EQ(XlsxNumberText(-12), "-12");
}

// Results are day serials: 29.02.2024 is 58 days after 02.01.2024, so it gives 45293 + 58 = 45351.
// A time after the date is accepted but other trailing words are not, and impossible days give
// nothing. 01.03.1900 gives 61, while 28.02.1900 gives no serial.
TEST(XlsxFormat, DatesFromDisplayTexts) {
  struct Case {
    const char* text;
    const char* format;
    std::optional<long long> serial;
  } cases[] = {
      {"02.01.2024", "dd.mm.yyyy", 45293}, {"01/02/2024", "mm/dd/yyyy", 45293}, {"2024-01-02", "yyyy-mm-dd", 45293},
      {"02.01.2024 13:45:00", "dd.mm.yyyy", 45293},                          {"01.03.1900", "dd.mm.yyyy", 61},
      {"28.02.1900", "dd.mm.yyyy", std::nullopt},                            {"31.02.2024", "dd.mm.yyyy", std::nullopt},
      {"yesterday", "dd.mm.yyyy", std::nullopt},                             {"02.01.2024 noon", "dd.mm.yyyy", std::nullopt},
      {"29.02.2024", "dd.mm.yyyy", 45351},
  };
  for (const auto& c : cases) EXPECT_EQ(XlsxParseDate(c.text, c.format), c.serial) << c.text;
}

TEST(XlsxFormat, ColoursRotationsAndPalette) {
  // Transparent is written as opaque white, both as ARGB text and as a palette index.
  EXPECT_EQ(XlsxArgb(clBlue), "FF0000FF");
  EXPECT_EQ(XlsxArgb(clWhite), "FFFFFFFF");
  EXPECT_EQ(XlsxArgb(clBlack), "FF000000");
  EXPECT_EQ(XlsxArgb(clTransparent), "FFFFFFFF");
  // Angles from 0 to 90 stay as they are, and 91 to 269 become 0. Angles from 270 to 359 map to
  // 450 minus the angle, so 300 gives 150, and -90 is treated like 270.
  const std::pair<int, int> rotations[] = {{0, 0}, {45, 45}, {90, 90}, {180, 0}, {269, 0}, {270, 180}, {300, 150}, {359, 91}, {-90, 180}};
  for (const auto& [r, v] : rotations) EXPECT_EQ(XlsxTextRotation(r), v) << r;

  XlsxPalette p;
  EXPECT_EQ(p.IndexOf(clBlack), 0);
  EXPECT_EQ(p.IndexOf(clWhite), 1);
  EXPECT_EQ(p.IndexOf(clBlue), 2);
  EXPECT_EQ(p.IndexOf(clTransparent), 1);
  // Entries hold each colour as 0xRRGGBB.
  EXPECT_EQ(p.Entries()[2], 0x0000FFu);
  // 0x7F and 0x80 are neighbours, not the same colour.
  EXPECT_EQ(p.IndexOf(RGBColor(0x7F, 0, 0)), 8);
  EXPECT_EQ(p.IndexOf(RGBColor(0x80, 0, 0)), 9);
  // New colours are appended in order of first use, and the loop adds distinct colours until the
  // palette holds 56 entries.
  for (int i = 0; p.Entries().size() < 56; ++i) p.IndexOf(RGBColor(1, 2, i));
  EXPECT_EQ(p.IndexOf(RGBColor(9, 9, 9)), -1) << "a full palette leaves the colour to an rgb value";
  // A colour already in a full palette still finds its index.
  EXPECT_EQ(p.IndexOf(RGBColor(0x80, 0, 0)), 9);
}

TEST(XlsxFormat, EscapingKeepsWhatXmlCanHold) {
  EXPECT_EQ(XmlEscape("a<b & \"c\" >"), "a&lt;b &amp; &quot;c&quot; &gt;");
  // Tab, line feed and carriage return survive, while form feed and NUL are dropped.
  EXPECT_EQ(XmlEscape("tab\tform\fline\nret\r"), "tab\tformline\nret\r");
  EXPECT_EQ(XmlEscape(std::string("nul\0x", 5)), "nulx");
  // Bytes that do not form valid UTF-8 are dropped. In the next case the two leading three-byte
  // sequences are dropped too, while the final two-byte sequence is kept.
  EXPECT_EQ(XmlEscape("bad\xC3(\xFF utf8"), "bad( utf8");
  EXPECT_EQ(XmlEscape("\xEF\xBF\xBE\xEF\xBF\xBF ok \xC3\xA9"), " ok \xC3\xA9");
  // Add returns the index of an equal earlier entry instead of storing the text again, so Count
  // counts distinct texts.
  XlsxUniqueList list;
  EXPECT_EQ(list.Add("<a/>"), 0);
  EXPECT_EQ(list.Add("<b/>"), 1);
  EXPECT_EQ(list.Add("<a/>"), 0);
  EXPECT_EQ(list.Count(), 2);
}

// Plain Write copies text unchanged, and a bare list is joined without separators. A named list
// becomes an element with a count attribute and a CRLF after each item. With false, the last Write
// reduces the text to single bytes: the two-byte sequence becomes one byte and the three-byte one
// becomes '?'.
TEST(XlsxFormat, WriterForms) {
  MemoryStream m;
  TqpxWriter w(m);
  w.Write("<x>");
  w.Write(std::vector<std::string>{"a", "b"});
  w.Write("fonts", std::vector<std::string>{"<f1/>", "<f2/>"});
  w.WriteFmt("<v n=\"%d\">%s</v>", 7, "q");
  w.Write("\xC3\xA9\xE2\x82\xAC", false);
  EXPECT_EQ(m.Data(), "<x>ab<fonts count=\"2\"><f1/>\r\n<f2/>\r\n</fonts><v n=\"7\">q</v>\xE9?");
}

}  // namespace
}  // namespace qpx
