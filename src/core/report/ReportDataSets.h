#pragma once
// The datasets a report uses (written in templates as its "Datasets" element) and those a host enables.
#include <memory>
#include <string>
#include <vector>

#include "meta/Object.h"

namespace qpx {

class TqpxDataSet;
class TqpxReport;
class TqpxXMLItem;

class TqpxDataSetItem {
public:
  explicit TqpxDataSetItem(TqpxReport* report = nullptr) : report_(report) {}

  // The dataset, nullptr when none was found or it was destroyed since.
  TqpxDataSet* GetDataSet() const;
  // Also copies the dataset's user name into DataSetName.
  void SetDataSet(TqpxDataSet* ds);
  // The dataset's current user name when a dataset is set, else the stored name.
  std::string GetDataSetName() const;
  // Looks the dataset up by name (an empty name clears the reference).
  void SetDataSetName(const std::string& name);

  // The reference text a template gave ("ReportData.CustomersDS"), kept while it cannot be resolved
  // so that saving loses nothing.
  std::string DataSetRef;

  // A dataset was set and has been destroyed since.
  bool DataSetIsGone() const noexcept { return dataSet_.IsDangling(); }

private:
  TqpxReport* report_;
  ObjectRef dataSet_;
  std::string name_;
};

class TqpxReportDataSets {
public:
  explicit TqpxReportDataSets(TqpxReport* report) : report_(report) {}

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TqpxDataSetItem& Items(int index);
  const TqpxDataSetItem& Items(int index) const;
  TqpxDataSetItem& Add();
  TqpxDataSetItem& Add(TqpxDataSet* ds);
  void Delete(int index);
  void Clear() noexcept { items_.clear(); }

  // The item of a dataset, or nullptr.
  TqpxDataSetItem* Find(const TqpxDataSet* ds);
  // The first item whose dataset's user name or component name equals `name` ignoring case.
  TqpxDataSetItem* Find(const std::string& name);
  // Frees the item whose dataset has that user name.
  void Delete(const std::string& name);
  // Drops items whose dataset was destroyed (a destroyed dataset leaves the report's lists).
  void DropDestroyed();

  // Sets every dataset's report and initialises it; finalises them after a run.
  void Initialize();
  void Finalize();

  void SaveToXMLItem(TqpxXMLItem& item) const;
  void LoadFromXMLItem(const TqpxXMLItem& item);

private:
  TqpxReport* report_;
  std::vector<std::unique_ptr<TqpxDataSetItem>> items_;
};

}  // namespace qpx
