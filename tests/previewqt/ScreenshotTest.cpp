// `qpx preview --screenshot` draws the pages exactly as `qpx render` does: the page part of the
// screenshot, judged by Python's imaging library, equals the rendering but for a 2-pixel border.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../preview/StoreFixture.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// The child process runs with the offscreen Qt platform, so it needs no display.
test::RunOptions Offscreen() {
  test::RunOptions o;
  o.env = {{"QT_QPA_PLATFORM", "offscreen"}};
  return o;
}

// The page's rectangle in screenshot pixels, as printed by the preview command.
struct Shot {
  int left = 0, top = 0, width = 0, height = 0;
};

// Looks in the output for "page N: left top width height". Left and top may be negative, and a
// missing line returns false with `s` left unchanged.
bool PageRect(const std::string& out, int page, Shot& s) {
  std::smatch m;
  const std::regex re("page " + std::to_string(page) + ": (-?\\d+) (-?\\d+) (\\d+) (\\d+)");
  if (!std::regex_search(out, m, re)) return false;
  s = {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
  return true;
}

class ScreenshotTest : public ::testing::Test {
protected:
  // The process id makes the directory name unique to each test run.
  fs::path dir = fs::temp_directory_path() / ("qpx-shot-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::create_directories(dir);
    test::StoreReport r;
    // A frame on all four sides of the amount field puts thin lines into the compared area, where
    // a pixel shift would show.
    r.amount->Frame().SetTyp(TqpxFrameTypes{ftLeft, ftRight, ftTop, ftBottom});
    TqpxPreviewPages store(&r.report);
    // Saves three pages of twelve rows each; both test cases read this file.
    r.Fill(store, 3, 12);
    store.SaveToFile((dir / "list.qv3").string());
  }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(ScreenshotTest, PageAreaMatchesTheRenderingAtZoomOneAndTwo) {
  const std::string qv3 = (dir / "list.qv3").string();
  struct Case {
    const char* zoom;
    const char* dpi;
  };
  // Zoom 1 is paired with 96 dpi and zoom 2 with 192 dpi, so the screenshot and the rendering have
  // the same pixel scale.
  for (const Case c : {Case{"1", "96"}, Case{"2", "192"}}) {
    SCOPED_TRACE(c.zoom);
    const std::string shot = (dir / (std::string("shot-") + c.zoom + ".png")).string();
    const std::string page = (dir / (std::string("page-") + c.zoom + ".png")).string();
    auto p = test::RunQpx({"preview", qv3, "--page", "2", "--zoom", c.zoom, "--size", "1000x900", "--screenshot", shot},
                          Offscreen());
    ASSERT_EQ(p.exitCode, 0) << p.Output();
    auto rr = test::RunQpx({"render", qv3, "--page", "2", "--dpi", c.dpi, "-o", page});
    ASSERT_EQ(rr.exitCode, 0) << rr.Output();
    Shot s;
    ASSERT_TRUE(PageRect(p.out, 2, s)) << p.out;
    // The page is at the top of the view, 10 pixels down.
    EXPECT_EQ(s.top, 10) << p.out;
    // The script receives both images and the page rectangle; its output is read as a difference
    // count, then the compared width and height.
    auto cmp = test::RunProgram("/usr/bin/python3", {QPX_SOURCE_DIR "/tests/previewqt/compare_screenshot.py", shot, page,
                                                     std::to_string(s.left), std::to_string(s.top),
                                                     std::to_string(s.width), std::to_string(s.height)});
    ASSERT_EQ(cmp.exitCode, 0) << cmp.Output();
    std::istringstream in(cmp.out);
    long diff = -1, w = 0, h = 0;
    in >> diff >> w >> h;
    EXPECT_EQ(diff, 0) << cmp.out;
    // More than 200x200 pixels must have been compared, so a tiny overlap cannot pass as a match.
    EXPECT_GT(w * h, 200 * 200) << cmp.out;  // a real part of the page was compared
  }
}

TEST_F(ScreenshotTest, BadInputIsAClearErrorWithoutAWindow) {
  const fs::path bad = dir / "broken.qv3";
  {
    // The XML is cut off and its width is not a number, so loading must fail.
    std::ofstream(bad) << "<preparedreport><previewpages><page0 width=\"x\"";
  }
  auto p = test::RunQpx({"preview", bad.string(), "--screenshot", (dir / "x.png").string()},
                        Offscreen());
  // A load failure exits with 1, names the file and writes no screenshot.
  EXPECT_EQ(p.exitCode, 1) << p.Output();
  EXPECT_NE(p.err.find("broken.qv3"), std::string::npos) << p.err;
  EXPECT_FALSE(fs::exists(dir / "x.png"));
  // The file has three pages, so asking for page 9 is an error with exit code 1.
  auto q = test::RunQpx({"preview", (dir / "list.qv3").string(), "--page", "9", "--screenshot", (dir / "y.png").string()});
  EXPECT_EQ(q.exitCode, 1) << q.Output();
  EXPECT_NE(q.err.find("page 9"), std::string::npos) << q.err;
  // Usage errors exit with 2: no file given, a non-numeric zoom, a zoom combined with a zoom mode,
  // and a size without a height.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"preview"}, {"preview", (dir / "list.qv3").string(), "--zoom", "x"},
        {"preview", (dir / "list.qv3").string(), "--zoom", "1", "--zoom-mode", "whole"},
        {"preview", (dir / "list.qv3").string(), "--size", "10"}}) {
    auto u = test::RunQpx(args);
    EXPECT_EQ(u.exitCode, 2) << u.Output();
  }
}

}  // namespace
}  // namespace qpx
