#pragma once
// Writes the demo databases: the tables, the view and our own sample rows, the same on every run.
#include <string>

#include "platform/data/Database.h"

namespace qpx::demodb {

// Fills an empty database (SQLite or PostgreSQL) with the "demo" tables: CUSTOMER, ORDERS, ITEMS,
// PARTS, biolife, country, crosstest, nacities, narivers, nastates.
void WriteDemo(Database& db);
// Fills an empty database with the "northwind" tables: Products, Orders, "Order Details" and the
// view "Order Details Extended".
void WriteNorthwind(Database& db);

// A PNG picture of fish number `index` (0-27) drawn from simple shapes.
std::string DrawFish(int index);

// Writes demo.db and northwind.db into `folder` (through temporary files renamed when complete).
void WriteSqliteFiles(const std::string& folder);

}  // namespace qpx::demodb
