// Bookmarks and links, as qpdf's JSON view of the file shows them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../preview/StoreFixture.h"
#include "export/pdf/ExportPreparedPages.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Same temp-path scheme as the other PDF tests, with its own prefix.
std::string Temp(const std::string& name) {
  return (fs::temp_directory_path() / ("qpx-pdfnav-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Three pages; bookmarks on pages 1 and 3; the first page links out, to page 3 and to an anchor.
struct Navigation {
  test::StoreReport r;
  // Built from r.report, so it must come after r in declaration order.
  TqpxPreviewPages store{&r.report};
  Navigation() {
    store.AddSourcePage(r.page);
    store.AddPage(r.page);
    store.Outline().AddItem("Chapter (1)", 0);
    store.Outline().AddItem("Section \xCE\xB1", 40);
    store.Outline().LevelRoot();
    store.AddAnchor("start");
    // An outside URL, a link to page 3, a link to an anchor defined above, and one to an anchor
    // that is never defined.
    const std::vector<std::string> urls = {"https://example.com/\xC3\xA4 (x)", "@3", "#start", "#missing"};
    for (std::size_t i = 0; i < urls.size(); ++i) {
      r.band->SetTop(static_cast<long double>(i) * 40);
      r.name->SetText("link " + std::to_string(i));
      r.name->SetURL(urls[i]);
      store.AddObject(r.band);
    }
    r.name->SetURL("");
    store.AddPage(r.page);
    store.AddPage(r.page);
    store.Outline().AddItem("Chapter 2", 80);
    store.Finish();
  }
};

// Limits qpdf's JSON to the outlines and pages keys.
test::RunResult Json(const std::string& pdf) {
  return test::RunProgram("/usr/bin/qpdf", {"--json=2", "--json-key=outlines", "--json-key=pages", pdf});
}

TEST(PdfNavigation, BookmarksAndLinksReachTheirPages) {
  Navigation n;
  TqpxPDFProperties p;
  p.Outline = true;
  const std::string pdf = Temp("nav.pdf");
  ExportPreparedPagesToPdf(n.store, p, pdf);
  auto check = test::RunProgram("/usr/bin/qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.Output();
  auto json = Json(pdf);
  ASSERT_EQ(json.exitCode, 0) << json.Output();
  const std::string& j = json.out;
  EXPECT_NE(j.find("\"title\": \"Chapter (1)\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"title\": \"Section \xCE\xB1\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"title\": \"Chapter 2\""), std::string::npos) << j;
  // "Chapter 2" was added after the third page was, and is the bookmark that points to page 3.
  EXPECT_NE(j.find("\"destpageposfrom1\": 3"), std::string::npos) << j;
  // Three links on page 1 (the missing anchor gives none).
  auto raw = test::RunProgram("/usr/bin/qpdf", {"--qdf", "--object-streams=disable", pdf, "-"});
  const std::string& q = raw.out;
  std::size_t links = 0;
  // Moving one past each hit counts every occurrence once.
  for (std::size_t at = 0; (at = q.find("/Subtype /Link", at)) != std::string::npos; ++at) ++links;
  EXPECT_EQ(links, 3u);
  // Non-ASCII bytes and the space are percent-encoded, while the parentheses are escaped as in a
  // literal string.
  EXPECT_NE(q.find("/URI (https://example.com/%C3%A4%20\\(x\\))"), std::string::npos) << q.substr(0, 4000);
  auto pdfinfo = test::RunProgram("/usr/bin/pdfinfo", {"-dests", pdf});
  EXPECT_EQ(pdfinfo.exitCode, 0) << pdfinfo.Output();
  // Both page links carry a destination: pages 3 and 1.
  std::size_t dests = 0;
  for (std::size_t at = 0; (at = q.find("/Dest [", at)) != std::string::npos; ++at) ++dests;
  EXPECT_EQ(dests, 2u + 3u);  // two links, three bookmarks
  fs::remove(pdf);
}

TEST(PdfNavigation, PagesLeftOutDropTheirBookmarksAndDestinations) {
  Navigation n;
  TqpxPDFProperties p;
  p.Outline = true;
  const std::string pdf = Temp("part.pdf");
  // Only pages 1 and 2 are exported, so the bookmark on page 3 and the link's target there fall
  // away.
  ExportPreparedPagesToPdf(n.store, p, pdf, {0, 1});
  auto check = test::RunProgram("/usr/bin/qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.Output();
  auto json = Json(pdf);
  EXPECT_EQ(json.out.find("Chapter 2"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("Chapter (1)"), std::string::npos) << json.out;
  auto raw = test::RunProgram("/usr/bin/qpdf", {"--qdf", "--object-streams=disable", pdf, "-"});
  std::size_t dests = 0;
  for (std::size_t at = 0; (at = raw.out.find("/Dest [", at)) != std::string::npos; ++at) ++dests;
  EXPECT_EQ(dests, 1u + 2u);  // the anchor link, two bookmarks; the link to page 3 has none
  // Without bookmarks on any exported page the catalogue names none.
  Navigation none;
  TqpxPDFProperties off;
  // off leaves Outline at its default, and the catalogue must then have no /Outlines entry.
  ExportPreparedPagesToPdf(none.store, off, pdf);
  EXPECT_EQ(ReadFileToString(pdf).find("/Outlines"), std::string::npos);
  fs::remove(pdf);
}

}  // namespace
}  // namespace qpx

namespace qpx {
namespace {

TEST(PdfA, MetadataAndOutputIntentDescribeTheFile) {
  test::StoreReport r;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 1, 2);
  TqpxPDFProperties p;
  // With PdfA on, the user password is ignored: the file stays unencrypted and exactly one warning
  // says so.
  p.PdfA = true;
  // The title and author carry &, <, > and quotes, which must come back unchanged from the
  // metadata.
  p.Title = "Sales & <more>";
  p.Author = "Ann \"O\"";
  p.Keywords = "";
  p.UserPassword = "ignored";
  p.CreationTime = 1767322800;
  // -150 minutes gives the offset -02:30 in the metadata and -02'30' in the Info dictionary.
  p.UtcOffsetMinutes = -150;
  const std::string pdf = Temp("pdfa.pdf");
  auto warnings = ExportPreparedPagesToPdf(store, p, pdf);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("cannot be encrypted"), std::string::npos);
  auto check = test::RunProgram("/usr/bin/qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.Output();
  auto judge = test::RunProgram("/usr/bin/python3", {std::string(QPX_SOURCE_DIR) + "/tests/pdf/check_pdfa.py", pdf});
  ASSERT_EQ(judge.exitCode, 0) << judge.Output();
  const std::string& o = judge.out;
  for (const char* want : {"encrypted=False", "part=2", "conformance=B", "title=Sales & <more>", "creator=Ann \"O\"",
                           "format=application/pdf", "CreateDate=2026-01-02T00:30:00-02:30",
                           "ModifyDate=2026-01-02T00:30:00-02:30", "PDFVersion=1.7",
                           "DocumentID=uuid:", "intent=/GTS_PDFA1 sRGB IEC61966-2.1", "icc=acsp RGB  N=3",
                           "info.CreationDate=D:20260102003000-02'30'"})
    EXPECT_NE(o.find(want), std::string::npos) << want << "\n" << o;
  // The empty Keywords value must not appear in the metadata at all.
  EXPECT_EQ(o.find("Keywords="), std::string::npos) << o;
  auto fonts = test::RunProgram("/usr/bin/pdffonts", {pdf});
  // No column of pdffonts may read "no", so every font is embedded.
  EXPECT_EQ(fonts.out.find(" no "), std::string::npos) << fonts.out;
  fs::remove(pdf);
}

}  // namespace
}  // namespace qpx
