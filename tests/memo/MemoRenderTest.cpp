#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/Picture.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Pixels that are not white strictly inside a rectangle given in report units, at `scale` pixels
// per unit; a margin of a few pixels keeps the design-time corner marks out.
int InkInside(const Picture& pic, double left, double top, double width, double height, double scale) {
  const int margin = 5;
  int ink = 0;
  for (int y = int(top * scale) + margin; y < int((top + height) * scale) - margin; ++y)
    for (int x = int(left * scale) + margin; x < int((left + width) * scale) - margin; ++x)
      if (pic.PixelColor(x, y) != clWhite) ++ink;
  return ink;
}

TEST(MemoRender, DesignRenderingShowsTheTexts) {
  if (!fs::exists(QPX_QPX_EXE)) GTEST_SKIP() << "qpx not built";
  const fs::path png = fs::temp_directory_path() / ("qpx-memo-" + std::to_string(::getpid()) + ".png");
  test::RunResult r = test::RunQpx(
      {"render", std::string(QPX_TEST_DATA) + "/memo/render.qt3", "--design", "--dpi", "192", "-o", png.string()});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  Picture pic = DecodePictureFile(png.string());
  fs::remove(png);
  ASSERT_EQ(pic.Width(), 756);  // 100 mm at 192 dpi
  const double s = 2;           // pixels per report unit
  const double bandTop = 40;
  // The 20-point word fills a good part of its box; the rotated word its narrow box; the object
  // bound to a field names it; the empty object shows nothing inside its corners.
  EXPECT_GT(InkInside(pic, 10, bandTop + 10, 200, 40, s), 1500);
  EXPECT_GT(InkInside(pic, 250, bandTop + 10, 40, 120, s), 300);
  EXPECT_GT(InkInside(pic, 10, bandTop + 80, 200, 20, s), 300);
  EXPECT_EQ(InkInside(pic, 10, bandTop + 110, 200, 40, s), 0);
  // Nothing spills between the objects.
  EXPECT_EQ(InkInside(pic, 212, bandTop + 10, 36, 40, s), 0);
}

}  // namespace
}  // namespace qpx
