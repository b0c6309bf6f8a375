#pragma once
// Binding databases to reports: a cursor of the dataset layer read as a record source, the tables and
// views of a database as datasets named after them, and report datasets entered in the process-wide
// dataset list where templates find them by user name.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/DBDataSet.h"
#include "core/data/RecordSource.h"
#include "meta/Value.h"
#include "platform/data/DbCursor.h"

namespace qpx {

// Null cells become Null values; integers of Integer-sized fields Int32, others Int64; currency stays
// fixed point; text and blob bytes become strings.
Value CellToValue(const Cell& cell, FieldKind kind);

// A record source over a cursor of the dataset layer. The cursor is not owned and must outlive the
// source; several sources may share one cursor's master-detail chain.
class TDbRecordSource : public TqpxRecordSource {
public:
  explicit TDbRecordSource(DbCursor& ds);
  ~TDbRecordSource() override;

  DbCursor& Cursor() const noexcept { return ds_; }

  std::string SourceName() const override;
  bool Active() const override { return ds_.Active(); }
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  void Prior() override;
  bool Eof() const override;
  std::int64_t RecordCount() override;
  std::vector<TqpxSourceFieldDef> FieldDefs() override;
  std::vector<std::string> FieldNames() override;
  TqpxSourceField* FindField(const std::string& name) override;
  Bookmark GetBookmark() override;
  void GotoBookmark(Bookmark bookmark) override;
  void FreeBookmark(Bookmark) override {}
  bool IsCurrentRecord(Bookmark bookmark) override;
  bool HasMaster() const override { return ds_.Master() != nullptr; }

private:
  class Field;
  void BuildFields();

  DbCursor& ds_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<std::unique_ptr<Field>> retired_;
};

// What a report dataset over a cursor is called and shows: a component name, a user name and field
// aliases.
struct TDbDataSetDef {
  std::string componentName;  // "CustomersDS"
  std::string userName;       // "Customers"
  DbCursor* source = nullptr;
  // "FieldName=Alias" lines; a line whose field name begins with "-" hides the field.
  std::vector<std::string> fieldAliases;

  // The names the report sees: the aliases when there are any, else the source's field names.
  std::vector<std::string> VisibleFields() const;
  // The source field behind an alias (the alias itself when no line matches).
  std::string ConvertAlias(std::string_view alias) const;
  std::string GetAlias(std::string_view field) const;
};

// Every table and view of a database as a dataset named after it. The database must outlive it.
class TDatabaseTables {
public:
  explicit TDatabaseTables(Database& db);
  std::vector<const TDbDataSetDef*> DataSets() const;

private:
  std::vector<std::unique_ptr<DbTable>> tables_;
  std::vector<TDbDataSetDef> datasets_;
};

// Report datasets for the given definitions; they stay in the process-wide list exactly as long as
// this object lives. The cursors (and their databases) must outlive it.
class TBoundDataSets {
public:
  explicit TBoundDataSets(const std::vector<const TDbDataSetDef*>& datasets);
  ~TBoundDataSets();
  TBoundDataSets(const TBoundDataSets&) = delete;
  TBoundDataSets& operator=(const TBoundDataSets&) = delete;

  // By user name, ignoring case; the first of that name; nullptr when absent.
  TqpxDBDataset* Find(std::string_view userName) const;
  std::vector<TqpxDBDataset*> DataSets() const;

private:
  std::vector<std::unique_ptr<TqpxDBDataset>> datasets_;
};

// The datasets a template may name: given definitions (a host's data module) first, then every
// table and view of each database added, under its own name.
class TDataBinding {
public:
  TDataBinding() = default;
  ~TDataBinding();
  TDataBinding(const TDataBinding&) = delete;
  TDataBinding& operator=(const TDataBinding&) = delete;

  void AddDataSets(const std::vector<const TDbDataSetDef*>& datasets);
  // The database stays open as long as the binding.
  void AddDatabase(std::unique_ptr<Database> db);
  // Enters every dataset in the process-wide list (once; later additions are not bound).
  void Bind();
  void Unbind() { bound_.reset(); }

  std::vector<const TDbDataSetDef*> DataSets() const;
  // By user name or component name, ignoring case; the first match; nullptr when absent.
  const TDbDataSetDef* Find(std::string_view name) const;
  const TBoundDataSets* Bound() const { return bound_.get(); }

private:
  std::vector<const TDbDataSetDef*> given_;
  std::vector<std::unique_ptr<Database>> databases_;
  std::vector<std::unique_ptr<TDatabaseTables>> tables_;
  std::unique_ptr<TBoundDataSets> bound_;
};

}  // namespace qpx
