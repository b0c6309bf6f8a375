// Drill-down groups: each group's drill name from the rows above it, and what a collapsed or
// expanded group shows (its rows, inner groups, footer and child).
#include <gtest/gtest.h>

#include <set>

#include "EngineFixture.h"
#include "core/pages/Page.h"
#include "engine/Engine.h"
#include "preview/PreviewPages.h"

namespace qpx {
namespace {

using test::Band;
using test::Built;
using test::BuildTemplate;
using test::Memo;
using test::Template;

// Six rows in groups of three (a condition sees the row shown before it) (drill-down header "G", footer "GF", child "GC"), optionally inside
// groups of six ("Outer").
std::string Groups(const std::string& headerAttrs, bool outer = false) {
  std::string bands;
  if (outer) bands += Band("TqpxGroupHeader", "Outer", 5, 10, "Condition=\"1\" DrillDown=\"True\" ExpandDrillDown=\"True\"",
                           Memo("O", 0, 10, "o"));
  bands += Band("TqpxGroupHeader", "G", 10, 10, "Condition=\"&lt;Line#&gt; div 3\" DrillDown=\"True\" Child=\"GC\" " + headerAttrs,
                Memo("H", 0, 10, "h"));
  bands += Band("TqpxChild", "GC", 20, 10, "", Memo("C", 0, 10, "c"));
  bands += Band("TqpxMasterData", "D", 40, 10, "RowCount=\"6\"", Memo("R", 0, 10, "d[Line#]"));
  bands += Band("TqpxGroupFooter", "GF", 60, 10, "", Memo("F", 0, 10, "f"));
  if (outer) bands += Band("TqpxGroupFooter", "OuterF", 70, 10, "", Memo("OF", 0, 10, "of"));
  return Template(bands);
}

std::vector<std::string> Shown(const Built& b) {
  std::vector<std::string> out;
  for (const auto& p : b.pages)
    for (const auto& band : p.bands)
      for (const auto& t : band.texts) out.push_back(t);
  return out;
}

Built Build(TqpxReport& report, const std::string& xml, const std::set<std::string>& state) {
  RegisterEngine();
  if (auto* e = dynamic_cast<TqpxEngine*>(&report.Engine())) e->DrillState = state;
  return BuildTemplate(report, xml);
}

TEST(DrillDown, GroupsShowWhatTheirStateSays) {
  struct Case {
    const char* name;
    std::string attrs;
    std::set<std::string> state;
    std::vector<std::string> shown;
  };
  const std::vector<Case> cases = {
      {"collapsed", "", {}, {"h", "h"}},
      {"expanded", "ExpandDrillDown=\"True\"", {}, {"h", "c", "d1", "d2", "d3", "f", "h", "c", "d4", "d5", "d6", "f"}},
      {"second group toggled open", "", {"G.2"}, {"h", "h", "c", "d4", "d5", "d6", "f"}},
      {"first group toggled shut", "ExpandDrillDown=\"True\"", {"G.1"}, {"h", "h", "c", "d4", "d5", "d6", "f"}},
      {"footer shown collapsed", "ShowFooterIfDrillDown=\"True\"", {}, {"h", "f", "h", "f"}},
      {"child left alone", "ShowChildIfDrillDown=\"True\"", {}, {"h", "c", "h", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TqpxReport report;
    const Built b = Build(report, Groups(c.attrs), c.state);
    ASSERT_TRUE(b.ok) << b.Errors();
    EXPECT_EQ(Shown(b), c.shown);
  }
}

TEST(DrillDown, CollapsedOuterGroupHidesInnerGroups) {
  TqpxReport report;
  Built b = Build(report, Groups("ExpandDrillDown=\"True\"", true), {"Outer.1"});
  ASSERT_TRUE(b.ok) << b.Errors();
  EXPECT_EQ(Shown(b), (std::vector<std::string>{"o"}));
  TqpxReport open;
  b = Build(open, Groups("", true), {"G.1"});
  ASSERT_TRUE(b.ok) << b.Errors();
  EXPECT_EQ(Shown(b), (std::vector<std::string>{"o", "h", "c", "d1", "d2", "d3", "f", "h", "of"}));
}

// Names follow the rows of the bands above: a detail's groups under each master row are their own.
TEST(DrillDown, NamesFollowTheMasterRows) {
  const std::string xml = Template(
      Band("TqpxMasterData", "M", 0, 10, "RowCount=\"2\"", Memo("MM", 0, 10, "m")) +
      Band("TqpxGroupHeader", "G", 10, 10, "Condition=\"1\" DrillDown=\"True\"", Memo("H", 0, 10, "h")) +
      Band("TqpxDetailData", "D", 20, 10, "RowCount=\"4\"", Memo("R", 0, 10, "d")));
  TqpxReport report;
  const Built b = Build(report, xml, {"M.2.G.2"});
  ASSERT_TRUE(b.ok) << b.Errors();
  std::vector<std::string> names;
  auto& store = dynamic_cast<TqpxPreviewPages&>(report.PreviewPages());
  for (int i = 0; i < store.GetCount(); ++i)
    for (TqpxComponent* c : store.GetPage(i)->Objects().ToVector())
      if (auto* g = dynamic_cast<TqpxGroupHeader*>(c)) names.push_back(g->DrillName);
  EXPECT_EQ(names, (std::vector<std::string>{"M.1.G.1", "M.2.G.2"}));
  // Only the toggled group shows its rows.
  EXPECT_EQ(Shown(b), (std::vector<std::string>{"m", "h", "m", "h", "d", "d", "d", "d"}));
}

}  // namespace
}  // namespace qpx
