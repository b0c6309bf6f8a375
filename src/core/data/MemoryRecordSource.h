#pragma once
// A record source over rows kept in memory: for hosts that compute their data, and for tests.
#include <memory>
#include <string>
#include <vector>

#include "core/data/RecordSource.h"

namespace qpx {

class TqpxMemoryRecordSource : public TqpxRecordSource {
public:
  TqpxMemoryRecordSource(std::string name, std::vector<TqpxSourceFieldDef> fields);
  ~TqpxMemoryRecordSource() override;

  // Appends a row; missing trailing values are null. Throws when the row has more values than fields.
  void AddRow(std::vector<Value> values);
  // Aggregate field names listed after the ordinary ones (they have no field objects).
  void SetAggregateFieldNames(std::vector<std::string> names) { aggregates_ = std::move(names); }
  void SetHasMaster(bool value) { hasMaster_ = value; }
  // Moves to a record by index (as a host browsing the data would before a run).
  void MoveTo(std::int64_t index);
  std::int64_t CurrentIndex() const noexcept { return cur_; }
  // Replaces the field set (tells listeners, as a re-executed query would).
  void ChangeFields(std::vector<TqpxSourceFieldDef> fields);
  // Bookmarks handed out and not freed yet.
  std::size_t OpenBookmarks() const noexcept { return bookmarks_.size(); }

  std::string SourceName() const override { return name_; }
  bool Active() const override { return active_; }
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override;
  std::int64_t RecordCount() override { return static_cast<std::int64_t>(rows_.size()); }
  std::vector<TqpxSourceFieldDef> FieldDefs() override { return defs_; }
  std::vector<std::string> FieldNames() override;
  std::vector<std::string> AggregateFieldNames() override { return aggregates_; }
  TqpxSourceField* FindField(const std::string& name) override;
  Bookmark GetBookmark() override;
  void GotoBookmark(Bookmark bookmark) override;
  void FreeBookmark(Bookmark bookmark) override;
  bool IsCurrentRecord(Bookmark bookmark) override;
  bool HasMaster() const override { return hasMaster_; }

private:
  class Field;
  void BuildFields();

  std::string name_;
  std::vector<TqpxSourceFieldDef> defs_;
  std::vector<std::string> aggregates_;
  std::vector<std::vector<Value>> rows_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<std::pair<Bookmark, std::int64_t>> bookmarks_;
  Bookmark nextBookmark_ = 1;
  std::int64_t cur_ = 0;
  bool eof_ = true;
  bool active_ = false;
  bool hasMaster_ = false;
};

}  // namespace qpx
