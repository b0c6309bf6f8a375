/*
 * Tests the dataset layer over an in-memory record source: ranges, aliases, value kinds, error
 * reporting, closed or missing sources and changed field sets of database datasets; user datasets
 * driven by host callbacks; user-name rules; and the process-wide dataset list, looked up per
 * report and from several threads. Each database-dataset test keeps one order: attach the source,
 * set options, Initialize, walk with First, Next and Eof, then Finalize. The Customers source
 * starts with its cursor on index 2, which the current-record ranges depend on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "core/data/DBDataSet.h"
#include "core/data/DataSetList.h"
#include "core/data/MemoryRecordSource.h"
#include "core/report/Report.h"

namespace qpx {
namespace {

using K = FieldKind;

// Five customers; the host left the cursor on the third.
std::unique_ptr<TqpxMemoryRecordSource> Customers() {
  // One field of each kind the value checks need: integer, string of width 30, memo, decimal,
  // large integer and date-time.
  auto src = std::make_unique<TqpxMemoryRecordSource>(
      "customers", std::vector<TqpxSourceFieldDef>{{"CustNo", K::Integer, 0},
                                                    {"Company", K::String, 30},
                                                    {"Notes", K::Memo, 0},
                                                    {"Balance", K::Decimal, 0},
                                                    {"Big", K::LargeInt, 0},
                                                    {"Stamp", K::DateTime, 0}});
  // Row i holds CustNo i, Balance 100.25 times i, Big 2 to the 40th and Stamp 45000.5 plus i.
  for (int i = 1; i <= 5; ++i)
    src->AddRow({Value(i), Value("Company " + std::to_string(i)), Value("note " + std::to_string(i)),
                 Value(100.25 * i), Value(std::int64_t{1} << 40), Value(DateTime{45000.5 + i})});
  src->Open();
  // Index 2 counts from zero, so the current record has CustNo 3.
  src->MoveTo(2);
  return src;
}

// The guard ends the walk after 100 records so a dataset that never reaches Eof fails instead of
// hanging; recNos, when given, collects RecNo for each record.
std::vector<int> Walk(TqpxDataSet& ds, std::vector<int>* recNos = nullptr) {
  std::vector<int> ids;
  ds.First();
  for (int guard = 0; !ds.Eof() && guard < 100; ++guard) {
    ids.push_back(ds.GetValue("CustNo").ToInt32());
    if (recNos) recNos->push_back(ds.RecNo());
    ds.Next();
  }
  return ids;
}

struct RangeCase {
  const char* name;
  TqpxRangeBegin begin;
  TqpxRangeEnd end;
  int count;
  std::vector<int> ids;
};

TEST(DBDataSetTest, RangesSelectTheRightRecords) {
  const RangeCase cases[] = {
      {"all", rbFirst, reLast, 0, {1, 2, 3, 4, 5}},
      {"first three", rbFirst, reCount, 3, {1, 2, 3}},
      {"count zero is empty", rbFirst, reCount, 0, {}},
      {"count beyond the data", rbFirst, reCount, 9, {1, 2, 3, 4, 5}},
      {"current record only", rbCurrent, reCurrent, 0, {3}},
      {"from current to last", rbCurrent, reLast, 0, {3, 4, 5}},
      {"first to current", rbFirst, reCurrent, 0, {1, 2, 3}},
      {"two from current", rbCurrent, reCount, 2, {3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = Customers();
    TqpxDBDataset ds;
    ds.SetUserName("Customers");
    ds.SetDataSet(src.get());
    ds.SetRangeBegin(c.begin);
    ds.SetRangeEnd(c.end);
    ds.SetRangeEndCount(c.count);
    ds.Initialize();
    std::vector<int> recNos;
    EXPECT_EQ(Walk(ds, &recNos), c.ids);
    // RecNo counts from zero within the range, not from the source position: "from current to
    // last" yields 0, 1, 2 for CustNo 3, 4, 5.
    for (std::size_t i = 0; i < recNos.size(); ++i) EXPECT_EQ(recNos[i], static_cast<int>(i));
    ds.Finalize();
    // A range that starts or ends at the current record gives the host its cursor back; no
    // bookmark is left behind either way.
    if (c.begin == rbCurrent || c.end == reCurrent) {
      // After Finalize the source cursor is back on index 2.
      EXPECT_EQ(src->CurrentIndex(), 2);
    }
    // Checked for every case, whether or not the range touched the current record.
    EXPECT_EQ(src->OpenBookmarks(), 0u);
  }
}

TEST(DBDataSetTest, AliasesRenameAndHideFields) {
  auto src = Customers();
  TqpxDBDataset ds;
  ds.SetUserName("Customers");
  ds.SetDataSet(src.get());
  // Each line is field=alias, and a leading minus hides the field; lines end in carriage return
  // and line feed.
  ds.FieldAliases().SetText("CustNo=Cust No\r\nCompany=Company\r\n-Notes=Notes\r\n");
  ds.Initialize();
  std::vector<std::string> fields;
  ds.GetFieldList(fields);
  EXPECT_EQ(fields, (std::vector<std::string>{"Cust No", "Company"}));
  // Alias lookups ignore case.
  EXPECT_TRUE(ds.HasField("cust no"));
  EXPECT_FALSE(ds.HasField("Notes"));
  ds.First();
  EXPECT_EQ(ds.GetValue("Cust No").ToInt32(), 1);
  EXPECT_EQ(ds.GetValue("CUST NO").ToInt32(), 1);
  EXPECT_EQ(ds.GetDisplayText("Company"), "Company 1");
  // ConvertAlias maps an alias back to its field and GetAlias a field to its alias, both ignoring
  // case.
  EXPECT_EQ(ds.ConvertAlias("cust no"), "CustNo");
  EXPECT_EQ(ds.GetAlias("custno"), "Cust No");
  ds.Finalize();
}

TEST(DBDataSetTest, ValuesFollowTheFieldKind) {
  auto src = Customers();
  // A sixth row with only CustNo given; its other fields are null.
  src->AddRow({Value(6)});  // everything else null
  TqpxDBDataset ds;
  ds.SetUserName("Customers");
  ds.SetDataSet(src.get());
  ds.Initialize();
  ds.First();
  EXPECT_EQ(ds.GetValue("Balance").Kind(), ValueKind::Double);
  EXPECT_DOUBLE_EQ(ds.GetValue("Balance").GetDouble(), 100.25);
  // With this switch a Decimal field reads as Currency scaled by 10,000: 100.25 becomes 1002500.
  ds.SetBCDToCurrency(true);
  EXPECT_EQ(ds.GetValue("Balance").Kind(), ValueKind::Currency);
  EXPECT_EQ(ds.GetValue("Balance").GetCurrency().scaled, 1002500);
  EXPECT_EQ(ds.GetValue("Big").Kind(), ValueKind::Int64);
  EXPECT_EQ(ds.GetValue("Stamp").Kind(), ValueKind::DateTime);
  EXPECT_EQ(ds.GetValue("Notes").GetString(), "note 1");
  EXPECT_EQ(ds.GetFieldType("Company"), fftString);
  EXPECT_EQ(ds.GetFieldType("Stamp"), fftDateTime);
  EXPECT_EQ(ds.GetFieldType("Balance"), fftNumeric);
  // The width comes from the source field size of 30.
  EXPECT_EQ(ds.GetDisplayWidth("Company"), 30);
  EXPECT_TRUE(ds.IsBlobField("Notes"));
  EXPECT_FALSE(ds.IsBlobField("Company"));
  MemoryStream blob;
  ds.AssignBlobTo("Notes", blob);
  EXPECT_EQ(blob.Data(), "note 1");
  // Five Next calls from the first record land on the sixth, the row added above.
  for (int i = 0; i < 5; ++i) ds.Next();
  ASSERT_FALSE(ds.Eof());
  EXPECT_EQ(ds.GetValue("CustNo").ToInt32(), 6);
  for (const char* f : {"Company", "Balance", "Big", "Stamp", "Notes"}) EXPECT_TRUE(ds.GetValue(f).IsNull()) << f;
  ds.Finalize();
}

TEST(DBDataSetTest, UnknownFieldGivesNullAndOneErrorLine) {
  RegisterReportClasses();
  auto src = Customers();
  TqpxReport report;
  TqpxDBDataset ds;
  ds.SetUserName("Customers");
  ds.SetDataSet(src.get());
  ds.SetReportRef(&report);
  ds.Initialize();
  ds.First();
  report.CurObject = "Memo1";
  // Three failed lookups of the same field below produce one line in the report's error list.
  EXPECT_TRUE(ds.GetValue("Nope").IsNull());
  EXPECT_TRUE(ds.GetValue("Nope").IsNull());
  // The display text is the message alone; the report's line is prefixed with the name in
  // CurObject.
  EXPECT_EQ(ds.GetDisplayText("Nope"), "Field not found: Customers.\"Nope\"");
  ASSERT_EQ(report.Errors().size(), 1u);
  EXPECT_EQ(report.Errors()[0], "Memo1: Field not found: Customers.\"Nope\"");
  ds.Finalize();
}

TEST(DBDataSetTest, ClosedSourceShowsTheReferenceAndMissingSourceIsAnError) {
  auto src = Customers();
  src->Close();
  TqpxDBDataset ds;
  ds.SetName("CustomersDS");
  ds.SetUserName("Customers");
  // With OpenDataSource false the closed source stays closed, so display text shows the
  // dataset.field reference and Eof is true at once.
  ds.OpenDataSource = false;
  ds.SetDataSet(src.get());
  ds.Initialize();
  EXPECT_EQ(ds.GetDisplayText("Company"), "Customers.\"Company\"");
  EXPECT_TRUE(ds.Eof());
  ds.Finalize();

  TqpxDBDataset unconnected;
  unconnected.SetName("Orphan");
  try {
    // A dataset with neither DataSet nor DataSource throws, and the message names the dataset.
    unconnected.Initialize();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "DataSet Orphan is not connected to data");
  }
}

TEST(DBDataSetTest, ChangedFieldSetRefreshesTheCache) {
  auto src = Customers();
  TqpxDBDataset ds;
  ds.SetUserName("Customers");
  ds.SetDataSet(src.get());
  ds.Initialize();
  ds.First();
  EXPECT_EQ(ds.GetValue("Company").ToString(), "Company 1");
  // A re-executed query: new field objects; the old ones must not be used any more.
  src->ChangeFields({{"Company", K::String, 30}, {"CustNo", K::Integer, 0}});
  EXPECT_EQ(ds.GetValue("Company").ToInt32(), 1);
  ds.Finalize();
}

// No record source: the callbacks supply positioning, end of data and values.
TEST(UserDataSetTest, HostDrivesTheRecords) {
  TqpxUserDataSet ds;
  ds.Fields().SetText("Name\r\nN");
  int row = 0;
  ds.OnFirst = [&](TqpxDataSet&) { row = 0; };
  ds.OnNext = [&](TqpxDataSet&) { ++row; };
  ds.OnCheckEOF = [&](TqpxDataSet&, bool& eof) { eof = row >= 4; };
  ds.OnGetValue = [&](const std::string& name, Value& v) { v = Value(name + std::to_string(row)); };
  // Both value callbacks are set; this one leaves Name alone, so Name still shows OnGetValue's
  // text.
  ds.OnNewGetValue = [&](TqpxUserDataSet&, const std::string& name, Value& v) {
    if (name == "N") v = Value(row);  // the later callback wins
  };
  std::vector<std::string> seen;
  ds.First();
  while (!ds.Eof() && seen.size() < 10) {
    seen.push_back(ds.GetDisplayText("Name") + "/" + ds.GetDisplayText("N"));
    ds.Next();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Name0/0", "Name1/1", "Name2/2", "Name3/3"}));
  // The field text "Name\r\nN" gives two fields.
  EXPECT_EQ(ds.FieldsCount(), 2);
  EXPECT_TRUE(ds.HasField("name"));
}

// Without OnCheckEOF only the range count ends the walk.
TEST(UserDataSetTest, RangeCountLimitsAHostDataset) {
  TqpxUserDataSet ds;
  ds.SetRangeEnd(reCount);
  ds.SetRangeEndCount(3);
  int nexts = 0;
  ds.OnNext = [&](TqpxDataSet&) { ++nexts; };
  std::vector<int> recNos;
  ds.First();
  while (!ds.Eof() && recNos.size() < 10) {
    recNos.push_back(ds.RecNo());
    ds.Next();
  }
  EXPECT_EQ(recNos, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(nexts, 2);  // the step past the range does not reach the host
  EXPECT_EQ(ds.RecordCount(), 3);
  // A count of zero makes the range empty from First on.
  ds.SetRangeEndCount(0);
  ds.First();
  EXPECT_TRUE(ds.Eof());
}

TEST(DataSetNamesTest, UserNameRules) {
  TqpxUserDataSet ds;
  ds.SetName("Orders");
  EXPECT_EQ(ds.GetUserName(), "Orders");  // the first name becomes the user name
  ds.SetUserName("All orders");
  ds.SetName("Orders2");
  EXPECT_EQ(ds.GetUserName(), "All orders");
  // Empty and blank user names are rejected, and the earlier user name is kept.
  for (const char* bad : {"", "   "}) {
    try {
      ds.SetUserName(bad);
      FAIL() << "accepted '" << bad << "'";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid property value");
    }
  }
  EXPECT_EQ(ds.GetUserName(), "All orders");
}

// Find ignores case and skips datasets owned by a report other than the one given.
TEST(DataSetListTest, FindsByUserNameAndSkipsOtherReports) {
  RegisterReportClasses();
  TqpxReport a, b;
  auto* inB = TqpxComponent::Create<TqpxUserDataSet>(&b);
  inB->SetUserName("Shared");
  EXPECT_EQ(qpxDataSets().Find("shared", &a), nullptr);
  EXPECT_EQ(qpxDataSets().Find("SHARED", &b), inB);
  EXPECT_EQ(a.FindDataSet(nullptr, "Shared"), nullptr);
  {
    // A dataset that belongs to no report is found from any report.
    TqpxUserDataSet free;
    free.SetUserName("Shared");
    EXPECT_EQ(a.FindDataSet(nullptr, "Shared"), &free);
    EXPECT_TRUE(qpxDataSets().Contains(&free));
  }
  EXPECT_EQ(a.FindDataSet(nullptr, "Shared"), nullptr);  // destroyed datasets leave the list
}

// Four threads each create 200 datasets named after the thread and find their own; a thread's name
// is used by no other thread, so 4 times 200 gives 800.
TEST(DataSetListTest, ConcurrentUseUnderTheLock) {
  std::atomic<int> found{0};
  auto worker = [&](int id) {
    for (int i = 0; i < 200; ++i) {
      TqpxUserDataSet ds;
      ds.SetUserName("T" + std::to_string(id));
      if (qpxDataSets().Find("T" + std::to_string(id)) == &ds) ++found;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(worker, t);
  for (auto& t : threads) t.join();
  EXPECT_EQ(found.load(), 800);
  // Once the threads have joined, no name starting with T remains, since each dataset left the
  // list when destroyed.
  for (TqpxDataSet* ds : qpxDataSets().Snapshot()) EXPECT_NE(ds->GetUserName().rfind("T", 0), 0u);
}

}  // namespace
}  // namespace qpx
