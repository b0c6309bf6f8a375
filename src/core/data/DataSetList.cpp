/*
 * Keeps the shared set of live datasets behind one recursive mutex. Add ignores a pointer already
 * present, Remove erases every copy, and Find returns the first dataset with the user name,
 * ignoring case, that no other report owns. Lock and Unlock take the same recursive mutex, so a
 * thread holding it may still call these methods.
 */
#include "core/data/DataSetList.h"

#include <algorithm>

#include "core/data/DataSet.h"
#include "core/data/DataSetUtil.h"

namespace qpx {

void TqpxDataSetList::Add(TqpxDataSet* ds) {
  std::lock_guard lock(mutex_);
  if (std::find(items_.begin(), items_.end(), ds) == items_.end()) items_.push_back(ds);
}

void TqpxDataSetList::Remove(TqpxDataSet* ds) {
  std::lock_guard lock(mutex_);
  items_.erase(std::remove(items_.begin(), items_.end(), ds), items_.end());
}

bool TqpxDataSetList::Contains(const TqpxDataSet* ds) {
  std::lock_guard lock(mutex_);
  return std::find(items_.begin(), items_.end(), ds) != items_.end();
}

TqpxDataSet* TqpxDataSetList::Find(std::string_view userName, const TqpxReport* report) {
  std::lock_guard lock(mutex_);
  for (TqpxDataSet* ds : items_) {
    if (!dsutil::SameText(ds->GetUserName(), userName)) continue;
    const TqpxReport* owner = ds->Report();
    // A search without a report, or a dataset without an owner, matches any pairing.
    if (report && owner && owner != report) continue;
    return ds;
  }
  return nullptr;
}

std::vector<TqpxDataSet*> TqpxDataSetList::Snapshot() {
  std::lock_guard lock(mutex_);
  return items_;
}

TqpxDataSetList& qpxDataSets() {
  // A function-local static is built once, on first use, even when several threads call at once.
  static TqpxDataSetList list;
  return list;
}

}  // namespace qpx
