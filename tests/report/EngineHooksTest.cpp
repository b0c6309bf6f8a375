// The report reaches its band engine, preview window, designer and printing only through what the
// higher layers register; without them each entry point says what is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/report/Engine.h"
#include "core/report/Report.h"
#include "platform/Stream.h"

namespace qpx {
namespace {

// A preview page store with no pages and no I/O. RegisterFakes gives one to each report, which the
// engine log shows as store=yes.
class NoPages : public TqpxCustomPreviewPages {
public:
  using TqpxCustomPreviewPages::TqpxCustomPreviewPages;
  int GetCount() override { return 0; }
  TqpxComponent* GetPage(int) override { return nullptr; }
  void Clear() override {}
  void Initialize() override {}
  void LoadFromStream(Stream&, bool) override {}
  void SaveToStream(Stream&) override {}
  bool LoadFromFile(const std::string&, bool) override { return false; }
  void SaveToFile(const std::string&) override {}
};

// Records how it was run; fails or adds an error when told to.
class RecordingEngine : public TqpxCustomEngine {
public:
  // Holds a reference to the fixture's log, so the log must outlive the engine. The base is given
  // the report, so Report() works inside Run.
  RecordingEngine(TqpxReport& r, std::vector<std::string>& log) : TqpxCustomEngine(&r), log_(log) {}
  bool Run(bool runDialogs, bool clearLast, TqpxComponent* page) override {
    // One log line per run records the three arguments and whether a preview page store is
    // attached, e.g. "run dialogs=1 clear=0 page=- store=yes".
    log_.push_back(std::string("run dialogs=") + (runDialogs ? "1" : "0") + " clear=" + (clearLast ? "1" : "0") +
                   " page=" + (page ? page->GetName() : "-") + " store=" + (FPreviewPages ? "yes" : "no"));
    if (failWith.empty()) return true;
    Report()->AddError(failWith);
    return true;  // an error added during the run fails it even when Run says true
  }
  bool Initialize() override { return true; }
  void Finalize() override {}
  TqpxBand* ShowBand(TqpxBand* b) override { return b; }
  void ShowBandOfClass(std::string_view) override {}
  void ShowBandByName(const std::string&) override {}
  void Stretch(TqpxReportComponent*) override {}
  void UnStretch(TqpxReportComponent*) override {}
  void PrepareShiftTree(TqpxReportComponent*) override {}
  void NewPage() override {}
  void NewColumn() override {}
  void EndPage() override {}
  void BreakAllKeep() override {}
  long double HeaderHeight(bool) override { return 0; }
  long double FooterHeight() override { return 0; }
  long double FreeSpace() override { return 0; }
  long double GetPageHeight() override { return 0; }
  Value GetAggregateValue(const std::string&, const std::string&, TqpxBand*, int) override { return {}; }
  void AddAnchor(const std::string&) override {}
  int GetAnchorPage(const std::string&) override { return 0; }
  Object* GetPostProcessor() override { return nullptr; }
  void ProcessObject(TqpxReportComponent*) override {}

  // Error text that Run adds to the report; when it is empty the run succeeds.
  std::string failWith;

private:
  std::vector<std::string>& log_;
};

class EngineHooksTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterReportClasses(); }
  // Every hook is cleared after each test. A lambda from one test captures that fixture and must
  // not be called by the next.
  void TearDown() override {
    RegisterEngineFactory(nullptr);
    RegisterPreviewPagesFactory(nullptr);
    RegisterPreviewWindowHost(nullptr);
    RegisterDesignerHost(nullptr);
    RegisterPrintHost(nullptr);
  }
  // The engine factory captures this, counts each engine it builds in made_ and copies failWith
  // into it.
  void RegisterFakes(const std::string& failWith = {}) {
    RegisterPreviewPagesFactory([](TqpxReport& r) { return std::make_unique<NoPages>(&r); });
    RegisterEngineFactory([this, failWith](TqpxReport& r) {
      auto e = std::make_unique<RecordingEngine>(r, log_);
      e->failWith = failWith;
      ++made_;
      return e;
    });
  }
  std::vector<std::string> log_;
  int made_ = 0;
};

TEST_F(EngineHooksTest, WithoutRegisteredLayersEveryEntryPointSaysWhatIsMissing) {
  TqpxReport report;
  // A missing engine shows as a false result plus an error naming it, while the other entry points
  // throw.
  EXPECT_FALSE(report.PrepareReport());
  ASSERT_FALSE(report.Errors().empty());
  EXPECT_NE(report.Errors()[0].find("band engine"), std::string::npos) << report.Errors()[0];
  struct Entry {
    const char* what;
    std::function<void()> call;
  } entries[] = {
      {"preview window", [&] { report.ShowPreparedReport(); }},
      {"designer", [&] { report.DesignReport(); }},
      {"printing", [&] { report.Print(); }},
  };
  // Each entry point must throw clBuildNotAvailable with the text NotAvailableText builds from the
  // same phrase; returning normally counts as a failure.
  for (const auto& e : entries) {
    try {
      e.call();
      ADD_FAILURE() << e.what << ": no error";
    } catch (const Exception& ex) {
      EXPECT_EQ(ex.Name(), "clBuildNotAvailable");
      EXPECT_EQ(std::string(ex.what()), NotAvailableText(e.what));
    }
  }
}

TEST_F(EngineHooksTest, PrepareReportRunsTheRegisteredEngineOverTheCurrentStore) {
  RegisterFakes();
  TqpxReport report;
  // The argument only sets clear: both runs log dialogs=1.
  EXPECT_TRUE(report.PrepareReport(false)) << (report.Errors().empty() ? "" : report.Errors()[0]);
  EXPECT_TRUE(report.PrepareReport(true));
  EXPECT_EQ(made_, 1);  // one engine per report, kept between runs
  EXPECT_EQ(log_, (std::vector<std::string>{"run dialogs=1 clear=0 page=- store=yes",
                                             "run dialogs=1 clear=1 page=- store=yes"}));
  // The engine the factory built is bound to the report that asked for it.
  EXPECT_EQ(report.Engine().Report(), &report);
}

TEST_F(EngineHooksTest, AnErrorDuringTheRunFailsIt) {
  RegisterFakes("Dataset broke on row 3");
  TqpxReport report;
  // Run returned true, yet the result is false because the error list is not empty afterwards.
  EXPECT_FALSE(report.PrepareReport());
  EXPECT_EQ(report.Errors(), std::vector<std::string>{"Dataset broke on row 3"});
  // PreparePage runs the same engine with dialogs off and no clearing; a null page logs as page=-.
  EXPECT_FALSE(report.PreparePage(nullptr));
  EXPECT_EQ(log_.back(), "run dialogs=0 clear=0 page=- store=yes");
}

TEST_F(EngineHooksTest, StopReportSetsTheReportsTerminatedFlag) {
  RegisterFakes();
  TqpxReport report;
  // With the fakes registered, Engine() builds an engine for StopReport to use.
  report.Engine().StopReport();
  EXPECT_TRUE(report.Terminated);
}

TEST_F(EngineHooksTest, WindowAndDeviceHostsReceiveTheReport) {
  std::vector<std::string> calls;
  RegisterPreviewWindowHost([&](TqpxReport& r) { calls.push_back("preview " + r.GetName()); });
  RegisterDesignerHost([&](TqpxReport& r, bool modal, bool mdi) {
    calls.push_back("design " + r.GetName() + (modal ? " modal" : "") + (mdi ? " mdi" : ""));
  });
  RegisterPrintHost([&](TqpxReport& r) {
    calls.push_back("print " + r.GetName());
    return false;  // the user cancelled
  });
  TqpxReport report;
  report.SetName("R1");
  report.ShowPreparedReport();
  // The arguments map to modal=false and mdi=true, logged as "design R1 mdi".
  report.DesignReport(false, true);
  // Print returns what the print host returns, so a cancel shows as false.
  EXPECT_FALSE(report.Print());
  EXPECT_EQ(calls, (std::vector<std::string>{"preview R1", "design R1 mdi", "print R1"}));
}

}  // namespace
}  // namespace qpx
