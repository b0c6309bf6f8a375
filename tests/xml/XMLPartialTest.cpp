// Partial loading, unloading to the temporary file and saving through a temporary file.
#include <sys/stat.h>

#include <filesystem>

#include "TestUtil.h"

namespace qpx {
namespace {

using test::SaveText;
using test::TempFolder;
using test::WriteFile;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";
const std::string kPages = kHead +
                           "<preparedreport><previewpages>"
                           "<page0 ld=\"0\"><b x=\"1\"/><b x=\"2\"><c/></b></page0>"
                           "<page1 Name=\"p\" LD=\"0\"><c y=\"&#34;\"/></page1>"
                           "<page2 ld=\"0\"/>"
                           "</previewpages></preparedreport>";

TEST(XMLPartial, MarkedSubtreesStayOnDiskUntilLoadItem) {
  TempFolder dir;
  WriteFile(dir.File("r.qv3"), kPages);
  TqpxXMLDocument doc;
  doc.LoadFromFile(dir.File("r.qv3"));
  TqpxXMLItem& pages = doc.Root()[0];
  ASSERT_EQ(pages.Count(), 3u);
  TqpxXMLItem& p0 = pages[0];
  TqpxXMLItem& p1 = pages[1];
  EXPECT_TRUE(p0.Unloadable);
  EXPECT_FALSE(p0.Loaded);
  EXPECT_EQ(p0.Count(), 0u);
  EXPECT_EQ(p0.Text, "");
  EXPECT_EQ(p1.Text, "Name=\"p\"");
  // Self-closed elements never become unloadable.
  EXPECT_FALSE(pages[2].Unloadable);
  EXPECT_EQ(pages[2].Text, "ld=\"0\"");

  doc.LoadItem(p1);
  EXPECT_TRUE(p1.Loaded);
  ASSERT_EQ(p1.Count(), 1u);
  EXPECT_EQ(p1[0].GetProp("y"), "\"");
  doc.LoadItem(p0);
  ASSERT_EQ(p0.Count(), 2u);
  EXPECT_EQ(p0[1][0].Name, "c");
}

TEST(XMLPartial, SavingWritesUnloadedSubtreesInFullWithTheirMark) {
  TempFolder dir;
  WriteFile(dir.File("r.qv3"), kPages);
  TqpxXMLDocument doc;
  doc.LoadFromFile(dir.File("r.qv3"));
  std::string out = SaveText(doc);
  EXPECT_EQ(out, kHead +
                     "<preparedreport><previewpages>"
                     "<page0 ld=\"0\"><b x=\"1\"/><b x=\"2\"><c/></b></page0>"
                     "<page1 Name=\"p\" ld=\"0\"><c y=\"&#34;\"/></page1>"
                     "<page2 ld=\"0\"/>"
                     "</previewpages></preparedreport>");
  // Written, then unloaded again.
  EXPECT_FALSE(doc.Root()[0][0].Loaded);
  EXPECT_EQ(doc.Root()[0][0].Count(), 0u);
}

TEST(XMLPartial, UnloadAndLoadAgainThroughTheTemporaryFile) {
  TempFolder dir;
  WriteFile(dir.File("r.qv3"), kPages);
  TqpxXMLDocument doc;
  doc.TempDir = dir.Path();
  doc.LoadFromFile(dir.File("r.qv3"));
  TqpxXMLItem& pages = doc.Root()[0];
  // A page built in memory, then unloaded, next to pages still in the loaded file.
  TqpxXMLItem* fresh = pages.Add("page3");
  fresh->Unloadable = true;
  fresh->Add("memo")->SetProp("Text", "line1\r\nline2");
  doc.UnloadItem(*fresh);
  EXPECT_FALSE(fresh->Loaded);
  EXPECT_EQ(fresh->Count(), 0u);
  EXPECT_TRUE(doc.TempFileCreated());
  EXPECT_EQ(doc.TempFile().rfind(dir.Path(), 0), 0u);
  // The temporary file leaves no name behind.
  EXPECT_FALSE(std::filesystem::exists(doc.TempFile()));

  doc.LoadItem(pages[0]);
  doc.UnloadItem(pages[0]);  // now in the temporary file
  doc.UnloadItem(pages[0]);  // not loaded: nothing happens
  doc.LoadItem(*fresh);
  ASSERT_EQ(fresh->Count(), 1u);
  EXPECT_EQ((*fresh)[0].GetProp("Text"), "line1\r\nline2");
  doc.UnloadItem(*fresh);

  std::string out = SaveText(doc);
  EXPECT_NE(out.find("<page0 ld=\"0\"><b x=\"1\"/><b x=\"2\"><c/></b></page0>"), std::string::npos) << out;
  EXPECT_NE(out.find("<page1 Name=\"p\" ld=\"0\"><c y=\"&#34;\"/></page1>"), std::string::npos) << out;
  EXPECT_NE(out.find("<page3 ld=\"0\"><memo Text=\"line1&#13;&#10;line2\"/></page3>"), std::string::npos) << out;
}

TEST(XMLPartial, SaveToFileReplacesTheFileAndReloadsIt) {
  TempFolder dir;
  const std::string file = dir.File("r.qv3");
  WriteFile(file, kPages);
  TqpxXMLDocument doc;
  doc.LoadFromFile(file);
  doc.Root()[0].Add("page9")->SetProp("N", "9");
  doc.AutoIndent = true;
  doc.SaveToFile(file);
  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  std::string saved = ReadFileToString(file);
  EXPECT_NE(saved.find("    <page0 ld=\"0\">\r\n      <b x=\"1\"/>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<page9 N=\"9\"/>"), std::string::npos);
  // The document now reads from the new file.
  TqpxXMLItem& p0 = doc.Root()[0][0];
  EXPECT_FALSE(p0.Loaded);
  doc.LoadItem(p0);
  EXPECT_EQ(p0.Count(), 2u);
  EXPECT_EQ(doc.Root()[0].Count(), 4u);
  // A target folder that does not exist: an error, and no file appears.
  EXPECT_THROW(doc.SaveToFile(dir.File("missing/r.qv3")), StreamError);
}

// Saving through a link replaces the link's target (its temporary file beside the target) and
// keeps the link; saving to a device writes through and keeps the document's streams.
TEST(XMLPartial, SaveToFileThroughALinkOrToADevice) {
  TempFolder dir;
  std::filesystem::create_directory(dir.File("real"));
  WriteFile(dir.File("real/r.qv3"), kPages);
  std::filesystem::create_symlink(dir.File("real/r.qv3"), dir.File("link.qv3"));
  TqpxXMLDocument doc;
  doc.LoadFromFile(dir.File("link.qv3"));
  doc.Root()[0].Add("page9");
  doc.SaveToFile(dir.File("link.qv3"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.qv3")));
  EXPECT_NE(ReadFileToString(dir.File("real/r.qv3")).find("<page9/>"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("link.qv3.tmp")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("real/r.qv3.tmp")));
  doc.SaveToFile("/dev/null");
  TqpxXMLItem& p0 = doc.Root()[0][0];
  doc.LoadItem(p0);  // still read from the loaded file
  EXPECT_EQ(p0.Count(), 2u);
}

TEST(XMLPartial, OldFormatSubtreesAreDecodedWhenLoadedLater) {
  TempFolder dir;
  WriteFile(dir.File("old.qv3"), "<?xml version=\"1.0\"?><r><p ld=\"0\"><m T=\"caf\xE9\"/></p></r>");
  TqpxXMLDocument doc;
  doc.LoadFromFile(dir.File("old.qv3"));
  EXPECT_TRUE(doc.OldVersion);
  doc.LoadItem(doc.Root()[0]);
  EXPECT_EQ(doc.Root()[0][0].GetProp("T"), "caf\xC3\xA9");
}

TEST(XMLPartial, SubtreesLeftOnDiskAreStillChecked) {
  TqpxXMLDocument doc;
  MemoryStream s(kHead + "<r><p ld=\"0\"><a><b></a></b></p></r>");
  EXPECT_THROW(doc.LoadFromStream(s, true), TqpxInvalidXMLException);
  MemoryStream deep(kHead + "<r><p ld=\"0\"><a><b ld=\"0\"><c/></b></a></p><q/></r>");
  doc.LoadFromStream(deep, true);
  ASSERT_EQ(doc.Root().Count(), 2u);
  EXPECT_EQ(doc.Root()[1].Name, "q");
  doc.LoadItem(doc.Root()[0]);
  // Read back with its children, an inner mark is only removed.
  EXPECT_EQ(doc.Root()[0][0][0].Text, "");
  EXPECT_EQ(doc.Root()[0][0][0].Count(), 1u);
}

TEST(XMLPartial, AFullLoadKeepsEverythingInMemory) {
  TqpxXMLDocument doc;
  test::LoadText(doc, kPages);
  TqpxXMLItem& p0 = doc.Root()[0][0];
  EXPECT_TRUE(p0.Loaded);
  EXPECT_FALSE(p0.Unloadable);
  EXPECT_EQ(p0.Count(), 2u);
  EXPECT_EQ(doc.TempStream(), nullptr);
}

}  // namespace
}  // namespace qpx
