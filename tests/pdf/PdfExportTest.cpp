// PDF files from prepared pages, judged by qpdf, poppler, MuPDF and fontTools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "../preview/StoreFixture.h"
#include "export/pdf/ExportPreparedPages.h"
#include "export/pdf/PdfFont.h"
#include "export/pdf/PdfObjects.h"
#include "export/pdf/TrueTypeFont.h"
#include "platform/Picture.h"
#include "platform/Utf8.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;
using test::StoreReport;

// Also handed to the font-checking script as the reference face.
const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string Temp(const std::string& name) {
  return (fs::temp_directory_path() / ("qpx-pdf-" + std::to_string(::getpid()) + "-" + name)).string();
}

// A thin wrapper over RunProgram.
test::RunResult Tool(const std::string& program, const std::vector<std::string>& args) {
  return test::RunProgram(program, args);
}

// Collapses each run of whitespace into one space and drops leading and trailing whitespace, e.g.
// "  a\n\n b\f" becomes "a b"; starting with blank true is what drops the leading run.
std::string Normalise(const std::string& s) {
  std::string out;
  bool blank = true;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
      if (!blank) out.push_back(' ');
      blank = true;
    } else {
      out.push_back(c);
      blank = false;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The 60-minute offset makes the writer shift the time one hour ahead and append +01'00'.
TqpxPDFProperties Fixed() {
  TqpxPDFProperties p;
  p.CreationTime = 1767322800;  // 2026-01-02 03:00:00 UTC
  p.UtcOffsetMinutes = 60;
  p.FileId = "0123456789abcdef0123456789abcdef";
  return p;
}

// Pages whose texts are `texts[page][row]`, in DejaVu Sans.
struct TextReport {
  StoreReport r;
  // Built from r.report, so it must be declared after r: members are constructed in declaration
  // order.
  TqpxPreviewPages store{&r.report};
  // One band and one name view are reused for every row, moved down 40 and given new text before
  // each AddObject, so the test relies on AddObject taking the band as it stands at that call.
  explicit TextReport(const std::vector<std::vector<std::string>>& texts, const std::string& font = "DejaVu Sans") {
    // The name view's own font applies, and the amount view is hidden, so the extracted text holds
    // only the given strings.
    r.name->SetParentFont(false);
    r.name->Font().SetName(font);
    r.name->Font().SetSize(12);
    r.name->SetBounds(0, 0, 480, 20);
    r.amount->SetVisible(false);
    // One source page, then one AddPage per inner vector; Finish comes after all pages.
    store.AddSourcePage(r.page);
    for (const auto& page : texts) {
      store.AddPage(r.page);
      for (std::size_t row = 0; row < page.size(); ++row) {
        r.band->SetTop(static_cast<long double>(row) * 40);
        r.name->SetText(page[row]);
        store.AddObject(r.band);
      }
    }
    store.Finish();
  }
};

TEST(PdfExport, TextComesBackPerPageAndFontsAreEmbeddedSubsets) {
  const std::vector<std::vector<std::string>> texts = {
      {"Hello, world", "Ελληνικά γράμματα", "Кириллица и латиница"},
      {"Smile \xF0\x9F\x98\x80 here", "\xD9\x84\xD8\xA7 lam-alef", "(brackets) and \\ backslash"},
  };
  TextReport rep(texts);
  const std::string pdfPath = Temp("text.pdf");
  auto warnings = ExportPreparedPagesToPdf(rep.store, Fixed(), pdfPath);
  EXPECT_TRUE(warnings.empty()) << warnings.front();

  auto check = Tool("/usr/bin/qpdf", {"--check", pdfPath});
  EXPECT_EQ(check.exitCode, 0) << check.Output();
  // qpdf must say nothing at all on stderr.
  EXPECT_EQ(check.err, "");
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;

  for (std::size_t p = 0; p < texts.size(); ++p) {
    SCOPED_TRACE(p);
    // -f and -l name the same 1-based page, so each pass extracts exactly one page.
    auto text = Tool("/usr/bin/pdftotext", {"-f", std::to_string(p + 1), "-l", std::to_string(p + 1), "-enc", "UTF-8",
                                            pdfPath, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.Output();
    std::string want;
    // The rows joined with a trailing space, which Normalise removes.
    for (const std::string& t : texts[p]) want += t + " ";
    if (p == 1) {
      // Right-to-left text comes back in reading order; the ligature glyph gives both letters.
      EXPECT_NE(text.out.find("\xD9\x84\xD8\xA7"), std::string::npos) << text.out;
      EXPECT_NE(text.out.find("\xF0\x9F\x98\x80"), std::string::npos) << text.out;
      EXPECT_NE(text.out.find("(brackets) and \\ backslash"), std::string::npos) << text.out;
    } else {
      EXPECT_EQ(Normalise(text.out), Normalise(want));
    }
  }

  auto fonts = Tool("/usr/bin/pdffonts", {pdfPath});
  ASSERT_EQ(fonts.exitCode, 0) << fonts.Output();
  // name type encoding emb sub uni object ID
  std::regex row(R"(^([A-Z]{6})\+(\S+)\s+CID TrueType\s+Identity-H\s+yes\s+yes\s+yes\s+\d+\s+0$)");
  int rows = 0;
  std::istringstream lines(fonts.out);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    // The first two lines of pdffonts output are the header and its rule.
    if (n < 2) continue;
    EXPECT_TRUE(std::regex_match(line, row)) << line;
    ++rows;
  }
  EXPECT_GE(rows, 1);

  // The script gets the file and a name=path pair of the source face; its exit code and a line
  // naming the face are checked.
  auto judge = Tool("/usr/bin/python3", {std::string(QPX_SOURCE_DIR) + "/tests/pdf/check_pdf_fonts.py", pdfPath,
                                         "DejaVuSans=" + kDejaVu});
  EXPECT_EQ(judge.exitCode, 0) << judge.Output();
  EXPECT_NE(judge.out.find("DejaVuSans "), std::string::npos) << judge.out;
  fs::remove(pdfPath);
}

TEST(PdfExport, OverAHundredGlyphsOfOneFontExtract) {
  std::string all;
  // Printable ASCII from 0x21 to 0x7E is 94 characters, split into two rows of 47; with 25 Greek
  // and 32 Cyrillic letters that makes 151 characters in one font.
  for (char32_t c = 0x21; c < 0x7F; ++c) AppendUtf8(all, c);
  std::string greek;
  for (char32_t c = 0x3B1; c <= 0x3C9; ++c) AppendUtf8(greek, c);
  std::string cyr;
  for (char32_t c = 0x430; c <= 0x44F; ++c) AppendUtf8(cyr, c);
  TextReport rep({{all.substr(0, 47), all.substr(47), greek, cyr}});
  const std::string pdfPath = Temp("many.pdf");
  ExportPreparedPagesToPdf(rep.store, Fixed(), pdfPath);
  auto text = Tool("/usr/bin/pdftotext", {"-enc", "UTF-8", pdfPath, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.Output();
  EXPECT_EQ(Normalise(text.out), Normalise(all.substr(0, 47) + " " + all.substr(47) + " " + greek + " " + cyr));
  auto judge = Tool("/usr/bin/python3", {std::string(QPX_SOURCE_DIR) + "/tests/pdf/check_pdf_fonts.py", pdfPath,
                                         "DejaVuSans=" + kDejaVu});
  EXPECT_EQ(judge.exitCode, 0) << judge.Output();
  fs::remove(pdfPath);
}

TEST(PdfExport, MuPdfRendersSilentlyAndPixelsShowTheViews) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 2, 3);
  const std::string pdfPath = Temp("draw.pdf"), png = Temp("draw.png");
  ExportPreparedPagesToPdf(store, Fixed(), pdfPath);
  // The trailing "1" renders only the first page, which all pixel checks below read.
  auto draw = Tool("/usr/bin/mutool", {"draw", "-q", "-r", "96", "-o", png, pdfPath, "1"});
  EXPECT_EQ(draw.exitCode, 0) << draw.Output();
  // This MuPDF build says once that it lacks colour management; anything else is about the file.
  EXPECT_EQ(std::regex_replace(draw.err, std::regex("warning: ICC support is not available\n"), ""), "");
  Picture pic = DecodePictureFile(png);
  // The green box of the first row and the picture next to it, at 96 dpi the page's own units.
  const int left = static_cast<int>(std::lrint(r.page->GetLeftMargin() * qp01cm));
  const int top = static_cast<int>(std::lrint(r.page->GetTopMargin() * qp01cm));
  Color box = pic.PixelColor(left + 630, top + 15);
  EXPECT_NEAR(ColorRed(box), 0, 8);
  EXPECT_NEAR(ColorGreen(box), 160, 8);
  EXPECT_NEAR(ColorBlue(box), 0, 8);
  Color logo = pic.PixelColor(left + 520, top + 20);
  EXPECT_NEAR(ColorRed(logo), 0x20, 8);
  EXPECT_NEAR(ColorGreen(logo), 0x40, 8);
  EXPECT_NEAR(ColorBlue(logo), 0xC0, 8);
  // A point between the box and the logo stays pure white.
  Color blank = pic.PixelColor(left + 560, top + 15);
  EXPECT_EQ(blank, clWhite);
  // The same picture on every row is stored once.
  auto objects = Tool("/usr/bin/qpdf", {"--show-npages", pdfPath});
  EXPECT_EQ(Normalise(objects.out), "2");
  auto json = Tool("/usr/bin/qpdf", {"--json=2", "--json-key=qpdf", pdfPath});
  std::regex image("\"/Subtype\":\\s*\"/Image\"");
  // Counts /Image subtypes in qpdf's JSON; exactly one means a single image object for the whole
  // file.
  const auto images = std::distance(std::sregex_iterator(json.out.begin(), json.out.end(), image), std::sregex_iterator());
  EXPECT_EQ(images, 1);
  fs::remove(pdfPath);
  fs::remove(png);
}

TEST(PdfExport, FixedSettingsGiveIdenticalFilesWithTheirInformation) {
  // Two stores built separately from the same texts, written with the same properties, must give
  // byte-identical files.
  TextReport a({{"Same (text)"}}), b({{"Same (text)"}});
  TqpxPDFProperties p = Fixed();
  p.Title = "Sales (Q1) \\ \xCE\xB1";
  p.Author = "Ann";
  const std::string one = Temp("one.pdf"), two = Temp("two.pdf");
  ExportPreparedPagesToPdf(a.store, p, one);
  ExportPreparedPagesToPdf(b.store, p, two);
  const std::string bytes = ReadFileToString(one);
  EXPECT_EQ(bytes, ReadFileToString(two));
  // 15 bytes: the version line ending CR LF, then a comment of four bytes above 127.
  EXPECT_EQ(bytes.compare(0, 15, "%PDF-1.7\r\n%\xE2\xE3\xCF\xD3"), 0);
  EXPECT_NE(bytes.find("/CreationDate (D:20260102040000+01'00')"), std::string::npos);
  EXPECT_NE(bytes.find("/ID [<0123456789abcdef0123456789abcdef><0123456789abcdef0123456789abcdef>]"), std::string::npos);
  EXPECT_NE(bytes.find("/PrintScaling /None"), std::string::npos);
  EXPECT_NE(bytes.find("/DisplayDocTitle true"), std::string::npos);
  auto info = Tool("/usr/bin/pdfinfo", {"-enc", "UTF-8", one});
  EXPECT_NE(info.out.find("Title:           Sales (Q1) \\ \xCE\xB1"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Author:          Ann"), std::string::npos) << info.out;
  // Every line ends with CR LF outside the streams' own bytes: the cross-reference entries are 20 bytes.
  std::size_t xref = bytes.rfind("\r\nxref\r\n");
  ASSERT_NE(xref, std::string::npos);
  // The free entry for object 0 heads the table; the 20 bytes after it, the entry for object 1,
  // must be a ten-digit offset with generation 0.
  std::size_t first = bytes.find("0000000000 65535 f\r\n", xref);
  EXPECT_TRUE(std::regex_match(bytes.substr(first + 20, 20), std::regex("[0-9]{10} 00000 n\r\n")));
  fs::remove(one);
  fs::remove(two);
}

TEST(PdfExport, DatesWriteTheirOffsetOrZ) {
  // The offset is in minutes east of UTC: 0 writes Z, 330 adds five and a half hours and writes
  // +05'30', and -480 subtracts eight hours, which here falls on the previous day.
  EXPECT_EQ(TqpxPDFWriter::PdfDate(1767322800, 0), "D:20260102030000Z");
  EXPECT_EQ(TqpxPDFWriter::PdfDate(1767322800, 330), "D:20260102083000+05'30'");
  EXPECT_EQ(TqpxPDFWriter::PdfDate(1767322800, -480), "D:20260101190000-08'00'");
}

TEST(PdfExport, BadRequestsLeaveNoFile) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 2, 1);
  const std::string pdfPath = Temp("none.pdf");
  try {
    // Selected pages are 0-based, but the message counts from 1: index 5 is reported as page 6 of
    // 2.
    ExportPreparedPagesToPdf(store, Fixed(), pdfPath, {0, 5});
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Page 6 is not in the report (2 pages)"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(pdfPath));
  // A path in a directory that does not exist throws too.
  EXPECT_THROW(ExportPreparedPagesToPdf(store, Fixed(), Temp("no-such-dir") + "/x.pdf"), Exception);
  TqpxPDFProperties bad = Fixed();
  bad.PDFVersion = "2.0";
  EXPECT_THROW(ExportPreparedPagesToPdf(store, bad, pdfPath), Exception);
  // Neither refused request leaves a file behind.
  EXPECT_FALSE(fs::exists(pdfPath));
  // A page selection writes only those pages.
  ExportPreparedPagesToPdf(store, Fixed(), pdfPath, {1});
  EXPECT_EQ(Normalise(Tool("/usr/bin/qpdf", {"--show-npages", pdfPath}).out), "1");
  fs::remove(pdfPath);
}

TEST(PdfExport, DamagedFontFailsTheExportNamingTheFile) {
  std::string font = ReadFileToString(test::TestData("pdf/nested.ttf"));
  // The cut makes the last table run past the end of the file.
  font.resize(font.size() - 40);  // the last table runs past the end
  const std::string fontPath = Temp("broken.ttf");
  WriteFileAtomically(fontPath, [&](Stream& s) { s.Write(font); });
  TqpxPDFWriter writer(Fixed());
  // A MemoryStream, so no output file is involved.
  MemoryStream out;
  writer.Start(out);
  writer.StartPage(200, 200);
  GlyphRun run;
  run.face = FontFace{fontPath, 0};
  run.glyphs = {Glyph{3, 10, 20}};
  try {
    writer.PageCanvas().DrawGlyphs(run);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // The error must name the damaged font's path.
    EXPECT_NE(std::string(e.what()).find(fontPath), std::string::npos) << e.what();
  }
  fs::remove(fontPath);
}

TEST(PdfObjectsSyntax, NumbersStringsAndNames) {
  // Two decimals by default; -0.001 rounds to "0.00" with no minus sign, and the second argument
  // sets the number of decimals.
  EXPECT_EQ(pdf::Num(12.5), "12.50");
  EXPECT_EQ(pdf::Num(-0.001), "0.00");
  EXPECT_EQ(pdf::Num(9.9, 3), "9.900");
  // Parentheses and backslash get a backslash; CR and LF become \r and \n.
  EXPECT_EQ(pdf::Literal("a(b)\\c\r\n"), "(a\\(b\\)\\\\c\\r\\n)");
  // UTF-16BE with the FEFF mark in front; a character beyond 16 bits becomes a surrogate pair.
  EXPECT_EQ(pdf::Hex(pdf::Utf16BE("A\xF0\x9F\x98\x80")), "FEFF0041D83DDE00");
  // Space, parentheses and slash are written as # and two hex digits.
  EXPECT_EQ(pdf::Name("My Font(1)/x"), "My#20Font#281#29#2Fx");
}

TEST(PdfFontToUnicode, BlocksPairsAndLigatures) {
  TqpxPDFFont font(FontFace{kDejaVu, 0}, 1);
  const std::u32string lamAlef = U"\u0644\u0627", emoji = U"\U0001F600";
  // 5000 is 0x1388 and 5001 is 0x1389, the codes the two ToUnicode entries are checked under
  // below.
  font.Use(5000, &lamAlef);
  font.Use(5001, &emoji);
  for (std::uint32_t g = 10; g < 160; ++g) font.Use(g, nullptr);  // texts from the font's cmap
  const std::u32string none;
  font.Use(4000, &none);  // a mark inside a cluster: nothing of its own
  const std::string cmap = font.ToUnicode();
  EXPECT_NE(cmap.find("<1388> <06440627>"), std::string::npos);
  EXPECT_NE(cmap.find("<1389> <D83DDE00>"), std::string::npos);
  // Glyph 4000 is 0x0FA0; its empty text leaves it out of the map.
  EXPECT_EQ(cmap.find("<0FA0>"), std::string::npos);
  EXPECT_EQ(cmap.find("/Ordering (Identity)"), std::string::npos);
  std::size_t blocks = 0, at = 0;
  while ((at = cmap.find(" beginbfchar", at)) != std::string::npos) {
    // The entry count sits between the preceding CR LF and " beginbfchar"; no block may hold more
    // than 100 entries.
    std::size_t start = cmap.rfind("\r\n", at) + 2;
    EXPECT_LE(std::stoi(cmap.substr(start, at - start)), 100);
    ++blocks;
    ++at;
  }
  // About 150 entries from the cmap glyphs plus the two explicit ones fill exactly two blocks.
  EXPECT_EQ(blocks, 2u);
  // Glyph 36 of DejaVu Sans is "A".
  EXPECT_NE(cmap.find("<0024> <0041>"), std::string::npos);
  // Six characters, like the subset tag pdffonts shows before each font name.
  EXPECT_EQ(font.SubsetTag().size(), 6u);
}

}  // namespace
}  // namespace qpx
