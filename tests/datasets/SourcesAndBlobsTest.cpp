// A database dataset reached through a data source, blobs copied into string lists and streams, and
// datasets looked up from any object of a report.
#include <gtest/gtest.h>

#include <memory>

#include "core/data/DBDataSet.h"
#include "core/data/MemoryRecordSource.h"
#include "core/report/Report.h"

namespace qpx {
namespace {

using K = FieldKind;

std::unique_ptr<TqpxMemoryRecordSource> Source(const std::string& name, int rows) {
  auto src = std::make_unique<TqpxMemoryRecordSource>(
      name, std::vector<TqpxSourceFieldDef>{{"Id", K::Integer, 0}, {"Memo", K::Memo, 0}, {"Wide", K::String, 20},
                                             {"Photo", K::Blob, 0}});
  for (int i = 1; i <= rows; ++i)
    src->AddRow({Value(i), i == 2 ? Value::Null() : Value("line one\r\nline two " + std::to_string(i)),
                 Value("wide " + std::to_string(i)), Value(std::string("\x89PNG\0\x01", 6))});
  return src;
}

std::vector<int> Ids(TqpxDataSet& ds) {
  std::vector<int> ids;
  ds.First();
  for (int guard = 0; !ds.Eof() && guard < 50; ++guard, ds.Next()) ids.push_back(ds.GetValue("Id").ToInt32());
  return ids;
}

TEST(DataSourceTest, OneOfDataSetAndDataSourceIsKept) {
  auto three = Source("three", 3);
  auto two = Source("two", 2);
  TqpxDataSource link(two.get());
  TqpxDBDataset ds;
  ds.SetUserName("Items");

  ds.SetDataSet(three.get());
  EXPECT_EQ(ds.EffectiveSource(), three.get());
  ds.SetDataSource(&link);  // clears DataSet
  EXPECT_EQ(ds.GetDataSet(), nullptr);
  EXPECT_EQ(ds.EffectiveSource(), two.get());
  ds.Initialize();
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2}));
  ds.Finalize();

  // The link may be pointed elsewhere between runs; the dataset follows it.
  link.SetDataSet(three.get());
  ds.Initialize();
  EXPECT_EQ(Ids(ds), (std::vector<int>{1, 2, 3}));
  ds.Finalize();

  ds.SetDataSet(two.get());  // clears DataSource
  EXPECT_EQ(ds.GetDataSource(), nullptr);
  EXPECT_EQ(ds.EffectiveSource(), two.get());

  // A link to nothing is a dataset without data.
  TqpxDataSource empty;
  ds.SetDataSource(&empty);
  EXPECT_EQ(ds.EffectiveSource(), nullptr);
  try {
    ds.Initialize();
    FAIL() << "a dataset without a source initialised";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("is not connected to data"), std::string::npos) << e.what();
  }
}

TEST(DataSourceTest, SwitchingSourcesLetsGoOfTheOldOne) {
  auto first = Source("first", 3);
  auto second = Source("second", 1);
  TqpxDataSource link(first.get());
  {
    TqpxDBDataset ds;
    ds.SetDataSource(&link);
    ds.SetRangeBegin(rbCurrent);
    first->Open();
    first->MoveTo(1);
    ds.Initialize();
    EXPECT_EQ(Ids(ds), (std::vector<int>{2, 3}));
    EXPECT_EQ(first->OpenBookmarks(), 1u);
    // Replaced mid-run: the old source's bookmark is released.
    ds.SetDataSet(second.get());
    EXPECT_EQ(first->OpenBookmarks(), 0u);
    ds.Initialize();
    EXPECT_EQ(Ids(ds), (std::vector<int>{1}));
  }
  // The dataset is gone: neither source may still call it (the sanitizer build sees a stale call).
  first->ChangeFields({{"Other", K::Integer, 0}});
  second->ChangeFields({{"Other", K::Integer, 0}});
}

TEST(AssignBlobTest, StringListsAndStreams) {
  auto src = Source("blobs", 3);
  TqpxDBDataset ds;
  ds.SetUserName("Blobs");
  ds.SetDataSet(src.get());
  ds.Initialize();
  ds.First();

  TStrings lines;
  ds.AssignBlobTo("Memo", lines);
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"line one", "line two 1"}));
  ds.AssignBlobTo("Wide", lines);
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"wide 1"}));

  MemoryStream photo;
  ds.AssignBlobTo("Photo", photo);
  EXPECT_EQ(photo.Position(), 0);  // rewound for the reader
  EXPECT_EQ(photo.ReadToEnd(), std::string("\x89PNG\0\x01", 6));

  // A null field leaves the target as it was.
  ds.Next();
  lines.SetText("kept");
  ds.AssignBlobTo("Memo", lines);
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"kept"}));
  MemoryStream untouched;
  ds.AssignBlobTo("Memo", untouched);
  EXPECT_EQ(untouched.Size(), 0);
  ds.Finalize();
}

TEST(AssignBlobTest, UserDatasetAsksTheHost) {
  TqpxUserDataSet ds;
  ds.Fields().SetText("Notes\r\nEmpty");
  ds.OnGetBlobValue = [](TqpxUserDataSet&, const std::string& field, Stream& target) {
    if (field == "Notes") target.Write(std::string("first\nsecond"));
  };
  TStrings lines;
  ds.AssignBlobTo("Notes", lines);
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"first", "second"}));
  lines.SetText("kept");
  ds.AssignBlobTo("Empty", lines);  // the host had nothing
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"kept"}));
}

TEST(FindDataSetTest, ObjectsSeeTheirReportsDatasets) {
  RegisterReportClasses();
  TqpxReport mine, other;
  auto* page = TqpxComponent::Create<TqpxReportComponent>(&mine);
  page->SetName("Holder");
  auto* local = TqpxComponent::Create<TqpxUserDataSet>(page);
  local->SetUserName("Orders");
  auto* foreign = TqpxComponent::Create<TqpxUserDataSet>(&other);
  foreign->SetUserName("Foreign");

  // The process-wide list, without the datasets of other reports.
  EXPECT_EQ(page->FindDataSet(nullptr, "orders"), local);
  EXPECT_EQ(page->FindDataSet(nullptr, "Foreign"), nullptr);
  // An object outside any report sees every dataset.
  TqpxReportComponent loose;
  EXPECT_EQ(loose.FindDataSet(nullptr, "Foreign"), foreign);

  // With the report's own lists only what the report lists is found.
  mine.EngineOptions().UseGlobalDataSetList = false;
  EXPECT_EQ(page->FindDataSet(nullptr, "Orders"), nullptr);
  mine.DataSets().Add(local);
  EXPECT_EQ(page->FindDataSet(nullptr, "ORDERS"), local);
}

}  // namespace
}  // namespace qpx
