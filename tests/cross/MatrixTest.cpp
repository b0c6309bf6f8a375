// The cross-tab's matrix: per-cell functions, totals against a brute-force oracle, orders, the
// total marker kept apart from data, bad input, and the template memos with their Memos block.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "addins/cross/CrossView.h"
#include "meta/ClassInfo.h"

namespace qpx {
namespace {

struct Rec {
  std::string row, col;
  std::optional<double> v;
};

// Aggregates of a set of records, as SQL computes them.
struct Agg {
  double sum = 0, mn = 0, mx = 0;
  long count = 0;
  void Add(double v) {
    if (count == 0) mn = mx = v;
    mn = std::min(mn, v);
    mx = std::max(mx, v);
    sum += v;
    ++count;
  }
};

std::string Text(const TqpxCustomMemoView& m) { return m.Memo().GetTextNoFinalBreak(); }

std::vector<Value> V(std::initializer_list<Value> l) { return std::vector<Value>(l); }

std::vector<std::string> RowValues(const TqpxCustomCrossView& x, int level = 0) {
  std::vector<std::string> out;
  for (int r = 0; r < x.RowCount(); ++r) {
    const Value v = x.GetRowIndexes(r);
    const Value& e = v.GetArray()[static_cast<std::size_t>(level)];
    out.push_back(x.IsTotalRow(r) ? "T:" + e.ToString() : (e.IsNull() ? "null" : e.ToString()));
  }
  return out;
}

TEST(CrossMatrix, EachLevelAppliesItsFunctionAndTotalsCombineCellStates) {
  RegisterCrossClasses();
  TqpxCrossView x;
  x.SetCellLevels(5);
  const TqpxCrossFunction f[5] = {cfSum, cfMin, cfMax, cfAvg, cfCount};
  for (int i = 0; i < 5; ++i) x.SetCellFunctions(i, f[i]);
  std::mt19937 rng(7);
  std::vector<Rec> recs;
  const char* rows[] = {"a", "b", "c", "d"};
  const char* cols[] = {"x", "y", "z"};
  for (int i = 0; i < 300; ++i) {
    Rec r{rows[rng() % 4], cols[rng() % 3], std::nullopt};
    if (rng() % 7 != 0) r.v = static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 4.0;
    recs.push_back(r);
  }
  x.BeginMatrix();
  for (const Rec& r : recs) {
    const Value v = r.v ? Value(*r.v) : Value::Null();
    x.AddValue(V({Value(r.row)}), V({Value(r.col)}), V({v, v, v, v, v}));
  }
  x.EndMatrix();
  ASSERT_EQ(x.RowCount(), 5);
  ASSERT_EQ(x.ColCount(), 4);
  EXPECT_TRUE(x.IsGrandTotalRow(4));
  EXPECT_TRUE(x.IsGrandTotalColumn(3));
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 4; ++c) {
      Agg a;
      for (const Rec& rec : recs) {
        if (r < 4 && rec.row != rows[r]) continue;
        if (c < 3 && rec.col != cols[c]) continue;
        if (rec.v) a.Add(*rec.v);
      }
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      EXPECT_NEAR(x.GetValue(r, c, 0).ToDouble(), a.sum, 1e-9);
      EXPECT_NEAR(x.GetValue(r, c, 1).ToDouble(), a.mn, 1e-9);
      EXPECT_NEAR(x.GetValue(r, c, 2).ToDouble(), a.mx, 1e-9);
      EXPECT_NEAR(x.GetValue(r, c, 3).ToDouble(), a.count ? a.sum / a.count : 0, 1e-9);
      EXPECT_EQ(x.GetValue(r, c, 4).ToInt64(), a.count);
    }
  }
}

TEST(CrossMatrix, SubtotalsFollowTheirGroupsAndCaptionsNameTheGroup) {
  TqpxCrossView x;
  x.SetColumnLevels(2);
  x.ColumnTotalMemo(1).SetText("Total [value]\r\n");
  x.BeginMatrix();
  x.AddValue(V({Value("r")}), V({Value(std::int32_t{2025}), Value(std::int32_t{2})}), V({Value(std::int32_t{5})}));
  x.AddValue(V({Value("r")}), V({Value(std::int32_t{2024}), Value(std::int32_t{3})}), V({Value(std::int32_t{1})}));
  x.AddValue(V({Value("r")}), V({Value(std::int32_t{2024}), Value(std::int32_t{1})}), V({Value(std::int32_t{2})}));
  x.EndMatrix();
  ASSERT_EQ(x.ColCount(), 6);
  const std::vector<std::vector<std::string>> want = {
      {"2024", "1"}, {"2024", "3"}, {"2024", "@@@"}, {"2025", "2"}, {"2025", "@@@"}, {"@@@", "@@@"}};
  for (int c = 0; c < 6; ++c) {
    const Value v = x.GetColumnIndexes(c);
    EXPECT_EQ(v.GetArray()[0].ToString(), want[static_cast<std::size_t>(c)][0]) << c;
    EXPECT_EQ(v.GetArray()[1].ToString(), want[static_cast<std::size_t>(c)][1]) << c;
  }
  EXPECT_TRUE(x.IsTotalColumn(2));
  EXPECT_FALSE(x.IsGrandTotalColumn(2));
  EXPECT_EQ(x.GetValue(0, 2, 0).ToInt64(), 3);
  EXPECT_EQ(x.GetValue(0, 4, 0).ToInt64(), 5);
  EXPECT_EQ(x.GetValue(0, 5, 0).ToInt64(), 8);
  EXPECT_EQ(x.GetValue(1, 5, 0).ToInt64(), 8);
}

TEST(CrossMatrix, OrdersOfALevel) {
  struct Case {
    TqpxCrossSortOrder order;
    std::vector<std::string> want;
  };
  // Arrival: "m", null, 3, "b", 10, "m", true.
  const std::vector<Case> cases = {
      {soAscending, {"null", "True", "3", "10", "b", "m", "T:@@@"}},
      {soDescending, {"m", "b", "10", "3", "True", "null", "T:@@@"}},
      {soNone, {"m", "null", "3", "b", "10", "True", "T:@@@"}},
      {soGrouping, {"m", "null", "3", "b", "10", "True", "T:@@@"}},
  };
  for (const Case& c : cases) {
    TqpxCrossView x;
    x.SetRowSort(0, c.order);
    x.BeginMatrix();
    for (const Value& v : {Value("m"), Value::Null(), Value(std::int32_t{3}), Value("b"), Value(10.0), Value("m"), Value(true)})
      x.AddValue(V({v}), V({Value("c")}), V({Value(std::int32_t{1})}));
    x.EndMatrix();
    EXPECT_EQ(RowValues(x), c.want) << c.order;
  }
}

TEST(CrossMatrix, GroupingInsertsAfterTheLastItemSharingLeadingValues) {
  TqpxCrossView x;
  x.SetRowLevels(2);
  x.SetRowSort(0, soGrouping);
  x.RowTotalMemo(1).SetVisible(false);
  x.BeginMatrix();
  for (auto [a, b] : std::vector<std::pair<const char*, const char*>>{{"b", "1"}, {"a", "1"}, {"b", "2"}, {"a", "2"}})
    x.AddValue(V({Value(a), Value(b)}), V({Value("c")}), V({Value(std::int32_t{1})}));
  x.EndMatrix();
  std::vector<std::string> got;
  for (int r = 0; r < x.RowCount(); ++r) {
    const Value v = x.GetRowIndexes(r);
    const auto& a = v.GetArray();
    got.push_back(a[0].ToString() + a[1].ToString());
  }
  EXPECT_EQ(got, (std::vector<std::string>{"b1", "b2", "a1", "a2", "@@@@@@"}));
}

TEST(CrossMatrix, ADataValueLikeTheTotalMarkerStaysData) {
  TqpxCrossView x;
  x.BeginMatrix();
  x.AddValue(V({Value("@@@")}), V({Value("c")}), V({Value(std::int32_t{4})}));
  x.AddValue(V({Value("z")}), V({Value("c")}), V({Value(std::int32_t{6})}));
  x.EndMatrix();
  ASSERT_EQ(x.RowCount(), 3);
  EXPECT_FALSE(x.IsTotalRow(0));
  EXPECT_FALSE(x.IsGrandTotalRow(0));
  EXPECT_EQ(x.GetValue(0, 0, 0).ToInt64(), 4);
  EXPECT_TRUE(x.IsGrandTotalRow(2));
  EXPECT_EQ(x.GetValue(2, 0, 0).ToInt64(), 10);
  EXPECT_EQ(x.GetValue(2, 1, 0).ToInt64(), 10);
}

TEST(CrossMatrix, HiddenTotalsLeaveNoGrandTotal) {
  TqpxCrossView x;
  x.SetShowColumnTotal(false);
  x.SetShowRowTotal(false);
  x.BeginMatrix();
  x.AddValue(V({Value("a")}), V({Value("c")}), V({Value(std::int32_t{1})}));
  x.AddValue(V({Value("b")}), V({Value("d")}), V({Value(std::int32_t{1})}));
  x.EndMatrix();
  ASSERT_EQ(x.RowCount(), 2);
  ASSERT_EQ(x.ColCount(), 2);
  EXPECT_FALSE(x.IsGrandTotalRow(1));
  EXPECT_FALSE(x.IsGrandTotalColumn(1));
  EXPECT_TRUE(x.GetValue(0, 1, 0).IsNull());
}

TEST(CrossMatrix, EdgeCases) {
  {  // no row levels: every record in one row, no row totals
    TqpxCrossView x;
    x.SetRowLevels(0);
    x.BeginMatrix();
    x.AddValue({}, V({Value("c")}), V({Value(std::int32_t{2})}));
    x.AddValue({}, V({Value("d")}), V({Value(std::int32_t{3})}));
    x.EndMatrix();
    EXPECT_EQ(x.RowCount(), 1);
    EXPECT_EQ(x.ColCount(), 3);
    EXPECT_EQ(x.GetValue(0, 2, 0).ToInt64(), 5);
    EXPECT_EQ(x.RowHeaderWidth(), 0);
  }
  {  // text cells: every text, or each distinct one
    for (bool dup : {true, false}) {
      TqpxCrossView x;
      x.SetAllowDuplicates(dup);
      x.BeginMatrix();
      for (const char* t : {"p", "q", "p"}) x.AddValue(V({Value("r")}), V({Value("c")}), V({Value(t)}));
      x.EndMatrix();
      EXPECT_EQ(x.GetValue(0, 0, 0).ToString(), dup ? "p\r\nq\r\np" : "p\r\nq");
    }
  }
  {  // all-null records are dropped unless asked otherwise
    for (bool suppress : {true, false}) {
      TqpxCrossView x;
      x.SetSuppressNullRecords(suppress);
      x.BeginMatrix();
      x.AddValue(V({Value::Null()}), V({Value::Null()}), V({Value::Null()}));
      x.EndMatrix();
      EXPECT_EQ(x.RowCount(), suppress ? 0 : 2);
    }
  }
  {  // cfNone adds up in cells and gets no totals; a numeric text converts in a numeric cell
    TqpxCrossView x;
    x.SetCellFunctions(0, cfNone);
    x.BeginMatrix();
    x.AddValue(V({Value("r")}), V({Value("c")}), V({Value(std::int32_t{2})}));
    x.AddValue(V({Value("r")}), V({Value("c")}), V({Value("3.5")}));
    x.EndMatrix();
    EXPECT_DOUBLE_EQ(x.GetValue(0, 0, 0).ToDouble(), 5.5);
    EXPECT_TRUE(x.GetValue(0, 1, 0).IsNull());
    EXPECT_TRUE(x.GetValue(1, 0, 0).IsNull());
  }
  {  // currency stays exact
    TqpxCrossView x;
    x.BeginMatrix();
    for (int i = 0; i < 10; ++i) x.AddValue(V({Value("r")}), V({Value("c")}), V({Value(Currency::FromScaled(1000))}));
    x.EndMatrix();
    EXPECT_EQ(x.GetValue(0, 0, 0).Kind(), ValueKind::Currency);
    EXPECT_EQ(x.GetValue(0, 0, 0).GetCurrency().scaled, 10000);
  }
}

TEST(CrossMatrix, BadInputIsRefused) {
  TqpxCrossView x;
  x.SetCellLevels(2);
  x.BeginMatrix();
  struct Case {
    std::vector<Value> r, c, v;
  };
  const std::vector<Case> wrong = {
      {{}, V({Value("c")}), V({Value(1.0), Value(1.0)})},
      {V({Value("a"), Value("b")}), V({Value("c")}), V({Value(1.0), Value(1.0)})},
      {V({Value("a")}), V({Value("c")}), V({Value(1.0)})},
      {V({Value("a")}), V({Value("c")}), V({Value(1.0), Value(1.0), Value(1.0)})},
  };
  for (const Case& c : wrong) {
    try {
      x.AddValue(c.r, c.c, c.v);
      ADD_FAILURE() << "accepted";
    } catch (const ECrossError& e) {
      EXPECT_STREQ(e.what(), "Cross-tab is not valid");
    }
  }
  for (int bad : {-1, 65, 1000}) {
    x.SetRowLevels(bad);
    x.SetColumnLevels(bad);
    x.SetCellLevels(bad);
  }
  EXPECT_EQ(x.GetRowLevels(), 1);
  EXPECT_EQ(x.GetColumnLevels(), 1);
  EXPECT_EQ(x.GetCellLevels(), 2);
  x.SetName("Cross7");
  x.AddValue(V({Value("a")}), V({Value("c")}), V({Value(1.0), Value(1.0)}));
  try {
    x.AddValue(V({Value("a")}), V({Value("c")}), V({Value("abc"), Value(1.0)}));
    ADD_FAILURE() << "a text was added to a number";
  } catch (const ECrossError& e) {
    EXPECT_NE(std::string(e.what()).find("Cross7"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("abc"), std::string::npos) << e.what();
  }
  TqpxDBCrossView db;
  EXPECT_FALSE(db.IsCrossValid());
  EXPECT_THROW(db.AddValue(V({Value("a")}), V({Value("c")}), V({Value(1.0)})), ECrossError);
}

TEST(CrossMemos, MadeOnFirstUseAndWrittenByPosition) {
  RegisterCrossClasses();
  TqpxCrossView x;
  x.SetName("X");
  x.SetCellLevels(64);
  x.SetRowLevels(64);
  x.SetColumnLevels(64);
  EXPECT_EQ(x.MadeMemos(TqpxCustomCrossView::mlCell), 0);
  x.CellMemoFor(1, 2, 0).SetText("cell");
  EXPECT_EQ(x.MadeMemos(TqpxCustomCrossView::mlCell), 64 * 2 + 2);
  x.ColumnTotalMemo(2).SetHAlign(haLeft);
  x.SetCellFunctions(3, cfAvg);
  x.SetRowSort(5, soNone);
  x.CellHeaderMemo(0).Font().SetSize(14);
  EXPECT_EQ(Text(x.ColumnTotalMemo(0)), "Grand Total");
  EXPECT_EQ(Text(x.ColumnTotalMemo(1)), "Total");
  EXPECT_TRUE(x.RowTotalMemo(0).Font().GetStyle().Contains(fsBold));
  EXPECT_TRUE(x.CellMemo(0).Frame().GetTyp().Contains(ftLeft));
  EXPECT_EQ(x.CellMemo(0).GetHAlign(), haRight);
  const std::string block = x.WriteMemos();
  TqpxCrossView y;
  y.SetCellLevels(64);
  y.SetRowLevels(64);
  y.SetColumnLevels(64);
  y.ReadMemos(block);
  EXPECT_EQ(Text(y.CellMemoFor(1, 2, 0)), "cell");
  EXPECT_EQ(y.ColumnTotalMemo(2).GetHAlign(), haLeft);
  EXPECT_EQ(Text(y.ColumnTotalMemo(1)), "Total");
  EXPECT_EQ(y.GetCellFunctions(3), cfAvg);
  EXPECT_EQ(y.GetRowSort(5), soNone);
  EXPECT_EQ(y.CellHeaderMemo(0).Font().GetSize(), 14);
  EXPECT_EQ(y.MadeMemos(TqpxCustomCrossView::mlCell), 64 * 2 + 2);
}

TEST(CrossMemos, DamagedBlocksAreReportedAndLoseNothingElse) {
  RegisterCrossClasses();
  TqpxCrossView src;
  src.CellMemo(0).SetText("kept");
  src.CellMemo(0).SetVAlign(vaTop);
  src.SetCellFunctions(0, cfMax);
  const std::string good = src.WriteMemos();
  struct Case {
    std::string block, mentions;
  };
  std::string unknown = good;
  unknown.replace(unknown.find("<TqpxMemoView"), 13, "<TqpxNoSuchView");
  std::string badFn = good;
  badFn.replace(badFn.find("Value=\"3\""), 9, "Value=\"77\"");
  const std::vector<Case> cases = {
      {"<?xml version=\"1.0\"?>\n<cross><cellmemos", "not valid XML"},
      {"<?xml version=\"1.0\"?>\n<other/>", "\"other\""},
      {unknown, "TqpxNoSuchView"},
      {badFn, "77"},
  };
  for (const Case& c : cases) {
    TqpxCrossView y;
    y.CellMemo(0).SetText("before");
    try {
      y.ReadMemos(c.block);
      ADD_FAILURE() << "accepted " << c.block;
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
  }
  // A memo is read onto plain defaults: absent attributes do not keep the list's look.
  TqpxCrossView y;
  y.ReadMemos(good);
  EXPECT_EQ(Text(y.CellMemo(0)), "kept");
  EXPECT_EQ(y.GetCellFunctions(0), cfMax);
  EXPECT_EQ(y.CellMemo(0).GetHAlign(), haRight);
  EXPECT_EQ(y.CellMemo(0).GetVAlign(), vaTop);
}

}  // namespace
}  // namespace qpx
