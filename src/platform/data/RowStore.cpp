/*
 * Converts each appended value to the declared kind of the column it fills and stores it as one
 * fixed-size slot, with text and bytes copied into separately grown blocks. The Add methods choose
 * a cell type from CurrentKind() and fall back to text or bytes when a value does not convert.
 * They then call PushInt, PushDouble or PushString, which end in Push, and Push moves the column
 * and row counters forward. Slot chunks and text blocks are added but never moved, so the string
 * views that Get returns stay valid until Clear frees the blocks. Finish gives columns with no
 * declared kind the kind of their first non-null cell.
 */
#include "platform/data/RowStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace qpx {

namespace {

// Accepts a leading '+', which from_chars rejects, and succeeds only when the whole text is
// consumed: "+42" gives 42, while "42x", "+", "" and values outside int64 fail.
bool ParseInt(std::string_view t, std::int64_t& v) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty();
}

// Same rules as ParseInt for a double; from_chars also reads forms such as "1e3", "inf" and "nan",
// but not a hexadecimal prefix.
bool ParseDouble(std::string_view t, double& v) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty();
}

// Only these exact spellings count; "yes" or "TRUE " fail, and the caller then keeps the text.
bool ParseBool(std::string_view t, bool& b) {
  if (t == "1" || t == "t" || t == "T" || t == "true" || t == "True" || t == "TRUE") return b = true, true;
  if (t == "0" || t == "f" || t == "F" || t == "false" || t == "False" || t == "FALSE") return b = false, true;
  return false;
}

bool IsIntegerKind(FieldKind k) {
  return k == FieldKind::SmallInt || k == FieldKind::Integer || k == FieldKind::LargeInt || k == FieldKind::AutoInc;
}

}  // namespace

RowStore::RowStore(std::vector<ColumnInfo> columns) : columns_(std::move(columns)), width_(columns_.size()) {}

void RowStore::PushDouble(CellType type, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  Push(type, bits);
}

void RowStore::PushString(CellType type, std::string_view v) {
  if (v.size() > std::numeric_limits<std::uint32_t>::max()) throw DataError("dbValueTooLarge", "Value too large to fetch");
  // A large value is claimed before it is copied, so a huge blob fails before it doubles in memory.
  if (v.size() >= (std::size_t(1) << 20)) charge_.Resize(std::max<std::uint64_t>(charge_.Bytes(), Bytes() + v.size()));
  char* at = TextSpace(v.size());
  if (!v.empty()) std::memcpy(at, v.data(), v.size());
  Push(type, reinterpret_cast<std::uintptr_t>(at), static_cast<std::uint32_t>(v.size()));
}

// An Unknown column keeps the value as Int, so Finish later sees an Int cell and makes the column
// LargeInt.
void RowStore::AddInt(std::int64_t v) {
  FieldKind k = CurrentKind();
  if (IsIntegerKind(k) || k == FieldKind::Unknown) return PushInt(CellType::Int, v);
  switch (k) {
    case FieldKind::Boolean: return PushInt(CellType::Bool, v != 0);
    case FieldKind::Float: case FieldKind::Decimal: return PushDouble(CellType::Float, static_cast<double>(v));
    case FieldKind::Currency:
      // Currency is stored as the amount times 10000, so 5 becomes 50000; past int64's limit
      // divided by 10000 the product would overflow, so the value becomes a Float instead.
      if (v > std::numeric_limits<std::int64_t>::max() / 10000 || v < std::numeric_limits<std::int64_t>::min() / 10000)
        return PushDouble(CellType::Float, static_cast<double>(v));
      return PushInt(CellType::Currency, v * 10000);
    case FieldKind::Date: case FieldKind::DateTime: return PushDouble(CellType::DateTime, static_cast<double>(v));
    case FieldKind::String: case FieldKind::Memo: return PushString(CellType::Text, std::to_string(v));
    // The remaining kinds, such as Blob and Graphic, get the decimal digits as bytes.
    default: return PushString(CellType::Bytes, std::to_string(v));
  }
}

void RowStore::AddFloat(double v) {
  FieldKind k = CurrentKind();
  if (IsIntegerKind(k)) {
    // An integer column takes a whole double below 9.2e18 in magnitude, which is under 2^63 and so
    // fits int64, as Int: 3.0 gives 3, while 2.5 or NaN stays Float.
    if (std::nearbyint(v) == v && std::fabs(v) < 9.2e18) return PushInt(CellType::Int, static_cast<std::int64_t>(v));
    return PushDouble(CellType::Float, v);
  }
  switch (k) {
    case FieldKind::Unknown: case FieldKind::Float: case FieldKind::Decimal: return PushDouble(CellType::Float, v);
    case FieldKind::Boolean: return PushInt(CellType::Bool, v != 0);
    case FieldKind::Currency:
      // The limit 9.2e14 keeps v * 10000 within int64; 1.23456 gives nearbyint(12345.6) = 12346,
      // that is 1.2346.
      if (!std::isfinite(v) || std::fabs(v) > 9.2e14) return PushDouble(CellType::Float, v);
      return PushInt(CellType::Currency, static_cast<std::int64_t>(std::nearbyint(v * 10000)));
    case FieldKind::Date: case FieldKind::DateTime: return PushDouble(CellType::DateTime, v);
    case FieldKind::String: case FieldKind::Memo: return PushString(CellType::Text, Cell::Float(v).AsText());
    default: return PushString(CellType::Bytes, Cell::Float(v).AsText());
  }
}

void RowStore::AddText(std::string_view t) {
  FieldKind k = CurrentKind();
  std::int64_t i;
  double d;
  bool b;
  if (IsIntegerKind(k)) {
    if (ParseInt(t, i)) return PushInt(CellType::Int, i);
    // "12.0" in an integer column goes through AddFloat and is stored as Int 12; "abc" is kept as
    // Text.
    if (ParseDouble(t, d)) return AddFloat(d);
    return PushString(CellType::Text, t);
  }
  switch (k) {
    case FieldKind::Float: case FieldKind::Decimal:
      if (ParseDouble(t, d)) return PushDouble(CellType::Float, d);
      break;
    case FieldKind::Currency:
      if (ParseScaledDecimal(t, i)) return PushInt(CellType::Currency, i);
      // Text that ParseScaledDecimal rejects but that reads as a double still takes AddFloat's
      // currency rounding and range check.
      if (ParseDouble(t, d)) return AddFloat(d);
      break;
    case FieldKind::Boolean:
      if (ParseBool(t, b)) return PushInt(CellType::Bool, b);
      break;
    case FieldKind::Date: case FieldKind::DateTime:
      if (ParseIsoDateTime(t, d)) return PushDouble(CellType::DateTime, d);
      break;
    case FieldKind::Blob: case FieldKind::Graphic:
      // Blob and Graphic columns take text unchanged as Bytes; the other kinds whose parse fails
      // reach the Text push below.
      return PushString(CellType::Bytes, t);
    default:
      break;
  }
  PushString(CellType::Text, t);
}

void RowStore::AddBytes(std::string_view v) {
  FieldKind k = CurrentKind();
  // No conversion beyond the choice of cell type: kinds that IsTextKind accepts store the bytes as
  // Text, the others store them as Bytes.
  PushString(IsTextKind(k) ? CellType::Text : CellType::Bytes, v);
}

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}

// Blocks under a huge page come from operator new; larger ones are mapped so that they can be
// aligned for huge pages.
RowStore::Block::Block(std::size_t size) : bytes(size) {
  if (size < kHugePage) {
    data = ::operator new(size);
    return;
  }
  // Over-map by one huge page and trim, which leaves an aligned region.
  void* p = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // A failed map throws bad_alloc, the same error operator new gives for the small blocks.
  if (p == MAP_FAILED) throw std::bad_alloc();
  auto start = reinterpret_cast<std::uintptr_t>(p);
  auto aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(p, aligned - start);
  if (start + kHugePage > aligned) ::munmap(reinterpret_cast<void*>(aligned + size), start + kHugePage - aligned);
  data = reinterpret_cast<void*>(aligned);
  mapped = true;
  ::madvise(data, size, MADV_HUGEPAGE);  // only advice: without huge pages it is ordinary memory
}

RowStore::Block::~Block() {
  // A moved-from block has a null data pointer and frees nothing.
  if (!data) return;
  if (mapped) ::munmap(data, bytes);
  else ::operator delete(data);
}

void RowStore::NewChunk() {
  std::size_t c = chunks_.size();
  // With kFirstSlots = 1024 and kGrowing = 8, chunks hold 1024, 2048, 4096 … 131072 slots for c =
  // 0..7, and 131072 from then on. SlotAt assumes exactly this layout, so the two must change
  // together.
  std::size_t slots = c < kGrowing ? kFirstSlots << c : kMaxSlots;
  chunks_.emplace_back(slots * sizeof(Slot));
  chunkSlots_ = slots;
  slotBytes_ += slots * sizeof(Slot);
  used_ = 0;
}

char* RowStore::TextSpace(std::size_t n) {
  if (n > textLeft_) {
    // Blocks double from 16 KiB up to 2 MiB. A value larger than that gets a block of its own
    // size, and any room left in the previous block is abandoned. A 3 MiB blob gets a 3 MiB block,
    // and the next block is min(2 MiB, 6 MiB).
    std::size_t grown = text_.empty() ? kFirstText : std::min(kMaxText, text_.back().bytes * 2);
    std::size_t size = std::max(n, grown);
    text_.emplace_back(size);
    textBytes_ += size;
    textLeft_ = size;
  }
  // Blocks fill from their end down, so the last block's free space is always at its start.
  textLeft_ -= n;
  return static_cast<char*>(text_.back().data) + textLeft_;
}

void RowStore::Clear() {
  // Freeing the blocks invalidates every string view taken from Get; charge_ keeps its size until
  // the next ChargeMemory brings it down to Bytes().
  chunks_.clear();
  chunkSlots_ = 0;
  used_ = 0;
  slotBytes_ = 0;
  rows_ = 0;
  text_.clear();
  textLeft_ = 0;
  textBytes_ = 0;
  column_ = 0;
}

void RowStore::Finish() {
  for (std::size_t c = 0; c < width_; ++c) {
    // Only Unknown columns are scanned. Cells already stored are not converted; values appended
    // later are, because CurrentKind now returns the new kind.
    if (columns_[c].kind != FieldKind::Unknown) continue;
    for (std::size_t r = 0, n = RowCount(); r < n; ++r) {
      CellType t = Get(r, c).type;
      // A column with only nulls stays Unknown.
      if (t == CellType::Null) continue;
      switch (t) {
        case CellType::Bool: columns_[c].kind = FieldKind::Boolean; break;
        case CellType::Int: columns_[c].kind = FieldKind::LargeInt; break;
        case CellType::Float: columns_[c].kind = FieldKind::Float; break;
        case CellType::Currency: columns_[c].kind = FieldKind::Currency; break;
        case CellType::DateTime: columns_[c].kind = FieldKind::DateTime; break;
        case CellType::Text: columns_[c].kind = FieldKind::Memo; break;
        default: columns_[c].kind = FieldKind::Blob; break;
      }
      break;
    }
  }
}

}  // namespace qpx
