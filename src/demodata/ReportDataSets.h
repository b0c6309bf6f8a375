#pragma once
// The demo's datasets as report datasets: each database dataset of the data module read through a
// record source, under the module's user name and field aliases, and entered in the process-wide
// dataset list where templates find them by user name.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/DBDataSet.h"
#include "core/data/RecordSource.h"
#include "demodata/ReportData.h"
#include "platform/data/DbDataSet.h"

namespace qpx {

// A record source over a cursor of the dataset layer. The cursor is not owned and must outlive the
// source; several sources may share one cursor's master-detail chain.
class TDbRecordSource : public TqpxRecordSource {
public:
  explicit TDbRecordSource(DbDataSet& ds);
  ~TDbRecordSource() override;

  DbDataSet& DataSet() const noexcept { return ds_; }

  std::string SourceName() const override;
  bool Active() const override { return ds_.Active(); }
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override;
  std::int64_t RecordCount() override;
  std::vector<TqpxSourceFieldDef> FieldDefs() override;
  std::vector<std::string> FieldNames() override;
  TqpxSourceField* FindField(const std::string& name) override;
  Bookmark GetBookmark() override;
  void GotoBookmark(Bookmark bookmark) override;
  void FreeBookmark(Bookmark) override {}
  bool IsCurrentRecord(Bookmark bookmark) override;
  bool HasMaster() const override { return ds_.Master() != nullptr; }

private:
  class Field;
  void BuildFields();

  DbDataSet& ds_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<std::unique_ptr<Field>> retired_;
};

// The storage kind a field of the dataset layer has for a report.
TqpxSourceFieldKind SourceKindOf(FieldKind kind);

// Report datasets for the given module datasets; they stay in the process-wide list exactly as long
// as this object lives. The module datasets (and their connections) must outlive it.
class TDemoReportDataSets {
public:
  explicit TDemoReportDataSets(const std::vector<const TDemoDataSet*>& datasets);
  ~TDemoReportDataSets();
  TDemoReportDataSets(const TDemoReportDataSets&) = delete;
  TDemoReportDataSets& operator=(const TDemoReportDataSets&) = delete;

  // By user name, ignoring case; nullptr when absent.
  TqpxDBDataset* Find(std::string_view userName) const;
  std::vector<TqpxDBDataset*> DataSets() const;

private:
  std::vector<std::unique_ptr<TqpxDBDataset>> datasets_;
};

}  // namespace qpx
