// .qv3 files: saving, loading, compression, outside judges, and hostile input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "StoreFixture.h"
#include "core/TemplateContainers.h"
#include "preview/Dictionary.h"
#include "support/QpxRun.h"
#include "xml/XML.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;
using test::StoreReport;

fs::path TempPath(const std::string& name) {
  // The pid keeps temporary files apart when several test processes run.
  return fs::temp_directory_path() / ("qpx-qv3-" + std::to_string(::getpid()) + "-" + name);
}

TEST(PreparedFile, SaveLoadSaveGivesTheSameXML) {
  StoreReport r;
  // The '&' here and the '<>' and quotes below make the writer escape, and the loader unescape,
  // markup characters.
  r.report.ReportOptions().Name = "Sales & more";
  TqpxPreviewPages store(&r.report);
  store.AddSourcePage(r.page);
  store.AddPage(r.page);
  store.Outline().AddItem("Chapter <1>", 10);
  store.Outline().AddItem("Section", 40);
  store.Outline().LevelRoot();
  // Added after the first page, so the anchor resolves to page 1, counted from 1.
  store.AddAnchor("start");
  store.IncLogicalPageNumber();
  for (int i = 0; i < 4; ++i) {
    // Four rows stacked 40 apart, at tops 0, 40, 80 and 120.
    r.band->SetTop(i * 40.0L);
    r.name->SetText("Line \"" + std::to_string(i) + "\"\nsecond");
    store.AddObject(r.band);
  }
  store.AddPage(r.page);
  store.IncLogicalPageNumber();
  store.AddObject(r.band);
  store.Finish();
  const std::string first = test::SaveXML(store);

  StoreReport other;
  TqpxPreviewPages loaded(&other.report);
  MemoryStream in(first);
  loaded.LoadFromStream(in);
  EXPECT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(other.report.ReportOptions().Name, "Sales & more");
  // A second save that matches byte for byte shows the loader keeps everything the writer puts
  // out.
  EXPECT_EQ(test::SaveXML(loaded), first);
  auto* memo = dynamic_cast<TqpxMemoView*>(loaded.GetPage(0)->FindObject("Name"));
  ASSERT_NE(memo, nullptr);
  // The loader hands back text with CR LF line ends and a trailing CR LF, while the quotes stay as
  // they were.
  EXPECT_EQ(memo->GetText(), "Line \"0\"\r\nsecond\r\n");
  std::string text;
  int page = -1;
  long top = -1;
  loaded.Outline().LevelRoot();
  ASSERT_TRUE(loaded.Outline().GetItem(0, text, page, top));
  EXPECT_EQ(text, "Chapter <1>");
  // Looked up as "START" though it was added as "start": anchor names match without regard to
  // case.
  EXPECT_EQ(loaded.GetAnchorPage("START"), 1);
}

TEST(PreparedFile, CompressedFileIsAcceptedByGzipAndXmllint) {
  StoreReport r;
  r.report.ReportOptions().Compressed = true;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 3, 5);
  const fs::path file = TempPath("c.qv3");
  store.SaveToFile(file.string());
  std::string bytes = ReadFileToString(file.string());
  ASSERT_GE(bytes.size(), 10u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1F);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8B);
  // Past the fixed 10-byte gzip header, the member stores the zero-terminated name "1.qv3",
  // whatever the file on disk is called.
  EXPECT_EQ(bytes.substr(10, 6), std::string("1.qv3\0", 6));
  auto gz = test::RunProgram("/usr/bin/gzip", {"-t", file.string()});
  EXPECT_EQ(gz.exitCode, 0) << gz.Output();
  const fs::path plain = TempPath("c.xml");
  // The paths are wrapped in single quotes, so a temp folder with a quote in its name would break
  // this command.
  auto unz = test::RunProgram("/bin/sh", {"-c", "gzip -dc '" + file.string() + "' > '" + plain.string() + "'"});
  ASSERT_EQ(unz.exitCode, 0) << unz.Output();
  auto lint = test::RunProgram("/usr/bin/xmllint", {"--noout", plain.string()});
  EXPECT_EQ(lint.exitCode, 0) << lint.Output();
  // The compressed file holds exactly the plain XML save.
  EXPECT_EQ(ReadFileToString(plain.string()), test::SaveXML(store));
  // Compressed and plain both load.
  for (const fs::path& p : {file, plain}) {
    StoreReport o;
    TqpxPreviewPages loaded(&o.report);
    // LoadFromFile accepts both the compressed and the plain form.
    ASSERT_TRUE(loaded.LoadFromFile(p.string())) << p;
    EXPECT_EQ(loaded.GetCount(), 3);
    auto* memo = dynamic_cast<TqpxMemoView*>(loaded.GetPage(2)->FindObject("Name"));
    ASSERT_NE(memo, nullptr);
    // With five rows per page, the third page's first Name is Row 10.
    EXPECT_EQ(memo->GetText(), "Row 10\r\n");
  }
  fs::remove(file);
  fs::remove(plain);
  StoreReport o;
  TqpxPreviewPages none(&o.report);
  EXPECT_FALSE(none.LoadFromFile(TempPath("missing.qv3").string()));
  // The same missing file: false by default, a StreamError when the second argument is true.
  EXPECT_THROW(none.LoadFromFile(TempPath("missing.qv3").string(), true), StreamError);
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced; a missing pattern records a failure and returns s
  // unchanged.
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(PreparedFile, HostileInputKeepsThePreviousReport) {
  StoreReport r;
  TqpxPreviewPages good(&r.report);
  r.Fill(good, 2, 2);
  good.Outline().AddItem("x", 1);
  good.AddAnchor("a");
  const std::string xml = test::SaveXML(good);
  // Every Replace case below relies on the page element being written as <page0>.
  ASSERT_NE(xml.find("<page0>"), std::string::npos) << xml;

  std::string gz;
  {
    MemoryStream src(xml), dst;
    TqpxGZipCompressor c;
    c.IsQT3File = false;
    // Produces a gzip copy of the same XML, used by the two gzip cases.
    c.Compress(src, dst);
    gz = dst.Data();
  }
  std::string corruptGz = gz;
  // Flipping bits of the middle byte corrupts the compressed body.
  corruptGz[corruptGz.size() / 2] ^= 0x55;
  std::string deepMemo;
  // 200 levels of nested memo elements, which the loader must refuse as "nested".
  for (int i = 0; i < 200; ++i) deepMemo += "<TqpxMemoView>";
  for (int i = 0; i < 200; ++i) deepMemo += "</TqpxMemoView>";
  const std::string deep = Replace(xml, "<page0>", "<page0>" + deepMemo);

  struct Case {
    const char* name;
    std::string bytes;
    const char* mentions;
  };
  const std::vector<Case> cases = {
      {"bad gzip", corruptGz, ""},
      {"truncated gzip", gz.substr(0, gz.size() / 2), ""},
      {"broken XML", xml.substr(0, xml.size() / 2), ""},
      {"not a prepared report", "<?xml version=\"1.0\"?><report/>", "report"},
      {"page of a missing source page", Replace(xml, "<page0>", "<page7>"), "page7"},
      {"page name with junk", Replace(xml, "<page0>", "<page0x>"), "page0x"},
      {"dictionary name without a page", Replace(xml, "name=\"Page0.Name\"", "name=\"Page9.Name\""), "Page9.Name"},
      {"dictionary name of no object", Replace(xml, "name=\"Page0.Name\"", "name=\"Page0.Nobody\""), "Page0.Nobody"},
      {"outline page out of range", Replace(xml, "page=\"1\" top=\"1\"", "page=\"99\" top=\"1\""), "outline"},
      {"anchor page not a number", Replace(xml, "<anchors><item text=\"a\" page=\"1\"", "<anchors><item text=\"a\" page=\"x\""), "anchors"},
      {"bad hexadecimal", Replace(xml, "stream=\"89504E47", "stream=\"Z9504E47"), "picturecache"},
      {"report element with a fifth attribute",
       Replace(xml, "ReportOptions.Name=\"\"", "ReportOptions.Name=\"\" ScriptText.Text=\"x\""), "TqpxReport"},
      {"class that cannot appear on a page", Replace(xml, "<page0>", "<page0><TqpxReport/>"), "TqpxReport"},
      {"dataset on a page", Replace(xml, "<page0>", "<page0><TqpxUserDataSet/>"), "TqpxUserDataSet"},
      {"unknown element on a page", Replace(xml, "<page0>", "<page0><zz9/>"), "zz9"},
      // A whole page takes elements of any name; a page made from a source page after it does not.
      {"unknown element after a whole page that had it",
       Replace(xml, "<page0>", "<TqpxReportPage><zz9/></TqpxReportPage><page0><zz9/>"), "zz9"},
      {"absurd paper size", Replace(xml, "PaperWidth=\"210\"", "PaperWidth=\"1e30\""), "paper"},
      {"deep nesting", deep, "nested"},
  };
  // Every case loads into a store that already holds a one-page report. The load must throw with
  // the expected word in the message, leave the store saving the same XML as before, and add to
  // the report's errors. An empty mentions string matches any message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreReport o;
    TqpxPreviewPages store(&o.report);
    r.Fill(store, 1, 1);  // the report the user has now
    const std::string before = test::SaveXML(store);
    MemoryStream in(c.bytes);
    try {
      store.LoadFromStream(in);
      // Reached only if the hostile bytes loaded without throwing.
      ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
    EXPECT_EQ(store.GetCount(), 1);
    EXPECT_EQ(test::SaveXML(store), before);
    EXPECT_FALSE(o.report.Errors().empty());
  }
}

TEST(PreparedFile, GzipBombIsRefused) {
  // 600 MB of zeros in a small member: more than the memory budget allows.
  const fs::path raw = TempPath("bomb.raw");
  const fs::path file = TempPath("bomb.qv3");
  // head sends 600000000 zero bytes through fast gzip, so the file on disk stays small.
  auto mk = test::RunProgram("/bin/sh", {"-c", "head -c 600000000 /dev/zero | gzip -1 > '" + file.string() + "'"});
  ASSERT_EQ(mk.exitCode, 0) << mk.Output();
  StoreReport o;
  TqpxPreviewPages store(&o.report);
  // Refused while inflating; the store stays empty.
  EXPECT_THROW(store.LoadFromFile(file.string()), std::exception);
  EXPECT_EQ(store.GetCount(), 0);
  fs::remove(file);
  fs::remove(raw);
}

TEST(PreparedFile, UndecodablePictureShowsThePlaceholder) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 1, 1);
  std::string xml = test::SaveXML(store);
  // Adding 8 skips the characters stream=" to reach the hex data, and the 16 hex digits replaced
  // below are its first eight bytes.
  const std::size_t at = xml.find("stream=\"") + 8;
  xml.replace(at, 16, "0011223344556677");  // no longer a PNG signature
  StoreReport o;
  TqpxPreviewPages loaded(&o.report);
  MemoryStream in(xml);
  loaded.LoadFromStream(in);
  auto* logo = dynamic_cast<TqpxPictureView*>(loaded.GetPage(0)->FindObject("Logo"));
  ASSERT_NE(logo, nullptr);
  // A picture that cannot be decoded does not fail the load; the view gets the store's shared
  // placeholder.
  EXPECT_EQ(logo->GetPicture(), TqpxPreviewPages::PlaceholderPicture());
}

TEST(Dictionary, AddUniqueStopsAndFindsFreeNames) {
  TqpxDictionary d;
  for (int i = 100; i <= 105; ++i) d.Add("m" + std::to_string(i), "Page0.M" + std::to_string(i), nullptr);
  // m100 to m105 do not push the counter on: AddUnique takes the lowest free suffix starting at 1.
  EXPECT_EQ(d.AddUnique("m", "Page0.X", nullptr), "m1");
  EXPECT_EQ(d.AddUnique("m", "Page0.Y", nullptr), "m2");
  TqpxDictionary seq;
  // Fifty calls on an empty dictionary give b1 through b50 in order.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seq.AddUnique("b", "s", nullptr), "b" + std::to_string(i + 1));
  EXPECT_EQ(seq.Count(), 50u);
  seq.Add("b7", "dup", nullptr);  // duplicates are ignored
  // b7 keeps the source name it had from AddUnique.
  EXPECT_EQ(seq.GetSourceName("b7"), "s");
}

}  // namespace
}  // namespace qpx
