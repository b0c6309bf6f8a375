// Stretching and shifting: growth of text objects, shifting in tree and linear mode, Stretched
// bands, smMaxHeight, restoring the template, and bounds on hostile layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/XMLSerializer.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "engine/Stretch.h"
#include "platform/Stream.h"

namespace qpx {
namespace {

// A text object whose measured height the test decides.
class SizedMemo : public TqpxMemoView {
public:
  // A negative value means "not set", so CalcHeight reports the current height and the object
  // measures as unchanged; NaN and infinity are not below zero and come back as given, while a
  // negative such as -50 is treated as unset.
  long double Measured = -1;
  long double CalcHeight() override { return Measured < 0 ? GetHeight() : Measured; }
};

// Each test builds a fresh fixture: a report with one page holding one master data band, 700 wide
// and 200 high, placed at top 100, so no layout carries over between cases.
struct Band {
  TqpxReport report;
  TqpxReportPage* page;
  TqpxMasterData* band;
  Band() {
    RegisterReportClasses();
    RegisterViewClasses();
    page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    band = TqpxComponent::Create<TqpxMasterData>(page);
    band->SetName("Band1");
    band->SetBounds(0, 100, 700, 200);
  }
  // The band takes ownership through InsertChild; the returned raw pointer is only usable while
  // the band still holds the child.
  SizedMemo* Memo(const std::string& name, long double l, long double t, long double w, long double h) {
    auto m = std::make_unique<SizedMemo>();
    m->SetName(name);
    m->SetBounds(l, t, w, h);
    auto* raw = m.get();
    band->InsertChild(std::move(m));
    return raw;
  }
  // Shapes default to smAlways, so they move with any growth above them unless a case asks for
  // another shift mode.
  TqpxShapeView* Shape(const std::string& name, long double l, long double t, long double w, long double h,
                       TqpxShiftMode mode = smAlways) {
    auto* s = TqpxComponent::Create<TqpxShapeView>(band);
    s->SetName(name);
    s->SetBounds(l, t, w, h);
    s->SetShiftMode(mode);
    return s;
  }
  // Snapshots the band's saved form so the template before Stretch can be compared with the
  // template after UnStretch.
  std::string Serialised() {
    MemoryStream s;
    band->SaveToStream(s);
    return s.Data();
  }
};

struct ShiftCase {
  const char* name;
  TqpxShiftEngineType engine;
  TqpxShiftMode mode;
  long double belowLeft;  // left of the object under or beside the growing one
  // The shape starts at 50 and the text grows by 30 (20 to 50), so a full shift gives 80 and no
  // shift leaves 50; in overlapped mode the text's bottom moves from 30 to 60, so the shape only
  // moves to 60.
  long double expectedTop;
};

TEST(Stretch, GrowthShiftsObjectsBelow) {
  // A 20-high text at the top grows by 30; an object below it (overlapping horizontally) or beside
  // it moves according to the engine and its shift mode.
  const std::vector<ShiftCase> cases = {
      {"tree, below", seTree, smAlways, 0, 80},
      {"tree, beside", seTree, smAlways, 400, 50},
      {"tree, dont shift", seTree, smDontShift, 0, 50},
      {"tree, when overlapped, below: just clears the new bottom", seTree, smWhenOverlapped, 0, 60},
      {"linear, below", seLinear, smAlways, 0, 80},
      {"linear, beside still moves", seLinear, smAlways, 400, 80},
      {"linear, when overlapped, beside", seLinear, smWhenOverlapped, 400, 50},
      {"no shifting", seDontShift, smAlways, 0, 50},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    Band b;
    b.band->ShiftEngine = c.engine;
    SizedMemo* grow = b.Memo("Grow", 0, 10, 300, 20);
    grow->SetStretchMode(smActualHeight);
    grow->Measured = 50;
    TqpxShapeView* below = b.Shape("Below", c.belowLeft, 50, 200, 20, c.mode);
    // Each case is stretched and then unstretched, and the design top of 50 and height of 20 must
    // come back whichever engine ran.
    TqpxStretcher s(&b.report);
    s.Stretch(*b.band);
    EXPECT_EQ(grow->GetHeight(), 50);
    EXPECT_EQ(below->GetTop(), c.expectedTop);
    s.UnStretch(*b.band);
    EXPECT_EQ(grow->GetHeight(), 20);
    EXPECT_EQ(below->GetTop(), 50);
  }
}

// A grows by 20, so M moves from 30 to 50; M then grows by 10, so Z moves by both amounts: 60 + 20
// + 10 = 90.
TEST(Stretch, ChainsPassGrowthDown) {
  Band b;
  SizedMemo* a = b.Memo("A", 0, 0, 300, 20);
  a->SetStretchMode(smActualHeight);
  a->Measured = 40;  // +20
  SizedMemo* m = b.Memo("M", 0, 30, 300, 20);
  m->SetStretchMode(smActualHeight);
  m->Measured = 30;  // +10
  TqpxShapeView* z = b.Shape("Z", 0, 60, 300, 10);
  TqpxStretcher s(&b.report);
  s.Stretch(*b.band);
  EXPECT_EQ(m->GetTop(), 50);
  EXPECT_EQ(z->GetTop(), 90);
  s.UnStretch(*b.band);
  EXPECT_EQ(z->GetTop(), 60);
}

// Without CanShrink the smaller measure of 10 is ignored and Z stays at 50; with it M loses 30, so
// Z moves up from 50 to 20.
TEST(Stretch, ShrinkOnlyWithCanShrink) {
  for (bool canShrink : {false, true}) {
    Band b;
    SizedMemo* m = b.Memo("M", 0, 0, 300, 40);
    m->SetStretchMode(smActualHeight);
    m->SetCanShrink(canShrink);
    m->Measured = 10;
    TqpxShapeView* z = b.Shape("Z", 0, 50, 300, 10);
    TqpxStretcher s(&b.report);
    s.Stretch(*b.band);
    EXPECT_EQ(m->GetHeight(), canShrink ? 10 : 40) << canShrink;
    EXPECT_EQ(z->GetTop(), canShrink ? 20 : 50) << canShrink;
  }
}

// Side starts at 10 and is 10 high; with smMaxHeight it stretches to the lowest bottom, Tall's 60,
// giving a height of 50.
TEST(Stretch, StretchedBandAndMaxHeight) {
  for (bool stretched : {true, false}) {
    SCOPED_TRACE(stretched);
    Band b;
    b.band->Stretched = stretched;
    SizedMemo* tall = b.Memo("Tall", 0, 0, 200, 20);
    tall->SetStretchMode(smActualHeight);
    tall->Measured = 60;
    SizedMemo* side = b.Memo("Side", 300, 10, 100, 10);
    side->SetStretchMode(smMaxHeight);
    TqpxStretcher s(&b.report);
    s.Stretch(*b.band);
    // The lowest bottom is 60: a Stretched band shrinks to it (design height 200), the other keeps 200.
    EXPECT_EQ(b.band->GetHeight(), stretched ? 60 : 200);
    EXPECT_EQ(side->GetHeight(), 50);  // reaches the lowest object bottom either way
    s.UnStretch(*b.band);
    EXPECT_EQ(b.band->GetHeight(), 200);
    EXPECT_EQ(side->GetHeight(), 10);
  }
}

// The text is measured by the real view, so the test checks relations between heights, not exact
// values.
TEST(Stretch, RealTextGrowsAndUnStretchRestoresTheTemplate) {
  Band b;
  auto* memo = TqpxComponent::Create<TqpxMemoView>(b.band);
  memo->SetName("Text");
  memo->SetBounds(0, 0, 80, 18);
  memo->SetStretchMode(smActualHeight);
  memo->SetText("a long text that certainly needs several lines in a narrow box of eighty units");
  TqpxShapeView* below = b.Shape("Below", 0, 30, 80, 10);
  b.band->Stretched = true;
  const std::string before = b.Serialised();
  TqpxStretcher s(&b.report);
  int afterCalc = 0;
  s.Stretch(*b.band);
  EXPECT_GT(memo->GetHeight(), 40);
  // The shape below moves by exactly the text's growth over its design height of 18.
  EXPECT_EQ(below->GetTop(), 30 + memo->GetHeight() - 18);
  // A Stretched band ends at the lowest bottom, which is the shape's new top plus its height of
  // 10.
  EXPECT_EQ(b.band->GetHeight(), below->GetTop() + 10);
  s.UnStretch(*b.band);
  EXPECT_EQ(b.Serialised(), before);
  EXPECT_EQ(afterCalc, 0);
  // A second row after the first gives the same result.
  s.Stretch(*b.band);
  EXPECT_EQ(below->GetTop(), 30 + memo->GetHeight() - 18);
  s.UnStretch(*b.band);
  EXPECT_EQ(b.Serialised(), before);
}

// NaN and infinity reach the stretcher through the text's measure; all three values reach it
// through the shape, whose height the hook overwrites.
TEST(Stretch, ScriptHeightsAreClamped) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  const long double inf = std::numeric_limits<long double>::infinity();
  for (long double bad : {nan, inf, -50.0L}) {
    Band b;
    SizedMemo* m = b.Memo("M", 0, 0, 100, 20);
    m->SetStretchMode(smActualHeight);
    m->Measured = bad;
    TqpxShapeView* z = b.Shape("Z", 0, 30, 100, 10);
    // A host hook standing in for a script that sets the height.
    b.report.OnBeforePrint = [&](TqpxReportComponent* obj) {
      if (obj == z) z->SetHeight(bad);
    };
    TqpxStretcher s(&b.report);
    s.Stretch(*b.band);
    // After Stretch, the text, the shape and the band must each have a finite, non-negative height
    // no larger than kMaxHeight, and a finite top.
    for (TqpxComponent* c : {static_cast<TqpxComponent*>(m), static_cast<TqpxComponent*>(z), static_cast<TqpxComponent*>(b.band)}) {
      EXPECT_TRUE(std::isfinite(static_cast<double>(c->GetHeight()))) << c->GetName();
      EXPECT_GE(c->GetHeight(), 0) << c->GetName();
      EXPECT_LE(c->GetHeight(), TqpxStretcher::kMaxHeight) << c->GetName();
      EXPECT_TRUE(std::isfinite(static_cast<double>(c->GetTop()))) << c->GetName();
    }
    s.UnStretch(*b.band);
    // UnStretch brings back the design height of 10 even though the hook wrote a bad value.
    EXPECT_EQ(z->GetHeight(), 10);
  }
}

// Added is created after Stretch, so UnStretch removes it and leaves one object; the original
// count then reads -1.
TEST(Stretch, ObjectsAddedDuringTheRunAreRemoved) {
  Band b;
  b.Shape("Kept", 0, 0, 10, 10);
  TqpxStretcher s(&b.report);
  s.Stretch(*b.band);
  b.Shape("Added", 0, 20, 10, 10);
  s.UnStretch(*b.band);
  EXPECT_EQ(b.band->Objects().Count(), 1u);
  EXPECT_EQ(b.band->GetOriginalObjectsCount(), -1);
}

// Top spans the full width at 0..10, Left and Right sit side by side at 20..30, and Bottom spans
// the full width at 40..50, so Bottom has two parents.
TEST(ShiftEngine, TreeLinksAndDestroyedObjects) {
  Band b;
  TqpxShapeView* top = b.Shape("Top", 0, 0, 100, 10);
  TqpxShapeView* left = b.Shape("Left", 0, 20, 40, 10);
  TqpxShapeView* right = b.Shape("Right", 60, 20, 40, 10);
  TqpxShapeView* bottom = b.Shape("Bottom", 0, 40, 100, 10);
  TqpxShiftEngine engine;
  engine.PrepareShiftTree(*b.band);
  TqpxShiftStructure* st = engine.StructureOf(*b.band);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->RootChildren(), std::vector<TqpxReportComponent*>{top});
  EXPECT_EQ(st->ChildrenOf(top), (std::vector<TqpxReportComponent*>{left, right}));
  // Top-Bottom is blocked by Left (and Right); Bottom hangs below both.
  EXPECT_EQ(st->ChildrenOf(left), std::vector<TqpxReportComponent*>{bottom});
  EXPECT_EQ(st->ChildrenOf(right), std::vector<TqpxReportComponent*>{bottom});
  // Built once.
  engine.PrepareShiftTree(*b.band);
  EXPECT_EQ(engine.StructureOf(*b.band), st);
  // A destroyed object is forgotten; a destroyed container's structure is queued and freed.
  b.band->DeleteChild(left);
  // With Left gone, Top's shift of 5 still reaches Bottom through Right, moving it from 40 to 45.
  engine.InitShiftAmount(*top, 5);
  engine.ShiftObjects(*b.band);
  EXPECT_EQ(bottom->GetTop(), 45);
  // Deleting the band leaves its structure in the destroy queue until the next structure call; the
  // test expects one queued entry and one live container, the new band's.
  b.page->DeleteChild(b.band);
  auto* other = TqpxComponent::Create<TqpxMasterData>(b.page);
  engine.PrepareShiftTree(*other);  // any structure operation flushes
  EXPECT_EQ(engine.DestroyQueueCount(), 1u);
  EXPECT_EQ(engine.ContainerCount(), 1u);
  engine.Clear();
  EXPECT_EQ(engine.ContainerCount(), 0u);
}

TEST(ShiftEngine, StaysBoundedOnHostileLayouts) {
  // Thousands of objects, zero heights, and a tall stack of overlapping growing pairs whose
  // links make the walk revisit subtrees.
  Band b;
  // The 60 pairs reach about 1800 and the shapes start at 2000, so a tall band holds all of them.
  b.band->SetHeight(100000);
  std::vector<SizedMemo*> growing;
  for (int i = 0; i < 60; ++i) {
    // Each pair overlaps horizontally on 40..60 and vertically by 15, and each memo grows by 1 (20
    // to 21), so every pair links down to the next.
    SizedMemo* l = b.Memo("L" + std::to_string(i), 0, i * 30.0L, 60, 20);
    SizedMemo* r = b.Memo("R" + std::to_string(i), 40, i * 30.0L + 5, 60, 20);
    for (SizedMemo* m : {l, r}) {
      m->SetStretchMode(smActualHeight);
      m->Measured = 21;
      growing.push_back(m);
    }
  }
  // 1500 zero-height shapes, 50 per row spaced 14 apart, in 30 rows spaced 3 apart, from 2000 to
  // 2087.
  for (int i = 0; i < 1500; ++i) b.Shape("Z" + std::to_string(i), (i % 50) * 14.0L, 2000 + (i / 50) * 3.0L, 10, 0);
  TqpxStretcher s(&b.report);
  s.Stretch(*b.band);
  for (TqpxComponent* c : b.band->Objects().ToVector())
    ASSERT_TRUE(std::isfinite(static_cast<double>(c->GetTop())));
  s.UnStretch(*b.band);
  // The last memo added must be back at its design height of 20 once the run is undone.
  EXPECT_EQ(growing.back()->GetHeight(), 20);
}

}  // namespace
}  // namespace qpx
