/*
 * Builds SQL from the Table and Column descriptions for whichever backend the Database reports.
 * CreateTable writes one CREATE TABLE statement with a type for each column, NOT NULL where asked
 * and an optional primary key. InsertRow writes an INSERT whose placeholders take the bound values
 * in column order.
 */
#include "Schema.h"

#include <cstring>

namespace qpx::demodb {

namespace {

// PostgreSQL gets lower-case names and numeric or bytea types. SQLite gets the upper-case names as
// written. String columns carry their size, so a size of 15 gives VARCHAR(15).
std::string TypeName(const Database& db, const Column& c) {
  bool pg = std::strcmp(db.BackendName(), "postgresql") == 0;
  switch (c.kind) {
    case FieldKind::Boolean: return pg ? "boolean" : "BOOLEAN";
    case FieldKind::SmallInt: return pg ? "smallint" : "SMALLINT";
    case FieldKind::Integer: case FieldKind::AutoInc: return pg ? "integer" : "INTEGER";
    case FieldKind::LargeInt: return pg ? "bigint" : "BIGINT";
    case FieldKind::Float: return pg ? "double precision" : "FLOAT";
    case FieldKind::Currency: return pg ? "numeric(19,4)" : "CURRENCY";
    case FieldKind::Decimal: return pg ? "numeric(19,4)" : "DECIMAL(19,4)";
    case FieldKind::Date: return pg ? "date" : "DATE";
    case FieldKind::DateTime: return pg ? "timestamp" : "DATETIME";
    case FieldKind::String: return (pg ? "varchar(" : "VARCHAR(") + std::to_string(c.size) + ")";
    case FieldKind::Memo: return pg ? "text" : "TEXT";
    case FieldKind::Blob: return pg ? "bytea" : "BLOB";
    case FieldKind::Graphic: return pg ? "bytea" : "GRAPHIC";
    case FieldKind::Unknown: break;
  }
  // Unknown kinds give text on PostgreSQL and no type at all on SQLite, where a column may be
  // declared without one.
  return pg ? "text" : "";
}

}  // namespace

void CreateTable(Database& db, const Table& t) {
  std::string sql = "CREATE TABLE " + QuoteIdentifier(t.name) + " (";
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const Column& c = t.columns[i];
    sql += (i ? ", " : "") + QuoteIdentifier(c.name) + " " + TypeName(db, c);
    if (c.notNull) sql += " NOT NULL";
  }
  if (!t.primaryKey.empty()) {
    sql += ", PRIMARY KEY (";
    for (std::size_t i = 0; i < t.primaryKey.size(); ++i) sql += (i ? ", " : "") + QuoteIdentifier(t.primaryKey[i]);
    sql += ")";
  }
  sql += ")";
  db.Execute(sql);
}

void InsertRow(Database& db, const Table& t, const std::vector<DataValue>& values) {
  std::string sql = "INSERT INTO " + QuoteIdentifier(t.name) + " VALUES (";
  // Writes one placeholder per column whatever the size of values, so the caller must pass exactly
  // one value per column, in column order.
  for (std::size_t i = 0; i < t.columns.size(); ++i) sql += i ? ", ?" : "?";
  sql += ")";
  db.Execute(sql, values);
}

}  // namespace qpx::demodb
