#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/Picture.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

int RunQpx(const std::string& args, std::string& output) {
  const fs::path log = fs::temp_directory_path() / ("qpx-memo-render-" + std::to_string(::getpid()) + ".log");
  const int rc = std::system(("\"" + std::string(QPX_QPX_EXE) + "\" " + args + " > \"" + log.string() + "\" 2>&1").c_str());
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  output = ss.str();
  fs::remove(log);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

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
  std::string out;
  ASSERT_EQ(RunQpx("render \"" + std::string(QPX_TEST_DATA) + "/memo/render.qt3\" --design --dpi 192 -o \"" +
                       png.string() + "\"",
                   out),
            0)
      << out;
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
