// The filter contract, the list of filters and the export run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ExportFixture.h"
#include "export/base/ExportDialogModel.h"
#include "export/base/ExportRun.h"
#include "meta/ClassInfo.h"

namespace qpx {
namespace {

// Writes one line per call into Calls; optional failures on demand.
class RecordingFilter : public TqpxCustomExportFilter {
public:
  std::string_view ClassName() const override { return "RecordingFilter"; }
  std::vector<std::string> Calls;
  bool FailStart = false;
  bool ThrowOnObject = false;
  std::string TerminateOn;  // the report is terminated when this object is exported
  Stream* Out = nullptr;
  TqpxIOTransportBase* UsedTransport = nullptr;

  // Logs first, then either fails through the base FailStart with the message the failure tests
  // search for, or, when no stream was set, opens one from the transport for the file name and
  // writes the 7 bytes "partial" that AWrittenFileReplacesTheOldOne expects in the target.
  bool Start() override {
    Calls.push_back("Start");
    if (FailStart) return TqpxCustomExportFilter::FailStart("cannot open the output");
    if (!GetStream()) {
      UsedTransport = &Transport();
      Out = Transport().GetStream(GetFileName());
      Out->Write("partial", 7);
    }
    return true;
  }
  // The index is the page's zero-based position in the store, so page 2 of five is logged as
  // "StartPage 1".
  void StartPage(TqpxReportPage*, int index) override { Calls.push_back("StartPage " + std::to_string(index)); }
  void FinishPage(TqpxReportPage*, int index) override { Calls.push_back("FinishPage " + std::to_string(index)); }
  // Only memo views are logged, by their text up to the first carriage return. The throw and the
  // termination come after the line is logged, so the object that stops the run still appears in
  // Calls.
  void ExportObject(TqpxComponent* obj) override {
    if (!dynamic_cast<TqpxMemoView*>(obj)) return;
    const std::string text = static_cast<TqpxMemoView*>(obj)->GetText();
    Calls.push_back("Object " + text.substr(0, text.find('\r')));
    if (ThrowOnObject) throw Exception("disk on fire");
    // rfind at position 0 is a prefix test: TerminateOn "p2" matches the memo whose text starts
    // with p2.
    if (!TerminateOn.empty() && static_cast<TqpxMemoView*>(obj)->GetText().rfind(TerminateOn, 0) == 0)
      GetReport()->Terminated = true;
  }
  // Hands the stream back to the transport it came from, and clears Out so that a second Finish
  // frees nothing.
  void Finish() override {
    Calls.push_back("Finish");
    if (Out) {
      UsedTransport->FreeStream(Out, GetFileName());
      Out = nullptr;
    }
  }
  void AfterFinish() override { Calls.push_back("AfterFinish"); }
};

// Five pages with one memo each at the origin, with the texts p1 to p5.
std::vector<test::PageTexts> FivePages() {
  std::vector<test::PageTexts> pages;
  for (int p = 1; p <= 5; ++p) pages.push_back({{"p" + std::to_string(p), 0, 0, 100, 20}});
  return pages;
}

// Constructing a filter lists it and destroying it unlists it. A second Add of the same instance
// leaves the count unchanged. Lookup by extension ignores a leading dot and letter case. A filter
// made by CreateNoRegister is never listed.
TEST(ExportFilters, ListedWhileAliveOnceEach) {
  test::RegisterExportAll();
  auto& list = TqpxExportFilterCollection::Instance();
  const int before = list.Count();
  {
    TqpxCSVExport csv;
    EXPECT_EQ(list.Count(), before + 1);
    list.Add(&csv);
    EXPECT_EQ(list.Count(), before + 1) << "listing an instance twice does nothing";
    EXPECT_EQ(list.FindByExt("csv"), &csv);
    EXPECT_EQ(list.FindByExt(".CSV"), &csv);
    auto hidden = TqpxCustomExportFilter::CreateNoRegister<TqpxCSVExport>();
    EXPECT_TRUE(hidden->NoRegister());
    EXPECT_EQ(list.Count(), before + 1);
  }
  EXPECT_EQ(list.Count(), before);
  EXPECT_EQ(list.FindByExt("csv"), nullptr);
}

TEST(ExportFilters, PublishedThroughTheClassDescriptions) {
  test::RegisterExportAll();
  const ClassInfo* info = Registry().Find("TqpxCSVExport");
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(info->InheritsFrom("TqpxCustomExportFilter"));
  TqpxCSVExport csv;
  struct Case {
    const char* name;
    Value value;
  };
  // Each property must have a default and hold it on a fresh filter. It must then take the new
  // value through the class description and stop counting as default.
  for (const Case& c : {Case{"Separator", Value(std::string_view(";"))}, Case{"UTF8", Value(false)},
                        Case{"WriteBOM", Value(true)}, Case{"FormulaGuard", Value(true)},
                        Case{"SuppressPageHeadersFooters", Value(true)}, Case{"DefaultPath", Value(std::string_view("/x"))}}) {
    const PropInfo* p = info->FindProperty(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    ASSERT_TRUE(p->Default().has_value()) << c.name;
    EXPECT_TRUE(p->IsDefault(csv)) << c.name;
    p->Set(csv, c.value);
    EXPECT_EQ(p->Get(csv).ToString(), c.value.ToString()) << c.name;
    EXPECT_FALSE(p->IsDefault(csv)) << c.name;
  }
  EXPECT_EQ(csv.GetSeparator(), ";");
  EXPECT_FALSE(csv.GetUTF8());
  EXPECT_EQ(TqpxCSVExport().GetDefaultExt(), ".csv");
  EXPECT_EQ(TqpxCSVExport().GetDescription(), "CSV file");
}

TEST(ExportFilters, DefaultPathIsJoinedWithOneSlash) {
  struct Case {
    const char* path;
    const char* name;
    const char* expected;
  };
  // Cases: a path without a trailing slash, a path with one, a name that has its own directory and
  // is left as given, and an empty path that leaves the name bare. The joining happens in
  // BeforeStart.
  for (Case c : {Case{"/tmp/out", "a.csv", "/tmp/out/a.csv"}, Case{"/tmp/out/", "a.csv", "/tmp/out/a.csv"},
                 Case{"/tmp/out", "sub/a.csv", "sub/a.csv"}, Case{"", "a.csv", "a.csv"}}) {
    RecordingFilter f;
    f.SetDefaultPath(c.path);
    f.SetFileName(c.name);
    f.BeforeStart();
    EXPECT_EQ(f.GetFileName(), c.expected);
  }
}

// Selection "2,4-" on five pages picks pages 2, 4 and 5. Calls shows them as indices 1, 3 and 4,
// while progress of type 1 reports 2, 4 and 5. The before and begin events fire once each, in that
// order.
TEST(ExportRun, CallsTheFilterInTheFixedOrder) {
  test::PreparedReport r(FivePages());
  RecordingFilter f;
  f.SetShowDialog(false);
  MemoryStream out;
  // With a stream set, Start opens nothing through the transport.
  f.SetStream(&out);
  f.SetPageNumbers("2,4-");
  std::vector<std::string> events;
  f.OnBeforeExport = [&](TqpxCustomExportFilter&) { events.push_back("before"); };
  f.OnBeginExport = [&](TqpxCustomExportFilter&) { events.push_back("begin"); };
  std::vector<int> progress;
  r.report.OnProgress = [&](TqpxReport&, int type, int page) {
    if (type == 1) progress.push_back(page);
  };
  ASSERT_TRUE(r.report.Export(f));
  const std::vector<std::string> expected{"Start",        "StartPage 1", "Object p2", "FinishPage 1",
                                          "StartPage 3",  "Object p4",   "FinishPage 3", "StartPage 4",
                                          "Object p5",    "FinishPage 4", "Finish",     "AfterFinish"};
  EXPECT_EQ(f.Calls, expected);
  EXPECT_EQ(events, (std::vector<std::string>{"before", "begin"}));
  EXPECT_EQ(progress, (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(f.GetReport(), &r.report);
}

// SOURCE_DATE_EPOCH is given as 86400 seconds, one day past the Unix epoch, and the creation time
// is read back as a day count. The variable is removed straight after the run so that later tests
// see the real clock.
TEST(ExportRun, SourceDateEpochFixesTheCreationTime) {
  test::PreparedReport r(FivePages());
  RecordingFilter f;
  f.SetShowDialog(false);
  MemoryStream out;
  f.SetStream(&out);
  ::setenv("SOURCE_DATE_EPOCH", "86400", 1);
  ASSERT_TRUE(r.report.Export(f));
  ::unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_DOUBLE_EQ(f.GetCreationTime().days, 25570.0);  // 1970-01-02
}

TEST(ExportRun, SuppressedHeadersAndFooters) {
  struct Case {
    const char* pages;
    std::vector<std::string> objects;
  };
  // With suppression on, the header is exported only on the report's first page and the footer
  // only on its last, whatever the selection. So "2-3" gets neither.
  const std::vector<Case> cases{
      {"2-3", {"Object body2", "Object body3"}},
      {"5", {"Object body5", "Object footer"}},
      {"1", {"Object header", "Object body1"}},
  };
  for (const Case& c : cases) {
    test::PreparedReport r({});
    auto* header = TqpxComponent::Create<TqpxPageHeader>(r.page);
    header->SetBounds(0, 0, 700, 20);
    auto* headerMemo = TqpxComponent::Create<TqpxMemoView>(header);
    headerMemo->SetBounds(0, 0, 100, 20);
    headerMemo->SetText("header");
    auto* footer = TqpxComponent::Create<TqpxPageFooter>(r.page);
    footer->SetBounds(0, 900, 700, 20);
    auto* footerMemo = TqpxComponent::Create<TqpxMemoView>(footer);
    footerMemo->SetBounds(0, 0, 100, 20);
    footerMemo->SetText("footer");
    // The store is refilled by hand so that each page holds header, body band and footer, in that
    // order.
    r.store->Clear();
    r.store->AddSourcePage(r.page);
    for (int p = 1; p <= 5; ++p) {
      r.store->AddPage(r.page);
      r.store->AddObject(header);
      r.band->SetBounds(0, 20, 700, 20);
      r.memo->SetText("body" + std::to_string(p));
      r.store->AddObject(r.band);
      r.store->AddObject(footer);
    }
    r.store->Finish();
    RecordingFilter f;
    f.SetShowDialog(false);
    MemoryStream out;
    f.SetStream(&out);
    f.SetSuppressPageHeadersFooters(true);
    f.SetPageNumbers(c.pages);
    ASSERT_TRUE(r.report.Export(f));
    std::vector<std::string> objects;
    for (const auto& call : f.Calls)
      if (call.rfind("Object", 0) == 0) objects.push_back(call);
    EXPECT_EQ(objects, c.objects) << c.pages;
  }
}

// A report title, a shown memo and a memo whose visibility lacks export. DataOnly drops the title,
// and the hidden memo is expected in neither run.
TEST(ExportRun, DataOnlyAndExportVisibility) {
  test::PreparedReport r({});
  auto* title = TqpxComponent::Create<TqpxReportTitle>(r.page);
  auto* titleMemo = TqpxComponent::Create<TqpxMemoView>(title);
  titleMemo->SetText("title");
  r.store->Clear();
  r.store->AddSourcePage(r.page);
  r.store->AddPage(r.page);
  r.store->AddObject(title);
  r.memo->SetText("shown");
  r.store->AddObject(r.band);
  r.memo->SetText("hidden");
  r.memo->SetVisibility(TqpxVisibilityTypes{vsPreview, vsPrint});
  // Moves the band down 30 so that the second AddObject does not land on the first.
  r.band->SetTop(30);
  r.store->AddObject(r.band);
  r.store->Finish();
  for (bool dataOnly : {false, true}) {
    RecordingFilter f;
    f.SetShowDialog(false);
    MemoryStream out;
    f.SetStream(&out);
    f.SetDataOnly(dataOnly);
    ASSERT_TRUE(r.report.Export(f));
    std::vector<std::string> objects;
    for (const auto& call : f.Calls)
      if (call.rfind("Object", 0) == 0) objects.push_back(call);
    const std::vector<std::string> expected =
        dataOnly ? std::vector<std::string>{"Object shown"} : std::vector<std::string>{"Object title", "Object shown"};
    EXPECT_EQ(objects, expected);
  }
}

// A failing start, an error in the page loop, a bad selection and the user's termination: the
// run says so, finishes the filter where it started, and the old target stays as it was.
TEST(ExportRun, FailuresLeaveTheOldFileAlone) {
  struct Case {
    const char* name;
    bool failStart, throwOnObject;
    const char* pages;
    const char* terminateOn;
    bool result;
    bool finished;
    const char* error;
  };
  // The cases cover a failing start, a throw inside the page loop, a selection with an empty item,
  // and a termination at p2. Only the termination returns true. Finish is expected only where
  // Start ran.
  const std::vector<Case> cases{
      {"failing start", true, false, "", "", false, false, "cannot open the output"},
      {"error mid-export", false, true, "", "", false, true, "disk on fire"},
      {"bad selection", false, false, "1,,2", "", false, false, "Invalid page selection"},
      {"terminated", false, false, "", "p2", true, true, ""},
  };
  for (const Case& c : cases) {
    test::PreparedReport r(FivePages());
    const auto dir = test::TempDir("fail");
    const auto target = dir / "out.bin";
    { std::ofstream(target) << "old"; }
    RecordingFilter f;
    f.SetShowDialog(false);
    f.FailStart = c.failStart;
    f.ThrowOnObject = c.throwOnObject;
    f.TerminateOn = c.terminateOn;
    f.SetPageNumbers(c.pages);
    f.SetFileName(target.string());
    EXPECT_EQ(r.report.Export(f), c.result) << c.name;
    const bool finished = std::find(f.Calls.begin(), f.Calls.end(), "Finish") != f.Calls.end();
    EXPECT_EQ(finished, c.finished) << c.name;
    if (*c.error) {
      ASSERT_FALSE(r.report.Errors().empty()) << c.name;
      EXPECT_NE(r.report.Errors().front().find(c.error), std::string::npos) << r.report.Errors().front();
    }
    // The target still reads "old" and is the only entry in the directory. So the run leaves no
    // extra file beside the target, in all four cases.
    EXPECT_EQ(test::ReadAll(target), "old") << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << c.name << ": a stray file was left";
    if (std::string(c.name) == "terminated") {
      EXPECT_TRUE(LastExportTerminated(f));
      // p2 is logged and the object after it is not, so termination is checked right after each
      // object.
      EXPECT_EQ(std::count(f.Calls.begin(), f.Calls.end(), "Object p3"), 0) << "the run stops after the object";
    }
    std::filesystem::remove_all(dir);
  }
}

// With no stream, the filter writes "partial" through the transport, and a successful run leaves
// those bytes in place of "old".
TEST(ExportRun, AWrittenFileReplacesTheOldOne) {
  test::PreparedReport r(FivePages());
  const auto dir = test::TempDir("ok");
  const auto target = dir / "out.bin";
  { std::ofstream(target) << "old"; }
  RecordingFilter f;
  f.SetShowDialog(false);
  f.SetFileName(target.string());
  ASSERT_TRUE(r.report.Export(f));
  EXPECT_EQ(test::ReadAll(target), "partial");
  std::filesystem::remove_all(dir);
}

TEST(ExportRun, PagePlacementAndBackground) {
  // Two pages with margins of 10. The second page is switched to mirrored margins with a right
  // margin of 20 before the export.
  test::PreparedReport r({{{"x", 0, 0, 100, 20}}, {{"y", 0, 0, 100, 20}}}, 10);
  r.store->GetPage(0);
  struct Probe : TqpxCustomExportFilter {
    std::vector<std::pair<long double, long double>> Positions;
    std::vector<std::string> Names;
    void ExportObject(TqpxComponent* obj) override {
      // Names records every view in export order, while Positions records memos only.
      if (auto* v = dynamic_cast<TqpxView*>(obj)) {
        Names.push_back(v->GetName());
        if (dynamic_cast<TqpxMemoView*>(obj)) Positions.emplace_back(obj->AbsLeft(), obj->AbsTop());
      }
    }
  } f;
  f.SetShowDialog(false);
  MemoryStream out;
  f.SetStream(&out);
  auto* page = dynamic_cast<TqpxReportPage*>(r.store->GetPage(1));
  page->MirrorMargins = true;
  page->SetRightMargin(20);
  ASSERT_TRUE(r.report.Export(f));
  ASSERT_EQ(f.Positions.size(), 2u);
  // The expected positions are each margin times 3.77953, a scale fixed by the test.
  EXPECT_NEAR(static_cast<double>(f.Positions[0].first), 10 * 3.77953, 1e-9);
  EXPECT_NEAR(static_cast<double>(f.Positions[0].second), 10 * 3.77953, 1e-9);
  // The second page of mirrored margins is placed by its right margin.
  EXPECT_NEAR(static_cast<double>(f.Positions[1].first), 20 * 3.77953, 1e-9);
  // The first view handed to the filter is the page background.
  EXPECT_EQ(f.Names.front(), "_pagebackground");
}

}  // namespace
}  // namespace qpx

namespace qpx {
namespace {

TEST(ExportDialogModel, LoadsAndWritesBackTheChoices) {
  test::RegisterExportAll();
  TqpxReport report;
  report.FileName = "/reports/sales.qt3";
  TqpxCSVExport csv;
  csv.SetReport(&report);
  csv.SetOpenAfterExport(true);
  TqpxExportDialogModel m;
  // Load proposes the report file's base name with the filter's extension, starts at all pages and
  // copies OpenAfterExport.
  m.Load(csv, 1);
  EXPECT_EQ(csv.GetFileName(), "sales.csv") << "the report's name is proposed";
  EXPECT_EQ(m.Range, prAll);
  EXPECT_TRUE(m.OpenAfterExport);
  EXPECT_FALSE(m.SaveToVisible);
  // TypePages keeps only accepted characters, so "3a-5" becomes "3-5", and the range switches to
  // pages.
  m.TypePages("1,3a-5");
  EXPECT_EQ(m.Range, prPages);
  EXPECT_EQ(m.PageText, "1,3-5");
  m.OpenAfterExport = false;
  m.Save(csv);
  EXPECT_EQ(csv.GetPageNumbers(), "1,3-5");
  EXPECT_FALSE(csv.GetCurPage());
  EXPECT_FALSE(csv.GetOpenAfterExport());
  // Saving with the current-page range sets CurPage and empties the page numbers.
  m.Range = prCurrent;
  m.Save(csv);
  EXPECT_TRUE(csv.GetCurPage());
  EXPECT_EQ(csv.GetPageNumbers(), "");
  EXPECT_FALSE(TqpxExportDialogModel::AcceptsKey('x'));
  EXPECT_TRUE(TqpxExportDialogModel::AcceptsKey(8));
}

TEST(ExportDialogModel, SlaveExportsCannotOpenTheFile) {
  test::RegisterExportAll();
  TqpxCSVExport csv;
  csv.SetSlaveExport(true);
  csv.SetOpenAfterExport(true);
  TqpxExportDialogModel m;
  // For a slave export, open-after is hidden, disabled and switched off in the filter. Save-to is
  // shown but disabled, and no file name is proposed.
  m.Load(csv, 3);
  EXPECT_FALSE(m.OpenAfterExportVisible);
  EXPECT_FALSE(m.OpenAfterExportEnabled);
  EXPECT_FALSE(csv.GetOpenAfterExport());
  EXPECT_TRUE(m.SaveToVisible);
  EXPECT_FALSE(m.SaveToEnabled);
  EXPECT_EQ(csv.GetFileName(), "") << "no name is proposed for a slave export";
}

}  // namespace
}  // namespace qpx
