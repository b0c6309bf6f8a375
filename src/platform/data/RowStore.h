#pragma once
// The fetched rows of one query: fixed-size slots, row after row, with text and bytes in one arena.
// Backends append values already converted to the column's kind, so reading a cell is a lookup.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MemoryBudget.h"
#include "platform/data/DataTypes.h"

namespace qpx {

// A column as the database describes it.
struct ColumnInfo {
  std::string name;
  FieldKind kind = FieldKind::Unknown;
  int size = 0;  // characters of a String, precision of a Decimal
};

class RowStore {
public:
  explicit RowStore(std::vector<ColumnInfo> columns);

  const std::vector<ColumnInfo>& Columns() const { return columns_; }
  std::size_t ColumnCount() const { return columns_.size(); }
  std::size_t RowCount() const { return rows_; }
  Cell Get(std::size_t row, std::size_t column) const {
    std::size_t k = row * width_ + column;
    const Slot& s = chunks_[k >> kChunkBits][k & (kChunkSlots - 1)];
    Cell c;
    c.type = s.type;
    if (s.type == CellType::Text || s.type == CellType::Bytes) c.s = std::string_view(reinterpret_cast<const char*>(s.u), s.len);
    else c.i = static_cast<std::int64_t>(s.u);  // the bits of the integer or the double
    return c;
  }

  // Appending: values fill the current row in column order and are converted to the column's kind;
  // a value that does not convert is kept as it came (text stays text).
  void AddNull() { Push(CellType::Null, 0); }
  void AddInt(std::int64_t v);
  void AddFloat(double v);
  void AddText(std::string_view v);
  void AddBytes(std::string_view v);
  // Columns without a declared kind take the kind of their first non-null value; later rows are
  // converted to it.
  void Finish();
  // Drops the rows (a forward-only reader moving on to its next batch); columns stay.
  void Clear();
  // Bytes the rows take (slots and text).
  std::size_t Bytes() const { return chunks_.size() * kChunkSlots * sizeof(Slot) + textBytes_; }
  // Charges the rows' memory against the budget; MemoryLimitError when they do not fit.
  void ChargeMemory() {
    if (Bytes() != charge_.Bytes()) charge_.Resize(Bytes());
  }

private:
  struct Slot {
    std::uint64_t u;  // integer or double bits, or the address of the text
    std::uint32_t len;
    CellType type;
  };
  FieldKind CurrentKind() const { return columns_[column_].kind; }
  void Push(CellType type, std::uint64_t bits, std::uint32_t len = 0) {
    if (used_ == kChunkSlots) NewChunk();
    chunks_.back()[used_++] = Slot{bits, len, type};
    if (++column_ == width_) {
      column_ = 0;
      ++rows_;
    }
  }
  void NewChunk();
  char* TextSpace(std::size_t n);
  void PushInt(CellType type, std::int64_t v) { Push(type, static_cast<std::uint64_t>(v)); }
  void PushDouble(CellType type, double v);
  void PushString(CellType type, std::string_view v);

  std::vector<ColumnInfo> columns_;
  std::size_t width_;
  std::size_t column_ = 0;  // the column the next value fills
  // Cells live in fixed chunks and text in blocks, so growing never moves what was fetched and
  // memory comes in pieces the allocator reuses rather than in ever larger blocks.
  static constexpr std::size_t kChunkBits = 14;
  static constexpr std::size_t kChunkSlots = std::size_t(1) << kChunkBits;
  static constexpr std::size_t kTextBlock = std::size_t(1) << 18;
  std::vector<std::unique_ptr<Slot[]>> chunks_;
  std::size_t used_ = kChunkSlots;  // slots filled in the last chunk
  std::size_t rows_ = 0;
  std::vector<std::unique_ptr<char[]>> text_;
  std::size_t textLeft_ = 0;  // free bytes at the end of the last text block
  std::size_t textBytes_ = 0;
  MemoryCharge charge_{"fetched rows"};
};

}  // namespace qpx
