// Reading: the tolerant cases, the errors and their messages, depth and garbage.
#include <random>

#include "TestUtil.h"

namespace qpx {
namespace {

using test::LoadText;
using test::SaveText;

// The current-format header. A header without the encoding part makes the reader treat the file as
// the old format (see OldVersion below).
const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

// Children of the root as "name[text]" joined by commas, nested in braces.
std::string Shape(const TqpxXMLItem& item) {
  // Example: "<r><a x=\"1\"/></r>" gives r[]{a[x="1"]}. The brackets show the raw attribute Text;
  // the braces appear only when there are children.
  std::string s = item.Name + "[" + item.Text + "]";
  if (item.Count()) {
    s += "{";
    for (std::size_t i = 0; i < item.Count(); ++i) s += (i ? "," : "") + Shape(item[i]);
    s += "}";
  }
  return s;
}

struct ReadCase {
  const char* body;
  const char* shape;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << test::Label(c.body); }

class TolerantRead : public ::testing::TestWithParam<ReadCase> {};

// Loads the header plus body in full and compares the shape. Root Value must stay empty, since
// text content is never read.
TEST_P(TolerantRead, GivesTheExpectedTree) {
  TqpxXMLDocument doc;
  LoadText(doc, kHead + GetParam().body);
  EXPECT_EQ(Shape(doc.Root()), GetParam().shape);
  EXPECT_TRUE(doc.Root().Value.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TolerantRead,
    ::testing::Values(
        ReadCase{"<r><a/><a x=\"1\"/><a x=\"1\"></a></r>", "r[]{a[],a[x=\"1\"],a[x=\"1\"]}"},
        ReadCase{"<r><a x=\"1\" /></r>", "r[]{a[x=\"1\"]}"},
        ReadCase{"<r><a /></r>", "r[]{a[]}"},
        // comments before, between, after; dashes do not end a comment early
        ReadCase{"<!-- c --><r><!-- x --->still <b/> comment --><a/><!----></r><!-- end -->", "r[]{a[]}"},
        ReadCase{"<r><!-- <inner> & > --><a/></r>", "r[]{a[]}"},
        // text content is skipped, never read into Value
        ReadCase{"<r><a>hello</a>\r\n  text <b/></r>", "r[]{a[],b[]}"},
        // a closing tag matches regardless of case
        ReadCase{"<r><b></B></R>", "r[]{b[]}"},
        // the data may end before the closing tags
        ReadCase{"<r><a><b/><c x=\"1\"/>", "r[]{a[]{b[],c[x=\"1\"]}}"},
        ReadCase{"<r><a/>\r\n", "r[]{a[]}"},
        // only the header: an empty root
        ReadCase{"", "[]"},
        // any blank ends the element name
        ReadCase{"<r\tx=\"1\"/>", "r[x=\"1\"]"}));

// The three UTF-8 byte order mark bytes before the header must not count as missing-header
// garbage.
TEST(XMLRead, ByteOrderMarkBeforeTheHeaderIsSkipped) {
  TqpxXMLDocument doc;
  LoadText(doc, "\xEF\xBB\xBF" + kHead + "<r/>");
  EXPECT_EQ(doc.Root().Name, "r");
}

// One malformed input with a piece of the expected message and the 1-based line and column the
// exception must report.
struct BadCase {
  const char* doc;
  const char* detail;  // part of the message
  long line, column;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << test::Label(c.doc); }

class BadRead : public ::testing::TestWithParam<BadCase> {};

// The third argument of LoadFromStream is the file name quoted in the message. e.Name() carries
// the message's resource name. Line and Column must match exactly.
TEST_P(BadRead, RaisesInvalidFileFormatSayingWhere) {
  TqpxXMLDocument doc;
  MemoryStream s(GetParam().doc);
  try {
    doc.LoadFromStream(s, false, "sample.qt3");
    FAIL() << "no error for " << GetParam().doc;
  } catch (const TqpxInvalidXMLException& e) {
    std::string what = e.what();
    EXPECT_EQ(what.rfind("Invalid file format", 0), 0u) << what;
    EXPECT_NE(what.find("\"sample.qt3\""), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().detail), std::string::npos) << what;
    EXPECT_EQ(e.Line(), GetParam().line) << what;
    EXPECT_EQ(e.Column(), GetParam().column) << what;
    EXPECT_EQ(e.Name(), "SInvalidFileFormat");
  }
}

// Worked positions: in "  <b></c>", "<b>" starts at column 3 and "</c>" at column 6. In "<r><a
// x=\"<\"" the stray '<' is column 10. Errors at the end of data report where the open tag or
// comment began: "<a" or "<!--" at column 4. A missing header is always 1,1, even for empty data.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadRead,
    ::testing::Values(BadCase{"<r/>", "header", 1, 1},
                      BadCase{"", "header", 1, 1},
                      BadCase{"<?xml version=\"1.0\"?>\n<r>\n  <b></c>\n</r>", "\"</c>\" does not match \"<b>\"", 3, 6},
                      BadCase{"<?xml version=\"1.0\"?>\n<r><a x=\"<\"/></r>", "\"<\" inside a tag", 2, 10},
                      BadCase{"<?xml version=\"1.0\"?>\n<r><a x=\"1", "end of data inside a tag", 2, 4},
                      BadCase{"<?xml version=\"1.0\"?>\n<r><!-- never closed ->", "end of data inside a comment", 2, 4}));

// The mismatch at "</d>" throws after a, b and c were built. Those items stay attached rather than
// being rolled back.
TEST(XMLRead, ItemsReadBeforeAnErrorStayInTheTree) {
  TqpxXMLDocument doc;
  EXPECT_THROW(LoadText(doc, kHead + "<r><a/><b><c/></d></r>"), TqpxInvalidXMLException);
  EXPECT_EQ(Shape(doc.Root()), "r[]{a[],b[]{c[]}}");
}

// The exception must be catchable through the FormatError base.
TEST(XMLRead, ExceptionIsAFormatError) {
  TqpxXMLDocument doc;
  EXPECT_THROW(LoadText(doc, "garbage"), FormatError);
}

// Without the encoding part, attribute bytes are taken as the single-byte code page and converted
// to UTF-8: 0xE9 becomes é and 0x80 becomes €. With the current header the same UTF-8 bytes are
// kept as they are.
TEST(XMLRead, OldFormatHeaderDecodesAttributesAsSingleByte) {
  TqpxXMLDocument old;
  LoadText(old, "<?xml version=\"1.0\"?><r T=\"caf\xE9 \x80\"/>");
  EXPECT_TRUE(old.OldVersion);
  EXPECT_EQ(old.Root().GetProp("T"), "caf\xC3\xA9 \xE2\x82\xAC");
  TqpxXMLDocument cur;
  LoadText(cur, kHead + "<r T=\"caf\xC3\xA9\"/>");
  EXPECT_FALSE(cur.OldVersion);
  EXPECT_EQ(cur.Root().GetProp("T"), "caf\xC3\xA9");
}

// The reader may read ahead of what it parses. By the end of its scope the stream must stand just
// after "</r>", at size minus 4 for "TAIL".
TEST(XMLRead, ReaderGivesUnusedBytesBackToTheStream) {
  std::string data = kHead + "<r><a/></r>TAIL";
  MemoryStream s(data);
  {
    TqpxXMLReader reader(s);
    reader.ReadHeader();
    TqpxXMLItem item;
    ASSERT_TRUE(reader.ReadRootItem(item));
    EXPECT_EQ(item.Count(), 1u);
  }
  EXPECT_EQ(s.Position(), static_cast<std::int64_t>(data.size() - 4));
}

// One million nested "<e>" elements must be read, written and freed.
TEST(XMLRead, AMillionNestedElementsReadWriteAndFree) {
  const int depth = 1000000;
  std::string text = kHead;
  // 7 bytes per level: 3 for "<e>" and 4 for "</e>".
  text.reserve(text.size() + depth * 7);
  for (int i = 0; i < depth; ++i) text += "<e>";
  for (int i = 0; i < depth; ++i) text += "</e>";
  TqpxXMLDocument doc;
  LoadText(doc, text);
  const TqpxXMLItem* deepest = &doc.Root();
  int levels = 1;
  while (deepest->Count()) deepest = &(*deepest)[0], ++levels;
  EXPECT_EQ(levels, depth);
  // Written back: the innermost element self-closed.
  std::string out = SaveText(doc);
  // The depth-1 outer levels write "<e>" and "</e>", 7 bytes each. The innermost writes "<e/>", 4
  // bytes. There are no line breaks without AutoIndent.
  EXPECT_EQ(out.size(), kHead.size() + (depth - 1) * 7u + 4u);
  EXPECT_EQ(out.compare(kHead.size(), 7, "<e><e><"), 0);
  // After the (depth-1) opening tags of 3 bytes each comes the innermost self-closed tag, then the
  // first closing tag.
  EXPECT_EQ(out.compare(kHead.size() + (depth - 1) * 3u, 8, "<e/></e>"), 0);
  doc.Clear();
  EXPECT_EQ(doc.Root().Count(), 0u);
}

// The seed is fixed, so every run tries the same 2000 inputs. Odd rounds start with the header.
// Rounds not divisible by 3 draw from XML-like characters; the rest use any byte. Every fourth
// round loads partially. Each input must either load and save, or throw the format exception with
// its standard prefix; any other exception fails the test.
TEST(XMLRead, RandomBytesNeverCrash) {
  std::mt19937 rng(20261212);
  const std::string alphabet = "<>/!-=\" abc\r\n&#;?x";
  for (int round = 0; round < 2000; ++round) {
    std::string data = round % 2 ? kHead : "";
    int len = static_cast<int>(rng() % 200);
    for (int i = 0; i < len; ++i)
      data += round % 3 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() & 0xFF);
    TqpxXMLDocument doc;
    MemoryStream s(data);
    try {
      doc.LoadFromStream(s, round % 4 == 0);
      SaveText(doc);
    } catch (const TqpxInvalidXMLException& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Invalid file format", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace qpx
