#pragma once
// Table definitions written for either backend.
#include <string>
#include <vector>

#include "platform/data/Database.h"

namespace qpx::demodb {

struct Column {
  const char* name;
  FieldKind kind;
  int size = 0;
  bool notNull = false;
};

struct Table {
  const char* name;
  std::vector<Column> columns;
  std::vector<const char*> primaryKey;
};

// Creates the table in the database's own dialect.
void CreateTable(Database& db, const Table& t);
// Inserts one row with bound values.
void InsertRow(Database& db, const Table& t, const std::vector<DataValue>& values);

// A fixed-seed generator (splitmix64): the same numbers on every machine and compiler.
class Random {
public:
  explicit Random(unsigned long long seed) : state_(seed) {}
  unsigned long long NextRaw() {
    unsigned long long z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // In [lo, hi].
  int Between(int lo, int hi) { return lo + static_cast<int>(NextRaw() % static_cast<unsigned long long>(hi - lo + 1)); }
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  template <class T>
  const T& Pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(Between(0, static_cast<int>(v.size()) - 1))]; }

private:
  unsigned long long state_;
};

}  // namespace qpx::demodb
