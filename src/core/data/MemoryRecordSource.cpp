/*
 * Serves rows held in memory through the record-source interface: AddRow appends rows, Open builds
 * one field object per definition, and the cursor moves by index over rows_. Field objects hold no
 * values; each reads its column of the owner's current row on every call, so they follow
 * navigation without being refreshed. Bookmarks are pairs of a token and a row index, kept until
 * freed.
 */
#include "core/data/MemoryRecordSource.h"

#include <algorithm>

#include "core/data/DataSetUtil.h"

namespace qpx {

class TqpxMemoryRecordSource::Field : public TqpxSourceField {
public:
  Field(TqpxMemoryRecordSource& owner, std::size_t column) : owner_(owner), column_(column) {}
  const std::string& Name() const override { return owner_.defs_[column_].name; }
  FieldKind Kind() const override { return owner_.defs_[column_].kind; }
  bool IsNull() const override { return Raw().IsEmptyOrNull(); }
  Value AsValue() const override {
    const Value& v = Raw();
    // An explicitly empty value is reported as Null, matching IsNull.
    return v.IsEmpty() ? Value::Null() : v;
  }
  std::string DisplayText() const override {
    const Value& v = Raw();
    if (v.IsEmptyOrNull()) return {};
    if (v.Kind() == ValueKind::DateTime) return FormatDateTime(v.GetDateTime());
    return v.ToString();
  }
  int DisplayWidth() const override {
    const auto& d = owner_.defs_[column_];
    // Definitions without a size, such as non-string kinds, fall back to 10 characters.
    return d.size > 0 ? d.size : 10;
  }
  std::string BlobBytes() const override { return IsNull() ? std::string() : Raw().ToString(); }

private:
  const Value& Raw() const {
    static const Value kNull = Value::Null();
    // A position with no row behind it (cur_ 0 over empty rows_), or a column past the end of a
    // short row, reads as the shared null value.
    if (owner_.cur_ < 0 || owner_.cur_ >= static_cast<std::int64_t>(owner_.rows_.size())) return kNull;
    const auto& row = owner_.rows_[static_cast<std::size_t>(owner_.cur_)];
    return column_ < row.size() ? row[column_] : kNull;
  }
  TqpxMemoryRecordSource& owner_;
  std::size_t column_;
};

TqpxMemoryRecordSource::TqpxMemoryRecordSource(std::string name, std::vector<TqpxSourceFieldDef> fields)
    : name_(std::move(name)), defs_(std::move(fields)) {}

TqpxMemoryRecordSource::~TqpxMemoryRecordSource() = default;

void TqpxMemoryRecordSource::AddRow(std::vector<Value> values) {
  if (values.size() > defs_.size())
    throw Exception(name_ + ": a row has " + std::to_string(values.size()) + " values for " +
                    std::to_string(defs_.size()) + " fields");
  rows_.push_back(std::move(values));
}

void TqpxMemoryRecordSource::MoveTo(std::int64_t index) {
  // Clamps into 0..count-1: with 5 rows, MoveTo(9) lands on 4 and MoveTo(-3) on 0; with no rows it
  // stays at 0 and eof_ is set.
  cur_ = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(0, RecordCount() - 1));
  eof_ = rows_.empty();
}

void TqpxMemoryRecordSource::ChangeFields(std::vector<TqpxSourceFieldDef> fields) {
  defs_ = std::move(fields);
  // A closed source gets its field objects from the new defs_ when it is next opened.
  if (active_) BuildFields();
  NotifyFieldsChanged();
}

void TqpxMemoryRecordSource::BuildFields() {
  fields_.clear();
  for (std::size_t i = 0; i < defs_.size(); ++i) fields_.push_back(std::make_unique<Field>(*this, i));
}

void TqpxMemoryRecordSource::Open() {
  if (active_) return;
  active_ = true;
  BuildFields();
  // Open leaves cur_ alone, so a position set by MoveTo before the run is kept.
  eof_ = rows_.empty();
  NotifyAfterOpen();
}

void TqpxMemoryRecordSource::Close() {
  if (!active_) return;
  NotifyBeforeClose();
  active_ = false;
  fields_.clear();
}

void TqpxMemoryRecordSource::First() {
  cur_ = 0;
  eof_ = rows_.empty();
}

void TqpxMemoryRecordSource::Next() {
  // Past the end, Next does nothing: with 3 rows, a Next from index 2 sets eof_ and cur_ stays 2.
  if (eof_) return;
  if (cur_ + 1 >= RecordCount())
    eof_ = true;  // stays on the last record, as database cursors do
  else
    ++cur_;
}

void TqpxMemoryRecordSource::Prior() {
  if (cur_ > 0) --cur_;
  // The end flag is cleared whenever rows exist: from the end state with 3 rows, Prior moves from
  // index 2 to 1.
  eof_ = rows_.empty();
}

// A closed source reports end of data whatever eof_ holds.
bool TqpxMemoryRecordSource::Eof() const { return !active_ || eof_; }

std::vector<std::string> TqpxMemoryRecordSource::FieldNames() {
  std::vector<std::string> names;
  for (const auto& d : defs_) names.push_back(d.name);
  return names;
}

TqpxSourceField* TqpxMemoryRecordSource::FindField(const std::string& name) {
  for (auto& f : fields_)
    if (dsutil::SameText(f->Name(), name)) return f.get();
  return nullptr;
}

TqpxRecordSource::Bookmark TqpxMemoryRecordSource::GetBookmark() {
  // Tokens count up from 1 and are never reused; each call adds an entry, even for a row already
  // marked.
  Bookmark b = nextBookmark_++;
  bookmarks_.emplace_back(b, cur_);
  return b;
}

void TqpxMemoryRecordSource::GotoBookmark(Bookmark bookmark) {
  for (auto& [b, index] : bookmarks_)
    if (b == bookmark) {
      cur_ = index;
      eof_ = rows_.empty();
      return;
    }
  throw Exception(name_ + ": unknown bookmark");
}

void TqpxMemoryRecordSource::FreeBookmark(Bookmark bookmark) {
  std::erase_if(bookmarks_, [&](const auto& p) { return p.first == bookmark; });
}

bool TqpxMemoryRecordSource::IsCurrentRecord(Bookmark bookmark) {
  for (auto& [b, index] : bookmarks_)
    if (b == bookmark) return index == cur_;
  // Unknown or freed bookmarks never match.
  return false;
}

}  // namespace qpx
