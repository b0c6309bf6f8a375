#pragma once
// The fetched rows of one query: fixed-size slots, row after row, with text and bytes in blocks.
// Backends append values already converted to the column's kind, so reading a cell is a lookup.
#include <bit>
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
    const Slot& s = SlotAt(row * width_ + column);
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
  std::size_t Bytes() const { return slotBytes_ + textBytes_; }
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
    if (used_ == chunkSlots_) NewChunk();
    static_cast<Slot*>(chunks_.back().data)[used_++] = Slot{bits, len, type};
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
  // Memory for cells and text. Blocks of a huge page or more come from the kernel aligned and
  // marked for huge pages: a million rows then fault a few dozen times instead of tens of thousands
  // of times, which cost more than fetching them.
  struct Block {
    void* data = nullptr;
    std::size_t bytes = 0;
    bool mapped = false;
    explicit Block(std::size_t size);
    Block(Block&& o) noexcept : data(o.data), bytes(o.bytes), mapped(o.mapped) { o.data = nullptr; }
    Block& operator=(Block&&) = delete;
    ~Block();
  };
  // Cells live in chunks that double from kFirstSlots up to kMaxSlots and then stay that size, so
  // growing never moves what was fetched, a small table takes little and a large one takes its
  // memory in huge pages. Chunk c < kGrowing starts at cell kFirstSlots * (2^c - 1).
  static constexpr std::size_t kFirstBits = 10;
  static constexpr std::size_t kMaxBits = 17;
  static constexpr std::size_t kFirstSlots = std::size_t(1) << kFirstBits;
  static constexpr std::size_t kMaxSlots = std::size_t(1) << kMaxBits;
  static constexpr std::size_t kGrowing = kMaxBits - kFirstBits + 1;
  static constexpr std::size_t kGrowingEnd = kFirstSlots * ((std::size_t(1) << kGrowing) - 1);
  const Slot& SlotAt(std::size_t k) const {
    if (k < kGrowingEnd) {
      std::size_t t = k + kFirstSlots;
      std::size_t c = static_cast<std::size_t>(std::bit_width(t >> kFirstBits)) - 1;
      return static_cast<const Slot*>(chunks_[c].data)[t - (kFirstSlots << c)];
    }
    k -= kGrowingEnd;
    return static_cast<const Slot*>(chunks_[kGrowing + (k >> kMaxBits)].data)[k & (kMaxSlots - 1)];
  }
  static constexpr std::size_t kFirstText = std::size_t(1) << 14;
  static constexpr std::size_t kMaxText = std::size_t(1) << 21;
  std::vector<Block> chunks_;
  std::size_t chunkSlots_ = 0;  // slots of the last chunk
  std::size_t used_ = 0;        // slots filled in the last chunk
  std::size_t slotBytes_ = 0;
  std::size_t rows_ = 0;
  std::vector<Block> text_;
  std::size_t textLeft_ = 0;  // free bytes at the end of the last text block
  std::size_t textBytes_ = 0;
  MemoryCharge charge_{"fetched rows"};
};

}  // namespace qpx
