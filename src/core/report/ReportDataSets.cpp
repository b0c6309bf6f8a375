/*
 * Keeps the list of datasets a report uses. Each TqpxDataSetItem holds its dataset through an
 * ObjectRef, so a destroyed dataset reads back as null instead of a stale pointer. An item keeps
 * both a resolved dataset and a name. When no dataset resolves, the template's reference text
 * stays in DataSetRef so that saving writes it back. Find, Initialize and Finalize first call
 * DropDestroyed to prune items whose dataset has died. The list saves to and loads from "item" XML
 * children with DataSet and DataSetName attributes, and loading resolves names through the owning
 * report.
 */
#include "core/report/ReportDataSets.h"

#include <stdexcept>

#include "core/data/DataSet.h"
#include "core/data/DataSetUtil.h"
#include "core/report/Report.h"
#include "xml/XML.h"

namespace qpx {

TqpxDataSet* TqpxDataSetItem::GetDataSet() const { return dataSet_.As<TqpxDataSet>(); }

void TqpxDataSetItem::SetDataSet(TqpxDataSet* ds) {
  dataSet_ = ObjectRef(ds);
  if (ds) {
    name_ = ds->GetUserName();
    // Once a real dataset is set, the unresolved reference text is no longer needed. SaveToXMLItem
    // then writes the dataset's own name instead. A null ds keeps both name_ and DataSetRef.
    DataSetRef.clear();
  }
}

std::string TqpxDataSetItem::GetDataSetName() const {
  // A live dataset's user name wins over name_, so a rename after SetDataSet shows here. name_
  // answers only while no dataset is set or after it was destroyed.
  if (TqpxDataSet* ds = GetDataSet()) return ds->GetUserName();
  return name_;
}

void TqpxDataSetItem::SetDataSetName(const std::string& name) {
  name_ = name;
  TqpxDataSet* ds = nullptr;
  // With an empty name or no report, the reference becomes null, while name_ still keeps the text.
  if (!name.empty() && report_) ds = report_->FindDataSet(nullptr, name);
  dataSet_ = ObjectRef(ds);
}

// ---- the list -------------------------------------------------------------------------------------

TqpxDataSetItem& TqpxReportDataSets::Items(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("dataset item index out of range");
  return *items_[static_cast<std::size_t>(index)];
}

const TqpxDataSetItem& TqpxReportDataSets::Items(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("dataset item index out of range");
  return *items_[static_cast<std::size_t>(index)];
}

// Each new item gets the list's report so that its SetDataSetName can resolve names.
TqpxDataSetItem& TqpxReportDataSets::Add() { return *items_.emplace_back(std::make_unique<TqpxDataSetItem>(report_)); }

TqpxDataSetItem& TqpxReportDataSets::Add(TqpxDataSet* ds) {
  TqpxDataSetItem& item = Add();
  item.SetDataSet(ds);
  return item;
}

void TqpxReportDataSets::Delete(int index) {
  // An out-of-range index is silently ignored here, unlike Items, which throws.
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

TqpxDataSetItem* TqpxReportDataSets::Find(const TqpxDataSet* ds) {
  DropDestroyed();
  // A null ds matches nothing, not even an item whose dataset is unset.
  for (auto& item : items_)
    if (ds && item->GetDataSet() == ds) return item.get();
  return nullptr;
}

TqpxDataSetItem* TqpxReportDataSets::Find(const std::string& name) {
  DropDestroyed();
  for (auto& item : items_) {
    TqpxDataSet* ds = item->GetDataSet();
    // Either the user name or the component name may match, ignoring case, and the first item in
    // list order wins.
    if (ds && (dsutil::SameText(ds->GetUserName(), name) || dsutil::SameText(ds->GetName(), name)))
      return item.get();
  }
  return nullptr;
}

void TqpxReportDataSets::Delete(const std::string& name) {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    TqpxDataSet* ds = items_[i]->GetDataSet();
    // Only the user name is compared and only the first match is erased. Destroyed items are not
    // pruned first.
    if (ds && dsutil::SameText(ds->GetUserName(), name)) {
      items_.erase(items_.begin() + static_cast<long>(i));
      return;
    }
  }
}

void TqpxReportDataSets::DropDestroyed() {
  // An item is dropped only when a dataset was once set and has since died. Items that never
  // resolved stay and keep their DataSetRef.
  std::erase_if(items_, [](const auto& item) { return item->GetDataSet() == nullptr && item->DataSetIsGone(); });
}

void TqpxReportDataSets::Initialize() {
  DropDestroyed();
  for (auto& item : items_)
    if (TqpxDataSet* ds = item->GetDataSet()) {
      ds->SetReportRef(report_);
      ds->Initialize();
    }
}

void TqpxReportDataSets::Finalize() {
  DropDestroyed();
  for (auto& item : items_)
    if (TqpxDataSet* ds = item->GetDataSet()) ds->Finalize();
}

void TqpxReportDataSets::SaveToXMLItem(TqpxXMLItem& parent) const {
  for (const auto& item : items_) {
    std::string text;
    std::string ref = item->DataSetRef;
    // A live dataset's component name replaces the stored text. An unresolved item loaded with
    // DataSet="X" writes X back unchanged.
    if (TqpxDataSet* ds = item->GetDataSet()) ref = ds->GetName();
    if (!ref.empty()) text += "DataSet=\"" + EscapeXMLValue(ref) + "\"";
    std::string name = item->GetDataSetName();
    // The separating space is added only after a first attribute. An item with neither attribute
    // saves with empty text.
    if (!name.empty()) text += std::string(text.empty() ? "" : " ") + "DataSetName=\"" + EscapeXMLValue(name) + "\"";
    parent.Add("item")->Text = text;
  }
}

void TqpxReportDataSets::LoadFromXMLItem(const TqpxXMLItem& parent) {
  // Any existing items are discarded before loading.
  Clear();
  for (std::size_t i = 0; i < parent.Count(); ++i) {
    const TqpxXMLItem& child = parent[i];
    if (!dsutil::SameText(child.Name, "item")) continue;
    TqpxDataSetItem& item = Add();
    item.SetDataSetName(child.GetProp("DataSetName"));
    // The DataSet text is kept only when DataSetName did not resolve.
    if (!item.GetDataSet()) item.DataSetRef = child.GetProp("DataSet");
  }
}

}  // namespace qpx
