// The exact bytes the writer produces.
#include "TestUtil.h"

namespace qpx {
namespace {

using test::LoadText;
using test::SaveText;

// Written before the root element. With AutoIndent on, a CRLF follows it; without, the root
// follows directly.
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

// Covers an attribute with CR LF in its value, a childless element with a Value (written as text
// between its tags), and a childless element with neither, which self-closes.
void BuildSample(TqpxXMLDocument& doc) {
  TqpxXMLItem& r = doc.Root();
  r.Name = "TqpxReport";
  r.SetProp("Version", "1.0");
  TqpxXMLItem* page = r.Add("TqpxReportPage");
  page->SetProp("Name", "Page1");
  TqpxXMLItem* band = page->Add("TqpxMasterData");
  band->SetProp("Name", "MasterData1");
  band->Add("TqpxMemoView")->SetProp("Text", "a\r\nb");
  TqpxXMLItem* withValue = r.Add("Script");
  withValue->Value = "begin end.";
  r.Add("Empty");
}

// Each element takes its own line ending in CRLF, the last included, indented two blanks per depth
// level. Value stays on the same line as its tags.
TEST(XMLLayout, AutoIndentWritesCrLfAndTwoBlanksPerLevel) {
  TqpxXMLDocument doc;
  BuildSample(doc);
  doc.AutoIndent = true;
  std::string expected = std::string(kHeader) +
                         "\r\n"
                         "<TqpxReport Version=\"1.0\">\r\n"
                         "  <TqpxReportPage Name=\"Page1\">\r\n"
                         "    <TqpxMasterData Name=\"MasterData1\">\r\n"
                         "      <TqpxMemoView Text=\"a&#13;&#10;b\"/>\r\n"
                         "    </TqpxMasterData>\r\n"
                         "  </TqpxReportPage>\r\n"
                         "  <Script>begin end.</Script>\r\n"
                         "  <Empty/>\r\n"
                         "</TqpxReport>\r\n";
  EXPECT_EQ(SaveText(doc), expected);
}

TEST(XMLLayout, WithoutAutoIndentTheDocumentIsOneLine) {
  TqpxXMLDocument doc;
  BuildSample(doc);
  std::string out = SaveText(doc);
  EXPECT_EQ(out, std::string(kHeader) +
                     "<TqpxReport Version=\"1.0\"><TqpxReportPage Name=\"Page1\"><TqpxMasterData "
                     "Name=\"MasterData1\"><TqpxMemoView Text=\"a&#13;&#10;b\"/></TqpxMasterData></TqpxReportPage>"
                     "<Script>begin end.</Script><Empty/></TqpxReport>");
  EXPECT_EQ(out.find('\n'), std::string::npos);
}

// Text is written after the name with exactly one blank, whether or not it already starts with one
// (see a). Unloadable items get ld="0" after their own attributes, even when they have none (see
// b).
TEST(XMLLayout, AttributeTextGetsOneLeadingBlankAndUnloadableItemsTheirMark) {
  TqpxXMLDocument doc;
  doc.Root().Name = "r";
  TqpxXMLItem* a = doc.Root().Add("a");
  a->Text = " x=\"1\"";  // already has its blank
  TqpxXMLItem* b = doc.Root().Add("b");
  b->Unloadable = true;
  b->Add("c");
  TqpxXMLItem* d = doc.Root().Add("d");
  d->Unloadable = true;
  d->Text = "y=\"2\"";
  d->Add("e");
  EXPECT_EQ(SaveText(doc), std::string(kHeader) +
                               "<r><a x=\"1\"/><b ld=\"0\"><c/></b><d y=\"2\" ld=\"0\"><e/></d></r>");
}

// The second save differs from the first only where Value was lost. The third save must equal the
// second, so one pass through the reader reaches the final form.
TEST(XMLLayout, ReadingOwnOutputAndWritingAgainIsByteIdentical) {
  TqpxXMLDocument doc;
  BuildSample(doc);
  doc.AutoIndent = true;
  std::string first = SaveText(doc);
  TqpxXMLDocument again;
  LoadText(again, first);
  again.AutoIndent = true;
  // The reader never fills Value: the element written with a value comes back empty.
  std::string second = SaveText(again);
  std::string expected = first;
  // 27 is the length of "<Script>begin end.</Script>": 8 + 10 + 9.
  expected.replace(expected.find("<Script>begin end.</Script>"), 27, "<Script/>");
  EXPECT_EQ(second, expected);
  TqpxXMLDocument third;
  LoadText(third, second);
  third.AutoIndent = true;
  EXPECT_EQ(SaveText(third), second);
}

// The UTF-8 é in the element name is written as the single byte 0xE9, while attribute values keep
// their UTF-8 bytes. Loading maps the name back, so both return unchanged.
TEST(XMLLayout, NonAsciiNamesUseTheSingleByteCodePageAndValuesUtf8) {
  TqpxXMLDocument doc;
  doc.Root().Name = "caf\xC3\xA9";  // café
  doc.Root().SetProp("T", "\xE2\x82\xAC 5");  // € 5
  std::string out = SaveText(doc);
  EXPECT_EQ(out, std::string(kHeader) + "<caf\xE9 T=\"\xE2\x82\xAC 5\"/>");
  TqpxXMLDocument back;
  LoadText(back, out);
  EXPECT_EQ(back.Root().Name, "caf\xC3\xA9");
  EXPECT_EQ(back.Root().GetProp("T"), "\xE2\x82\xAC 5");
}

TEST(XMLLayout, LargeOutputIsFlushedCompletely) {
  TqpxXMLDocument doc;
  doc.Root().Name = "r";
  for (int i = 0; i < 20000; ++i) doc.Root().Add("item")->SetProp("N", std::to_string(i));
  doc.AutoIndent = true;
  std::string out = SaveText(doc);
  TqpxXMLDocument back;
  LoadText(back, out);
  ASSERT_EQ(back.Root().Count(), 20000u);
  EXPECT_EQ(back.Root()[19999].GetProp("N"), "19999");
  // 6 is the length of "</r>\r\n". If these are the last bytes, the writer's buffered output was
  // written out completely.
  EXPECT_EQ(out.substr(out.size() - 6), "</r>\r\n");
}

}  // namespace
}  // namespace qpx
