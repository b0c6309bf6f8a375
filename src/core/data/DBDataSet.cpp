/*
 * Adapts a record source to the report dataset cursor. TqpxDBDataset moves the source reached
 * through Src() (a directly set source, else a data source's dataset) in First, Next and Prior,
 * then calls the base class so the record number and range rules apply last. Field lookups go
 * through a cache keyed by lower-case visible name; the alias list of TqpxCustomDBDataSet maps
 * each name to a source field object. The cache goes stale when aliases change or the source
 * reports new fields, and is rebuilt on open. Initialize subscribes to source events and Finalize,
 * replacement or destruction unsubscribes, while a bookmark taken at Open lets ranges start or end
 * at the current record.
 */
#include "core/data/DBDataSet.h"

#include "core/data/DataSetUtil.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Text of the dataset layer is UTF-8: its string and memo kinds are the wide kinds, whose characters
// count as characters.
bool IsWideKind(FieldKind k) { return k == FieldKind::String || k == FieldKind::Memo; }

// The one mapping from the dataset layer's field kinds to a report's field types.
TqpxFieldType FieldTypeOf(FieldKind k) {
  // Date and DateTime share one report type; every kind not named here, such as Decimal, LargeInt,
  // Blob or Graphic, reports as numeric.
  switch (k) {
    case FieldKind::String:
    case FieldKind::Memo: return fftString;
    case FieldKind::Boolean: return fftBoolean;
    case FieldKind::Date:
    case FieldKind::DateTime: return fftDateTime;
    default: return fftNumeric;
  }
}

}  // namespace

// ---- aliases --------------------------------------------------------------------------------------

TqpxCustomDBDataSet::TqpxCustomDBDataSet() = default;

// Matches the alias side of each "FieldName=Alias" line, ignoring case, and returns the field side
// of the first match: with the line "CustNo=Customer", ConvertAlias("customer") gives "CustNo".
std::string TqpxCustomDBDataSet::ConvertAlias(const std::string& alias) const {
  for (int i = 0; i < aliases_.Count(); ++i)
    if (dsutil::SameText(aliases_.ValueAt(i), alias)) return aliases_.NameAt(i);
  return alias;
}

// The reverse of ConvertAlias: with "CustNo=Customer", GetAlias("custno") gives "Customer"; an
// unlisted name comes back unchanged.
std::string TqpxCustomDBDataSet::GetAlias(const std::string& field) const {
  for (int i = 0; i < aliases_.Count(); ++i)
    if (dsutil::SameText(aliases_.NameAt(i), field)) return aliases_.ValueAt(i);
  return field;
}

// ---- database dataset -----------------------------------------------------------------------------

TqpxDBDataset::TqpxDBDataset() {
  // Any edit of the alias list changes the visible names, so the next lookup must rebuild the
  // cache instead of using keys from the old list.
  aliases_.OnChange = [this] { cacheStale_ = true; };
}

// Unsubscribes and frees any bookmark through the source that issued it, so no source keeps
// calling back into a destroyed dataset.
TqpxDBDataset::~TqpxDBDataset() {
  StopListening();
  ForgetBookmark();
}

// A directly set source wins. The data source's dataset is asked for on every call, so a change
// made there shows up on the next call.
TqpxRecordSource* TqpxDBDataset::Src() const noexcept {
  if (dataSet_) return dataSet_;
  return dataSource_ ? dataSource_->GetDataSet() : nullptr;
}

void TqpxDBDataset::StopListening() {
  // Removal goes to listened_, the source actually subscribed, which can differ from Src() once
  // the direct source or data source has changed.
  if (listening_ && listened_) listened_->RemoveListener(this);
  listening_ = false;
  listened_ = nullptr;
}

// Drops everything tied to the old source: the subscription, the bookmark, the open state and the
// cached field pointers, which point into the old source's field objects.
void TqpxDBDataset::SourceReplaced() {
  StopListening();
  ForgetBookmark();
  initialized_ = false;
  cache_.clear();
  cacheStale_ = true;
}

void TqpxDBDataset::SetDataSet(TqpxRecordSource* source) {
  // Setting the same source again is skipped only when no data source is in use; otherwise the
  // call still switches from the data source to the direct source.
  if (source == dataSet_ && !dataSource_) return;
  SourceReplaced();
  dataSet_ = source;
  dataSource_ = nullptr;  // one way to the data at a time
  // An owned source other than the new one is destroyed only after SourceReplaced has unsubscribed
  // from it and freed its bookmark.
  if (ownedSource_ && ownedSource_.get() != source) ownedSource_.reset();
}

void TqpxDBDataset::SetOwnedDataSet(std::unique_ptr<TqpxRecordSource> source) {
  // SetDataSet runs while ownedSource_ still holds the previous source, so that one is released
  // there. Ownership of the new one is taken only afterwards.
  SetDataSet(source.get());
  ownedSource_ = std::move(source);
}

void TqpxDBDataset::SetDataSource(TqpxDataSource* dataSource) {
  if (dataSource == dataSource_ && !dataSet_) return;
  SourceReplaced();
  dataSource_ = dataSource;
  // A null data source leaves any direct source and its ownership in place; only a non-null one
  // replaces them.
  if (dataSource) {
    dataSet_ = nullptr;
    ownedSource_.reset();
  }
}

void TqpxDBDataset::ForgetBookmark() {
  // The bookmark is released through bookmarkSource_, the source that created it, not through the
  // current Src().
  if (bookmark_ && bookmarkSource_) bookmarkSource_->FreeBookmark(*bookmark_);
  bookmark_.reset();
  bookmarkSource_ = nullptr;
}

void TqpxDBDataset::Initialize() {
  // A dataset with neither a source nor a data source that yields one cannot run, so
  // initialization throws with the component name in the message.
  if (!Src())
    throw Exception("dbNotConn", dsutil::FormatS(Tr("dbNotConn", "DataSet %s is not connected to data"), GetName()));
  // At most one subscription exists: the one to a previous source is dropped before the current
  // source is subscribed.
  if (listened_ != Src()) StopListening();
  if (!listening_) {
    Src()->AddListener(this);
    listening_ = true;
    listened_ = Src();
  }
  eofFlag_ = false;
  // Initialization only subscribes. Opening the source and building the cache wait for the first
  // cursor move or value read, through EnsureOpen.
  initialized_ = false;
}

void TqpxDBDataset::Finalize() {
  if (Src()) {
    if (bookmark_) {
      // Returns the source to the record it was on at Open, but only when the same source that
      // issued the bookmark is still active.
      if (bookmarkSource_ == Src() && Src()->Active()) Src()->GotoBookmark(*bookmark_);
      ForgetBookmark();
    }
    // The source is closed here only when CloseDataSource is set, which is false by default;
    // otherwise it stays open for other users.
    if (CloseDataSource) Src()->Close();
  }
  StopListening();
  initialized_ = false;
}

void TqpxDBDataset::EnsureOpen() {
  if (!initialized_) Open();
}

// A missing source leaves the dataset uninitialized. With OpenDataSource false and an inactive
// source, the cache still lists the names, but every field pointer stays null.
void TqpxDBDataset::Open() {
  if (!Src()) return;
  initialized_ = true;
  if (OpenDataSource && !Src()->Active()) Src()->Open();
  RefreshCache();
  // The bookmark marks the record current at open time. First returns to it when the range begins
  // there, Next stops at it when the range ends there, and Finalize restores it.
  if (Src()->Active() && (GetRangeBegin() == rbCurrent || GetRangeEnd() == reCurrent)) {
    ForgetBookmark();
    bookmark_ = Src()->GetBookmark();
    bookmarkSource_ = Src();
  }
  TqpxDataSet::Open();
}

// Unlike Finalize, Close always closes the source, whatever CloseDataSource says.
void TqpxDBDataset::Close() {
  TqpxDataSet::Close();
  ForgetBookmark();
  initialized_ = false;
  if (Src()) Src()->Close();
}

void TqpxDBDataset::First() {
  EnsureOpen();
  if (Src() && Src()->Active()) {
    // A range that begins at the current record restarts at the bookmarked record instead of the
    // source's first one.
    if (GetRangeBegin() == rbCurrent && bookmark_)
      Src()->GotoBookmark(*bookmark_);
    else
      Src()->First();
  }
  // The base First resets the record number to 0 and clears the end flag, and must come after the
  // source has moved.
  TqpxDataSet::First();
}

void TqpxDBDataset::Next() {
  EnsureOpen();
  bool atEnd = false;
  // The check runs before the source moves: if the range ends at the current record and the source
  // is still on the bookmarked one, that record was the last.
  if (GetRangeEnd() == reCurrent && bookmark_ && Src() && Src()->Active() && Src()->IsCurrentRecord(*bookmark_))
    atEnd = true;
  // A range that both begins and ends at the current record holds exactly one record, so the
  // source is never advanced.
  bool oneRecord = GetRangeEnd() == reCurrent && GetRangeBegin() == rbCurrent;
  // With reCount and a count of 3: at RecNo 2, 2+1 >= 3, so the source stays on the third record
  // and the base Next raises the end flag. At RecNo 1 the source moves on.
  bool countDone = GetRangeEnd() == reCount && RecNo() + 1 >= GetRangeEndCount();
  if (!countDone && !oneRecord && Src() && Src()->Active()) Src()->Next();
  TqpxDataSet::Next();
  // The range end found above must survive the base class clearing the flag.
  if (atEnd) eofFlag_ = true;
}

void TqpxDBDataset::Prior() {
  EnsureOpen();
  if (Src() && Src()->Active()) Src()->Prior();
  TqpxDataSet::Prior();
}

// End is reached when the base range check, the source's own end (or a missing or closed source)
// or the flag set by Next says so.
bool TqpxDBDataset::Eof() {
  EnsureOpen();
  bool base = TqpxDataSet::Eof();
  bool sourceEof = !Src() || !Src()->Active() || Src()->Eof();
  return base || sourceEof || eofFlag_;
}

int TqpxDBDataset::RecordCount() {
  EnsureOpen();
  if (!Src() || !Src()->Active()) return 0;
  std::int64_t n = Src()->RecordCount();
  // Source counts above the largest int are capped at it, 2147483647, instead of wrapping.
  return n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
}

bool TqpxDBDataset::IsHasMaster() { return Src() && Src()->HasMaster(); }

// With any aliases, the visible names are exactly the alias sides of the lines, so source fields
// without a line are not listed. Without aliases, the list is the source's field names followed by
// its aggregate names.
void TqpxDBDataset::GetFieldList(std::vector<std::string>& list) {
  list.clear();
  if (aliases_.Count() > 0) {
    for (int i = 0; i < aliases_.Count(); ++i) {
      std::string field = aliases_.NameAt(i);
      // A field side starting with '-' hides the line's field from the list.
      if (!field.empty() && field[0] == '-') continue;
      list.push_back(aliases_.ValueAt(i));
    }
    return;
  }
  if (!Src()) return;
  try {
    list = Src()->FieldNames();
    for (auto& a : Src()->AggregateFieldNames()) list.push_back(std::move(a));
  } catch (const std::exception&) {
    // A source that cannot list its fields yet simply shows none.
  }
}

// Builds the whole field list on every call; nothing is cached for the count.
int TqpxDBDataset::FieldsCount() {
  std::vector<std::string> list;
  GetFieldList(list);
  return static_cast<int>(list.size());
}

// Each visible name is keyed in lower case and bound to the source field behind its alias. On an
// inactive source every field stays null. For names that differ only by case, emplace keeps the
// first entry.
void TqpxDBDataset::RefreshCache() {
  cache_.clear();
  std::vector<std::string> names;
  GetFieldList(names);
  for (auto& n : names) {
    CacheEntry e;
    e.name = n;
    if (Src() && Src()->Active()) e.field = Src()->FindField(ConvertAlias(n));
    cache_.emplace(dsutil::LowerCase(n), std::move(e));
  }
  cacheStale_ = false;
}

void TqpxDBDataset::RefreshCacheIfStale() {
  if (cacheStale_) RefreshCache();
}

// The returned pointer is valid only until the next rebuild, which clears the map.
const TqpxDBDataset::CacheEntry* TqpxDBDataset::FindCached(const std::string& name) {
  RefreshCacheIfStale();
  auto it = cache_.find(dsutil::LowerCase(name));
  return it == cache_.end() ? nullptr : &it->second;
}

// Reads the source's field definitions instead of the cache, so type and width can be answered
// before any field object exists.
std::optional<TqpxSourceFieldDef> TqpxDBDataset::FindDef(const std::string& name) {
  if (!Src()) return std::nullopt;
  try {
    std::string field = ConvertAlias(name);
    for (auto& d : Src()->FieldDefs())
      if (dsutil::SameText(d.name, field)) return d;
  } catch (const std::exception&) {
    // Definitions that cannot be read count as unknown.
  }
  return std::nullopt;
}

Value TqpxDBDataset::GetValue(const std::string& alias) {
  EnsureOpen();
  const CacheEntry* e = FindCached(alias);
  // Two failures are kept apart: a name that is not visible is reported as given, and a visible
  // name whose source field is missing is reported by its field name.
  if (!e) {
    ReportFieldNotFound(alias);
    return Value::Null();
  }
  TqpxSourceField* f = e->field;
  if (!f) {
    ReportFieldNotFound(ConvertAlias(alias));
    return Value::Null();
  }
  if (f->IsNull()) return Value::Null();
  Value v = f->AsValue();
  switch (f->Kind()) {
    case FieldKind::Decimal:  // exact decimals (BCD)
      // Exact decimals become a currency value when BCDToCurrency is set, and a double otherwise.
      if (bcdToCurrency_) return Value(v.ToCurrency());
      return Value(v.ToDouble());
    case FieldKind::LargeInt:
      return Value(v.ToInt64());
    case FieldKind::DateTime:  // time stamps
      return Value(v.ToDateTime());
    case FieldKind::Memo:
    case FieldKind::Blob:
    case FieldKind::Graphic:
      // Memo, blob and graphic fields yield their raw bytes rather than the source's converted
      // value.
      return Value(f->BlobBytes());
    case FieldKind::String:
      return Value(v.ToString());
    default:
      return v;
  }
}

std::string TqpxDBDataset::GetDisplayText(const std::string& alias) {
  EnsureOpen();
  // Without an open source the result is a placeholder such as Customers."Name" rather than an
  // error.
  if (!Src() || !Src()->Active()) return GetUserName() + ".\"" + alias + "\"";
  TqpxSourceField* f = nullptr;
  RefreshCacheIfStale();
  // With no visible names the cache is empty, and the source is asked directly by the given name.
  if (cache_.empty()) {
    f = Src()->FindField(alias);
  } else if (const CacheEntry* e = FindCached(alias)) {
    f = e->field;
  }
  if (!f) return ReportFieldNotFound(alias);
  // Wide text gives its value text, empty when null. Every other kind uses the source's own
  // display formatting.
  if (IsWideKind(f->Kind())) return f->IsNull() ? std::string() : f->AsValue().ToString();
  return f->DisplayText();
}

int TqpxDBDataset::GetDisplayWidth(const std::string& alias) {
  // A live field's own width comes first. Otherwise the definition decides: a string's declared
  // size, 20 for dates, 15 for large integers and 10 for the rest or an unknown field.
  if (const CacheEntry* e = FindCached(alias); e && e->field) return e->field->DisplayWidth();
  auto def = FindDef(alias);
  if (!def) return 10;
  switch (def->kind) {
    case FieldKind::String: return def->size;
    case FieldKind::Date:
    case FieldKind::DateTime: return 20;
    case FieldKind::LargeInt: return 15;
    default: return 10;
  }
}

// Fields the source does not define report as numeric, like the base class.
TqpxFieldType TqpxDBDataset::GetFieldType(const std::string& alias) {
  auto def = FindDef(alias);
  return def ? FieldTypeOf(def->kind) : fftNumeric;
}

bool TqpxDBDataset::IsBlobField(const std::string& alias) {
  EnsureOpen();
  const CacheEntry* e = FindCached(alias);
  return e && e->field && e->field->IsBlob();
}

bool TqpxDBDataset::IsWideMemoBlobField(const std::string& alias) {
  const CacheEntry* e = FindCached(alias);
  return e && e->field && e->field->IsBlob() && IsWideKind(e->field->Kind());
}

void TqpxDBDataset::AssignBlobTo(const std::string& alias, Stream& target) {
  EnsureOpen();
  const CacheEntry* e = FindCached(alias);
  // A missing or null field leaves the stream untouched. After writing, the position is set to 0
  // so the reader starts at the first byte.
  if (!e || !e->field || e->field->IsNull()) return;
  target.Write(e->field->BlobBytes());
  target.SetPosition(0);
}

void TqpxDBDataset::AssignBlobTo(const std::string& alias, TStrings& target) {
  EnsureOpen();
  const CacheEntry* e = FindCached(alias);
  if (!e || !e->field || e->field->IsNull()) return;
  TqpxSourceField& f = *e->field;
  // Wide strings are text values; memos and other blobs are read line by line.
  if (f.Kind() == FieldKind::String)
    target.SetText(f.AsValue().ToString());
  else
    target.SetText(f.BlobBytes());
}

// A reopened source has new field objects, so the cache is rebound to them at once.
void TqpxDBDataset::SourceAfterOpen() { RefreshCache(); }

// Runs while the source is still open: the bookmark is freed through it, and the cached pointers
// go before the field objects do. The next access opens everything again.
void TqpxDBDataset::SourceBeforeClose() {
  ForgetBookmark();
  initialized_ = false;
  cache_.clear();
  cacheStale_ = true;
}

// Rebuilds only when the visible names changed. With ["A","B"] cached and ["a","b"] listed, the
// sizes match and both lower-case keys exist, so entries and pointers stay.
void TqpxDBDataset::SourceAfterRefresh() {
  std::vector<std::string> names;
  GetFieldList(names);
  bool changed = names.size() != cache_.size();
  for (std::size_t i = 0; !changed && i < names.size(); ++i)
    changed = cache_.find(dsutil::LowerCase(names[i])) == cache_.end();
  if (changed) RefreshCache();
}

// Only marks the cache stale; the rebuild happens at the next lookup.
void TqpxDBDataset::SourceFieldsChanged() { cacheStale_ = true; }

}  // namespace qpx
