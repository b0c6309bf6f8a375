#pragma once
// The process-wide list of datasets. Reports on several threads may create, destroy and look up
// datasets at once, so every insertion, removal and search takes the list's lock.
#include <mutex>
#include <string_view>
#include <vector>

namespace qpx {

class TqpxDataSet;
class TqpxReport;

class TqpxDataSetList {
public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

  void Add(TqpxDataSet* ds);
  void Remove(TqpxDataSet* ds);
  bool Contains(const TqpxDataSet* ds);
  // The dataset whose user name equals `userName` ignoring case, skipping datasets that belong to a
  // report other than `report` (nullptr: any report).
  TqpxDataSet* Find(std::string_view userName, const TqpxReport* report = nullptr);
  // A copy of the list taken under the lock.
  std::vector<TqpxDataSet*> Snapshot();

private:
  std::recursive_mutex mutex_;
  std::vector<TqpxDataSet*> items_;
};

TqpxDataSetList& qpxDataSets();

}  // namespace qpx
