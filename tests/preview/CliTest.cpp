// qpx render and qpx build on .qv3 files, judged by qv3dump.py (where objects lie) and by the
// pixels of the PNGs qpx writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>

#include "StoreFixture.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;
using test::StoreReport;

struct Placed {
  double l = 0, t = 0, w = 0, h = 0;
};

// The rectangle qv3dump.py gives for an object on a page.
bool Locate(const std::string& dump, int page, const std::string& name, Placed& p) {
  // The name is put into the pattern unescaped, so it must not hold regex metacharacters; the
  // number groups also take exponent forms such as 1e-05, and the first matching line wins.
  const std::regex line("page " + std::to_string(page) + " \\S+ " + name +
                        " \\S+ l=([-0-9.e]+) t=([-0-9.e]+) w=([-0-9.e]+) h=([-0-9.e]+)");
  std::smatch m;
  if (!std::regex_search(dump, m, line)) return false;
  // On success all four fields are overwritten at once; on a miss p is left as it was.
  p = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
  return true;
}

class Cli : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id in the folder name keeps test processes that run at the same time from
    // sharing files.
    dir_ = fs::temp_directory_path() / ("qpx-cli-qv3-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    StoreReport r;
    r.report.ReportOptions().Compressed = true;
    TqpxPreviewPages store(&r.report);
    // Three pages with two rows each; rows are numbered across pages, so the set holds Row 0 to
    // Row 5 and the dump can show "text=Row 3".
    r.Fill(store, 3, 2);
    file_ = (dir_ / "report.qv3").string();
    store.SaveToFile(file_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Dump(const std::string& file) {
    // EXPECT rather than ASSERT, so a failing script still returns its output for the comparisons
    // that follow.
    auto res = test::RunProgram("/usr/bin/python3", {std::string(QPX_SOURCE_DIR) + "/tests/tools/qv3dump.py", file});
    EXPECT_EQ(res.exitCode, 0) << res.Output();
    return res.out;
  }
  fs::path dir_;
  std::string file_;
};

TEST_F(Cli, RenderShowsFillAndPictureWhereTheDumpPlacesThem) {
  const std::string dump = Dump(file_);
  EXPECT_NE(dump.find("pages 3"), std::string::npos) << dump;
  EXPECT_NE(dump.find("pictures 1"), std::string::npos) << dump;
  EXPECT_NE(dump.find("text=Row 3"), std::string::npos) << dump;
  Placed box, logo;
  ASSERT_TRUE(Locate(dump, 2, "Box", box)) << dump;
  ASSERT_TRUE(Locate(dump, 2, "Logo", logo)) << dump;
  const std::string png = (dir_ / "page2.png").string();
  // 192 dpi renders at twice the base scale, which sets scale to 2 below.
  auto res = test::RunQpx({"render", file_, "--page", "2", "--dpi", "192", "-o", png});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  const Picture pic = DecodePictureFile(png);
  const double scale = 2, margin = 10 * 3.77953;  // 192 dpi; 10 mm margins
  // Maps a fraction of a rectangle to a pixel: for example fx = fy = 0.5 is the centre, (10 mm ×
  // 3.77953 + l + w/2) × 2, because dump positions start inside the page margin.
  auto at = [&](const Placed& p, double fx, double fy) {
    return pic.PixelColor(int((margin + p.l + p.w * fx) * scale), int((margin + p.t + p.h * fy) * scale));
  };
  // Two rows on the page: the second band 40 below the first.
  EXPECT_EQ(box.t, 0);
  // Box is at t=0 within its band, so the band's own top places the second row.
  EXPECT_NE(dump.find("page 2 band MasterData1 TqpxMasterData t=40"), std::string::npos) << dump;
  EXPECT_EQ(at(box, 0.5, 0.5), RGBColor(0, 160, 0));
  EXPECT_EQ(at(logo, 0.5, 0.5), RGBColor(0x20, 0x40, 0xC0));
  // Outside both: the page is white.
  EXPECT_EQ(at(box, 0.5, 2.5), clWhite);
}

TEST_F(Cli, BuildWritesTheRequestedPagesAndResaves) {
  const std::string out = (dir_ / "out.png").string();
  // Page numbers in --pages count from 1, and each page gets its own file named out-N.png.
  auto res = test::RunQpx({"build", file_, "-o", out, "--pages", "2-3"});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  EXPECT_FALSE(fs::exists(dir_ / "out-1.png"));
  EXPECT_TRUE(fs::exists(dir_ / "out-2.png"));
  EXPECT_TRUE(fs::exists(dir_ / "out-3.png"));
  // 794 agrees with a 210 mm paper width at 3.77953 per mm, which is the base scale with no --dpi.
  EXPECT_EQ(DecodePictureFile((dir_ / "out-3.png").string()).Width(), 794);

  const std::string copy = (dir_ / "copy.qv3").string();
  // With an output that is not a PNG, build saves the report again.
  res = test::RunQpx({"build", file_, "-o", copy});
  ASSERT_EQ(res.exitCode, 0) << res.Output();
  // The copy is still gzip data because SetUp saved the source with Compressed set.
  EXPECT_EQ(test::RunProgram("/usr/bin/gzip", {"-t", copy}).exitCode, 0);
  EXPECT_EQ(Dump(copy), Dump(file_));
}

TEST_F(Cli, BadInputIsRefusedClearly) {
  const std::string bad = (dir_ / "bad.qv3").string();
  // Twelve bytes that no loader accepts, so every case that uses bad.qv3 must fail while reading.
  WriteFileAtomically(bad, [](Stream& s) { s.Write(std::string("\x1f\x8b\x08\x08garbage", 12)); });
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string png = (dir_ / "x.png").string();
  // Each case must fail with a nonzero exit, name its cause on stderr, and leave no PNG behind.
  const std::vector<Case> cases = {
      {{"render", bad, "--page", "1", "-o", png}, "bad.qv3"},
      {{"render", file_, "--page", "9", "-o", png}, "page 9"},
      {{"render", file_, "--page", "1", "--dpi", "1200", "-o", png}, "too large"},
      {{"build", file_, "-o", png, "--pages", "3-1"}, "--pages"},
      {{"build", file_, "-o", png, "--pages", "0"}, "--pages"},
      {{"build", bad, "-o", png}, "bad.qv3"},
  };
  for (const Case& c : cases) {
    auto res = test::RunQpx(c.args);
    EXPECT_NE(res.exitCode, 0) << c.args[0];
    EXPECT_NE(res.err.find(c.says), std::string::npos) << res.Output();
    // The same path is checked after every case, so any single failing case that wrote a file is
    // caught.
    EXPECT_FALSE(fs::exists(png));
  }
}

}  // namespace
}  // namespace qpx
