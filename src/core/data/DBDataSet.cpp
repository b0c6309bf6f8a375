#include "core/data/DBDataSet.h"

#include "core/data/DataSetUtil.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

bool IsWideKind(TqpxSourceFieldKind k) {
  return k == TqpxSourceFieldKind::WideString || k == TqpxSourceFieldKind::FixedWideChar ||
         k == TqpxSourceFieldKind::WideMemo;
}

}  // namespace

// ---- aliases --------------------------------------------------------------------------------------

TqpxCustomDBDataSet::TqpxCustomDBDataSet() = default;

std::string TqpxCustomDBDataSet::ConvertAlias(const std::string& alias) const {
  for (int i = 0; i < aliases_.Count(); ++i)
    if (dsutil::SameText(aliases_.ValueAt(i), alias)) return aliases_.NameAt(i);
  return alias;
}

std::string TqpxCustomDBDataSet::GetAlias(const std::string& field) const {
  for (int i = 0; i < aliases_.Count(); ++i)
    if (dsutil::SameText(aliases_.NameAt(i), field)) return aliases_.ValueAt(i);
  return field;
}

// ---- database dataset -----------------------------------------------------------------------------

TqpxDBDataset::TqpxDBDataset() {
  aliases_.OnChange = [this] { cacheStale_ = true; };
}

TqpxDBDataset::~TqpxDBDataset() {
  if (listening_ && source_) source_->RemoveListener(this);
  if (bookmark_ && source_) source_->FreeBookmark(*bookmark_);
}

void TqpxDBDataset::SetDataSet(TqpxRecordSource* source) {
  if (source == source_) return;
  if (listening_ && source_) source_->RemoveListener(this);
  ForgetBookmark();
  listening_ = false;
  initialized_ = false;
  source_ = source;
  if (ownedSource_ && ownedSource_.get() != source) ownedSource_.reset();
  cache_.clear();
  cacheStale_ = true;
}

void TqpxDBDataset::SetOwnedDataSet(std::unique_ptr<TqpxRecordSource> source) {
  SetDataSet(source.get());
  ownedSource_ = std::move(source);
}

void TqpxDBDataset::ForgetBookmark() {
  if (bookmark_ && source_) source_->FreeBookmark(*bookmark_);
  bookmark_.reset();
}

void TqpxDBDataset::Initialize() {
  if (!source_)
    throw Exception("dbNotConn", dsutil::FormatS(Tr("dbNotConn", "DataSet %s is not connected to data"), GetName()));
  if (!listening_) {
    source_->AddListener(this);
    listening_ = true;
  }
  eofFlag_ = false;
  initialized_ = false;
}

void TqpxDBDataset::Finalize() {
  if (source_) {
    if (bookmark_) {
      if (source_->Active()) source_->GotoBookmark(*bookmark_);
      ForgetBookmark();
    }
    if (CloseDataSource) source_->Close();
    if (listening_) source_->RemoveListener(this);
  }
  listening_ = false;
  initialized_ = false;
}

void TqpxDBDataset::EnsureOpen() {
  if (!initialized_) Open();
}

void TqpxDBDataset::Open() {
  if (!source_) return;
  initialized_ = true;
  if (OpenDataSource && !source_->Active()) source_->Open();
  RefreshCache();
  if (source_->Active() && (GetRangeBegin() == rbCurrent || GetRangeEnd() == reCurrent)) {
    ForgetBookmark();
    bookmark_ = source_->GetBookmark();
  }
  TqpxDataSet::Open();
}

void TqpxDBDataset::Close() {
  TqpxDataSet::Close();
  ForgetBookmark();
  initialized_ = false;
  if (source_) source_->Close();
}

void TqpxDBDataset::First() {
  EnsureOpen();
  if (source_ && source_->Active()) {
    if (GetRangeBegin() == rbCurrent && bookmark_)
      source_->GotoBookmark(*bookmark_);
    else
      source_->First();
  }
  TqpxDataSet::First();
}

void TqpxDBDataset::Next() {
  EnsureOpen();
  bool atEnd = false;
  if (GetRangeEnd() == reCurrent && bookmark_ && source_ && source_->Active() && source_->IsCurrentRecord(*bookmark_))
    atEnd = true;
  bool oneRecord = GetRangeEnd() == reCurrent && GetRangeBegin() == rbCurrent;
  bool countDone = GetRangeEnd() == reCount && RecNo() + 1 >= GetRangeEndCount();
  if (!countDone && !oneRecord && source_ && source_->Active()) source_->Next();
  TqpxDataSet::Next();
  // The range end found above must survive the base class clearing the flag.
  if (atEnd) eofFlag_ = true;
}

void TqpxDBDataset::Prior() {
  EnsureOpen();
  if (source_ && source_->Active()) source_->Prior();
  TqpxDataSet::Prior();
}

bool TqpxDBDataset::Eof() {
  EnsureOpen();
  bool base = TqpxDataSet::Eof();
  bool sourceEof = !source_ || !source_->Active() || source_->Eof();
  return base || sourceEof || eofFlag_;
}

int TqpxDBDataset::RecordCount() {
  EnsureOpen();
  if (!source_ || !source_->Active()) return 0;
  std::int64_t n = source_->RecordCount();
  return n > 0x7fffffff ? 0x7fffffff : static_cast<int>(n);
}

bool TqpxDBDataset::IsHasMaster() { return source_ && source_->HasMaster(); }

void TqpxDBDataset::GetFieldList(std::vector<std::string>& list) {
  list.clear();
  if (aliases_.Count() > 0) {
    for (int i = 0; i < aliases_.Count(); ++i) {
      std::string field = aliases_.NameAt(i);
      if (!field.empty() && field[0] == '-') continue;
      list.push_back(aliases_.ValueAt(i));
    }
    return;
  }
  if (!source_) return;
  try {
    list = source_->FieldNames();
    for (auto& a : source_->AggregateFieldNames()) list.push_back(std::move(a));
  } catch (const std::exception&) {
    // A source that cannot list its fields yet simply shows none.
  }
}

int TqpxDBDataset::FieldsCount() {
  std::vector<std::string> list;
  GetFieldList(list);
  return static_cast<int>(list.size());
}

void TqpxDBDataset::RefreshCache() {
  cache_.clear();
  std::vector<std::string> names;
  GetFieldList(names);
  for (auto& n : names) {
    CacheEntry e;
    e.name = n;
    if (source_ && source_->Active()) e.field = source_->FindField(ConvertAlias(n));
    cache_.emplace(dsutil::LowerCase(n), std::move(e));
  }
  cacheStale_ = false;
}

void TqpxDBDataset::RefreshCacheIfStale() {
  if (cacheStale_) RefreshCache();
}

const TqpxDBDataset::CacheEntry* TqpxDBDataset::FindCached(const std::string& name) {
  RefreshCacheIfStale();
  auto it = cache_.find(dsutil::LowerCase(name));
  return it == cache_.end() ? nullptr : &it->second;
}

std::optional<TqpxSourceFieldDef> TqpxDBDataset::FindDef(const std::string& name) {
  if (!source_) return std::nullopt;
  try {
    std::string field = ConvertAlias(name);
    for (auto& d : source_->FieldDefs())
      if (dsutil::SameText(d.name, field)) return d;
  } catch (const std::exception&) {
    // Definitions that cannot be read count as unknown.
  }
  return std::nullopt;
}

Value TqpxDBDataset::GetValue(const std::string& alias) {
  EnsureOpen();
  const CacheEntry* e = FindCached(alias);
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
    case TqpxSourceFieldKind::BCD:
    case TqpxSourceFieldKind::FMTBCD:
      if (bcdToCurrency_) return Value(v.ToCurrency());
      return Value(v.ToDouble());
    case TqpxSourceFieldKind::LargeInt:
      return Value(v.ToInt64());
    case TqpxSourceFieldKind::TimeStamp:
      return Value(v.ToDateTime());
    case TqpxSourceFieldKind::WideMemo:
    case TqpxSourceFieldKind::Memo:
    case TqpxSourceFieldKind::Blob:
      return Value(f->BlobBytes());
    case TqpxSourceFieldKind::WideString:
    case TqpxSourceFieldKind::FixedWideChar:
      return Value(v.ToString());
    default:
      return v;
  }
}

std::string TqpxDBDataset::GetDisplayText(const std::string& alias) {
  EnsureOpen();
  if (!source_ || !source_->Active()) return GetUserName() + ".\"" + alias + "\"";
  TqpxSourceField* f = nullptr;
  RefreshCacheIfStale();
  if (cache_.empty()) {
    f = source_->FindField(alias);
  } else if (const CacheEntry* e = FindCached(alias)) {
    f = e->field;
  }
  if (!f) return ReportFieldNotFound(alias);
  if (IsWideKind(f->Kind())) return f->IsNull() ? std::string() : f->AsValue().ToString();
  return f->DisplayText();
}

int TqpxDBDataset::GetDisplayWidth(const std::string& alias) {
  if (const CacheEntry* e = FindCached(alias); e && e->field) return e->field->DisplayWidth();
  auto def = FindDef(alias);
  if (!def) return 10;
  switch (def->kind) {
    case TqpxSourceFieldKind::String:
    case TqpxSourceFieldKind::WideString:
    case TqpxSourceFieldKind::FixedWideChar:
      return def->size;
    case TqpxSourceFieldKind::Date:
    case TqpxSourceFieldKind::Time:
    case TqpxSourceFieldKind::DateTime:
    case TqpxSourceFieldKind::TimeStamp:
      return 20;
    case TqpxSourceFieldKind::LargeInt:
      return 15;
    default:
      return 10;
  }
}

TqpxFieldType TqpxDBDataset::GetFieldType(const std::string& alias) {
  auto def = FindDef(alias);
  if (!def) return fftNumeric;
  switch (def->kind) {
    case TqpxSourceFieldKind::String:
    case TqpxSourceFieldKind::Memo:
    case TqpxSourceFieldKind::WideString:
    case TqpxSourceFieldKind::WideMemo:
    case TqpxSourceFieldKind::FixedWideChar:
      return fftString;
    case TqpxSourceFieldKind::Boolean:
      return fftBoolean;
    case TqpxSourceFieldKind::Date:
    case TqpxSourceFieldKind::Time:
    case TqpxSourceFieldKind::DateTime:
    case TqpxSourceFieldKind::TimeStamp:
      return fftDateTime;
    default:
      return fftNumeric;
  }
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
  if (!e || !e->field || e->field->IsNull()) return;
  target.Write(e->field->BlobBytes());
  target.SetPosition(0);
}

void TqpxDBDataset::SourceAfterOpen() { RefreshCache(); }

void TqpxDBDataset::SourceBeforeClose() {
  ForgetBookmark();
  initialized_ = false;
  cache_.clear();
  cacheStale_ = true;
}

void TqpxDBDataset::SourceAfterRefresh() {
  std::vector<std::string> names;
  GetFieldList(names);
  bool changed = names.size() != cache_.size();
  for (std::size_t i = 0; !changed && i < names.size(); ++i)
    changed = cache_.find(dsutil::LowerCase(names[i])) == cache_.end();
  if (changed) RefreshCache();
}

void TqpxDBDataset::SourceFieldsChanged() { cacheStale_ = true; }

}  // namespace qpx
