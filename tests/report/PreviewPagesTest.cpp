// The report's list of prepared-pages stores, over a small fake store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/report/Report.h"
#include "script/interp/Script.h"

namespace qpx {
namespace {

// Counts its stores so that a test sees every one of them freed.
class FakePages : public TqpxCustomPreviewPages {
public:
  FakePages(TqpxReport* report, int id, int& alive) : TqpxCustomPreviewPages(report), id_(id), alive_(alive) {
    ++alive_;
  }
  ~FakePages() override { --alive_; }
  int GetCount() override { return 0; }
  TqpxComponent* GetPage(int) override { return nullptr; }
  void Clear() override {}
  void Initialize() override {}
  void LoadFromStream(Stream&, bool) override {}
  void SaveToStream(Stream&) override {}
  bool LoadFromFile(const std::string&, bool) override { return false; }
  void SaveToFile(const std::string&) override {}
  int Id() const { return id_; }

private:
  int id_;
  int& alive_;
};

class PreviewPagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterReportClasses();
    RegisterPreviewPagesFactory([this](TqpxReport& r) {
      return std::make_unique<FakePages>(&r, ++made_, alive_);
    });
  }
  void TearDown() override { RegisterPreviewPagesFactory(nullptr); }

  static int IdOf(TqpxCustomPreviewPages& p) { return static_cast<FakePages&>(p).Id(); }
  // The ids in list order, and the current one.
  static std::string State(TqpxPreviewPagesList& list) {
    std::string s;
    for (int i = 0; i < list.Count(); ++i) s += std::to_string(IdOf(list.Items(i))) + (i == list.CurrentIndex() ? "*" : "") + " ";
    return s;
  }

  int made_ = 0;
  int alive_ = 0;
};

TEST_F(PreviewPagesTest, ListAlwaysHasAMainAndACurrentStore) {
  {
    TqpxReport report;
    TqpxPreviewPagesList& list = report.PreviewPagesList();
    std::vector<int> selected;
    list.OnCurrentChanged = [&](TqpxCustomPreviewPages& p) { selected.push_back(IdOf(p)); };
    EXPECT_EQ(State(list), "1* ");
    EXPECT_EQ(&report.PreviewPages(), &report.MainPreviewPages());
    EXPECT_EQ(report.PreviewPages().Report(), &report);

    list.Add();
    EXPECT_EQ(State(list), "1* 2 ");
    list.AddAsCurrent();
    list.Add();
    EXPECT_EQ(State(list), "1 2 3* 4 ");
    EXPECT_EQ(IdOf(report.PreviewPages()), 3);
    EXPECT_EQ(IdOf(report.MainPreviewPages()), 1);

    // Deleting another store keeps the current one current, wherever it now stands.
    list.Delete(1);
    EXPECT_EQ(State(list), "1 3* 4 ");
    // Deleting the current one selects the last.
    list.Delete(1);
    EXPECT_EQ(State(list), "1 4* ");
    EXPECT_EQ(alive_, 2);

    // A store becomes the main one and the current stays current.
    list.SetMain(&list.Items(1));
    EXPECT_EQ(State(list), "4* 1 ");
    list.SetCurrent(1);
    list.SetMain(std::make_unique<FakePages>(&report, 99, alive_));
    EXPECT_EQ(State(list), "99 4 1* ");

    // Clear keeps the main store only, and it is current.
    list.Clear();
    EXPECT_EQ(State(list), "99* ");
    // The last store is never deleted.
    list.Delete(0);
    EXPECT_EQ(State(list), "99* ");
    EXPECT_EQ(alive_, 1);
    EXPECT_EQ(selected, (std::vector<int>{3, 4, 1, 99}));

    EXPECT_THROW(list.SetCurrent(5), std::out_of_range);
    FakePages stranger(&report, 7, alive_);
    EXPECT_THROW(list.SetCurrent(&stranger), std::invalid_argument);
  }
  EXPECT_EQ(alive_, 0);
}

TEST_F(PreviewPagesTest, ScriptSeesTheCurrentStore) {
  TqpxReport report;
  TqsScript& script = report.ReportScript().Script();
  EXPECT_EQ(script.GetVariable("PreviewPages").GetObject(), &report.PreviewPages());
  EXPECT_EQ(script.GetVariable("Report").GetObject(), &report);
  TqpxCustomPreviewPages* second = report.PreviewPagesList().AddAsCurrent();
  EXPECT_EQ(script.GetVariable("PreviewPages").GetObject(), second);
  report.PreviewPagesList().SetCurrent(0);
  EXPECT_EQ(script.GetVariable("PreviewPages").GetObject(), &report.MainPreviewPages());
}

TEST_F(PreviewPagesTest, StoresNeedAFactory) {
  RegisterPreviewPagesFactory(nullptr);
  TqpxReport report;
  EXPECT_FALSE(report.PreviewPagesList().HasStores());
  try {
    report.PreviewPages();
    FAIL() << "a store without a factory";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("not available"), std::string::npos) << e.what();
  }
  // A factory registered later serves reports made before it.
  RegisterPreviewPagesFactory([this](TqpxReport& r) { return std::make_unique<FakePages>(&r, ++made_, alive_); });
  EXPECT_EQ(report.PreviewPages().Report(), &report);
  EXPECT_EQ(report.PreviewPagesList().Count(), 1);
}

}  // namespace
}  // namespace qpx
