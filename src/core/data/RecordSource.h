#pragma once
// The record source behind a database dataset: a cursor over typed fields, as a table or query of a
// database offers it (DatabaseBinding.h); hosts and tests may use the in-memory source of
// MemoryRecordSource.h. Fields have the dataset layer's kinds (FieldKind): text is UTF-8, so the
// text kinds are what other systems call wide strings and memos.
#include <cstdint>
#include <string>
#include <vector>

#include "meta/Value.h"
#include "platform/data/DataTypes.h"

namespace qpx {

// What a field is, known even before the source is opened.
struct TqpxSourceFieldDef {
  std::string name;
  FieldKind kind = FieldKind::String;
  int size = 0;  // characters for string kinds, 0 otherwise
};

// One field of the current record of an open source.
class TqpxSourceField {
public:
  virtual ~TqpxSourceField() = default;
  virtual const std::string& Name() const = 0;
  virtual FieldKind Kind() const = 0;
  virtual bool IsNull() const = 0;
  // The field's value in its natural kind; Null for a null field.
  virtual Value AsValue() const = 0;
  // The text the field shows (its display format applied); empty for a null field.
  virtual std::string DisplayText() const = 0;
  virtual int DisplayWidth() const = 0;
  // Raw bytes of a blob or memo field (UTF-8 text for the text kinds).
  virtual std::string BlobBytes() const = 0;

  bool IsBlob() const { return IsBlobKind(Kind()); }
};

// Told about changes of a source; a database dataset listens while it is initialised.
class TqpxRecordSourceListener {
public:
  virtual ~TqpxRecordSourceListener() = default;
  virtual void SourceAfterOpen() {}
  virtual void SourceBeforeClose() {}
  virtual void SourceAfterRefresh() {}
  virtual void SourceFieldsChanged() {}
};

class TqpxRecordSource {
public:
  using Bookmark = std::int64_t;

  virtual ~TqpxRecordSource() = default;

  // A name for messages ("Customers table").
  virtual std::string SourceName() const = 0;
  virtual bool Active() const = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;

  virtual void First() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual bool Eof() const = 0;
  virtual std::int64_t RecordCount() = 0;

  // Field definitions: available whether the source is open or not.
  virtual std::vector<TqpxSourceFieldDef> FieldDefs() = 0;
  // Names of the source's fields in order, then those of its aggregate fields.
  virtual std::vector<std::string> FieldNames() = 0;
  virtual std::vector<std::string> AggregateFieldNames() { return {}; }
  // The field of the current record by name (ignoring case); nullptr when there is none or the source
  // is closed. The pointer stays valid until the source is closed or its field set changes.
  virtual TqpxSourceField* FindField(const std::string& name) = 0;

  // A token for the current record, valid until freed.
  virtual Bookmark GetBookmark() = 0;
  virtual void GotoBookmark(Bookmark bookmark) = 0;
  virtual void FreeBookmark(Bookmark bookmark) = 0;
  // Whether the current record is the one `bookmark` marks.
  virtual bool IsCurrentRecord(Bookmark bookmark) = 0;

  // The source is the detail of a master-detail link.
  virtual bool HasMaster() const { return false; }

  void AddListener(TqpxRecordSourceListener* listener);
  void RemoveListener(TqpxRecordSourceListener* listener);

protected:
  // For implementations: tell every listener (in the order they were added).
  void NotifyAfterOpen();
  void NotifyBeforeClose();
  void NotifyAfterRefresh();
  void NotifyFieldsChanged();

private:
  std::vector<TqpxRecordSourceListener*> listeners_;
};

// A data source: the link through which a form's controls and datasets reach a record source. A
// database dataset may name one instead of the record source itself.
class TqpxDataSource {
public:
  TqpxDataSource() = default;
  explicit TqpxDataSource(TqpxRecordSource* dataSet) : dataSet_(dataSet) {}
  TqpxRecordSource* GetDataSet() const noexcept { return dataSet_; }
  void SetDataSet(TqpxRecordSource* dataSet) noexcept { dataSet_ = dataSet; }

private:
  TqpxRecordSource* dataSet_ = nullptr;
};

}  // namespace qpx
