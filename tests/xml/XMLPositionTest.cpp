// Every element remembers where its start tag was read, so that later faults can say where.
#include <gtest/gtest.h>

#include "TestUtil.h"

namespace qpx {
namespace {

struct Place {
  std::string name;
  std::uint32_t line, column;
};

std::vector<Place> Places(const TqpxXMLItem& root) {
  std::vector<Place> out;
  std::vector<const TqpxXMLItem*> work{&root};
  while (!work.empty()) {
    const TqpxXMLItem* item = work.back();
    work.pop_back();
    out.push_back({item->Name, item->Line, item->Column});
    for (std::size_t i = item->Count(); i-- > 0;) work.push_back(item->Items(i));
  }
  return out;
}

void ExpectPlaces(const std::string& text, const std::vector<Place>& expected) {
  TqpxXMLDocument doc;
  test::LoadText(doc, text);
  std::vector<Place> got = Places(doc.Root());
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(got[i].name, expected[i].name);
    EXPECT_EQ(got[i].line, expected[i].line);
    EXPECT_EQ(got[i].column, expected[i].column);
  }
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

TEST(XMLPosition, LinesAndColumnsOfStartTags) {
  // LF and CRLF lines, text and comments (over several lines) between tags, a tag over two lines.
  ExpectPlaces(kHead + "\n<a>\r\n  <b x=\"1\"/>  <c\n y=\"2\">text\nmore<!-- one\ntwo\n -->\n\t<d/></c>\n</a>",
               {{"a", 2, 1}, {"b", 3, 3}, {"c", 3, 15}, {"d", 8, 2}});
  // Everything on the first line.
  ExpectPlaces(kHead + "<a><b/></a>", {{"a", 1, 55}, {"b", 1, 58}});
}

TEST(XMLPosition, CountingCrossesTheReadBuffer) {
  // Tags and line breaks on both sides of the reader's 64 KB blocks, and a tag that spans one.
  std::string text = kHead + "\n<root>\n";
  std::vector<Place> expected{{"root", 2, 1}};
  std::uint32_t line = 3;
  for (int i = 0; text.size() < 300000; ++i) {
    std::string pad(static_cast<std::size_t>(i * 37 % 500), ' ');
    std::string attr(static_cast<std::size_t>(i * 53 % 900), 'v');
    text += pad + "<e" + std::to_string(i) + " v=\"" + attr + "\"/>\n";
    expected.push_back({"e" + std::to_string(i), line++, static_cast<std::uint32_t>(pad.size() + 1)});
  }
  text += "</root>";
  ExpectPlaces(text, expected);
}

TEST(XMLPosition, ItemsStayAsSmallAsBefore) {
  // Line and column sit in what was padding: items are many, their size matters.
  EXPECT_LE(sizeof(TqpxXMLItem), 168u);
  // Items made in memory have no place.
  TqpxXMLItem item("x");
  EXPECT_EQ(item.Line, 0u);
  EXPECT_EQ(item.Add("y")->Column, 0u);
}

}  // namespace
}  // namespace qpx
