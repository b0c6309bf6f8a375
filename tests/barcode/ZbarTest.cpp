// The fixture's symbols drawn at 300 dpi (designer view, built pages and PDF) and read back by
// zbarimg: each page must give its type and text.
#include <gtest/gtest.h>

#include "Fixture.h"

namespace qpx {
namespace {

using bctest::FixturePage;

struct ZbarCase {
  const char* type;
  const char* text;
  const char* withoutCheck;  // what zbar prints, CalcCheckSum off
  const char* withCheck;     // and on
  const char* extra = "";
};

// Every type zbar reads. Code 39 full ASCII comes back as its pairs; GS1 variable elements are
// followed by GS (0x1D) when more data follows.
const ZbarCase kCases[] = {
    {"bcCode_2_5_interleaved", "1234567", "I2/5:01234567", "I2/5:12345670"},
    {"bcCode_2_5_interleaved", "123456", "I2/5:123456", "I2/5:01234565"},
    {"bcCode_ITF_14", "12345678901231", "I2/5:12345678901231", "I2/5:12345678901231"},
    {"bcDeutsche_Post_Identcode", "218025809066", "I2/5:218025809066", "I2/5:218025809066"},
    {"bcDeutsche_Post_Leitcode", "21348075016401", "I2/5:21348075016401", "I2/5:21348075016401"},
    {"bcCode39", "A1", "CODE-39:A1", "CODE-39:A1B"},
    {"bcCode39Extended", "ab", "CODE-39:+A+B", "CODE-39:+A+BH"},
    {"bcCode128A", "ABC", "CODE-128:ABC", "CODE-128:ABC"},
    {"bcCode128B", "Hello", "CODE-128:Hello", "CODE-128:Hello"},
    {"bcCode128C", "123456", "CODE-128:123456", "CODE-128:123456"},
    {"bcCode128", "abc123456xyz", "CODE-128:abc123456xyz", "CODE-128:abc123456xyz"},
    {"bcCodeEAN128", "011234567890123", "CODE-128:011234567890123", "CODE-128:0112345678901231"},
    {"bcCodeEAN128C", "(01)12345678901231", "CODE-128:0112345678901231", "CODE-128:0112345678901231"},
    {"bcGS1Code128", "(10)AB(01)12345678901231", "CODE-128:10AB\x1d" "0112345678901231",
     "CODE-128:10AB\x1d" "0112345678901231"},
    {"bcCode93", "TEST93", "CODE-93:TEST93", "CODE-93:TEST93"},
    {"bcCode93Extended", "ab", "CODE-93:ab", "CODE-93:ab"},
    {"bcCodeCodabar", "&C;1234&D;", "Codabar:C1234D", "Codabar:C1234D", "WideBarRatio=\"3\""},
    {"bcCodeEAN8", "96385074", "EAN-8:96385074", "EAN-8:96385074"},
    {"bcCodeEAN13", "5901234123457", "EAN-13:5901234123457", "EAN-13:5901234123457"},
    {"bcCodeUPC_A", "036000291452", "UPC-A:036000291452", "UPC-A:036000291452"},
    {"bcCodeUPC_E0", "123450", "UPC-E:01234505", "UPC-E:01234505"},
    {"bcCodeUPC_Supp2", "05", "EAN-2:05", "EAN-2:05"},
    {"bcCodeUPC_Supp5", "52495", "EAN-5:52495", "EAN-5:52495"},
};

// Variant v of case c: rotation v / 2 * 90, check sum on for odd v.
std::vector<FixturePage> MatrixPages() {
  std::vector<FixturePage> pages;
  for (const ZbarCase& c : kCases)
    for (int v = 0; v < 8; ++v) pages.push_back({c.type, c.text, v % 2 == 1, v / 2 * 90, c.extra});
  return pages;
}

const char* Expected(std::size_t page) {
  const ZbarCase& c = kCases[page / 8];
  return page % 2 ? c.withCheck : c.withoutCheck;
}

TEST(BarcodeZbar, DesignerViewDecodes) {
  const auto dir = bctest::TempFolder("bc-design");
  std::vector<FixturePage> pages;
  std::vector<std::string> expect;
  for (const ZbarCase& c : kCases) {
    pages.push_back({c.type, c.text, false, 0, c.extra});
    expect.push_back(c.withoutCheck);
    if (std::string(c.withCheck) != c.withoutCheck) {
      pages.push_back({c.type, c.text, true, 0, c.extra});
      expect.push_back(c.withCheck);
    }
  }
  // Check digits computed from the data alone.
  pages.push_back({"bcCodeUPC_A", "03600029145", true, 0, ""});
  expect.push_back("UPC-A:036000291452");
  pages.push_back({"bcCodeEAN13", "590123412345", true, 0, ""});
  expect.push_back("EAN-13:5901234123457");
  pages.push_back({"bcCodeEAN8", "9638507", true, 0, ""});
  expect.push_back("EAN-8:96385074");
  const auto tpl = dir / "design.qt3";
  bctest::WriteFile(tpl, bctest::FixtureTemplate(pages));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].type + " " + pages[i].text + (pages[i].check ? " (check)" : ""));
    const std::string png = (dir / ("p" + std::to_string(i + 1) + ".png")).string();
    auto r = test::RunQpx({"render", tpl.string(), "--design", "--page", std::to_string(i + 1), "--dpi", "300", "-o", png});
    ASSERT_EQ(r.exitCode, 0) << r.Output();
    EXPECT_EQ(bctest::Zbar(png), expect[i]);
  }
  std::filesystem::remove_all(dir);
}

// The whole matrix (every type, with and without check sum, four rotations) built into pages,
// drawn to PNG and exported to PDF: both must decode alike.
TEST(BarcodeZbar, BuiltPagesAndPdfDecodeInEveryRotation) {
  const auto dir = bctest::TempFolder("bc-matrix");
  const auto pages = MatrixPages();
  const auto tpl = dir / "matrix.qt3";
  bctest::WriteFile(tpl, bctest::FixtureTemplate(pages));

  auto r = test::RunQpx({"build", tpl.string(), "-o", (dir / "m.png").string(), "--dpi", "300"}, {{}, {}, 600});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  r = test::RunQpx({"build", tpl.string(), "-o", (dir / "m.pdf").string()}, {{}, {}, 600});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  auto check = test::RunProgram("/usr/bin/qpdf", {"--check", (dir / "m.pdf").string()});
  EXPECT_EQ(check.exitCode, 0) << check.Output();
  auto ras = test::RunProgram("/usr/bin/pdftoppm", {"-r", "300", "-png", (dir / "m.pdf").string(), (dir / "pdf").string()},
                              {{}, {}, 600});
  ASSERT_EQ(ras.exitCode, 0) << ras.Output();

  const int digits = static_cast<int>(std::to_string(pages.size()).size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].type + " " + pages[i].text + (pages[i].check ? " check" : "") + " rotation " +
                 std::to_string(pages[i].rotation));
    EXPECT_EQ(bctest::Zbar((dir / ("m-" + std::to_string(i + 1) + ".png")).string()), Expected(i));
    std::string n = std::to_string(i + 1);
    n.insert(0, static_cast<std::size_t>(digits) - n.size(), '0');
    EXPECT_EQ(bctest::Zbar((dir / ("pdf-" + n + ".png")).string()), Expected(i));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qpx
