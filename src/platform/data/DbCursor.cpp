/*
 * Opens tables and queries as cursors over a database, fetching result rows in batches into a row
 * store as navigation reaches them, and builds the field list from the result columns, lookup
 * declarations and calculated declarations. Master-detail links and lookups work through
 * per-cursor key indexes: a row's key columns are encoded as a string, mapped to the ascending row
 * numbers holding that key, and a detail shows only the rows indexed under its master's current
 * key. Each cursor records which other cursors point at it, so destroying one clears those
 * pointers. Every change of position bumps a row version, which details and calculated fields
 * compare to know when to recompute.
 */
#include "platform/data/DbCursor.h"

#include <algorithm>
#include <charconv>

#include "platform/AsciiCase.h"
#include "platform/Texts.h"
#include "platform/data/FieldFormat.h"

namespace qpx {

namespace {

std::string Lower(std::string_view s) { return LowerAscii(s); }

// Shared empty row list: a non-null view_ pointing here means "filtered, nothing visible", while a
// null view_ means every row is visible.
const std::vector<std::uint32_t> kNoRows;

void AppendNumberKey(std::string& key, double d) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d == 0 ? 0.0 : d);  // -0 and 0 are one key
  key += 'n';
  key.append(buf, r.ptr);
}

}  // namespace

// Empty names are dropped, so "A; ;B;" gives {"A", "B"} and an empty list gives {}.
std::vector<std::string> SplitFieldList(std::string_view list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Using <= lets the text after the last ';' (or the whole list when there is none) be handled as
  // one more part.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view part = list.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) out.emplace_back(part);
    start = end + 1;
  }
  return out;
}

int DbField::DisplayWidth() const {
  switch (kind) {
    // A string field with no positive size falls back to the default width of 10.
    case FieldKind::String: return size > 0 ? size : 10;
    case FieldKind::Date: case FieldKind::DateTime: return 20;
    case FieldKind::LargeInt: return 15;
    default: return 10;
  }
}

void CalcValues::Set(std::string_view field, DataValue value) {
  // FindField opens the dataset if needed; the name must belong to a calculated field, whose index
  // selects its slot in calcValues_.
  int i = ds_.FindField(field);
  if (i < 0 || ds_.fields_[static_cast<std::size_t>(i)].role != FieldRole::Calculated)
    throw DataError("dbFieldNotFound", Tr("dbFieldNotFound", "Field not found:") + " " + std::string(field));
  ds_.calcValues_[static_cast<std::size_t>(ds_.fields_[static_cast<std::size_t>(i)].index)] = std::move(value);
}

DbCursor::DbCursor(std::string name) : name_(std::move(name)) {}

DbCursor::~DbCursor() {
  // Each dependent clears its master or lookup pointer to this cursor, and a detail loses its
  // rows, so none keeps a pointer to this cursor once it is gone.
  for (DbCursor* d : dependents_) d->Detach(this);
  // Drop our own references first: RemoveDependent keeps us listed while any of them remains.
  std::vector<DbCursor*> used;
  if (master_) used.push_back(master_);
  master_ = nullptr;
  for (Lookup& l : lookups_) {
    if (l.dataset) used.push_back(l.dataset);
    l.dataset = nullptr;
  }
  // A cursor used both as master and as lookup may appear twice here; removing it twice does no
  // harm.
  for (DbCursor* ds : used) ds->RemoveDependent(this);
}

void DbCursor::AddDependent(DbCursor* ds) {
  // A cursor used in several roles is listed once.
  if (std::find(dependents_.begin(), dependents_.end(), ds) == dependents_.end()) dependents_.push_back(ds);
}

void DbCursor::RemoveDependent(DbCursor* ds) {
  // Still a dependent while it uses this dataset in another role.
  bool still = ds->master_ == this;
  for (const Lookup& l : ds->lookups_) still = still || l.dataset == this;
  if (!still) dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), ds), dependents_.end());
}

void DbCursor::Detach(DbCursor* other) {
  if (master_ == other) {
    master_ = nullptr;
    // An open detail whose master is gone shows no rows rather than all of them; Moved lets
    // calculated fields and this cursor's own details notice.
    view_ = Active() ? &kNoRows : nullptr;
    pos_ = 0;
    eof_ = bof_ = true;
    Moved();
  }
  for (Lookup& l : lookups_)
    if (l.dataset == other) l.dataset = nullptr;
}

void DbCursor::SetDatabase(Database* db) {
  // Closing first keeps an open store from outliving the database it was read from.
  if (Active()) Close();
  db_ = db;
}

FieldSetup& DbCursor::DefineField(const std::string& name) {
  for (FieldSetup& s : setups_)
    if (SameName(s.name, name)) return s;
  setups_.push_back(FieldSetup{});
  setups_.back().name = name;
  return setups_.back();
}

void DbCursor::AddLookupField(const std::string& name, const std::string& keyFields, DbCursor* lookup,
                               const std::string& lookupKeyFields, const std::string& resultField) {
  if (!lookup) throw DataError("dbNoLookup", Tr("dbNoLookup", "Lookup field without a lookup dataset") + ": " + name);
  Lookup l;
  l.name = name;
  l.keyFields = keyFields;
  l.dataset = lookup;
  l.lookupKeyFields = lookupKeyFields;
  l.resultField = resultField;
  lookups_.push_back(std::move(l));
  // Registering as a dependent lets the lookup dataset clear l.dataset if it is destroyed first;
  // key and result columns are resolved only when this cursor opens.
  lookup->AddDependent(this);
}

void DbCursor::AddCalculatedField(const std::string& name, FieldKind kind, int size) {
  FieldSetup s;
  s.name = name;
  s.kind = kind;
  s.size = size;
  s.readOnly = true;
  // The kind is always set here, which MakeFields relies on when it reads it without a check.
  calcDecls_.emplace_back(name, s);
}

void DbCursor::SetMaster(DbCursor* master, const std::string& masterFields, const std::string& detailFields) {
  // Walks up the proposed master chain; reaching this cursor means a cycle, e.g. A.SetMaster(B)
  // when B's master is already A, or a cursor named as its own master.
  for (DbCursor* m = master; m; m = m->master_)
    if (m == this) throw DataError("dbCircularLink", Tr("dbCircularLink", "Circular master-detail link") + ": " + name_);
  if (master_) {
    DbCursor* old = master_;
    // Cleared before RemoveDependent so the old master drops this cursor unless it still serves as
    // one of its lookups.
    master_ = nullptr;
    old->RemoveDependent(this);
  }
  master_ = master;
  masterFields_ = masterFields;
  detailFields_ = detailFields;
  if (master_) master_->AddDependent(this);
  if (Active()) {
    // Reopening rebuilds the link index and the filter for the new master.
    Close();
    Open();
  }
}

void DbCursor::ApplySetups(std::vector<ColumnInfo>& cols) const {
  for (ColumnInfo& c : cols)
    for (const FieldSetup& s : setups_)
      if (SameName(s.name, c.name)) {
        // A kind override zeroes the size for kinds other than String and Decimal; an explicit
        // size of 0 or more is applied afterwards and wins.
        if (s.kind) {
          c.kind = *s.kind;
          if (c.kind != FieldKind::String && c.kind != FieldKind::Decimal) c.size = 0;
        }
        if (s.size >= 0) c.size = s.size;
      }
}

namespace {
// A batch is this many rows, or fewer when their text passes the byte count.
constexpr std::size_t kBatchRows = 4096;
// 8 << 20 bytes, 8,388,608.
constexpr std::size_t kBatchBytes = std::size_t(8) << 20;
}  // namespace

void DbCursor::Open() {
  if (Active()) return;
  if (!db_)
    throw DataError("dbNoDatabase", Tr("dbNoDatabase", "Dataset is not connected to a database") + ": " + name_);
  try {
    // The callback lets field setups override column kinds and sizes before the row store is built
    // from them.
    stream_ = db_->OpenStream(SelectSql(), SelectParams(), [this](std::vector<ColumnInfo>& cols) { ApplySetups(cols); });
    store_ = std::make_unique<RowStore>(stream_->Columns());
    base_ = 0;
    // The first batch tells the kinds of columns the database does not declare.
    FetchBatch();
    store_->Finish();
  } catch (const DataError& e) {
    stream_.reset();
    store_.reset();
    // The error is reraised with the cursor's name and source prefixed, keeping its name.
    throw DataError(e.Name(), name_ + " (" + SourceDescription() + "): " + e.what());
  } catch (...) {
    stream_.reset();
    store_.reset();
    throw;
  }
  indexes_.clear();
  try {
    // Lookup datasets are opened and indexed inside MakeFields; any failure here leaves the cursor
    // closed.
    fields_ = MakeFields(store_->Columns(), true);
    fieldIndex_.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) fieldIndex_.emplace(Lower(fields_[i].name), static_cast<int>(i));
    if (master_) {
      master_->Open();
      masterColumns_ = master_->DataColumns(masterFields_);
      // IndexOn fetches every row of this detail, so a linked detail always holds all its rows
      // after opening.
      const KeyIndex& idx = IndexOn(detailFields_);
      if (idx.columns.size() != masterColumns_.size())
        throw DataError("dbBadLink", Tr("dbBadLink", "Master and detail fields differ in number") + ": " + name_);
    }
  } catch (...) {
    stream_.reset();
    store_.reset();
    fields_.clear();
    fieldIndex_.clear();
    indexes_.clear();
    throw;
  }
  view_ = nullptr;
  // A master's rowVersion_ starts at 1 and only grows, so 0 forces Sync to apply the filter the
  // first time.
  masterVersionSeen_ = 0;
  pos_ = 0;
  Moved();
  eof_ = bof_ = true;
  if (master_) Sync();
  else eof_ = !HasRow(0);
}

void DbCursor::FetchBatch() {
  if (!stream_) return;
  bool more;
  try {
    // Fetch returns whether more rows remain; after an error the stream is dropped, so later
    // HasRow and FetchAll stop instead of retrying, keeping the rows already stored.
    more = stream_->Fetch(*store_, kBatchRows, kBatchBytes);
  } catch (const DataError& e) {
    stream_.reset();
    throw DataError(e.Name(), name_ + " (" + SourceDescription() + "): " + e.what());
  } catch (...) {
    stream_.reset();
    throw;
  }
  if (!more) stream_.reset();
}

bool DbCursor::HasRow(std::size_t row) {
  while (store_ && store_->RowCount() <= row && stream_) FetchBatch();
  return store_ && row < store_->RowCount();
}

void DbCursor::FetchAll() {
  while (store_ && stream_) FetchBatch();
}

std::vector<DbField> DbCursor::DescribeFields() {
  if (Active()) return fields_;
  if (!db_)
    throw DataError("dbNoDatabase", Tr("dbNoDatabase", "Dataset is not connected to a database") + ": " + name_);
  std::vector<ColumnInfo> cols;
  try {
    // Only the statement's description is read; no row is fetched and the cursor stays closed.
    cols = db_->Describe(SelectSql(), SelectParams());
  } catch (const DataError& e) {
    throw DataError(e.Name(), name_ + " (" + SourceDescription() + "): " + e.what());
  }
  ApplySetups(cols);
  // With open false, lookup datasets are not opened and lookup columns and calculated values are
  // left untouched.
  return MakeFields(cols, false);
}

std::vector<DbField> DbCursor::MakeFields(const std::vector<ColumnInfo>& cols, bool open) {
  std::vector<DbField> out;
  std::vector<DbField> all;
  for (std::size_t c = 0; c < cols.size(); ++c) {
    DbField f;
    f.name = cols[c].name;
    f.kind = cols[c].kind;
    f.size = cols[c].size;
    f.role = FieldRole::Data;
    f.index = static_cast<int>(c);
    all.push_back(std::move(f));
  }
  // Columns are named uniquely: a repeated name gets "_1", "_2", ...
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (SameName(all[i].name, all[j].name)) {
        std::string base = all[i].name;
        for (int n = 1;; ++n) {
          std::string candidate = base + "_" + std::to_string(n);
          bool taken = false;
          for (const DbField& o : all) taken = taken || SameName(o.name, candidate);
          if (!taken) {
            all[i].name = candidate;
            break;
          }
        }
        break;
      }
  // Copied before lookups and calculated fields are appended, so lookup keys can only name data
  // columns.
  std::vector<DbField> dataFields = all;
  auto dataColumn = [&](const std::string& name) {
    for (const DbField& f : dataFields)
      if (SameName(f.name, name)) return f.index;
    throw DataError("dbFieldNotFound", Tr("dbFieldNotFound", "Field not found:") + " " + name);
  };
  for (std::size_t k = 0; k < lookups_.size(); ++k) {
    Lookup& l = lookups_[k];
    std::vector<int> keyColumns;
    for (const std::string& n : SplitFieldList(l.keyFields)) keyColumns.push_back(dataColumn(n));
    if (open) l.keyColumns = keyColumns;
    DbField f;
    f.name = l.name;
    f.role = FieldRole::Lookup;
    f.index = static_cast<int>(k);
    f.readOnly = true;
    if (l.dataset && open) {
      // Opening here builds the lookup's key index up front instead of on the first Value call.
      l.dataset->Open();
      const DbField& r = l.dataset->FieldByName(l.resultField);
      if (r.role != FieldRole::Data)
        throw DataError("dbBadLookup", Tr("dbBadLookup", "A lookup must return a data field") + ": " + l.name);
      l.resultColumn = r.index;
      f.kind = r.kind;
      f.size = r.size;
      l.dataset->IndexOn(l.lookupKeyFields);
    } else if (l.dataset) {
      // When the result field is not among the lookup's data fields, the lookup field keeps kind
      // Unknown and size 0.
      for (const DbField& r : l.dataset->DescribeFields())
        if (SameName(r.name, l.resultField) && r.role == FieldRole::Data) {
          f.kind = r.kind;
          f.size = r.size;
        }
    }
    all.push_back(std::move(f));
  }
  if (open) {
    calcValues_.assign(calcDecls_.size(), DataValue());
    // calcVersion_ 0 never equals rowVersion_, so the first calculated Value runs the handler.
    calcVersion_ = 0;
  }
  for (std::size_t k = 0; k < calcDecls_.size(); ++k) {
    DbField f;
    f.name = calcDecls_[k].first;
    f.kind = *calcDecls_[k].second.kind;
    f.size = calcDecls_[k].second.size;
    f.role = FieldRole::Calculated;
    f.index = static_cast<int>(k);
    f.readOnly = true;
    all.push_back(std::move(f));
  }
  for (DbField& f : all)
    for (const FieldSetup& s : setups_)
      if (SameName(s.name, f.name)) {
        if (!s.displayFormat.empty()) f.displayFormat = s.displayFormat;
        if (!s.editFormat.empty()) f.editFormat = s.editFormat;
        f.visible = s.visible;
        // OR keeps lookup and calculated fields read-only whatever the setup says.
        f.readOnly = f.readOnly || s.readOnly;
        f.required = s.required;
      }
  std::vector<bool> taken(all.size(), false);
  // Each listed name takes the first field not yet placed; names matching no field are ignored.
  // The rest follow as data, lookup, then calculated fields.
  for (const std::string& n : fieldOrder_)
    for (std::size_t i = 0; i < all.size(); ++i)
      if (!taken[i] && SameName(all[i].name, n)) {
        taken[i] = true;
        out.push_back(all[i]);
        break;
      }
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!taken[i]) out.push_back(all[i]);
  return out;
}


void DbCursor::Close() {
  stream_.reset();
  store_.reset();
  base_ = 0;
  fields_.clear();
  fieldIndex_.clear();
  indexes_.clear();
  view_ = nullptr;
  pos_ = 0;
  eof_ = bof_ = true;
  // Moved makes open details refilter on their next Sync; with this cursor inactive they show no
  // rows.
  Moved();
}

void DbCursor::Refresh() {
  Close();
  Open();
}

void DbCursor::RequireActive() {
  if (!Active()) Open();
}

// Without a filter this counts only the rows fetched so far, not the full result.
std::size_t DbCursor::VisibleCount() const { return view_ ? view_->size() : (store_ ? store_->RowCount() : 0); }

std::int64_t DbCursor::CurrentRow() const {
  if (!store_ || pos_ >= VisibleCount()) return -1;
  // A store row number, relative to the current batch for a forward-only cursor; -1 past the end.
  return view_ ? static_cast<std::int64_t>((*view_)[pos_]) : static_cast<std::int64_t>(pos_);
}

void DbCursor::Sync() {
  if (!master_ || !store_) return;
  // Syncing up the chain first lets a detail of a detail see its grandmaster's latest position.
  master_->Sync();
  if (master_->rowVersion_ != masterVersionSeen_) {
    masterVersionSeen_ = master_->rowVersion_;
    ApplyMasterFilter();
  }
}

void DbCursor::ApplyMasterFilter() {
  std::string key;
  if (master_->Active() && master_->CurrentKey(masterColumns_, key)) {
    const KeyIndex& idx = IndexOn(detailFields_);
    auto it = idx.rows.find(key);
    // The view points into the index entry, so it stays valid as long as that index is cached in
    // indexes_.
    view_ = it == idx.rows.end() ? &kNoRows : &it->second;
  } else {
    view_ = &kNoRows;
  }
  pos_ = 0;
  bof_ = true;
  // A master without a current row, or whose key has a null, leaves the detail empty.
  eof_ = view_->empty();
  Moved();
}

bool DbCursor::RowKey(const RowStore& store, std::size_t row, const std::vector<int>& columns, std::string& key) {
  key.clear();
  for (int c : columns) {
    Cell v = store.Get(row, static_cast<std::size_t>(c));
    switch (v.type) {
      // A null key column matches nothing, so rows with a null key are left out of indexes.
      case CellType::Null: return false;
      case CellType::Bool: case CellType::Int: case CellType::Float: case CellType::Currency:
        // Bool, Int, Float and Currency share the 'n' prefix, so Int 5 and Float 5.0 both give
        // "n5" and match each other.
        AppendNumberKey(key, v.AsDouble());
        break;
      case CellType::DateTime:
        key += 'd';
        AppendNumberKey(key, v.d);
        break;
      // Type prefixes keep text "5" from matching the number 5.
      case CellType::Text: key += 's'; key.append(v.s); break;
      case CellType::Bytes: key += 'b'; key.append(v.s); break;
    }
    // Each column's part ends with a separator, so "ab","c" and "a","bc" give different keys.
    key += '\x1f';
  }
  return true;
}

bool DbCursor::CurrentKey(const std::vector<int>& columns, std::string& key) {
  // Syncing first keeps this cursor's own position current when it is itself a detail.
  Sync();
  std::int64_t row = CurrentRow();
  return row >= 0 && RowKey(*store_, static_cast<std::size_t>(row), columns, key);
}

std::vector<int> DbCursor::DataColumns(const std::string& fieldList) {
  std::vector<int> out;
  for (const std::string& n : SplitFieldList(fieldList)) {
    const DbField& f = FieldByName(n);
    if (f.role != FieldRole::Data)
      throw DataError("dbBadLink", Tr("dbBadLink", "A link or lookup key must be a data field") + ": " + n);
    out.push_back(f.index);
  }
  if (out.empty()) throw DataError("dbBadLink", Tr("dbBadLink", "A link or lookup needs key fields") + ": " + name_);
  return out;
}

const DbCursor::KeyIndex& DbCursor::IndexOn(const std::string& fieldList) {
  RequireActive();
  // Cached by the lower-cased list text, so "A;B" and "a;b" share an index but "A; B" builds
  // another.
  std::string id = Lower(fieldList);
  auto it = indexes_.find(id);
  if (it != indexes_.end()) return *it->second;
  auto idx = std::make_unique<KeyIndex>();
  idx->columns = DataColumns(fieldList);
  // The index covers every row, so building it reads the whole result.
  FetchAll();
  std::string key;
  for (std::size_t r = 0, n = store_->RowCount(); r < n; ++r)
    if (RowKey(*store_, r, idx->columns, key)) idx->rows[key].push_back(static_cast<std::uint32_t>(r));
  // Indexes are held by pointer, so references handed out stay valid when later indexes rehash the
  // map.
  return *indexes_.emplace(id, std::move(idx)).first->second;
}

void DbCursor::First() {
  RequireActive();
  Sync();
  pos_ = 0;
  bof_ = true;
  eof_ = view_ ? view_->empty() : !HasRow(0);
  Moved();
}

void DbCursor::Next() {
  RequireActive();
  Sync();
  bof_ = false;
  if (view_) {
    if (pos_ + 1 < view_->size()) {
      ++pos_;
      Moved();
    } else {
      eof_ = true;
    }
    return;
  }
  // At the last stored row with rows still pending, the store is emptied and refilled, e.g. pos_
  // 4095 of a full 4096-row batch gives base_ 4096 and pos_ 0, so RecNo reads 4096.
  if (forwardOnly_ && stream_ && pos_ + 1 >= store_->RowCount()) {
    // The next batch replaces this one.
    base_ += static_cast<std::int64_t>(store_->RowCount());
    store_->Clear();
    // Indexes hold row numbers of the dropped batch, so they are cleared with it.
    indexes_.clear();
    pos_ = 0;
    Moved();
    if (!HasRow(0)) eof_ = true;
    return;
  }
  if (HasRow(pos_ + 1)) {
    ++pos_;
    Moved();
  } else {
    eof_ = true;
  }
}

void DbCursor::Prior() {
  RequireActive();
  Sync();
  // Stepping back leaves the end, so eof_ stays true only when there are no rows at all.
  eof_ = view_ ? view_->empty() : !HasRow(0);
  if (pos_ > 0) {
    --pos_;
    Moved();
  } else {
    bof_ = true;
  }
}

void DbCursor::Last() {
  RequireActive();
  Sync();
  FetchAll();
  std::size_t n = VisibleCount();
  pos_ = n ? n - 1 : 0;
  // eof_ is set even though the cursor sits on the last row; bof_ is true only when there are no
  // rows.
  eof_ = true;
  bof_ = n == 0;
  Moved();
}

bool DbCursor::Eof() {
  // A closed cursor reports true without opening.
  if (!Active()) return true;
  Sync();
  return eof_;
}

bool DbCursor::Bof() {
  if (!Active()) return true;
  Sync();
  return bof_;
}

std::int64_t DbCursor::RecNo() {
  if (!Active()) return -1;
  Sync();
  bool any = view_ ? !view_->empty() : HasRow(0);
  return any ? base_ + static_cast<std::int64_t>(pos_) : -1;
}

std::int64_t DbCursor::RecordCount() {
  RequireActive();
  Sync();
  FetchAll();
  // A forward-only count includes the rows already dropped, e.g. base_ 8192 plus 100 stored gives
  // 8292; a detail counts only its visible rows.
  return (view_ ? 0 : base_) + static_cast<std::int64_t>(VisibleCount());
}

DbCursor::Bookmark DbCursor::GetBookmark() {
  RequireActive();
  Sync();
  std::int64_t row = CurrentRow();
  // An absolute row number, store row plus rows dropped before the current batch.
  return row < 0 ? -1 : row + base_;
}

bool DbCursor::GotoBookmark(Bookmark b) {
  RequireActive();
  Sync();
  if (b < 0) return false;
  std::size_t target;
  if (view_) {
    auto it = std::lower_bound(view_->begin(), view_->end(), static_cast<std::uint32_t>(b));
    if (it == view_->end() || *it != static_cast<std::uint32_t>(b)) return false;
    target = static_cast<std::size_t>(it - view_->begin());
  } else {
    // Rows before base_ were dropped and cannot be reached again.
    if (b < base_ || !HasRow(static_cast<std::size_t>(b - base_))) return false;
    target = static_cast<std::size_t>(b - base_);
  }
  pos_ = target;
  eof_ = bof_ = false;
  Moved();
  return true;
}

int DbCursor::FieldCount() {
  RequireActive();
  return static_cast<int>(fields_.size());
}

const DbField& DbCursor::FieldAt(int index) {
  RequireActive();
  if (index < 0 || static_cast<std::size_t>(index) >= fields_.size())
    throw DataError("dbFieldIndex", Tr("dbFieldIndex", "Field index out of range") + ": " + std::to_string(index));
  return fields_[static_cast<std::size_t>(index)];
}

int DbCursor::FindField(std::string_view name) {
  RequireActive();
  auto it = fieldIndex_.find(Lower(name));
  return it == fieldIndex_.end() ? -1 : it->second;
}

int DbCursor::FieldIndexOrThrow(std::string_view name) {
  int i = FindField(name);
  if (i < 0) throw DataError("dbFieldNotFound", Tr("dbFieldNotFound", "Field not found:") + " " + std::string(name));
  return i;
}

const DbField& DbCursor::FieldByName(std::string_view name) { return fields_[static_cast<std::size_t>(FieldIndexOrThrow(name))]; }

std::vector<std::string> DbCursor::FieldNames() {
  std::vector<std::string> out;
  // DescribeFields keeps a closed cursor closed.
  for (const DbField& f : DescribeFields()) out.push_back(f.name);
  return out;
}

Cell DbCursor::Value(int field) {
  const DbField& f = FieldAt(field);
  Sync();
  std::int64_t row = CurrentRow();
  if (row < 0) return Cell::Null();
  switch (f.role) {
    case FieldRole::Data:
      return store_->Get(static_cast<std::size_t>(row), static_cast<std::size_t>(f.index));
    case FieldRole::Lookup: {
      const Lookup& l = lookups_[static_cast<std::size_t>(f.index)];
      // A lookup whose dataset is gone or whose result column was never resolved gives null.
      if (!l.dataset || l.resultColumn < 0) return Cell::Null();
      std::string key;
      if (!RowKey(*store_, static_cast<std::size_t>(row), l.keyColumns, key)) return Cell::Null();
      if (!l.dataset->Active()) return Cell::Null();
      const KeyIndex& idx = l.dataset->IndexOn(l.lookupKeyFields);
      auto it = idx.rows.find(key);
      if (it == idx.rows.end() || it->second.empty()) return Cell::Null();
      // When several lookup rows share the key, the first one in row order wins.
      return l.dataset->store_->Get(it->second.front(), static_cast<std::size_t>(l.resultColumn));
    }
    case FieldRole::Calculated:
      // The handler runs at most once per position; values are cleared first, so any field the
      // handler does not set reads as null.
      if (calcVersion_ != rowVersion_) {
        std::fill(calcValues_.begin(), calcValues_.end(), DataValue());
        calcVersion_ = rowVersion_;
        if (onCalc_) {
          CalcValues values(*this);
          onCalc_(*this, values);
        }
      }
      return calcValues_[static_cast<std::size_t>(f.index)].View();
  }
  return Cell::Null();
}

std::string DbCursor::DisplayText(int field) {
  Cell v = Value(field);
  // Value has already checked the index through FieldAt.
  const DbField& f = fields_[static_cast<std::size_t>(field)];
  return FieldDisplayText(f.kind, f.displayFormat, v);
}

std::string DbTable::SelectSql() const {
  std::string sql = "SELECT * FROM " + QuoteIdentifier(table_);
  std::vector<std::string> order = SplitFieldList(index_);
  // For index "OrderNo;ItemNo" this appends " ORDER BY " then both quoted names joined by ", "; an
  // empty index adds no ORDER BY.
  for (std::size_t i = 0; i < order.size(); ++i) sql += (i ? ", " : " ORDER BY ") + QuoteIdentifier(order[i]);
  return sql;
}

}  // namespace qpx
