/*
 * Exercises TqpxReport end to end: loading templates from fixture files and streams, errors
 * collected under simSilent or thrown under simReThrow, and dataset lookup and expression
 * evaluation. It also covers PrepareReport's checks and the way it puts the template back, the
 * queueing of commands asked for during a run, and unique style names. Each test builds a fresh
 * report in silent mode, so failures are read from report.Errors(). Save and Load round-trip the
 * report through memory.
 */
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "core/data/DataSet.h"
#include "core/report/Report.h"
#include "core/report/UserPrompts.h"
#include "xml/XML.h"

namespace qpx {
namespace {

using test::Fixture;

class ReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterReportClasses();
    // Errors are collected in report.Errors() instead of being thrown. Several tests inspect that
    // list directly.
    report.EngineOptions().NewSilentMode = simSilent;
  }
  std::string Save() {
    MemoryStream s;
    report.SaveToStream(s);
    return s.TakeData();
  }
  void Load(const std::string& bytes) {
    MemoryStream s(bytes);
    report.LoadFromStream(s);
  }
  TqpxReport report;
};

TEST_F(ReportTest, LoadKeepsTheHostsOptions) {
  // What the host set before loading.
  report.IniFile = "host.ini";
  report.ShowProgress = true;
  report.OldStyleProgress = false;
  report.StoreInDFM = true;
  auto& e = report.EngineOptions();
  e.MaxMemSize = 5;
  e.TempDir = "/host";
  e.UseFileCache = false;
  e.EnableThreadSafe = false;
  e.UseGlobalDataSetList = true;
  auto& p = report.PreviewOptions();
  p.Modal = p.Maximized = true;
  p.Buttons = TqpxPreviewButtons{pbPrint, pbZoom};
  p.Zoom = 1.25L;

  ASSERT_TRUE(report.LoadFromFile(Fixture("host-options.qt3")));
  EXPECT_EQ(report.IniFile, "host.ini");
  EXPECT_TRUE(report.ShowProgress && report.StoreInDFM);
  EXPECT_FALSE(report.OldStyleProgress);
  EXPECT_EQ(e.MaxMemSize, 5);
  EXPECT_EQ(e.TempDir, "/host");
  EXPECT_FALSE(e.UseFileCache);
  // NewSilentMode counts as a host option and keeps simSilent, although the template holds
  // simReThrow.
  EXPECT_EQ(e.NewSilentMode, simSilent);
  EXPECT_TRUE(p.Modal && p.Maximized);
  EXPECT_EQ(p.Buttons, (TqpxPreviewButtons{pbPrint, pbZoom}));
  EXPECT_EQ(p.Zoom, 1.25L);
  // What belongs to the template.
  EXPECT_FALSE(e.ConvertNulls);
  EXPECT_TRUE(e.DoublePass && e.IgnoreExprError);
  EXPECT_FALSE(e.PrintIfEmpty);
  EXPECT_TRUE(p.OutlineVisible && p.ThumbnailVisible);
  EXPECT_FALSE(p.OutlineExpand);
  EXPECT_EQ(p.OutlineWidth, 200);
  EXPECT_EQ(p.PagesInCache, 7);
  EXPECT_NE(report.FindObject("Box1"), nullptr);

  // A tool that rewrites the template asks for the template's values back.
  report.ApplyTemplateHostOptions();
  EXPECT_EQ(report.IniFile, "template.ini");
  EXPECT_EQ(e.MaxMemSize, 99);
  EXPECT_EQ(e.NewSilentMode, simReThrow);
  EXPECT_EQ(p.Zoom, 3);
  EXPECT_FALSE(p.Modal);
  EXPECT_FALSE(report.ShowProgress);
}

TEST_F(ReportTest, FailedLoadLeavesTheReportCleared) {
  ASSERT_TRUE(report.LoadFromFile(Fixture("sample.qt3")));
  ASSERT_NE(report.FindObject("Box1"), nullptr);
  report.EngineOptions().MaxMemSize = 5;

  // The failed load first clears what sample.qt3 loaded. Template options go back to their
  // defaults, while options the host set, such as MaxMemSize, stay.
  EXPECT_FALSE(report.LoadFromFile(Fixture("truncated.qt3")));
  EXPECT_FALSE(report.StreamLoaded());
  EXPECT_TRUE(report.Objects().Empty());
  EXPECT_EQ(report.FindObject("Box1"), nullptr);
  EXPECT_EQ(report.Variables().Count(), 0);
  EXPECT_EQ(report.DataSets().Count(), 0);
  EXPECT_EQ(report.Styles().Count(), 0);
  EXPECT_FALSE(report.EngineOptions().DoublePass);  // the template's half-read value is gone
  EXPECT_EQ(report.EngineOptions().MaxMemSize, 5);  // the host's stays
  ASSERT_EQ(report.Errors().size(), 1u);
  EXPECT_NE(report.Errors()[0].find("Invalid file format"), std::string::npos);
  // The error names the file, not only the format problem.
  EXPECT_NE(report.Errors()[0].find("truncated.qt3"), std::string::npos) << report.Errors()[0];
}

TEST_F(ReportTest, MissingFile) {
  EXPECT_FALSE(report.LoadFromFile(Fixture("no-such.qt3")));
  EXPECT_TRUE(report.Objects().Empty());
  // With the second argument true, the stream error reaches the caller instead of a false result.
  EXPECT_THROW(report.LoadFromFile(Fixture("no-such.qt3"), true), StreamError);
}

TEST_F(ReportTest, UnknownClassIsOneErrorLine) {
  ASSERT_TRUE(report.LoadFromFile(Fixture("unknown-class.qt3")));
  // An unknown class gives one error with the file, line and column. Its siblings before and after
  // still load, but the objects inside it are skipped.
  EXPECT_EQ(report.Errors(), std::vector<std::string>{"Cannot find class TqpxChartView (\"" +
                                                      Fixture("unknown-class.qt3") + "\", line 4, column 3)"});
  EXPECT_NE(report.FindObject("Before"), nullptr);
  EXPECT_NE(report.FindObject("After"), nullptr);
  EXPECT_EQ(report.FindObject("InsideChart"), nullptr);
}

TEST_F(ReportTest, ErrorListIsSortedWithoutDuplicatesAndDeliveredBySilentMode) {
  // The list is sorted and deduplicated without regard to case. "B SECOND" matches "b second" and
  // is dropped, and "A first" sorts before "b second".
  report.AddError("b second");
  report.AddError("A first");
  report.AddError("B SECOND");
  EXPECT_EQ(report.Errors(), (std::vector<std::string>{"A first", "b second"}));
  report.EngineOptions().NewSilentMode = simReThrow;
  try {
    // Under simReThrow, ReportErrors throws one EReportError whose text puts each error on its own
    // CRLF line.
    report.ReportErrors();
    FAIL();
  } catch (const EReportError& e) {
    EXPECT_STREQ(e.what(), "The following error(s) have occured:\r\nA first\r\nb second");
  }
  report.EngineOptions().NewSilentMode = simSilent;
  EXPECT_NO_THROW(report.ReportErrors());
}

TEST_F(ReportTest, ReadsNestedCollections) {
  ASSERT_TRUE(report.LoadFromFile(Fixture("sample.qt3")));
  EXPECT_TRUE(report.Errors().empty()) << report.Errors()[0];
  ASSERT_EQ(report.Variables().Count(), 3);
  EXPECT_EQ(report.Variables().Get("Discount").ToString(), "<Customers.\"Rate\"> * 0.1");
  std::vector<std::string> cats;
  report.Variables().GetCategoriesList(cats);
  EXPECT_EQ(cats, std::vector<std::string>{"Totals"});
  ASSERT_EQ(report.Styles().Count(), 2);
  EXPECT_EQ(report.Styles().Name, "Corporate");
  EXPECT_EQ(report.Styles().Items(0).Font().GetSize(), 14);
  EXPECT_FALSE(report.Styles().Items(0).GetApplyFill());
  ASSERT_EQ(report.DataSets().Count(), 2);
  // "Rows" is a dataset of the template itself: found by its component name after reading.
  EXPECT_EQ(report.DataSets().Items(1).GetDataSet(), report.FindObject("Rows"));
  EXPECT_EQ(report.DataSets().Items(0).GetDataSet(), nullptr);
  EXPECT_EQ(report.DataSets().Items(0).GetDataSetName(), "Customers");
  EXPECT_TRUE(report.EngineOptions().DoublePass);
  EXPECT_TRUE(report.PreviewOptions().OutlineVisible);
  EXPECT_EQ(report.ReportOptions().Description.Count(), 2);
}

TEST_F(ReportTest, DatasetLookupHonoursUseGlobalDataSetList) {
  TqpxUserDataSet host;
  host.SetUserName("Customers");
  TqpxUserDataSet enabled;
  enabled.SetUserName("Orders");
  report.EnabledDataSets().Add(&enabled);
  // With UseGlobalDataSetList on, any dataset is found by its user name, ignoring case, even one
  // never added to the report.
  EXPECT_EQ(report.FindDataSet(nullptr, "customers"), &host);
  report.EngineOptions().UseGlobalDataSetList = false;
  // With it off, only EnabledDataSets is searched.
  EXPECT_EQ(report.FindDataSet(nullptr, "Customers"), nullptr);
  EXPECT_EQ(report.FindDataSet(nullptr, "orders"), &enabled);

  report.DataSets().Add(&host);
  TqpxDataSet* ds = nullptr;
  std::string field;
  // The field part is taken from inside the quotes, so its own dot stays in the field name.
  EXPECT_TRUE(report.GetDatasetAndField("Customers.\"Company.Name\"", ds, field));
  EXPECT_EQ(ds, &host);
  EXPECT_EQ(field, "Company.Name");
  EXPECT_EQ(report.GetAlias(&host), "Customers");
  // A dataset missing from Report.DataSets gets this fixed text instead of an alias.
  EXPECT_EQ(report.GetAlias(&enabled), "(dataset is not included in Report.DataSets)");
  {
    TqpxUserDataSet gone;
    gone.SetUserName("Gone");
    report.DataSets().Add(&gone);
    EXPECT_EQ(report.DataSets().Count(), 2);
  }
  // A destroyed dataset leaves the report's list.
  std::vector<std::string> names;
  // gone was destroyed at the end of the block above, and the list no longer holds it.
  report.GetDataSetList(names);
  EXPECT_EQ(names, std::vector<std::string>{"Customers"});
  EXPECT_EQ(report.DataSets().Count(), 1);
}

TEST_F(ReportTest, CalcResolvesVariablesAsExpressions) {
  TqpxUserDataSet ds;
  ds.SetUserName("Cust");
  ds.OnGetValue = [](const std::string& f, Value& v) { v = Value(f == "Rate" ? 7 : 0); };
  report.DataSets().Add(&ds);
  report.Variables().Set("Rate", Value("Cust.\"Rate\""));
  report.Variables().Set("Alias", Value("<Rate>"));
  report.Variables().Set("Fixed", Value(3));
  qpxGlobalVariables().Set("GlobalOne", Value(11));
  // Alias resolves as <Rate>, then Rate as Cust."Rate", whose OnGetValue gives 7.
  EXPECT_EQ(report.Calc("Alias").ToInt32(), 7);
  EXPECT_EQ(report.Calc("<Fixed>").ToInt32(), 3);
  // A name the report does not know is looked up among the global variables, then through the
  // host's OnGetValue below.
  EXPECT_EQ(report.Calc("GlobalOne").ToInt32(), 11);
  qpxGlobalVariables().DeleteVariable("GlobalOne");
  report.OnGetValue = [](const std::string& name, Value& v) {
    if (name == "HostValue") v = Value("from host");
  };
  EXPECT_EQ(report.Calc("HostValue").ToString(), "from host");

  // Variables naming each other end in an error, not in a crash.
  report.Variables().Set("Ping", Value("Pong"));
  report.Variables().Set("Pong", Value("Ping"));
  EXPECT_THROW(report.Calc("Ping"), Exception);
  // An expression that cannot be evaluated is a clear error naming the object, never a made-up value.
  report.CurObject = "Memo1";
  report.ClearErrors();
  EXPECT_THROW(report.Calc("1 +"), Exception);
  ASSERT_FALSE(report.Errors().empty());
  // The error line starts with CurObject and ": ".
  EXPECT_EQ(report.Errors().back().rfind("Memo1: ", 0), 0u) << report.Errors().back();
  report.EngineOptions().IgnoreExprError = true;
  // With IgnoreExprError the bad expression comes back as its own text, and nothing is thrown.
  EXPECT_EQ(report.Calc("1 +").ToString(), "1 +");
}

TEST_F(ReportTest, PrepareReportCompilesTheScriptFirst) {
  // A broken script is the error to fix, not the missing engine; a sound one runs its main block.
  report.ScriptText().SetText("begin\r\n  x := ;\r\nend.");
  EXPECT_FALSE(report.PrepareReport());
  ASSERT_EQ(report.Errors().size(), 1u);
  EXPECT_EQ(report.Errors()[0].rfind("Script error at 2:", 0), 0u) << report.Errors()[0];

  report.ScriptText().SetText("begin\r\n  qpxGlobalVariables['RanByPrepare'] := 42;\r\nend.");
  // A sound script's main block runs, then preparation fails for want of the band engine. The
  // global variable is deleted afterwards so that later tests do not see it.
  EXPECT_FALSE(report.PrepareReport());
  ASSERT_EQ(report.Errors().size(), 1u);
  EXPECT_NE(report.Errors()[0].find("band engine"), std::string::npos) << report.Errors()[0];
  int i = qpxGlobalVariables().IndexOf("RanByPrepare");
  ASSERT_GE(i, 0);
  EXPECT_EQ(qpxGlobalVariables().Items(i).Value.ToString(), "42");
  qpxGlobalVariables().DeleteVariable("RanByPrepare");
}

TEST_F(ReportTest, PrepareReportSaysWhatIsMissingAndRestoresTheTemplate) {
  ASSERT_TRUE(report.LoadFromFile(Fixture("sample.qt3")));
  // "Customers" is not available to this report.
  EXPECT_FALSE(report.PrepareReport());
  // Customers is only named in the template, and no dataset with that user name is found, so that
  // is the only error.
  EXPECT_EQ(report.Errors(), std::vector<std::string>{"Dataset \"Customers\" does not exist"});

  TqpxUserDataSet customers;
  customers.SetUserName("Customers");
  // Binds the first entry to the dataset so that preparation passes this check.
  report.DataSets().Items(0).SetDataSet(&customers);
  report.OnBeginDoc = [](TqpxReport& r) {
    // A script or host that changes the template during a run.
    r.DeleteChild(r.FindObject("Box2"));
    r.Variables().Set("Added", Value(1));
  };
  EXPECT_FALSE(report.PrepareReport());
  ASSERT_EQ(report.Errors().size(), 1u);
  EXPECT_NE(report.Errors()[0].find("not available"), std::string::npos);
  // After the failed run the template is back as loaded: Box2 returns, Added is gone, and the
  // report is no longer preparing.
  EXPECT_NE(report.FindObject("Box2"), nullptr);
  EXPECT_EQ(report.Variables().IndexOf("Added"), -1);
  EXPECT_FALSE(report.Preparing());
}

TEST_F(ReportTest, CommandsAskedForWhileBusyRunAfterwards) {
  test::TempDir dir;
  std::vector<std::string> pending;
  report.OnBeginDoc = [&](TqpxReport& r) {
    // Inside OnBeginDoc the report is busy, so each call here is queued rather than run.
    r.ShowReport();
    r.PrepareReport();
    r.PrepareReport(false);  // replaces the first
    r.LoadFromFile(Fixture("unknown-class.qt3"));
    MemoryStream s(test::Slurp(Fixture("parent.qt3")));
    r.LoadFromStream(s);
    pending = r.CommandManager().Pending();
    // Otherwise the queued preparation would call this handler and queue the same commands again.
    r.OnBeginDoc = nullptr;  // the queued preparation must not queue again
  };
  report.PrepareReport();
  // Each kind is queued once, with the second PrepareReport replacing the first. The expected
  // order differs from the call order.
  EXPECT_EQ(pending, (std::vector<std::string>{"TqpxLoadFromFileCommand", "TqpxLoadFromStreamCommand",
                                               "TqpxPrepareReportCommand", "TqpxShowReportCommand"}));
  EXPECT_TRUE(report.CommandManager().Empty());
  // The stream was loaded last of the loads: its objects are there.
  EXPECT_NE(report.FindObject("Header"), nullptr);
}

TEST_F(ReportTest, StylesKeepUniqueNames) {
  auto& styles = report.Styles();
  // A new style takes the lowest free StyleN name.
  EXPECT_EQ(styles.Add().GetName(), "Style1");
  EXPECT_EQ(styles.Add().GetName(), "Style2");
  styles.Items(0).SetName("Title");
  // Renaming Style1 to Title freed that name, so the next style gets it again.
  EXPECT_EQ(styles.Add().GetName(), "Style1");
  try {
    // Names are compared without regard to case. The rejected rename leaves Style2 unchanged.
    styles.Items(1).SetName("TITLE");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Duplicate name");
  }
  EXPECT_EQ(styles.Items(1).GetName(), "Style2");
  styles.Items(0).Font().SetSize(20);
  test::TempDir dir;
  styles.Name = "Set";
  styles.SaveToFile(dir.File("s.qs3"));
  TqpxStyles back;
  back.LoadFromFile(dir.File("s.qs3"));
  EXPECT_EQ(back.Name, "Set");
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Items(0).Font().GetSize(), 20);

  TqpxStyleSheet sheet;
  // Assign copies the style set, with its name Set and its three items, into the sheet.
  sheet.Add().Assign(styles);
  sheet.Add().Name = "Empty";
  sheet.SaveToFile(dir.File("sheet.qs3"));
  TqpxStyleSheet sheetBack;
  sheetBack.LoadFromFile(dir.File("sheet.qs3"));
  ASSERT_NE(sheetBack.Find("set"), nullptr);
  EXPECT_EQ(sheetBack.Find("set")->Count(), 3);
  // Loading a single style-set file into a sheet is rejected with a FormatError.
  EXPECT_THROW(sheetBack.LoadFromFile(dir.File("s.qs3")), FormatError);  // a style file is not a sheet
}

}  // namespace
}  // namespace qpx
