// Pictures are decoded when drawn, not when loaded, and their pixels count against the memory
// budget: a template of eight 64-megapixel pictures (a few kilobytes each) loads for nothing and
// fails to draw with an error naming the picture when the budget cannot take them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/XMLSerializer.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "platform/MemoryBudget.h"
#include "platform/RecordingCanvas.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("qpx-picture-budget-" + std::to_string(::getpid()) + "-" + name);
}

// A black-and-white PNG of the given size, written by Python's zlib: 64 megapixels compress to
// a few kilobytes.
std::string GeneratedPng(int width, int height) {
  const fs::path out = TempPath("gen.png");
  const std::string script =
      "import struct, sys, zlib\n"
      "w, h = int(sys.argv[1]), int(sys.argv[2])\n"
      "def chunk(t, d):\n"
      "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)\n"
      "row = b'\\x00' + b'\\x55' * ((w + 7) // 8)\n"
      "z = zlib.compressobj(9)\n"
      "body = b''.join(z.compress(row) for _ in range(h)) + z.flush()\n"
      "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 1, 0, 0, 0, 0))\n"
      "png += chunk(b'IDAT', body) + chunk(b'IEND', b'')\n"
      "open(sys.argv[3], 'wb').write(png)\n";
  const test::RunResult r =
      test::RunProgram("/usr/bin/python3", {"-c", script, std::to_string(width), std::to_string(height), out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  std::ifstream in(out, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  fs::remove(out);
  return ss.str();
}

class PictureBudget : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterReportClasses();
    RegisterViewClasses();
  }
  void TearDown() override { MemoryBudget::Global().SetLimit(MemoryBudget::kDefaultLimit); }
};

TEST_F(PictureBudget, LoadingReadsOnlyTheHeaderAndDrawingChargesThePixels) {
  const std::string png = GeneratedPng(4096, 4096);
  ASSERT_LT(png.size(), 100000u);
  MemoryBudget& budget = MemoryBudget::Global();
  const std::uint64_t before = budget.Used();
  TqpxPictureView p;
  p.SetName("Picture1");
  p.SetAutoSize(true);
  p.LoadPicture(png, "Picture of Picture1");
  EXPECT_EQ(p.PictureWidth(), 4096);
  EXPECT_EQ(p.GetWidth(), 4096);
  EXPECT_EQ(budget.Used(), before);

  // Too little room: the error names the picture, and nothing stays charged.
  budget.SetLimit(before + (32u << 20));
  try {
    p.GetPicture();
    FAIL() << "a 64 MB picture was decoded within 32 MB";
  } catch (const MemoryLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("Picture1"), std::string::npos) << e.what();
  }
  RecordingCanvas c;
  EXPECT_THROW(p.Draw(c, 1, 1, 0, 0), MemoryLimitError);
  EXPECT_EQ(budget.Used(), before);

  // With room the pixels are charged while held, and only once however often they are asked for.
  budget.SetLimit(MemoryBudget::kDefaultLimit);
  {
    auto pic = p.GetPicture();
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Width(), 4096);
    EXPECT_EQ(pic->PixelColor(0, 0), clBlack);
    EXPECT_EQ(pic->PixelColor(1, 0), clWhite);
    EXPECT_EQ(p.GetPicture().get(), pic.get());
    EXPECT_EQ(budget.Used(), before + 4096ull * 4096 * 4);
  }
  EXPECT_EQ(budget.Used(), before);
}

TEST_F(PictureBudget, DamagePastTheHeaderDrawsAsNoPicture) {
  std::string png = GeneratedPng(64, 64);
  png.resize(png.size() - 30);  // the image data cut short
  TqpxPictureView p;
  p.SetBounds(0, 0, 64, 64);
  p.LoadPicture(png, "cut");
  EXPECT_TRUE(p.HasPicture());
  EXPECT_THROW(p.GetPicture(), FormatError);
  RecordingCanvas c;
  p.Draw(c, 1, 1, 0, 0);
  for (const Record& r : c.Records()) EXPECT_FALSE(std::holds_alternative<rec::DrawPicture>(r));
}

// Eight 64-megapixel pictures in one template: `qpx check` reads their headers only; drawing them
// in a small budget ends with an error naming the first one.
TEST_F(PictureBudget, EightHugePicturesLoadFreelyAndDrawWithinTheBudget) {
  const std::string big = GeneratedPng(8192, 8192);
  const std::string small = GeneratedPng(1024, 1024);
  auto write = [](const fs::path& file, const std::string& png, int count) {
    TqpxReport report;
    auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    auto* band = TqpxComponent::Create<TqpxMasterData>(page);
    band->SetName("MasterData1");
    band->SetBounds(0, 20, 700, 200);
    for (int i = 0; i < count; ++i) {
      auto* pic = TqpxComponent::Create<TqpxPictureView>(band);
      pic->SetName("Picture" + std::to_string(i + 1));
      pic->SetBounds(10 + 80 * i, 10, 70, 70);
      pic->LoadPicture(png, "test picture");
    }
    report.SaveToFile(file.string());
  };
  const fs::path bigTemplate = TempPath("big.qt3"), smallTemplate = TempPath("small.qt3"), png = TempPath("out.png");
  write(bigTemplate, big, 8);
  write(smallTemplate, small, 8);
  ASSERT_LT(fs::file_size(bigTemplate), 1u << 20);

  test::RunOptions opt;
  opt.timeoutSeconds = 60;
  test::RunResult r = test::RunQpx({"check", bigTemplate.string()}, opt);
  EXPECT_EQ(r.exitCode, 0) << r.Output();

  r = test::RunQpx({"--max-memory", "200M", "render", bigTemplate.string(), "--design", "-o", png.string()}, opt);
  EXPECT_EQ(r.exitCode, 1) << r.Output();
  EXPECT_NE(r.err.find("Memory limit"), std::string::npos) << r.Output();
  EXPECT_NE(r.err.find("Picture1"), std::string::npos) << r.Output();
  EXPECT_FALSE(fs::exists(png));

  // Eight 4 MB pictures fit a 64 MB budget: each is released once drawn.
  r = test::RunQpx({"--max-memory", "64M", "render", smallTemplate.string(), "--design", "-o", png.string()}, opt);
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  EXPECT_TRUE(fs::exists(png));
  for (const fs::path& f : {bigTemplate, smallTemplate, png}) fs::remove(f);
}

}  // namespace
}  // namespace qpx
