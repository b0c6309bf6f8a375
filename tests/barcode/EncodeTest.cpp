// Check digits, text preparation and module strings of the symbologies, against published
// examples and the rules of their standards.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "addins/barcode/Barcode.h"
#include "addins/barcode/BarcodeTables.h"

namespace qpx {
namespace {

// Encodes the text with the given type and check-digit setting and returns the symbol; an
// EBarcodeError from Encode reaches the caller.
BarcodeSymbol Enc(TqpxBarcodeType t, const std::string& text, bool check = false) {
  TqpxBarcode b;
  b.SetTyp(t);
  b.SetChecksum(check);
  b.SetText(text);
  return b.Encode();
}

// Returns the message of the EBarcodeError thrown while encoding, or "(no error)"; exceptions of
// other types are not caught.
std::string Fails(TqpxBarcodeType t, const std::string& text, bool check = false) {
  try {
    Enc(t, text, check);
  } catch (const EBarcodeError& e) {
    return e.what();
  }
  return "(no error)";
}

// Module string to element widths ("5050" -> "1111").
std::string Widths(const std::string& modules) {
  std::string w;
  for (char c : modules) {
    // Each module character is mapped to an element width, using widths 1, 2, 3 and 4.
    const int m[4] = {1, 2, 3, 4};
    w += static_cast<char>('0' + ModuleElementWidth(c, m));
  }
  return w;
}

TEST(BarcodeCheckDigits, PublishedExamples) {
  // Weights 3 and 1 alternate from the rightmost digit: for 590123412345 the sum is 83, and 10 − 3
  // gives 7.
  EXPECT_EQ(Modulo10CheckDigit("590123412345"), 7);   // EAN-13 5901234123457
  EXPECT_EQ(Modulo10CheckDigit("03600029145"), 2);    // UPC-A 036000291452
  EXPECT_EQ(Modulo10CheckDigit("9638507"), 4);        // EAN-8 96385074
  EXPECT_EQ(Modulo10CheckDigit("1234567890123"), 1);  // GTIN-14
  EXPECT_EQ(AddOnCheckDigit("52495"), 1);             // 3 x (5 + 4 + 5) + 9 x (2 + 9) = 141
  // Every second digit from the right is doubled and its digits are added. For 1234567 this gives
  // 5+6+1+4+6+2+2 = 26, so the check is 4; 82345 gives 20, so 0.
  EXPECT_EQ(MsiCheckDigit("1234567"), 4);
  EXPECT_EQ(MsiCheckDigit("82345"), 0);
  // Weights 4 and 9 alternate from the left: 21802580906 sums to 194, giving 6, and 2134807501640
  // sums to 239, giving 1.
  EXPECT_EQ(DeutschePostCheckDigit("21802580906"), 6);
  EXPECT_EQ(DeutschePostCheckDigit("2134807501640"), 1);
  // The last digit picks the layout, after the number system digit: 0 gives 12+0+0000+345, 3 gives
  // 654+00000+32, 4 gives 1233+00000+4, and 6 gives 12345+0000+6.
  EXPECT_EQ(ExpandUpcE('0', "123450"), "01200000345");
  EXPECT_EQ(ExpandUpcE('1', "123456"), "11234500006");
  EXPECT_EQ(ExpandUpcE('0', "654323"), "06540000032");
  EXPECT_EQ(ExpandUpcE('0', "123344"), "01233000004");
}

struct ShownCase {
  TqpxBarcodeType type;
  const char* text;
  bool check;
  const char* shown;
};

// The text the symbol carries after preparation (check digits, padding, grouping).
TEST(BarcodeEncode, PreparedTexts) {
  // UPC-E 123450 expands to 01200000345. Its odd-position digits sum to 10 and its even ones to 5,
  // and 3·10 + 5 = 35 gives check 5. Interleaved 1234 gets check 8 and then a leading 0 to make
  // the digit count even, while 123 plus check 6 is already even. The GTIN 1234567890123 gets
  // check 1.
  const ShownCase cases[] = {
      {bcCodeEAN13, "590123412345", true, "5901234123457"},
      {bcCodeEAN13, "5901234123457999", true, "5901234123457"},  // the first twelve digits
      {bcCodeEAN13, "123", false, "0000000000123"},
      {bcCodeEAN8, "96385074", true, "96385074"},  // the first seven digits keep their check
      {bcCodeEAN8, "9638507", true, "96385074"},
      {bcCodeUPC_A, "03600029145", true, "036000291452"},
      {bcCodeUPC_A, "036000291459", true, "036000291452"},  // the first eleven plus their check
      {bcCodeUPC_A, "036000291452", false, "036000291452"},
      {bcCodeUPC_E0, "123450", false, "1234505"},
      {bcCodeUPC_E0, "123450", true, "1234505"},
      {bcCodeUPC_E0, "1234505", false, "1234505"},
      {bcCodeUPC_E1, "123456", false, "1234562"},
      {bcCodeUPC_Supp2, "5", true, "05"},
      {bcCodeUPC_Supp5, "52495", true, "52495"},
      {bcCode_2_5_interleaved, "1234", true, "012348"},  // an even count gets its check too
      {bcCode_2_5_interleaved, "123", true, "1236"},
      {bcCode_2_5_interleaved, "123", false, "0123"},
      {bcCodeMSI, "1234567", true, "12345674"},
      {bcCodePostNet, "12345", false, "123455"},
      {bcCodePostNet, "123455", false, "123455"},
      {bcDeutsche_Post_Identcode, "21.802 580.906", true, "21.802 580.906 6"},
      {bcDeutsche_Post_Identcode, "218025809066", false, "21.802 580.906 6"},
      {bcDeutsche_Post_Leitcode, "2134807501640", true, "21348. 075. 016. 40 1"},
      {bcCode128, "a&1;b", false, "ab"},
      {bcCodeEAN128, "011234567890123", true, "0112345678901231"},
      {bcCodeEAN128C, "(01)1234567890123", true, "(01)12345678901231"},
      {bcCodeEAN128, "10ABC", true, "10ABC"},  // no GTIN or SSCC: no check digit
      {bcCodeCodabar, "&C;1234&D;", false, "1234"},
      {bcCode39Extended, "ab", false, "ab"},
      {bcGS1Code128, "(01)12345678901231", false, "(01)12345678901231"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(BarcodeTypeName(c.type)) + " " + c.text);
    EXPECT_EQ(Enc(c.type, c.text, c.check).shown, c.shown);
  }
}

TEST(BarcodeEncode, Code39AndItsCheckCharacter) {
  // "A1": start, A, 1, stop, each but the stop followed by a narrow space.
  auto pattern = [](const char* nw) {
    std::string s;
    bool bar = true;
    // Elements alternate between bar and space, starting with a bar. A bar is '5' when narrow and
    // '6' when wide; a space is '0' when narrow and '1' when wide.
    for (const char* p = nw; *p; ++p, bar = !bar) s += bar ? (*p == 'W' ? '6' : '5') : (*p == 'W' ? '1' : '0');
    return s;
  };
  const std::string star = pattern("NWNNWNWNN"), a = pattern("WNNNNWNNW"), one = pattern("WNNWNNNNW"),
                    b = pattern("NNWNNWNNW");
  EXPECT_EQ(Enc(bcCode39, "A1").modules, star + "0" + a + "0" + one + "0" + star);
  // Check character: A is 10 and 1 is 1, and 11 mod 43 = 11, which is B.
  EXPECT_EQ(Enc(bcCode39, "A1", true).modules, star + "0" + a + "0" + one + "0" + b + "0" + star);
  // Full ASCII: lower case letters are "+" pairs.
  EXPECT_EQ(Enc(bcCode39Extended, "a").modules, Enc(bcCode39, "+A").modules);
}

TEST(BarcodeEncode, Code128AutomaticSets) {
  // Lower case selects set B, and a single set A character such as tab is reached by a shift. Four
  // digits alone stay in B, six switch to C, and four leading digits followed by more text go to
  // C.
  EXPECT_EQ(Code128AutoSets("ab\tcd"), "&B;ab&S;\tcd");
  EXPECT_EQ(Code128AutoSets("5678"), "&B;5678");
  EXPECT_EQ(Code128AutoSets("56789x"), "&C;5678&B;9x");
  EXPECT_EQ(Code128AutoSets("123456"), "&C;123456");
  EXPECT_EQ(Code128AutoSets("\t\nA"), "&A;\t\nA");
  // A shift stands after the prefix token, right before its character.
  EXPECT_EQ(Code128AutoSets("ab&1;\tcd"), "&B;ab&1;&S;\tcd");
  // FNC2..FNC4 have no place in set C: they are written in set B first.
  EXPECT_EQ(Code128AutoSets("&2;123456"), "&B;&2;&C;123456");
  EXPECT_EQ(Code128AutoSets("123456&4;"), "&C;123456&B;&4;");
  // FNC1 is allowed in set C, so the switch to C comes before it.
  EXPECT_EQ(Code128AutoSets("&1;123456"), "&C;&1;123456");
}

TEST(BarcodeEncode, Code128Values) {
  // Start B, a, b, Shift, tab (set A), c, d, check.
  const std::vector<int> v = Code128Values("&B;ab&S;\tcd");
  ASSERT_EQ(v.size(), 8u);
  // Set B values are the character code minus 32 (a → 65), set A control characters add 64 (tab →
  // 73), and 98 is the shift.
  EXPECT_EQ((std::vector<int>(v.begin(), v.end() - 1)), (std::vector<int>{104, 65, 66, 98, 73, 67, 68}));
  // Check: 104 + 1·65 + 2·66 + 3·98 + 4·73 + 5·67 + 6·68 = 1630, and 1630 mod 103 = 85.
  long sum = 104;
  for (std::size_t i = 1; i + 1 < v.size(); ++i) sum += static_cast<long>(i) * v[i];
  EXPECT_EQ(v.back(), sum % 103);
  // A set token for the current set writes nothing; in set C "99" is data.
  EXPECT_EQ(Code128Values("&A;&A;A")[1], 33);
  EXPECT_EQ(Code128Values("&B;&B;A")[1], 33);
  EXPECT_EQ(Code128Values("&C;&C;99")[1], 99);
  // FNC1 is 102 in set C; FNC4 is 101 in set A and 100 in set B.
  EXPECT_EQ(Code128Values("&C;&1;12")[1], 102);
  EXPECT_EQ(Code128Values("&A;&4;A")[1], 101);
  EXPECT_EQ(Code128Values("&B;&4;A")[1], 100);
  // Rejected cases: no leading set token, an odd digit count in set C, FNC2 or FNC4 or a shift in
  // set C, lower case in set A, a shift before any set, and a shift with nothing after it.
  for (const char* bad : {"ab", "&C;123", "&C;&2;12", "&C;&S;a", "&C;&4;12", "&A;a", "&S;a", "&B;&S;"})
    EXPECT_THROW(Code128Values(bad), EBarcodeError) << bad;
}

TEST(BarcodeEncode, GS1ElementStrings) {
  // The element string starts with FNC1 (&1;). AI 01 with its 14 digits needs no separator, while
  // AI 10 followed by another element gets &1; after its data. Any malformed element makes the
  // whole result empty, which the GS1-128 encoder reports as Invalid Barcode.
  EXPECT_EQ(GS1ElementString("(01)12345678901234(10)AB"), "&1;011234567890123410AB");
  EXPECT_EQ(GS1ElementString("(10)AB(01)12345678901234"), "&1;10AB&1;0112345678901234");
  EXPECT_EQ(GS1ElementString("(3102)001234"), "&1;3102001234");
  EXPECT_EQ(GS1ElementString("(01)123"), "");
  EXPECT_EQ(GS1ElementString("01)12345678901234"), "");
  EXPECT_EQ(GS1ElementString("(10)"), "");
  EXPECT_EQ(GS1ElementString("(10)123456789012345678901"), "");  // over 20 characters
  EXPECT_EQ(Fails(bcGS1Code128, "(01)123"), "Invalid Barcode");
  // Pins the number of AI table entries at 89.
  EXPECT_EQ(barcode::kAITableSize, 89u);
}

TEST(BarcodeEncode, PharmacodeAndPostnet) {
  // Bars are built from the value: an even value takes a wide bar and continues with (n−2)/2, an
  // odd one takes a narrow bar and continues with (n−1)/2, and the bars are read in reverse. '5'
  // is narrow, '7' wide, and '1' the space between bars.
  EXPECT_EQ(Enc(bcPharmacode, "1").modules, "5");
  EXPECT_EQ(Enc(bcPharmacode, "2").modules, "7");
  EXPECT_EQ(Enc(bcPharmacode, "3").modules, "515");
  // 1234: narrow narrow wide wide narrow wide narrow narrow wide wide.
  EXPECT_EQ(Enc(bcPharmacode, "1234").modules, "5151717151715151717");
  // 131070 halves down through even values only, giving sixteen wide bars and fifteen spaces.
  EXPECT_EQ(Enc(bcPharmacode, "131070").modules.size(), 16u * 2 - 1);
  // POSTNET 12345 with its correction digit 5: frame, 00011 00101 00110 01001 01010 01010, frame.
  std::string bars;
  for (char c : Enc(bcCodePostNet, "12345").modules)
    if (c == '5' || c == 'A') bars += c == '5' ? '1' : '0';
  EXPECT_EQ(bars, "1" "00011" "00101" "00110" "01001" "01010" "01010" "1");
}

TEST(BarcodeEncode, EanUpcModuleStrings) {
  // UPC-E1 123456: check 2 chooses parity row EEOOEO, inverted for number system 1.
  EXPECT_EQ(Widths(Enc(bcCodeUPC_E1, "123456").modules),
            "111" "2221" "2122" "1141" "2311" "1231" "4111" "111111");
  // EAN-13 5901234123457: first digit 5 gives parity OEEOOE.
  EXPECT_EQ(Widths(Enc(bcCodeEAN13, "590123412345", true).modules),
            "111" "3112" "1123" "1222" "2122" "1411" "2311" "11111" "2221" "2122" "1411" "1132" "1231" "1312" "111");
  // EAN-2 "05": 5 mod 4 = 1 -> odd, even.
  EXPECT_EQ(Widths(Enc(bcCodeUPC_Supp2, "05").modules), "112" "3211" "11" "1321");
  // Every EAN/UPC symbol is 7 modules per digit plus its guards.
  auto total = [](const std::string& w) {
    int t = 0;
    for (char c : w) t += c - '0';
    return t;
  };
  // EAN-13 is 3 + 6·7 + 5 + 6·7 + 3 = 95 modules; EAN-8 has four digits per half, 67; UPC-E is 3 +
  // 6·7 + 6 = 51; EAN-5 is a 4-module start, 5·7 and four 2-module separators, 47.
  EXPECT_EQ(total(Widths(Enc(bcCodeEAN13, "590123412345", true).modules)), 95);
  EXPECT_EQ(total(Widths(Enc(bcCodeEAN8, "9638507", true).modules)), 67);
  EXPECT_EQ(total(Widths(Enc(bcCodeUPC_A, "03600029145", true).modules)), 95);
  EXPECT_EQ(total(Widths(Enc(bcCodeUPC_E0, "123450").modules)), 51);
  EXPECT_EQ(total(Widths(Enc(bcCodeUPC_Supp5, "52495").modules)), 47);
}

TEST(BarcodeEncode, TwoOfFiveFamily) {
  // Industrial: start, then five bars per digit (wide 2), each followed by a narrow space.
  EXPECT_EQ(Widths(Enc(bcCode_2_5_industrial, "1").modules), "212111" "2111111121" "21112");
  // Matrix: bar/space/bar/space/bar per digit and a narrow space after it.
  EXPECT_EQ(Widths(Enc(bcCode_2_5_matrix, "1").modules), "311111" "211121" "31111");
  // Interleaved encodes digits in pairs: 1 gives the bars 2 1 1 1 2 and 2 gives the spaces 1 2 1 1
  // 2, woven into 2112111122 between start 1111 and stop 211.
  EXPECT_EQ(Widths(Enc(bcCode_2_5_interleaved, "12").modules), "1111" "2112111122" "211");
}

// The symbol tables are sound: every pattern has the module count and the element count its
// symbology prescribes, and no two characters share a pattern.
TEST(BarcodeTables, PatternsAreWellFormed) {
  auto modules = [](const char* p) {
    int t = 0;
    for (; *p; ++p) t += *p - '0';
    return t;
  };
  std::set<std::string> seen;
  // Values 0 to 105 have 11 modules each; index 106 is the 13-module stop.
  for (int i = 0; i < 106; ++i) {
    EXPECT_EQ(modules(barcode::kCode128[i]), 11) << i;
    EXPECT_TRUE(seen.insert(barcode::kCode128[i]).second) << i;
  }
  EXPECT_EQ(modules(barcode::kCode128[106]), 13);
  seen.clear();
  for (int i = 0; i < 48; ++i) {
    EXPECT_EQ(modules(barcode::kCode93[i]), 9) << i;
    EXPECT_TRUE(seen.insert(barcode::kCode93[i]).second) << i;
  }
  seen.clear();
  for (int i = 0; i < 44; ++i) {
    // Each Code39 character has nine elements, three of them wide.
    EXPECT_EQ(std::count(barcode::kCode39[i], barcode::kCode39[i] + 9, 'W'), 3) << i;
    EXPECT_TRUE(seen.insert(barcode::kCode39[i]).second) << i;
  }
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(modules(barcode::kEanSetA[i]), 7) << i;
    EXPECT_EQ(std::count(barcode::kTwoOfFive[i], barcode::kTwoOfFive[i] + 5, 'W'), 2) << i;
    // Each Postnet digit has two of its five bars set to '1'.
    EXPECT_EQ(std::count(barcode::kPostnet[i], barcode::kPostnet[i] + 5, '1'), 2) << i;
  }
}

struct ErrorCase {
  TqpxBarcodeType type;
  std::string text;
  bool check;
  const char* message;  // the whole message, or its start when it ends in "..."
};

TEST(BarcodeEncode, BadInputGivesClearErrors) {
  const ErrorCase cases[] = {
      {bcCodeEAN13, "12(3", false, "Barcode must be numeric"},
      {bcCodeEAN13, "12a3", false, "Barcode must be numeric"},
      {bcCodeEAN13, "", false, "Barcode text is empty"},
      {bcCodeEAN13, "   ", false, "Barcode text is empty"},
      {bcCodeEAN13, "12345678901234", false, "Invalid Text len (EAN13)"},
      {bcCodeEAN8, "123456789", false, "Invalid Text len (EAN8)"},
      {bcCode_ITF_14, "123", false, "The length should be 14"},
      {bcCode_ITF_14, "92345678901234", false, "The first character must be 1-8"},
      {bcCode_ITF_14, "1234567890123x", false, "Only numbers are required"},
      {bcPharmacode, "131071", false, "Only integer value from 1 to 131 070 is allowed."},
      {bcPharmacode, "0", false, "Only integer value from 1 to 131 070 is allowed."},
      {bcPharmacode, "1.5", false, "Only integer value from 1 to 131 070 is allowed."},
      {bcCode93, "AB[C", false, "TqpxBarcode:Code93 bad Data <AB[C>..."},
      {bcCode93, "ab", false, "TqpxBarcode:Code93 bad Data <ab>..."},
      {bcCode39, "ab", false, "Character \"a\" at position 1 cannot be encoded in Code39"},
      {bcCode39, "A*B", false, "Character \"*\" at position 2 cannot be encoded in Code39"},
      {bcCode39Extended, "\xC3\xA9", false, "Character \"#195\" at position 1 cannot be encoded in Code39 Extended"},
      {bcCode128, "ab\xC3\xA9", false, "Character #195 at position 3 cannot be encoded in Code128 (ASCII only)"},
      {bcCode128C, "12345", false, "Invalid Barcode"},
      {bcCode128C, "12a4", false, "Invalid Barcode"},
      {bcCode128A, "abc", false, "Invalid Barcode"},
      {bcCodeUSPSIntelligentMail, "1234", false, "Intelligent Mail needs a 20-digit tracking code..."},
      {bcCodeUSPSIntelligentMail, "05234567094987654321", false,
       "Intelligent Mail: the second digit of the tracking code must be 0-4"},
      {bcCodePostNet, "1234", false, "PostNet needs 5, 9 or 11 digits"},
      {bcCodePostNet, "123456", false, "PostNet: wrong correction digit 6"},
      {bcCodeUPC_E0, "1234509", false, "Wrong check digit 9 (UPC-E): expected 5"},
      {bcDeutsche_Post_Identcode, "218025809061", false, "Wrong check digit 1 (Identcode): expected 6"},
      {bcDeutsche_Post_Identcode, "21802580906", false, "Identcode needs 11 digits and its check digit..."},
      {bcCodeCodabar, "12A4", false, "Character \"A\" at position 3 cannot be encoded in Codebar"},
      {bcCodeUPC_Supp5, "123456", false, "Invalid Text len (UPC Supp5)"},
      {bcCode39, std::string(1001, 'A'), false, "The barcode text has 1001 characters; at most 1000 are allowed"},
  };
  for (const auto& c : cases) {
    // The text is cut to 40 characters for the trace, since one case has 1001 characters.
    SCOPED_TRACE(std::string(BarcodeTypeName(c.type)) + " " + c.text.substr(0, 40));
    const std::string got = Fails(c.type, c.text, c.check);
    std::string want = c.message;
    // A message ending in "..." is compared by its start only.
    if (want.size() > 3 && want.compare(want.size() - 3, 3, "...") == 0)
      EXPECT_EQ(got.substr(0, want.size() - 3), want.substr(0, want.size() - 3));
    else
      EXPECT_EQ(got, want);
  }
}

TEST(BarcodeEncode, RatioAppliesToTwoWidthTypesOnly) {
  TqpxBarcode b;
  b.SetTyp(bcCode_2_5_interleaved);
  b.SetText("12");
  // For interleaved, a ratio of 5 comes back as 3 and ModuleWidth(1) follows it, a ratio of 1
  // still gives ModuleWidth(1) = 2, and for matrix a ratio of 2 becomes 2.25.
  b.SetRatio(5);
  b.Encode();
  EXPECT_EQ(b.GetRatio(), 3);
  EXPECT_EQ(b.ModuleWidth(1), 3);
  b.SetRatio(1);
  b.Encode();
  EXPECT_EQ(b.ModuleWidth(1), 2);
  b.SetTyp(bcCode_2_5_matrix);
  b.SetRatio(2);
  b.Encode();
  EXPECT_EQ(b.GetRatio(), 2.25);
  // Width-coded tables keep 1:2:3:4 whatever the ratio.
  for (TqpxBarcodeType t : {bcCodeEAN13, bcCode128, bcCode93, bcPharmacode, bcCodePostNet}) {
    TqpxBarcode c;
    c.SetTyp(t);
    c.SetText("12345");
    c.SetRatio(3);
    // The width is taken at ratio 3 and again at ratio 2, and the two must match; ModuleWidth(3)
    // stays 4 throughout.
    const long w = c.Width();
    c.SetRatio(2);
    EXPECT_EQ(c.Width(), w) << BarcodeTypeName(t);
    EXPECT_EQ(c.ModuleWidth(3), 4) << BarcodeTypeName(t);
  }
}

TEST(BarcodeEncode, WrongTypeIsRefused) {
  TqpxBarcode b;
  // Types 31 and −1 are rejected, and the default type EAN-13 stays in place.
  EXPECT_THROW(b.SetTyp(static_cast<TqpxBarcodeType>(31)), EBarcodeError);
  EXPECT_THROW(b.SetTyp(static_cast<TqpxBarcodeType>(-1)), EBarcodeError);
  EXPECT_EQ(b.GetTyp(), bcCodeEAN13);
}

}  // namespace
}  // namespace qpx
