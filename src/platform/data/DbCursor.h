#pragma once
// Tables and queries of a database as cursors. Rows are fetched in batches as the cursor reaches them
// and then kept (a static cursor), so bookmarks and stepping back are cheap; counting the records or
// going to the last one fetches them all, and a detail follows its master by filtering its own rows
// (all fetched) on the master's current key without going back to the server. A forward-only cursor
// keeps only the batch it is in.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/data/Database.h"

namespace qpx {

enum class FieldRole : std::uint8_t { Data, Lookup, Calculated };

// What the owner of a dataset declares about a field before it opens (a persistent field).
struct FieldSetup {
  std::string name;
  std::optional<FieldKind> kind;  // overrides what the database reports
  int size = -1;
  std::string displayFormat;  // number format such as "#0.#%"; empty for the default text
  std::string editFormat;
  bool visible = true;
  bool readOnly = false;
  bool required = false;
};

struct DbField {
  std::string name;
  FieldKind kind = FieldKind::Unknown;
  int size = 0;
  FieldRole role = FieldRole::Data;
  int index = 0;  // store column (Data), lookup number (Lookup) or calculated value number
  std::string displayFormat;
  std::string editFormat;
  bool visible = true;
  bool readOnly = false;
  bool required = false;

  // Characters a column of this field needs: strings their size, date-times 20, large integers 15.
  int DisplayWidth() const;
};

class DbCursor;

// The values a calculated-fields handler sets for the current record.
class CalcValues {
public:
  // Sets a calculated field by name; DataError for a name that is not a calculated field.
  void Set(std::string_view field, DataValue value);

private:
  friend class DbCursor;
  explicit CalcValues(DbCursor& ds) : ds_(ds) {}
  DbCursor& ds_;
};

class DbCursor {
public:
  using Bookmark = std::int64_t;  // -1: no record
  using CalcHandler = std::function<void(DbCursor&, CalcValues&)>;

  explicit DbCursor(std::string name);
  virtual ~DbCursor();
  DbCursor(const DbCursor&) = delete;
  DbCursor& operator=(const DbCursor&) = delete;

  const std::string& Name() const { return name_; }
  Database* GetDatabase() const { return db_; }
  void SetDatabase(Database* db);

  // Declarations, made while closed.
  FieldSetup& DefineField(const std::string& name);
  // A lookup field: the value of `resultField` in the row of `lookup` whose `lookupKeyFields` equal
  // this dataset's `keyFields` (names separated by ";").
  void AddLookupField(const std::string& name, const std::string& keyFields, DbCursor* lookup,
                      const std::string& lookupKeyFields, const std::string& resultField);
  // A calculated field, filled by the handler; without a handler (or when it sets nothing) it is null.
  void AddCalculatedField(const std::string& name, FieldKind kind, int size = 0);
  void SetOnCalcFields(CalcHandler handler) { onCalc_ = std::move(handler); }
  // Makes this dataset the detail of `master`: only rows whose `detailFields` equal the master's
  // `masterFields` in its current record are visible.
  void SetMaster(DbCursor* master, const std::string& masterFields, const std::string& detailFields);
  DbCursor* Master() const { return master_; }
  // Field names listed here come first, in this order; the others follow in their own order.
  void SetFieldOrder(std::vector<std::string> names) { fieldOrder_ = std::move(names); }

  void Open();
  void Close();
  bool Active() const { return store_ != nullptr; }
  // Keeps only the current batch of rows, for a reader that goes once from first to last: memory
  // stays small whatever the number of rows. Bookmarks and Prior then reach only that batch.
  void SetForwardOnly(bool value) { forwardOnly_ = value; }
  // The fields the cursor would have, from the statement's description alone (no row is read); the
  // open cursor's fields when it is open. Kinds the database does not declare show as Unknown.
  std::vector<DbField> DescribeFields();
  // Fetches the rows again.
  void Refresh();

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof();
  bool Bof();
  std::int64_t RecNo();  // 0-based position in the visible rows; -1 when there are none
  std::int64_t RecordCount();
  Bookmark GetBookmark();
  // Moves to a bookmarked record; false (and no move) when it is not among the visible rows.
  bool GotoBookmark(Bookmark bookmark);

  // Fields: open the dataset when it is closed.
  int FieldCount();
  const DbField& FieldAt(int index);
  int FindField(std::string_view name);  // ignoring case; -1 when absent
  const DbField& FieldByName(std::string_view name);  // DataError "Field not found: NAME"
  std::vector<std::string> FieldNames();  // from the description while closed

  // The current record's value; null when there is no current record.
  Cell Value(int field);
  Cell Value(std::string_view name) { return Value(FieldIndexOrThrow(name)); }
  // The value as the field shows it (its display format applied).
  std::string DisplayText(int field);
  std::string DisplayText(std::string_view name) { return DisplayText(FieldIndexOrThrow(name)); }

  // "table CUSTOMER", "query": for messages.
  virtual std::string SourceDescription() const = 0;

protected:
  virtual std::string SelectSql() const = 0;
  virtual std::vector<DataValue> SelectParams() const { return {}; }

private:
  friend class CalcValues;
  struct Lookup {
    std::string name;
    std::string keyFields;
    DbCursor* dataset = nullptr;
    std::string lookupKeyFields;
    std::string resultField;
    std::vector<int> keyColumns;  // store columns of this dataset
    int resultColumn = -1;        // store column of the lookup dataset
  };
  struct KeyIndex {
    std::vector<int> columns;
    std::unordered_map<std::string, std::vector<std::uint32_t>> rows;
  };

  void RequireActive();
  // Fetches rows until the store holds row `row` or the rows end; whether it holds it.
  bool HasRow(std::size_t row);
  void FetchBatch();
  void FetchAll();
  std::vector<DbField> MakeFields(const std::vector<ColumnInfo>& cols, bool open);
  void ApplySetups(std::vector<ColumnInfo>& cols) const;
  void Sync();
  void ApplyMasterFilter();
  void Moved() { ++rowVersion_; }
  std::int64_t CurrentRow() const;
  std::size_t VisibleCount() const;
  int FieldIndexOrThrow(std::string_view name);
  std::vector<int> DataColumns(const std::string& fieldList);
  const KeyIndex& IndexOn(const std::string& fieldList);
  bool CurrentKey(const std::vector<int>& columns, std::string& key);
  static bool RowKey(const RowStore& store, std::size_t row, const std::vector<int>& columns, std::string& key);
  void Detach(DbCursor* other);
  void AddDependent(DbCursor* ds);
  void RemoveDependent(DbCursor* ds);

  std::string name_;
  Database* db_ = nullptr;
  std::vector<FieldSetup> setups_;
  std::vector<Lookup> lookups_;
  std::vector<std::pair<std::string, FieldSetup>> calcDecls_;
  std::vector<std::string> fieldOrder_;
  CalcHandler onCalc_;
  DbCursor* master_ = nullptr;
  std::string masterFields_, detailFields_;
  std::vector<int> masterColumns_;
  std::vector<DbCursor*> dependents_;  // details and lookups that point at this dataset

  std::unique_ptr<RowStore> store_;
  std::unique_ptr<RowStream> stream_;  // the rows not fetched yet; null once all are in the store
  std::int64_t base_ = 0;              // rows dropped before the store's first (forward-only)
  bool forwardOnly_ = false;
  std::vector<DbField> fields_;
  std::unordered_map<std::string, int> fieldIndex_;  // lower-case name -> field
  std::unordered_map<std::string, std::unique_ptr<KeyIndex>> indexes_;
  const std::vector<std::uint32_t>* view_ = nullptr;  // visible rows of a detail; null: all rows
  std::size_t pos_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  std::uint64_t rowVersion_ = 1;
  std::uint64_t masterVersionSeen_ = 0;
  std::vector<DataValue> calcValues_;
  std::uint64_t calcVersion_ = 0;
};

// A whole table, optionally ordered by index fields ("Company", "OrderNo;ItemNo").
class DbTable : public DbCursor {
public:
  explicit DbTable(std::string name, std::string table = {}) : DbCursor(std::move(name)), table_(std::move(table)) {}
  void SetTableName(std::string table) { table_ = std::move(table); }
  const std::string& TableName() const { return table_; }
  void SetIndexFieldNames(std::string fields) { index_ = std::move(fields); }
  const std::string& IndexFieldNames() const { return index_; }
  std::string SourceDescription() const override { return "table \"" + table_ + "\""; }

protected:
  std::string SelectSql() const override;

private:
  std::string table_;
  std::string index_;
};

// An SQL query with "?" parameters bound from values (never pasted into the text).
class DbQuery : public DbCursor {
public:
  explicit DbQuery(std::string name, std::string sql = {}) : DbCursor(std::move(name)), sql_(std::move(sql)) {}
  void SetSQL(std::string sql) { sql_ = std::move(sql); }
  const std::string& SQL() const { return sql_; }
  void SetParams(std::vector<DataValue> params) { params_ = std::move(params); }
  std::string SourceDescription() const override { return "query"; }

protected:
  std::string SelectSql() const override { return sql_; }
  std::vector<DataValue> SelectParams() const override { return params_; }

private:
  std::string sql_;
  std::vector<DataValue> params_;
};

// "A;B" -> {"A", "B"} with blanks around names removed.
std::vector<std::string> SplitFieldList(std::string_view list);

}  // namespace qpx
