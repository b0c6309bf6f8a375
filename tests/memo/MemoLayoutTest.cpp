/*
 * Tests for the memo view's layout: its defaults, how its computed height and width match a
 * standalone TqpxDrawText given the same font, gaps and line spacing, auto width, splitting text
 * into parts, drawing, wrapping, mirroring and underline modes. The fixture puts one memo at left
 * 10, top 20, 200 by 100 on a master data band. Its helpers recompute the layout's own numbers, so
 * the tests compare the memo against the layout rather than against fixed pixel counts. The split
 * tests call InitPart before DrawPart; DrawPart keeps in Memo() the lines that fit and leaves the
 * rest of the text in PartMemo.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/DrawTextObject.h"
#include "core/pages/Page.h"
#include "core/views/Memo.h"
#include "platform/RecordingCanvas.h"

namespace qpx {
namespace {

// Builds "line N\r\n" for each N from `from` to `to` inclusive, so Lines(3, 5) holds three
// CRLF-ended lines; it is empty when from > to.
std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

class MemoLayout : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterViewClasses();
    page = std::make_unique<TqpxReportPage>();
    band = TqpxComponent::Create<TqpxMasterData>(page.get());
    band->SetBounds(0, 0, 700, 1000);
    memo = TqpxComponent::Create<TqpxMemoView>(band);
    // The expected text rectangle in HeightsAndWidthsAgreeWithTheLayout is derived from these
    // bounds, and FitLines later changes only the height.
    memo->SetBounds(10, 20, 200, 100);
  }

  // The layout's own numbers for the memo's font, gaps and a text rectangle.
  long double LayoutHeight(const std::string& text, TqpxIntRect r) {
    // It lays the text out in the given rectangle with scale 1 and no insets, so the memo's two
    // GapY insets must be added by the caller to compare heights.
    TqpxDrawText dt;
    dt.SetFont(TqpxTextFont{memo->Font().GetName(), memo->Font().GetSize(), clBlack, 0});
    dt.SetOptions(true, false, false, false, true, true, 0);
    dt.SetGaps(0, 0, memo->GetLineSpacing());
    dt.SetDimensions(1, 1, 1, r, r);
    dt.SetText(text);
    return dt.CalcHeight();
  }
  long double LayoutWidth(const std::string& text) {
    TqpxDrawText dt;
    dt.SetFont(TqpxTextFont{memo->Font().GetName(), memo->Font().GetSize(), clBlack, 0});
    dt.SetOptions(true, false, false, false, true, true, 0);
    dt.SetGaps(0, 0, memo->GetLineSpacing());
    // The 10000-unit square keeps any line from wrapping, so CalcWidth gives the widest unwrapped
    // line.
    TqpxIntRect r{0, 0, 10000, 10000};
    dt.SetDimensions(1, 1, 1, r, r);
    dt.SetText(text);
    return dt.CalcWidth();
  }
  // One line's height with the memo's font and line spacing; no options or rectangle are needed
  // for it.
  long double LineHeight() {
    TqpxDrawText dt;
    dt.SetFont(TqpxTextFont{memo->Font().GetName(), memo->Font().GetSize(), clBlack, 0});
    dt.SetGaps(0, 0, memo->GetLineSpacing());
    return dt.LineHeight();
  }
  // Makes the text rectangle hold `lines` whole lines and half of one more.
  void FitLines(int lines) {
    // With a line height of 16 and GapY 1, FitLines(10) gives floor(10.5 * 16 + 2 - 1) = 169. The
    // half line puts the box edge in mid-line, so rounding cannot make one line more or fewer fit.
    const long double h = (lines + 0.5L) * LineHeight() + 2 * memo->GetGapY() - 1;
    memo->SetHeight(std::floor(h));
  }

  std::unique_ptr<TqpxReportPage> page;
  TqpxBand* band = nullptr;
  TqpxMemoView* memo = nullptr;
};

// A memo built without a parent shows the constructor's defaults; the template tests expect
// exactly these values to be left unwritten.
TEST_F(MemoLayout, NewObjectDefaults) {
  TqpxMemoView m;
  EXPECT_EQ(m.GetGapX(), 2);
  EXPECT_EQ(m.GetGapY(), 1);
  EXPECT_EQ(m.GetLineSpacing(), 2);
  EXPECT_EQ(m.GetExpressionDelimiters(), "[,]");
  EXPECT_TRUE(m.GetWordWrap());
  EXPECT_TRUE(m.GetWysiwyg());
  EXPECT_TRUE(m.GetClipped());
  EXPECT_TRUE(m.GetAllowExpressions());
  EXPECT_FALSE(m.HasStyle(csDefaultDiff));
  EXPECT_TRUE(m.HasStyle(csHandlesNestedProperties));
}

TEST_F(MemoLayout, HeightsAndWidthsAgreeWithTheLayout) {
  const std::string text = "The quick brown fox jumps over the lazy dog and keeps running along the river";
  memo->SetText(text);
  const TqpxIntRect r = memo->CalcTextRect(1, 1, 0, 0);
  EXPECT_EQ(r.Left, 12);   // 10 + GapX
  EXPECT_EQ(r.Top, 21);    // 20 + GapY
  EXPECT_EQ(r.Right, 209);  // 210 - GapX + 1
  EXPECT_EQ(r.Bottom, 120);
  const long double lh = LayoutHeight(text, r);
  EXPECT_GT(lh, LineHeight());  // wraps to several lines
  // The memo adds its insets to the layout's numbers and rounds to the nearest unit: 2 * GapY = 2
  // for the height and 2 * GapX = 4 for the width.
  EXPECT_EQ(memo->CalcHeight(), std::lrint(double(lh + 2)));
  EXPECT_EQ(memo->CalcWidth(), std::lrint(double(LayoutWidth(text) + 4)));

  // Frame lines and a shadow widen the insets.
  memo->Frame().SetTyp(TqpxFrameTypes{ftLeft, ftRight, ftTop, ftBottom});
  // The expected inset sum below, 8.5, is compared exactly with the long double the memo returns.
  memo->Frame().SetWidth(3);
  memo->Frame().SetDropShadow(true);
  EXPECT_EQ(memo->VerticalInset(), 2 + 1 + 1.5L + 4);
  const TqpxIntRect framed = memo->CalcTextRect(1, 1, 0, 0);
  // The rectangle is taken again because the frame moves the text inward.
  EXPECT_EQ(memo->CalcHeight(), std::lrint(double(LayoutHeight(text, framed) + memo->VerticalInset())));

  // Rotated by 90 degrees: the height is the unbounded text's width.
  memo->Frame().SetTyp({});
  // Frame and shadow are cleared so that only GapY remains in the +2 below.
  memo->Frame().SetDropShadow(false);
  memo->SetText("short");
  memo->SetRotation(90);
  // At 90 degrees the memo's height is the unwrapped width of the text plus 2 * GapY.
  EXPECT_EQ(memo->CalcHeight(), std::lrint(double(LayoutWidth("short") + 2)));
  memo->SetRotation(-90);
  EXPECT_EQ(memo->GetRotation(), -90);
  // -90 is kept as set, while ReducedAngle maps it into 0..359; 450 is reduced to 90 already on
  // set.
  EXPECT_EQ(memo->ReducedAngle(), 270);
  memo->SetRotation(450);
  EXPECT_EQ(memo->GetRotation(), 90);
}

TEST_F(MemoLayout, AutoWidthGrowsFromTheAlignedEdge) {
  const std::string text = "A rather long line of text for auto width";
  // The unwrapped width plus 2 * GapX is the width auto width should reach.
  const long double want = LayoutWidth(text) + 4;
  for (THAlign align : {haLeft, haRight, haCenter}) {
    SCOPED_TRACE(static_cast<int>(align));
    // Each pass resets the bounds, because the previous pass's Draw changed the width and the left
    // edge.
    memo->SetBounds(300, 20, 50, 20);
    memo->SetText(text);
    memo->SetAutoWidth(true);
    memo->SetHAlign(align);
    RecordingCanvas canvas;
    memo->Draw(canvas, 1, 1, 0, 0);
    EXPECT_NEAR(double(memo->GetWidth()), double(want), 1e-9);
    const double right = double(memo->GetLeft() + memo->GetWidth());
    const double centre = double(memo->GetLeft() + memo->GetWidth() / 2);
    // The aligned edge stays put: left keeps left at 300, right keeps the right edge at 300 + 50 =
    // 350, centre keeps the middle at 325.
    EXPECT_NEAR(align == haLeft ? double(memo->GetLeft()) : align == haRight ? right : centre,
                align == haLeft ? 300 : align == haRight ? 350 : 325, 1e-9);
  }
  // While designing the width stays as drawn in the template.
  memo->SetBounds(300, 20, 50, 20);
  // In design mode Draw leaves the width at its template value of 50.
  memo->SetIsDesigning(true);
  RecordingCanvas canvas;
  memo->Draw(canvas, 1, 1, 0, 0);
  EXPECT_EQ(memo->GetWidth(), 50);
}

TEST_F(MemoLayout, ThirtyLinesSplitIntoTenAndARestWithTheFormattingInForce) {
  memo->SetAllowHTMLTags(true);
  FitLines(10);
  memo->SetText("<b><strike><nowrap>" + Lines(1, 30));
  memo->InitPart();
  memo->DrawPart();
  // Ten whole lines fit; the half line left by FitLines is not enough for an eleventh.
  ASSERT_EQ(memo->Memo().Count(), 10);
  EXPECT_EQ(memo->Memo()[9], "line 10");
  const std::string rest = memo->PartMemo;
  const std::size_t at = rest.find("line 11");
  ASSERT_NE(at, std::string::npos) << rest;
  const std::string prefix = rest.substr(0, at);
  // Each tag that is open at the cut is written again before the rest, so the next part starts
  // with the same formatting.
  for (const char* tag : {"<b>", "<strike>", "<nowrap>"}) EXPECT_NE(prefix.find(tag), std::string::npos) << prefix;
  EXPECT_TRUE(memo->HasNextDataPart(0));

  // The rest, laid out on its own, starts bold and struck out.
  TqpxDrawText dt;
  // A large rectangle lets the whole rest lay out, and LineTags(0) reports the style in force on
  // its first line.
  dt.SetOptions(true, true, false, false, true, true, 0);
  TqpxIntRect big{0, 0, 1000, 1000};
  dt.SetDimensions(1, 1, 1, big, big);
  dt.SetText(rest);
  ASSERT_GT(dt.LineCount(), 0);
  EXPECT_EQ(dt.Line(0), "line 11");
  EXPECT_TRUE(dt.LineTags(0)->Style & kTextStyleBold);
  EXPECT_TRUE(dt.LineTags(0)->Style & kTextStyleStrikeOut);
  EXPECT_TRUE(dt.LineTags(0)->DontWRAP);

  // Two more parts of ten, then nothing is left.
  memo->SetText("");
  // With the text cleared, DrawPart goes on from PartMemo: the 20 remaining lines make two parts
  // of ten.
  memo->DrawPart();
  EXPECT_EQ(memo->Memo().Count(), 10);
  memo->DrawPart();
  EXPECT_EQ(memo->Memo().Count(), 10);
  EXPECT_EQ(memo->PartMemo, "");
  EXPECT_FALSE(memo->HasNextDataPart(0));
}

TEST_F(MemoLayout, SplitReturnsUnusedSpaceOrTheWholeHeight) {
  FitLines(2);
  memo->SetText(Lines(1, 5));
  memo->InitPart();
  // DrawPart returns the height left unused below the lines it kept.
  const long double unused = memo->DrawPart();
  EXPECT_EQ(memo->Memo().Count(), 2);
  EXPECT_EQ(memo->PartMemo, Lines(3, 5));
  TqpxDrawText dt;
  dt.SetGaps(0, 0, memo->GetLineSpacing());
  const TqpxIntRect r = memo->CalcTextRect(1, 1, 0, 0);
  dt.SetDimensions(1, 1, 1, r, r);
  // The expected value is the layout's unused space for the same text rectangle plus both GapY
  // insets.
  EXPECT_NEAR(double(unused), double(dt.UnusedSpace() + 2 * memo->GetGapY()), 1e-9);
  EXPECT_GT(unused, 2);

  // A box too small for one line gives back its whole height and keeps nothing.
  memo->SetHeight(5);
  // A 5-unit box holds no line: DrawPart gives back all 5, keeps no line, and leaves the whole
  // text in PartMemo.
  memo->SetText(Lines(1, 3));
  memo->InitPart();
  EXPECT_EQ(memo->DrawPart(), 5);
  EXPECT_EQ(memo->Memo().Count(), 0);
  EXPECT_EQ(memo->PartMemo, Lines(1, 3));
}

TEST_F(MemoLayout, BadGeometryAndHugeInputEndWell) {
  // Negative line spacing: a line still takes room, so splitting makes progress.
  memo->SetLineSpacing(-1000);
  memo->SetText(Lines(1, 50));
  // Even with spacing -1000, 50 lines take at least 50 units.
  EXPECT_GE(memo->CalcHeight(), 50);  // at least one unit a line
  memo->InitPart();
  int parts = 0;
  // The cap of 200 parts ends the loop even if a part ever made no progress.
  while (!memo->PartMemo.empty() && parts < 200) {
    memo->DrawPart();
    ++parts;
  }
  EXPECT_TRUE(memo->PartMemo.empty());
  memo->SetLineSpacing(2);

  // A zero-width box and a huge font.
  memo->SetWidth(0);
  // A zero-width box still yields a positive height instead of zero or a failure.
  memo->SetText("Words that cannot fit anywhere");
  EXPECT_GT(memo->CalcHeight(), 0);
  FontData huge = memo->Font().Data();
  // A 1,000,000 font size must still give a height between 1000 and 1e6.
  huge.size = 1000000;
  memo->SetFont(huge);
  memo->SetWidth(200);
  const long double h = memo->CalcHeight();
  EXPECT_GT(h, 1000);
  EXPECT_LT(h, 1e6);

  // A megabyte without a blank.
  memo->SetFont(FontData{});
  // 1 << 20 = 1,048,576 characters without a blank must be broken inside the word; one part of
  // height 200 keeps some lines and leaves the rest.
  memo->SetText(std::string(1 << 20, 'x'));
  const long double tall = memo->CalcHeight();
  EXPECT_GT(tall, 10000);
  memo->SetHeight(200);
  memo->InitPart();
  memo->DrawPart();
  EXPECT_GT(memo->Memo().Count(), 0);
  EXPECT_FALSE(memo->PartMemo.empty());
}

TEST_F(MemoLayout, DrawingPutsGlyphsInsideTheRectangle) {
  // SetText stores the lines; GetText later returns them each ending in CRLF, so the second line
  // gains one as well.
  memo->SetText("Hello\r\nQuillpress");
  memo->SetColor(clYellow);
  memo->Frame().SetTyp(TqpxFrameTypes{ftTop, ftBottom});
  memo->SetUnderlinesTextMode(ulmUnderlinesAll);
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    // The canvas resolution follows the scale: 96 dpi at scale 1, 192 at scale 2.
    RecordingCanvas canvas(96 * scale);
    memo->Draw(canvas, scale, scale, 5, 7);
    int glyphs = 0, fills = 0, lines = 0;
    bool glyphBeforeFill = false;
    // Glyph origins are relative to the translations in force (no rotation here).
    std::vector<PointD> offsets{{0, 0}};
    // The offsets stack mirrors Save/PushClip and Restore/PopClip, so each glyph gets the
    // translation in force when it was drawn; the size check keeps the base entry.
    for (const Record& r : canvas.Records()) {
      if (std::holds_alternative<rec::Save>(r) || std::holds_alternative<rec::PushClip>(r)) {
        offsets.push_back(offsets.back());
      } else if (std::holds_alternative<rec::Restore>(r) || std::holds_alternative<rec::PopClip>(r)) {
        if (offsets.size() > 1) offsets.pop_back();
      } else if (auto* t = std::get_if<rec::Translate>(&r)) {
        offsets.back().x += t->dx;
        offsets.back().y += t->dy;
      } else if (auto* g = std::get_if<rec::DrawGlyphs>(&r)) {
        for (const Glyph& gl : g->run.glyphs) {
          ++glyphs;
          const double x = gl.x + offsets.back().x, y = gl.y + offsets.back().y;
          EXPECT_GE(x, memo->ScaledRect.Left);
          EXPECT_LE(x, memo->ScaledRect.Right);
          EXPECT_GT(y, memo->ScaledRect.Top);
          EXPECT_LE(y, memo->ScaledRect.Bottom);
        }
      } else if (auto* f = std::get_if<rec::FillRect>(&r)) {
        if (f->color == clYellow) {
          ++fills;
          // This holds whether any glyph was drawn before the last yellow fill.
          glyphBeforeFill = glyphs > 0;
        }
      } else if (std::holds_alternative<rec::Line>(r)) {
        ++lines;
      }
    }
    // 5 + 10 letters; the line break draws no glyph.
    EXPECT_EQ(glyphs, 15);  // "Hello" and "Quillpress"
    EXPECT_EQ(fills, 1);
    EXPECT_FALSE(glyphBeforeFill);  // the fill lies under the text
    EXPECT_GE(lines, 2 + 2);        // two frame lines and the ruled lines under the text
    // At scale 2: X = 5 + 20 = 25 and ScaledRect.Left = 25 + lrint(2 * 2) = 29.
    EXPECT_EQ(memo->X, std::lrint(5 + scale * 10));
    EXPECT_EQ(memo->ScaledRect.Left, std::lrint(5 + scale * 10) + std::lrint(scale * 2));
  }
  // Drawing leaves the text as it was.
  EXPECT_EQ(memo->GetText(), "Hello\r\nQuillpress\r\n");
}

TEST_F(MemoLayout, WrapTextGivesTheLayoutsLines) {
  memo->SetWidth(60);
  memo->SetAllowHTMLTags(true);
  memo->SetText("<b>one two three four five six</b>");
  std::vector<std::string> lines;
  std::vector<int> flags;
  // It returns the wrapped lines with the tags stripped, and gives one flag word per line that
  // marks paragraph starts and ends.
  const std::string wrapped = memo->WrapText(true, &lines, &flags);
  EXPECT_GT(lines.size(), 1u);
  EXPECT_EQ(flags.size(), lines.size());
  EXPECT_TRUE(flags.front() & kFirstLineOfParagraph);
  EXPECT_TRUE(flags.back() & kLastLineOfParagraph);
  EXPECT_EQ(wrapped.find('<'), std::string::npos);
  // Without wrapping, the whole paragraph stays one line, still ending in CRLF.
  EXPECT_EQ(memo->WrapText(false), "one two three four five six\r\n");
}

TEST_F(MemoLayout, MirrorContentSwapsAlignment) {
  memo->SetHAlign(haLeft);
  memo->SetVAlign(vaBottom);
  // Left turns into right, bottom into top, and RTL reading is switched on.
  memo->MirrorContent(TqpxMirrorControlModes{mcmRTLContent, mcmBTTContent, mcmRTLSpecial});
  EXPECT_EQ(memo->GetHAlign(), haRight);
  EXPECT_EQ(memo->GetVAlign(), vaTop);
  EXPECT_TRUE(memo->GetRTLReading());
  memo->SetHAlign(haCenter);
  // Centre has no mirror image, so it stays centre.
  memo->MirrorContent(TqpxMirrorControlModes{mcmRTLContent});
  EXPECT_EQ(memo->GetHAlign(), haCenter);
}

TEST_F(MemoLayout, UnderlinesFollowTheMode) {
  EXPECT_FALSE(memo->GetUnderlines());
  // Switching underlines on from no mode picks ulmUnderlinesAll.
  memo->SetUnderlines(true);
  EXPECT_EQ(memo->GetUnderlinesTextMode(), ulmUnderlinesAll);
  memo->SetUnderlinesTextMode(ulmUnderlinesText);
  // An existing mode is kept when underlines are switched on again.
  memo->SetUnderlines(true);
  EXPECT_EQ(memo->GetUnderlinesTextMode(), ulmUnderlinesText);
  // Switching underlines off sets the mode to ulmNone.
  memo->SetUnderlines(false);
  EXPECT_EQ(memo->GetUnderlinesTextMode(), ulmNone);
}

}  // namespace
}  // namespace qpx
