#include "demodata/ReportDataSets.h"

#include "core/data/DataSetUtil.h"
#include "demodata/FieldValue.h"

namespace qpx {

TqpxSourceFieldKind SourceKindOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::Boolean: return TqpxSourceFieldKind::Boolean;
    case FieldKind::SmallInt:
    case FieldKind::Integer:
    case FieldKind::AutoInc: return TqpxSourceFieldKind::Integer;
    case FieldKind::LargeInt: return TqpxSourceFieldKind::LargeInt;
    // Decimals arrive as doubles, so they are floats to the report as well.
    case FieldKind::Float:
    case FieldKind::Decimal: return TqpxSourceFieldKind::Float;
    case FieldKind::Currency: return TqpxSourceFieldKind::Currency;
    case FieldKind::Date: return TqpxSourceFieldKind::Date;
    case FieldKind::DateTime: return TqpxSourceFieldKind::DateTime;
    // Text of the databases is UTF-8: the wide kinds, so that character counts are right.
    case FieldKind::String: return TqpxSourceFieldKind::WideString;
    case FieldKind::Memo: return TqpxSourceFieldKind::WideMemo;
    case FieldKind::Blob:
    case FieldKind::Graphic: return TqpxSourceFieldKind::Blob;
    case FieldKind::Unknown: break;
  }
  return TqpxSourceFieldKind::Other;
}

class TDbRecordSource::Field : public TqpxSourceField {
public:
  Field(DbDataSet& ds, int index)
      : ds_(ds), index_(index), name_(ds.FieldAt(index).name), kind_(SourceKindOf(ds.FieldAt(index).kind)) {}
  const std::string& Name() const override { return name_; }
  TqpxSourceFieldKind Kind() const override { return kind_; }
  bool IsNull() const override { return !Live() || ds_.Value(index_).type == CellType::Null; }
  Value AsValue() const override {
    return Live() ? CellToValue(ds_.Value(index_), ds_.FieldAt(index_).kind) : Value::Null();
  }
  std::string DisplayText() const override { return IsNull() ? std::string() : ds_.DisplayText(index_); }
  int DisplayWidth() const override { return Live() ? ds_.FieldAt(index_).DisplayWidth() : 0; }
  std::string BlobBytes() const override {
    if (!Live()) return {};
    Cell c = ds_.Value(index_);
    if (c.type == CellType::Text || c.type == CellType::Bytes) return std::string(c.s);
    return {};
  }

private:
  // False once the cursor was closed or its fields changed under this object: it then reads as null
  // instead of reopening the cursor or reading another field.
  bool Live() const {
    return ds_.Active() && index_ < ds_.FieldCount() && dsutil::SameText(ds_.FieldAt(index_).name, name_);
  }

  DbDataSet& ds_;
  int index_;
  std::string name_;
  TqpxSourceFieldKind kind_;
};

TDbRecordSource::TDbRecordSource(DbDataSet& ds) : ds_(ds) {}
TDbRecordSource::~TDbRecordSource() = default;

std::string TDbRecordSource::SourceName() const { return ds_.Name() + " " + ds_.SourceDescription(); }

void TDbRecordSource::Open() {
  if (ds_.Active() && !fields_.empty()) return;
  ds_.Open();
  BuildFields();
  NotifyAfterOpen();
}

void TDbRecordSource::Close() {
  if (!ds_.Active()) return;
  NotifyBeforeClose();
  fields_.clear();
  retired_.clear();
  ds_.Close();
}

void TDbRecordSource::First() { ds_.First(); }
void TDbRecordSource::Next() { ds_.Next(); }
void TDbRecordSource::Prior() { ds_.Prior(); }
// A closed cursor has no records; the dataset layer would open it to answer.
bool TDbRecordSource::Eof() const { return !ds_.Active() || ds_.Eof(); }
std::int64_t TDbRecordSource::RecordCount() { return ds_.Active() ? ds_.RecordCount() : 0; }

std::vector<TqpxSourceFieldDef> TDbRecordSource::FieldDefs() {
  std::vector<TqpxSourceFieldDef> defs;
  int n = ds_.FieldCount();  // opens the cursor: the fields are only known from the database
  for (int i = 0; i < n; ++i) {
    const DbField& f = ds_.FieldAt(i);
    defs.push_back(TqpxSourceFieldDef{f.name, SourceKindOf(f.kind), IsTextKind(f.kind) ? f.size : 0});
  }
  return defs;
}

std::vector<std::string> TDbRecordSource::FieldNames() { return ds_.FieldNames(); }

void TDbRecordSource::BuildFields() {
  fields_.clear();
  int n = ds_.FieldCount();
  for (int i = 0; i < n; ++i) fields_.push_back(std::make_unique<Field>(ds_, i));
}

TqpxSourceField* TDbRecordSource::FindField(const std::string& name) {
  if (!ds_.Active()) return nullptr;
  // Opened through the dataset layer directly (a master opening its details, say), or reopened there
  // with other fields: the old field objects stay alive until Close, as listeners may still hold them.
  if (fields_.size() != static_cast<std::size_t>(ds_.FieldCount())) {
    bool changed = !fields_.empty();
    for (auto& f : fields_) retired_.push_back(std::move(f));
    BuildFields();
    if (changed) NotifyFieldsChanged();
  }
  int i = ds_.FindField(name);
  if (i < 0 || static_cast<std::size_t>(i) >= fields_.size()) return nullptr;
  return fields_[static_cast<std::size_t>(i)].get();
}

TqpxRecordSource::Bookmark TDbRecordSource::GetBookmark() { return ds_.Active() ? ds_.GetBookmark() : -1; }

void TDbRecordSource::GotoBookmark(Bookmark bookmark) {
  if (ds_.Active() && bookmark >= 0) ds_.GotoBookmark(bookmark);
}

bool TDbRecordSource::IsCurrentRecord(Bookmark bookmark) {
  return ds_.Active() && bookmark >= 0 && !ds_.Eof() && ds_.GetBookmark() == bookmark;
}

// ---- the report datasets ------------------------------------------------------------------------

TDemoReportDataSets::TDemoReportDataSets(const std::vector<const TDemoDataSet*>& datasets) {
  for (const TDemoDataSet* d : datasets) {
    if (!d || !d->source) continue;
    auto ds = std::make_unique<TqpxDBDataset>();
    ds->SetName(d->componentName);
    ds->SetUserName(d->userName);
    for (const std::string& line : d->fieldAliases) ds->FieldAliases().Add(line);
    ds->SetOwnedDataSet(std::make_unique<TDbRecordSource>(*d->source));
    datasets_.push_back(std::move(ds));
  }
}

TDemoReportDataSets::~TDemoReportDataSets() {
  // Details go before their masters' cursors are closed under them.
  for (auto it = datasets_.rbegin(); it != datasets_.rend(); ++it) it->reset();
}

TqpxDBDataset* TDemoReportDataSets::Find(std::string_view userName) const {
  for (const auto& ds : datasets_)
    if (dsutil::SameText(ds->GetUserName(), userName)) return ds.get();
  return nullptr;
}

std::vector<TqpxDBDataset*> TDemoReportDataSets::DataSets() const {
  std::vector<TqpxDBDataset*> out;
  for (const auto& ds : datasets_) out.push_back(ds.get());
  return out;
}

}  // namespace qpx
