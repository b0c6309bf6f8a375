/*
 * Connects database cursors to report datasets. TDbRecordSource wraps a DbCursor as a record
 * source and hands out field objects that check, on each read, that the cursor is open and the
 * column at their index still has their name. TDatabaseTables makes a table object and a dataset
 * definition for each table of a database. TBoundDataSets builds a TqpxDBDataset owning a
 * TDbRecordSource for each definition. TDataBinding holds databases, tables and bound datasets and
 * destroys them in reverse order. Bind builds the bound datasets only once, so definitions added
 * later are not bound.
 */
#include "core/data/DatabaseBinding.h"

#include <limits>

#include "platform/AsciiCase.h"

namespace qpx {

Value CellToValue(const Cell& c, FieldKind kind) {
  switch (c.type) {
    case CellType::Null: return Value::Null();
    case CellType::Bool: return Value(c.i != 0);
    case CellType::Int:
      // Integers fit in 32 bits unless the field is LargeInt: 5 in an Integer field gives an
      // int32, 5 in a LargeInt field and 3000000000 in any field give an int64.
      if (kind != FieldKind::LargeInt && c.i >= std::numeric_limits<std::int32_t>::min() &&
          c.i <= std::numeric_limits<std::int32_t>::max())
        return Value(static_cast<std::int32_t>(c.i));
      return Value(static_cast<std::int64_t>(c.i));
    case CellType::Float: return Value(c.d);
    // Currency cells hold a scaled integer in c.i, which Currency::FromScaled turns back into a
    // currency value.
    case CellType::Currency: return Value(Currency::FromScaled(c.i));
    case CellType::DateTime: return Value(DateTime{c.d});
    case CellType::Text: case CellType::Bytes: return Value(std::string(c.s));
  }
  // Reached only for a cell type outside the listed cases.
  return Value::Null();
}

// ---- the record source --------------------------------------------------------------------------

class TDbRecordSource::Field : public TqpxSourceField {
public:
  Field(DbCursor& ds, int index) : ds_(ds), index_(index), name_(ds.FieldAt(index).name), kind_(ds.FieldAt(index).kind) {}
  const std::string& Name() const override { return name_; }
  FieldKind Kind() const override { return kind_; }
  // A field that is no longer live reads as null, so its value, display text and blob are all
  // empty.
  bool IsNull() const override { return !Live() || ds_.Value(index_).type == CellType::Null; }
  Value AsValue() const override { return Live() ? CellToValue(ds_.Value(index_), kind_) : Value::Null(); }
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
    // The name check catches a cursor reopened with other columns, where the same index now holds
    // a different field.
    return ds_.Active() && index_ < ds_.FieldCount() && SameText(ds_.FieldAt(index_).name, name_);
  }

  DbCursor& ds_;
  int index_;
  std::string name_;
  FieldKind kind_;
};

TDbRecordSource::TDbRecordSource(DbCursor& ds) : ds_(ds) {}
TDbRecordSource::~TDbRecordSource() = default;

std::string TDbRecordSource::SourceName() const { return ds_.Name() + " " + ds_.SourceDescription(); }

void TDbRecordSource::Open() {
  // Opening is skipped only when the cursor is active and its field objects exist, so an active
  // cursor without them still gets fields and the after-open notice.
  if (ds_.Active() && !fields_.empty()) return;
  ds_.Open();
  BuildFields();
  NotifyAfterOpen();
}

void TDbRecordSource::Close() {
  if (!ds_.Active()) return;
  // Listeners hear of the close before the field objects go, so they can drop their pointers
  // first; retired field objects are released here too.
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
  // From the statement's description: knowing the fields reads no row.
  for (const DbField& f : ds_.DescribeFields())
    defs.push_back(TqpxSourceFieldDef{f.name, f.kind, IsTextKind(f.kind) ? f.size : 0});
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
    // The first build tells no one. Replacing existing fields notifies listeners, so datasets mark
    // their caches stale.
    bool changed = !fields_.empty();
    // Retired objects are kept alive rather than destroyed, because listeners may still hold
    // pointers to them.
    for (auto& f : fields_) retired_.push_back(std::move(f));
    BuildFields();
    if (changed) NotifyFieldsChanged();
  }
  int i = ds_.FindField(name);
  // An index the cursor reports beyond the built fields yields nullptr rather than an out-of-range
  // read.
  if (i < 0 || static_cast<std::size_t>(i) >= fields_.size()) return nullptr;
  return fields_[static_cast<std::size_t>(i)].get();
}

// A closed cursor gives the bookmark -1, which GotoBookmark and IsCurrentRecord ignore.
TqpxRecordSource::Bookmark TDbRecordSource::GetBookmark() { return ds_.Active() ? ds_.GetBookmark() : -1; }

void TDbRecordSource::GotoBookmark(Bookmark bookmark) {
  if (ds_.Active() && bookmark >= 0) ds_.GotoBookmark(bookmark);
}

bool TDbRecordSource::IsCurrentRecord(Bookmark bookmark) {
  // At end of data no record is current, so the check fails even when the cursor's bookmark
  // matches.
  return ds_.Active() && bookmark >= 0 && !ds_.Eof() && ds_.GetBookmark() == bookmark;
}

// ---- definitions and tables ---------------------------------------------------------------------

namespace {
// A line without '=' is all field side, and its alias side (RightOf) is empty.
std::string_view LeftOf(std::string_view line) { return line.substr(0, line.find('=')); }
std::string_view RightOf(std::string_view line) {
  std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}
// A component name for a table: letters, digits and "_" only, not starting with a digit
// ("Order Details" -> "Order_Details").
std::string ComponentName(std::string_view table) {
  std::string out;
  for (char c : table) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    out += ok ? c : '_';
  }
  // An empty name or one starting with a digit gets a leading underscore: "9 Lives" becomes
  // "_9_Lives", and "" becomes "_".
  if (out.empty() || (out[0] >= '0' && out[0] <= '9')) out.insert(out.begin(), '_');
  return out;
}
}  // namespace

std::vector<std::string> TDbDataSetDef::VisibleFields() const {
  std::vector<std::string> out;
  // Follows the same rules as TqpxDBDataset::GetFieldList: with aliases only their unhidden alias
  // sides, otherwise the source's field names.
  if (!fieldAliases.empty()) {
    for (const std::string& line : fieldAliases)
      if (!line.empty() && line[0] != '-') out.emplace_back(RightOf(line));
    return out;
  }
  return source->FieldNames();
}

std::string TDbDataSetDef::ConvertAlias(std::string_view alias) const {
  for (const std::string& line : fieldAliases)
    if (SameText(RightOf(line), alias)) return std::string(LeftOf(line));
  return std::string(alias);
}

std::string TDbDataSetDef::GetAlias(std::string_view field) const {
  for (const std::string& line : fieldAliases)
    if (SameText(LeftOf(line), field)) return std::string(RightOf(line));
  return std::string(field);
}

TDatabaseTables::TDatabaseTables(Database& db) {
  for (const std::string& name : db.TableNames()) {
    tables_.push_back(std::make_unique<DbTable>(name, name));
    tables_.back()->SetDatabase(&db);
  }
  // Each table's definition uses the table name as user name, a sanitized copy as component name
  // and no aliases.
  for (auto& t : tables_) datasets_.push_back(TDbDataSetDef{ComponentName(t->Name()), t->Name(), t.get(), {}});
}

std::vector<const TDbDataSetDef*> TDatabaseTables::DataSets() const {
  std::vector<const TDbDataSetDef*> out;
  for (const TDbDataSetDef& d : datasets_) out.push_back(&d);
  return out;
}

// ---- the report datasets ------------------------------------------------------------------------

TBoundDataSets::TBoundDataSets(const std::vector<const TDbDataSetDef*>& datasets) {
  for (const TDbDataSetDef* d : datasets) {
    // Definitions without a source cannot be bound and are skipped.
    if (!d || !d->source) continue;
    auto ds = std::make_unique<TqpxDBDataset>();
    ds->SetName(d->componentName);
    ds->SetUserName(d->userName);
    for (const std::string& line : d->fieldAliases) ds->FieldAliases().Add(line);
    // Each dataset owns its TDbRecordSource wrapper but not the cursor behind it, which stays with
    // its definition's owner.
    ds->SetOwnedDataSet(std::make_unique<TDbRecordSource>(*d->source));
    datasets_.push_back(std::move(ds));
  }
}

TBoundDataSets::~TBoundDataSets() {
  // Details go before their masters' cursors are closed under them.
  for (auto it = datasets_.rbegin(); it != datasets_.rend(); ++it) it->reset();
}

TqpxDBDataset* TBoundDataSets::Find(std::string_view userName) const {
  for (const auto& ds : datasets_)
    if (SameText(ds->GetUserName(), userName)) return ds.get();
  return nullptr;
}

std::vector<TqpxDBDataset*> TBoundDataSets::DataSets() const {
  std::vector<TqpxDBDataset*> out;
  for (const auto& ds : datasets_) out.push_back(ds.get());
  return out;
}

// ---- the binding --------------------------------------------------------------------------------

TDataBinding::~TDataBinding() {
  // Report datasets, then the tables' cursors, then their databases.
  bound_.reset();
  // Table cursors are cleared before the databases they were given.
  tables_.clear();
  databases_.clear();
}

void TDataBinding::AddDataSets(const std::vector<const TDbDataSetDef*>& datasets) {
  given_.insert(given_.end(), datasets.begin(), datasets.end());
}

void TDataBinding::AddDatabase(std::unique_ptr<Database> db) {
  tables_.push_back(std::make_unique<TDatabaseTables>(*db));
  databases_.push_back(std::move(db));
}

void TDataBinding::Bind() {
  // Built on the first call only; later calls keep the existing datasets.
  if (!bound_) bound_ = std::make_unique<TBoundDataSets>(DataSets());
}

std::vector<const TDbDataSetDef*> TDataBinding::DataSets() const {
  // Given definitions come first, so Find prefers them over a table definition with the same name.
  std::vector<const TDbDataSetDef*> all = given_;
  for (const auto& t : tables_)
    for (const TDbDataSetDef* d : t->DataSets()) all.push_back(d);
  return all;
}

const TDbDataSetDef* TDataBinding::Find(std::string_view name) const {
  for (const TDbDataSetDef* d : DataSets())
    if (SameText(d->userName, name) || SameText(d->componentName, name)) return d;
  return nullptr;
}

}  // namespace qpx
