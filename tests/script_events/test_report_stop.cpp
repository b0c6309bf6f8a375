// A report's script stopped from another thread, and a report's time limit for its scripts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/script/ReportScript.h"
#include "script/interp/Script.h"

namespace qpx {
namespace {

// Clears first, so each call replaces the whole script.
void SetScript(TqpxReport& r, std::initializer_list<const char*> lines) {
  r.ScriptText().Clear();
  for (const char* l : lines) r.ScriptText().Add(l);
}

TEST(ReportStop, TerminatedSetFromAnotherThreadStopsTheMainBlock) {
  RegisterReportClasses();
  // Both ways of setting the flag are checked: a plain store into Terminated and the SetTerminated
  // call.
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "store into Terminated" : "SetTerminated");
    TqpxReport report;
    report.EngineOptions().NewSilentMode = simSilent;
    SetScript(report, {"var i: Integer;", "begin", "  while True do", "    i := i + 1;", "end."});
    std::thread stopper([&] {
      // Long enough for the script to be compiled and running on a loaded machine.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      if (direct) report.Terminated = true;
      else report.SetTerminated(true);
    });
    // Runs the endless loop on this thread until the other thread sets the flag.
    bool ok = report.ReportScript().PrepareScript(true);
    stopper.join();
    // Terminated stops quietly, as from the script itself.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(report.Errors().empty());
    // A positive i shows the loop ran before the stop.
    EXPECT_GT(report.ReportScript().Script().GetVariable("i").ToInt32(), 0);
  }
}

TEST(ReportStop, TheReportsTimeLimitEndsItsScriptWithAnError) {
  RegisterReportClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  // The limit makes the endless loop in Spin end with one error. Its position, 3:3, points at the
  // loop on the script's third line.
  report.ScriptTimeLimit = 0.3;
  SetScript(report, {"procedure Spin;", "begin", "  while True do;", "end;", "begin", "  Spin;", "end."});
  EXPECT_FALSE(report.ReportScript().PrepareScript(true));
  ASSERT_EQ(report.Errors().size(), 1u);
  EXPECT_EQ(report.Errors()[0], "Script stopped: time limit reached 3:3");
}

TEST(ReportStop, SubreportPageIsNilWithoutAPage) {
  RegisterReportClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
  page->SetName("Page1");
  auto* sub = TqpxComponent::Create<TqpxSubreport>(page);
  sub->SetName("Sub1");
  SetScript(report, {"begin", "end."});
  ASSERT_TRUE(report.ReportScript().PrepareScript(true)) << (report.Errors().empty() ? "" : report.Errors()[0]);
  // A subreport created on a page has that page as Parent, but its Page stays nil until SetPage is
  // called.
  EXPECT_EQ(report.Calc("Sub1.Page = nil").ToBoolean(), true);
  EXPECT_EQ(report.Calc("Sub1.Parent = Page1").ToBoolean(), true);
  sub->SetPage(page);
  EXPECT_EQ(report.Calc("Sub1.Page = Page1").ToBoolean(), true);
}

}  // namespace
}  // namespace qpx
