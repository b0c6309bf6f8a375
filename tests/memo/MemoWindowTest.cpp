// A long text in a small box is laid out only as far as the box shows when drawn, counted (not
// kept) for heights and widths, and kept up to the cut when split; all of it charged to the
// memory budget. The results must not change: the same pixels, heights, widths and parts.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "platform/CairoCanvas.h"
#include "platform/MemoryBudget.h"
#include "platform/RecordingCanvas.h"
#include "support/QpxRun.h"
#include "text/DrawText.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

std::string LongText(int lines, int wordsPerLine) {
  static const char* words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota"};
  std::string s;
  for (int i = 0; i < lines; ++i) {
    s += std::to_string(i);
    for (int w = 0; w < wordsPerLine; ++w) s += std::string(" ") + words[(i * 7 + w) % 9];
    s += "\r\n";
  }
  return s;
}

// Switches the windowed layout on (every text) or off (none) for one scope.
struct Windowing {
  explicit Windowing(bool on) : saved(TqpxDrawText::WindowedFromChars) {
    TqpxDrawText::WindowedFromChars = on ? 0 : SIZE_MAX;
  }
  ~Windowing() { TqpxDrawText::WindowedFromChars = saved; }
  std::size_t saved;
};

class MemoWindow : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterViewClasses();
    page = std::make_unique<TqpxReportPage>();
    band = TqpxComponent::Create<TqpxMasterData>(page.get());
    band->SetBounds(0, 0, 700, 1000);
    memo = TqpxComponent::Create<TqpxMemoView>(band);
    memo->SetName("Memo1");
    memo->SetBounds(40, 30, 200, 90);
    memo->SetText(LongText(300, 6));
  }
  void TearDown() override { MemoryBudget::Global().SetLimit(MemoryBudget::kDefaultLimit); }

  Picture Draw(bool windowed) {
    Windowing w(windowed);
    CairoCanvas canvas(320, 200);
    memo->Draw(canvas, 1, 1, 0, 0);
    return canvas.ToPicture();
  }

  std::unique_ptr<TqpxReportPage> page;
  TqpxMasterData* band = nullptr;
  TqpxMemoView* memo = nullptr;
};

TEST_F(MemoWindow, DrawingOnlyTheVisibleLinesGivesTheSamePixels) {
  struct Case {
    TqpxVAlign v;
    THAlign h;
    int rotation;
    bool clipped;
    bool underlines;
    int lines = 300;  // oblique text shows a few lines at most
  };
  const Case cases[] = {
      {vaTop, haLeft, 0, true, false},     {vaCenter, haBlock, 0, true, true},  {vaBottom, haRight, 0, true, false},
      {vaBottom, haCenter, 0, false, true}, {vaTop, haLeft, 90, true, false},   {vaCenter, haLeft, 270, true, false},
      {vaBottom, haLeft, 30, true, false, 3}, {vaTop, haRight, 200, false, false, 4}, {vaTop, haLeft, 120, true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "valign " << c.v << " halign " << c.h << " rotation " << c.rotation
                                    << " clipped " << c.clipped << " underlines " << c.underlines);
    memo->SetVAlign(c.v);
    memo->SetHAlign(c.h);
    memo->SetRotation(c.rotation);
    memo->SetClipped(c.clipped);
    memo->SetUnderlines(c.underlines);
    memo->SetText(LongText(c.lines, c.rotation % 90 == 0 ? 6 : 1));
    const Picture whole = Draw(false), window = Draw(true);
    ASSERT_EQ(whole.Pixels().size(), window.Pixels().size());
    std::size_t ink = 0;
    for (std::size_t i = 0; i < whole.Pixels().size(); i += 4) ink += whole.Pixels()[i] < 128;
    EXPECT_GT(ink, 100u);  // the text is there at all
    EXPECT_TRUE(whole.Pixels() == window.Pixels());
    if (c.rotation == 0 && c.clipped) {
      // ... while only the lines in the box were laid out and painted.
      std::size_t runs[2] = {0, 0};
      for (int on = 0; on < 2; ++on) {
        Windowing w(on != 0);
        RecordingCanvas rec(kReportDpi, 320, 200);
        memo->Draw(rec, 1, 1, 0, 0);
        for (const Record& r : rec.Records()) runs[on] += std::holds_alternative<rec::DrawGlyphs>(r);
      }
      EXPECT_GT(runs[1], 0u);
      EXPECT_LT(runs[1] * 10, runs[0]);
    }
  }
}

TEST_F(MemoWindow, HeightsWidthsAndSplittingAreUnchanged) {
  for (int rotation : {0, 90}) {
    memo->SetRotation(rotation);
    long double h[2], w[2];
    std::string in[2], out[2];
    for (int on = 0; on < 2; ++on) {
      Windowing win(on != 0);
      h[on] = memo->CalcHeight();
      w[on] = memo->CalcWidth();
      const std::string text = memo->GetText();
      memo->InitPart();
      memo->DrawPart();
      in[on] = memo->GetText();
      out[on] = memo->PartMemo;
      memo->SetText(text);
    }
    EXPECT_EQ(h[0], h[1]) << rotation;
    EXPECT_EQ(w[0], w[1]) << rotation;
    EXPECT_GT(rotation == 0 ? h[0] : w[0], 1000) << rotation;
    EXPECT_EQ(in[0], in[1]) << rotation;
    EXPECT_EQ(out[0], out[1]) << rotation;
    EXPECT_FALSE(out[0].empty());
  }
}

// 4 MB of text in a 100 x 50 box: drawing needs a few lines' worth; laying it all out (what
// the layout did before) does not fit a small budget, and the error names the object.
TEST_F(MemoWindow, AHugeTextInASmallBoxDrawsWithinASmallBudget) {
  memo->SetBounds(10, 10, 100, 50);
  memo->SetText(LongText(100000, 6));
  ASSERT_GT(memo->GetText().size(), 4000000u);
  MemoryBudget& budget = MemoryBudget::Global();
  budget.SetLimit(budget.Used() + (40u << 20));
  {
    CairoCanvas canvas(200, 100);
    memo->Draw(canvas, 1, 1, 0, 0);
    EXPECT_GT(memo->CalcHeight(), 1e6L);
  }
  {
    Windowing off(false);
    CairoCanvas canvas(200, 100);
    try {
      memo->Draw(canvas, 1, 1, 0, 0);
      FAIL() << "the whole text was laid out within 40 MB";
    } catch (const MemoryLimitError& e) {
      EXPECT_NE(std::string(e.what()).find("Memo1"), std::string::npos) << e.what();
    }
  }
}

TEST(MemoWindowQpx, RenderOfAHugeTextStaysWithinTheBudget) {
  const fs::path dir = fs::temp_directory_path() / ("qpx-memo-window-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string text = LongText(100000, 6);
  std::string escaped;
  for (char c : text) escaped += c == '\r' ? std::string("&#13;") : c == '\n' ? std::string("&#10;") : std::string(1, c);
  std::ofstream(dir / "t.qt3") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport>\n"
                                  "  <TqpxReportPage Name=\"Page1\" PaperWidth=\"100\" PaperHeight=\"60\" PaperSize=\"256\">\n"
                                  "    <TqpxMasterData Name=\"MasterData1\" Top=\"20\" Width=\"300\" Height=\"80\">\n"
                                  "      <TqpxMemoView Name=\"Memo1\" Left=\"10\" Top=\"10\" Width=\"100\" Height=\"50\" Text=\""
                               << escaped << "\"/>\n    </TqpxMasterData>\n  </TqpxReportPage>\n</TqpxReport>\n";
  test::RunOptions opt;
  opt.timeoutSeconds = 120;
  const test::RunResult r = test::RunQpx(
      {"--max-memory", "96M", "render", (dir / "t.qt3").string(), "--design", "-o", (dir / "t.png").string()}, opt);
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  EXPECT_TRUE(fs::exists(dir / "t.png"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qpx
