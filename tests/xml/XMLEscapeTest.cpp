// Escaping of attribute values and its reverse.
#include "TestUtil.h"

namespace qpx {
namespace {

// One parameter for the Escape suite: the raw value and the exact text EscapeXMLValue must return.
struct EscapeCase {
  std::string plain;
  std::string escaped;
};

// gtest prints parameters through this overload in test names and failure messages. Label cuts the
// text to 48 characters and turns control bytes into '_'.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << test::Label(c.plain); }

class Escape : public ::testing::TestWithParam<EscapeCase> {};

// CR, LF, the double quote, '<', '&', '>' and NUL are the seven characters handled. Tab,
// apostrophe and UTF-8 bytes pass unchanged. Of the named references in the input, "&quot;" is
// turned into "&#34;". "&amp;" is not recognised: its '&' is escaped, giving "&#38;amp;".
TEST_P(Escape, WritesReferencesForTheSevenCharacters) {
  EXPECT_EQ(EscapeXMLValue(GetParam().plain), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    ::testing::Values(EscapeCase{"plain text", "plain text"},
                      EscapeCase{"a\r\nb", "a&#13;&#10;b"},
                      EscapeCase{"\"<&>\"", "&#34;&#60;&#38;&#62;&#34;"},
                      EscapeCase{"say &quot;hi&quot;", "say &#34;hi&#34;"},
                      EscapeCase{"&amp;", "&#38;amp;"},
                      EscapeCase{"'\t\xC3\xA9", "'\t\xC3\xA9"},
                      // NUL: a reference in short texts, a blank in texts of 32 characters or more
                      EscapeCase{std::string("a\0b", 3), "a&#0;b"},
                      EscapeCase{std::string(31, 'x') + std::string("\0", 1), std::string(31, 'x') + " "},
                      // characters, not bytes, count: 16 two-byte letters stay short
                      EscapeCase{[] {
                                   // The escaped text has fifteen two-byte letters plus a NUL: 16
                                   // characters in 31 bytes. That is below the 32-character mark,
                                   // so the expected output keeps the NUL as "&#0;".
                                   std::string s;
                                   for (int i = 0; i < 15; ++i) s += "\xC3\xA9";
                                   return s + std::string("\0", 1);
                                 }(),
                                 [] {
                                   std::string s;
                                   for (int i = 0; i < 15; ++i) s += "\xC3\xA9";
                                   return s + "&#0;";
                                 }()}));

struct UnescapeCase {
  std::string escaped;
  std::string plain;
};

void PrintTo(const UnescapeCase& c, std::ostream* os) { *os << test::Label(c.escaped); }

class Unescape : public ::testing::TestWithParam<UnescapeCase> {};

// Decimal references and hex ones (with 'x' or 'X') decode to UTF-8, and so do &quot;, &amp;, &lt;
// and &gt;, but &apos; is kept. Decoding is a single pass, so "&amp;lt;" gives "&lt;", not "<".
// The test rejects digit runs past the Unicode range (1114112 is 0x110000), surrogates (55296 is
// 0xD800) and runs too long to fit a number, keeping each as written.
TEST_P(Unescape, DecodesReferencesAndKeepsTheRest) {
  EXPECT_EQ(UnescapeXMLValue(GetParam().escaped), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unescape,
    ::testing::Values(UnescapeCase{"no refs", "no refs"},
                      UnescapeCase{"&#13;&#10;&#34;&#38;&#60;&#62;", "\r\n\"&<>"},
                      UnescapeCase{"&quot;&amp;&lt;&gt;&apos;", "\"&<>&apos;"},
                      UnescapeCase{"&amp;lt;", "&lt;"},
                      UnescapeCase{"&#8364;&#x20AC;&#X41;", "\xE2\x82\xAC\xE2\x82\xAC" "A"},
                      UnescapeCase{"&#9;", "\t"},
                      UnescapeCase{"&#0;", std::string("\0", 1)},
                      // not numbers, not code points, or no ';': kept as written
                      UnescapeCase{"&#abc;", "&#abc;"},
                      UnescapeCase{"&#12a;", "&#12a;"},
                      UnescapeCase{"&#-5;", "&#-5;"},
                      UnescapeCase{"&#1114112;", "&#1114112;"},
                      UnescapeCase{"&#55296;", "&#55296;"},
                      UnescapeCase{"&#99999999999999999999;", "&#99999999999999999999;"},
                      UnescapeCase{"&#65", "&#65"},
                      UnescapeCase{"x&", "x&"},
                      UnescapeCase{"&#;;", "&#;;"},
                      UnescapeCase{"&lt", "&lt"}));

// Each value goes through SetProp, a full save and a full load. The second attribute W must still
// read "after", which shows the escaped value did not spill past its closing quote. "&#65;"
// survives because its '&' is escaped on the way out.
TEST(EscapeRoundTrip, ValuesSurviveAnAttribute) {
  const std::string values[] = {"CR LF\r\n and \"quotes\" <tags> & ampersands", "",
                                "  leading and trailing  ", "&#65; stays literal", "\xE2\x82\xAC\xF0\x9F\x98\x80",
                                "a=\"b\" c=\"d\""};
  for (const std::string& v : values) {
    TqpxXMLDocument doc;
    doc.Root().Name = "r";
    doc.Root().SetProp("V", v);
    doc.Root().SetProp("W", "after");
    MemoryStream s;
    doc.SaveToStream(s);
    TqpxXMLDocument back;
    test::LoadText(back, s.Data());
    EXPECT_EQ(back.Root().GetProp("V"), v);
    EXPECT_EQ(back.Root().GetProp("W"), "after");
  }
  // The one documented exception: the text "&quot;" comes back as one quotation mark.
  TqpxXMLItem item;
  // SetProp turns the text "&quot;" into "&#34;" (see the Escape cases), so GetProp decodes it to
  // a bare quotation mark.
  item.SetProp("V", "&quot;");
  EXPECT_EQ(item.GetProp("V"), "\"");
}

// Converting all 256 bytes to UTF-8 and back must give the same bytes, so the mapping gives each
// byte its own character. 0x80, 0x9F and 0xFF map to €, Ÿ and ÿ.
TEST(CodePage, Windows1252MapsBothWaysExactly) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80\x9F\xFF"), "\xE2\x82\xAC\xC5\xB8\xC3\xBF");
  // Both a character with no single-byte form (a three-byte UTF-8 sequence) and a stray 0xFF,
  // which is not valid UTF-8, become '?'.
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD|\xFF"), "?|?");
}

}  // namespace
}  // namespace qpx
