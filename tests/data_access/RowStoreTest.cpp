// The fetched-rows store: every cell reads back as it was added, across chunks of every size and
// text blocks, large values included; Clear starts over and the memory is charged while held.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/MemoryBudget.h"
#include "platform/data/RowStore.h"

namespace qpx::testing {
namespace {

std::vector<ColumnInfo> ThreeColumns() {
  return {{"id", FieldKind::LargeInt, 0}, {"amount", FieldKind::Float, 0}, {"name", FieldKind::Memo, 0}};
}

// Row r: id r (null every 97th row), amount r / 4, name "n<r>", and one 3 MB text in row 5,000
// (bigger than any text block) with rows after it that must still land in ordinary blocks.
constexpr std::size_t kRows = 400000;  // 1.2 M cells: past the growing chunks into the fixed ones
constexpr std::size_t kBigRow = 5000;
std::string Name(std::size_t r) { return r == kBigRow ? std::string(3u << 20, 'x') : "n" + std::to_string(r); }

void Fill(RowStore& s, std::size_t rows) {
  for (std::size_t r = 0; r < rows; ++r) {
    if (r % 97 == 0) s.AddNull();
    else s.AddInt(static_cast<std::int64_t>(r));
    s.AddFloat(static_cast<double>(r) / 4);
    s.AddText(Name(r));
  }
}

void ExpectRows(const RowStore& s, std::size_t rows) {
  ASSERT_EQ(s.RowCount(), rows);
  std::size_t bad = 0;
  for (std::size_t r = 0; r < rows && bad < 5; ++r) {
    Cell id = s.Get(r, 0), amount = s.Get(r, 1), name = s.Get(r, 2);
    bool ok = (r % 97 == 0 ? id.type == CellType::Null : id.type == CellType::Int && id.i == static_cast<std::int64_t>(r)) &&
              amount.type == CellType::Float && amount.d == static_cast<double>(r) / 4 &&
              name.type == CellType::Text && name.s == Name(r);
    if (!ok) {
      ++bad;
      ADD_FAILURE() << "row " << r << " reads back wrong";
    }
  }
}

TEST(RowStore, EveryCellReadsBackAcrossChunksAndTextBlocks) {
  std::uint64_t before = MemoryBudget::Global().Used();
  {
    RowStore s(ThreeColumns());
    Fill(s, kRows);
    s.ChargeMemory();
    ExpectRows(s, kRows);
    // 16-byte cells plus the texts, and not wildly more.
    std::size_t least = kRows * 3 * 16 + (3u << 20);
    EXPECT_GE(s.Bytes(), least);
    EXPECT_LT(s.Bytes(), least * 2);
    EXPECT_EQ(MemoryBudget::Global().Used() - before, s.Bytes());

    // Cleared, the store takes rows from the start again, in fresh chunks.
    s.Clear();
    EXPECT_EQ(s.RowCount(), 0u);
    EXPECT_EQ(s.Bytes(), 0u);
    Fill(s, 7000);
    ExpectRows(s, 7000);
  }
  EXPECT_EQ(MemoryBudget::Global().Used(), before) << "a destroyed store still holds its charge";
}

TEST(RowStore, SmallStoresStaySmall) {
  for (std::size_t rows : {0u, 1u, 100u}) {
    SCOPED_TRACE(rows);
    RowStore s(ThreeColumns());
    Fill(s, rows);
    ExpectRows(s, rows);
    EXPECT_LE(s.Bytes(), 64u << 10) << "a table of " << rows << " rows took " << s.Bytes() << " bytes";
  }
}

}  // namespace
}  // namespace qpx::testing
