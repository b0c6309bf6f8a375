// The matrix of a cross-tab: ordered rows and columns, cells per value level, header trees with
// subtotals and grand totals, and the totals themselves.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "addins/cross/CrossView.h"

namespace qpx {

namespace {

// Ranks value kinds for ordering and keying: empty and null lowest, then booleans, then all
// numeric kinds together, then date-times, strings, and any other kind last. Because Int32, Int64,
// Double and Currency share rank 2, a 3 and a 3.0 compare within one class.
int KindRank(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Empty:
    case ValueKind::Null: return 0;
    case ValueKind::Boolean: return 1;
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Double:
    case ValueKind::Currency: return 2;
    case ValueKind::DateTime: return 3;
    case ValueKind::String: return 4;
    default: return 5;
  }
}

// Converts to long double for mixed comparisons and sums. Currency is stored in ten-thousandths,
// so scaled 12345 gives 1.2345. Booleans give 1 or 0, and date-times give their day count.
long double NumberOf(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Int32:
    case ValueKind::Int64: return static_cast<long double>(v.GetInt64());
    case ValueKind::Currency: return static_cast<long double>(v.GetCurrency().scaled) / 10000.0L;
    case ValueKind::Boolean: return v.GetBoolean() ? 1 : 0;
    case ValueKind::DateTime: return v.GetDateTime().days;
    default: return v.ToDouble();
  }
}

// Appends one value's byte form to a composite key, so values that CompareValues treats as equal
// get identical bytes. The rank digit comes first and keeps kinds apart. Strings carry a 4-byte
// length prefix, so the levels "ab","c" and "a","bc" cannot produce the same key.
void AppendKey(std::string& key, const Value& v) {
  const int rank = KindRank(v);
  key.push_back(static_cast<char>('0' + rank));
  // Empty and null values carry only the rank digit, so every one of them shares a single key.
  if (rank == 0) return;
  if (rank == 4) {
    const std::string& s = v.GetString();
    const std::uint32_t n = static_cast<std::uint32_t>(s.size());
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    key += s;
    return;
  }
  if (rank == 5) {
    const std::string s = v.ToString();
    const std::uint32_t n = static_cast<std::uint32_t>(s.size());
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    key += s;
    return;
  }
  // Integers are tagged 'i' followed by their 8 bytes, so an Int32 and an Int64 of equal value key
  // alike.
  if (v.IsInteger()) {
    const std::int64_t i = v.GetInt64();
    key.push_back('i');
    key.append(reinterpret_cast<const char*>(&i), sizeof i);
    return;
  }
  // Whole currency amounts take the integer form, so scaled 50000 keys as 5, the same as an
  // integer 5.
  if (v.Kind() == ValueKind::Currency && v.GetCurrency().scaled % 10000 == 0) {
    const std::int64_t i = v.GetCurrency().scaled / 10000;
    key.push_back('i');
    key.append(reinterpret_cast<const char*>(&i), sizeof i);
    return;
  }
  double d = static_cast<double>(NumberOf(v));
  // Whole numeric doubles below 9e15 also key as integers, so 5.0 matches 5. Date-times are rank 3
  // and always key as 'd'.
  if (rank == 2 && std::nearbyint(d) == d && std::fabs(d) < 9e15) {
    const std::int64_t i = static_cast<std::int64_t>(d);
    key.push_back('i');
    key.append(reinterpret_cast<const char*>(&i), sizeof i);
    return;
  }
  if (d == 0) d = 0;  // one key for -0 and 0
  key.push_back('d');
  key.append(reinterpret_cast<const char*>(&d), sizeof d);
}

// Sums keep integers and currency exact; anything else goes through double.
Value AddNumbers(const Value& a, const Value& b) {
  // Two integers add exactly. On int64 overflow the sum goes to double rather than wrapping.
  if (a.IsInteger() && b.IsInteger()) {
    std::int64_t r;
    if (!__builtin_add_overflow(a.GetInt64(), b.GetInt64(), &r)) return Value(r);
    return Value(static_cast<double>(a.GetInt64()) + static_cast<double>(b.GetInt64()));
  }
  // Expresses a value in currency ten-thousandths. An integer is multiplied by 10000 and fails on
  // overflow; anything that is neither currency nor integer fails.
  auto scaled = [](const Value& v, std::int64_t& out) {
    if (v.Kind() == ValueKind::Currency) {
      out = v.GetCurrency().scaled;
      return true;
    }
    if (v.IsInteger()) return !__builtin_mul_overflow(v.GetInt64(), std::int64_t{10000}, &out);
    return false;
  };
  std::int64_t x, y, r;
  // The exact currency path needs at least one currency operand, both operands convertible and no
  // overflow. For example, currency 1.5 (15000) plus integer 2 (20000) gives scaled 35000, which
  // is 3.5.
  if ((a.Kind() == ValueKind::Currency || b.Kind() == ValueKind::Currency) && scaled(a, x) && scaled(b, y) &&
      !__builtin_add_overflow(x, y, &r))
    return Value(Currency::FromScaled(r));
  return Value(static_cast<double>(NumberOf(a) + NumberOf(b)));
}

// Spaces are dropped and commas read as decimal points, so "1 234,5" becomes "1234.5" and yields
// Double 1234.5. An integer parse is tried first, so "42" yields Int64. The whole text must be
// consumed and infinities are rejected, which means "1,234.5" becomes "1.234.5" and fails.
bool ParseNumber(const std::string& text, Value& out) {
  std::string t;
  for (char c : text)
    if (c != ' ') t += c == ',' ? '.' : c;
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  std::int64_t i = 0;
  auto ri = std::from_chars(b, e, i);
  if (ri.ec == std::errc() && ri.ptr == e) {
    out = Value(i);
    return true;
  }
  double d = 0;
  auto rd = std::from_chars(b, e, d);
  if (rd.ec == std::errc() && rd.ptr == e && std::isfinite(d)) {
    out = Value(d);
    return true;
  }
  return false;
}

// True when line equals one CRLF-separated line of text exactly. The loop runs while pos <= size,
// so an empty text counts as one empty line. Stepping pos past the final line ends the loop.
bool HasLine(const std::string& text, const std::string& line) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (text.compare(pos, end - pos, line) == 0 && end - pos == line.size()) return true;
    pos = end + 2;
  }
  return false;
}

// Equality by CompareValues, so an integer 3 and a double 3.0 are the same level value.
bool Same(const Value& a, const Value& b) { return TqpxCrossIndex::CompareValues(a, b) == 0; }

}  // namespace

// ---- index items and collections ----------------------------------------------------------------------

TqpxCrossCellState* TqpxCrossIndexItem::Cell(int ci, int levels, bool create) {
  // slots maps a column's cellIndex to the offset of its block in states. Each block holds
  // `levels` consecutive states, one per value level. With create false, a missing column returns
  // null instead of allocating.
  if (ci < 0) return nullptr;
  const auto at = static_cast<std::size_t>(ci);
  if (at >= slots.size()) {
    if (!create) return nullptr;
    slots.resize(at + 1, -1);
  }
  if (slots[at] < 0) {
    if (!create) return nullptr;
    slots[at] = static_cast<std::int32_t>(states.size());
    // Growing states can reallocate it, so pointers returned by earlier Cell calls on this item
    // become invalid.
    states.resize(states.size() + static_cast<std::size_t>(levels));
  }
  return &states[static_cast<std::size_t>(slots[at])];
}

// Gives a total order: first by kind rank, then within the rank by string text, by exact integer
// or currency values, or by long double.
int TqpxCrossIndex::CompareValues(const Value& a, const Value& b) {
  const int ra = KindRank(a), rb = KindRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0: return 0;
    case 4: {
      const int c = a.GetString().compare(b.GetString());
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case 5: {
      const int c = a.ToString().compare(b.ToString());
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default: {
      if (a.IsInteger() && b.IsInteger()) {
        const auto x = a.GetInt64(), y = b.GetInt64();
        return x < y ? -1 : x > y ? 1 : 0;
      }
      if (a.Kind() == ValueKind::Currency && b.Kind() == ValueKind::Currency) {
        const auto x = a.GetCurrency().scaled, y = b.GetCurrency().scaled;
        return x < y ? -1 : x > y ? 1 : 0;
      }
      const long double x = NumberOf(a), y = NumberOf(b);
      // NaNs compare equal to each other and sort before every other number.
      if (std::isnan(static_cast<double>(x)) || std::isnan(static_cast<double>(y)))
        return std::isnan(static_cast<double>(x)) == std::isnan(static_cast<double>(y)) ? 0
               : std::isnan(static_cast<double>(x))                                      ? -1
                                                                                         : 1;
      return x < y ? -1 : x > y ? 1 : 0;
    }
  }
}

// Compares level by level using each level's sort order. Under soNone or soGrouping any difference
// returns 1, so a new item never goes before an existing one at that level.
int TqpxCrossIndex::Compare(const std::vector<Value>& a, const std::vector<Value>& b) const {
  for (int i = 0; i < levels_; ++i) {
    const int c = CompareValues(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)]);
    if (c == 0) continue;
    const TqpxCrossSortOrder o = sorts_[static_cast<std::size_t>(i)];
    if (o == soNone || o == soGrouping) return 1;  // later arrivals go after their group
    return o == soAscending ? c : -c;
  }
  return 0;
}

// Finds an item by its encoded key or creates it. A new item gets the next cellIndex, which stays
// fixed while later inserts shift positions, so its cells stay bound to it.
TqpxCrossIndexItem* TqpxCrossIndex::FindOrInsert(const std::vector<Value>& values, bool& created) {
  std::string key;
  key.reserve(16 * values.size());
  for (const Value& v : values) AppendKey(key, v);
  if (auto it = byKey_.find(key); it != byKey_.end()) {
    created = false;
    return it->second;
  }
  created = true;
  auto item = std::make_unique<TqpxCrossIndexItem>();
  item->values = values;
  item->cellIndex = nextCellIndex_++;
  TqpxCrossIndexItem* raw = item.get();
  // With no sort orders the index sorts ascending.
  const TqpxCrossSortOrder first = sorts_.empty() ? soAscending : sorts_[0];
  std::size_t at = items_.size();
  // Sorted first levels use a binary search. upper_bound puts a new item after any items it
  // compares equal to.
  if (first == soAscending || first == soDescending) {
    auto pos = std::upper_bound(items_.begin(), items_.end(), raw, [this](const TqpxCrossIndexItem* a, const auto& b) {
      return Compare(a->values, b->values) < 0;
    });
    at = static_cast<std::size_t>(pos - items_.begin());
  } else if (first == soGrouping) {
    int best = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      int shared = 0;
      while (shared < levels_ && Same(items_[i]->values[static_cast<std::size_t>(shared)],
                                      values[static_cast<std::size_t>(shared)]))
        ++shared;
      // The `>=` lets later matches win. Given (A,1),(A,2),(B,1), a new (A,3) shares one level
      // with index 0 and index 1, so it is inserted at 2, before (B,1). With no shared level it is
      // appended.
      if (shared > 0 && shared >= best) {
        best = shared;
        at = i + 1;
      }
    }
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
  byKey_.emplace(std::move(key), raw);
  return raw;
}

// The parent owns the child; the returned raw pointer stays valid while the parent lives.
TqpxCrossHeader* TqpxCrossHeader::AddChild(std::unique_ptr<TqpxCrossHeader> child) {
  child->parent = this;
  children.push_back(std::move(child));
  return children.back().get();
}

// ---- filling ------------------------------------------------------------------------------------------

void TqpxCustomCrossView::BeginMatrix() {
  // Clears the built headers, totals and caches and starts empty indexes.
  built_ = false;
  colTerms_.clear();
  rowTerms_.clear();
  totalRows_.clear();
  columnHeader_.reset();
  rowHeader_.reset();
  corner_.reset();
  measureCache_.clear();
  noRows_ = rowLevels_ == 0;
  noColumns_ = columnLevels_ == 0;
  // Each side gets at least one level, so a view without row levels still has one row keyed by
  // Null. rowSort_ and columnSort_ must hold at least rl and cl entries.
  const int rl = std::max(1, rowLevels_), cl = std::max(1, columnLevels_);
  std::vector<TqpxCrossSortOrder> rs(rowSort_.begin(), rowSort_.begin() + rl);
  std::vector<TqpxCrossSortOrder> cs(columnSort_.begin(), columnSort_.begin() + cl);
  rows_ = std::make_unique<TqpxCrossIndex>(rl, rs);
  columns_ = std::make_unique<TqpxCrossIndex>(cl, cs);
}

// Folds one raw value into a cell state for function f. count tracks only non-empty inputs, and
// that count is what averages later divide by.
void TqpxCustomCrossView::Accumulate(TqpxCrossCellState& s, TqpxCrossFunction f, const Value& raw) {
  s.used = true;
  // Empty and null inputs mark the cell used but are not counted. For count, the cell gets 0, so a
  // cell reached only by nulls shows 0 rather than blank.
  if (raw.IsEmptyOrNull()) {
    if (f == cfCount && s.value.IsNull()) s.value = Value(std::int64_t{0});
    return;
  }
  ++s.count;
  if (f == cfCount) {
    s.value = Value(s.count);
    return;
  }
  Value n = raw;
  // The cell is numeric when averaging or once it holds a non-string. A string arriving then must
  // parse, or the build fails with crNotNumber. A cell whose first value is text stays text.
  const bool numericCell = f == cfAvg || (!s.value.IsNull() && !s.value.IsString());
  if (n.IsString() && numericCell) {
    Value parsed;
    if (!ParseNumber(n.GetString(), parsed))
      throw ECrossError("crNotNumber", "Cross-tab \"" + GetName() + "\": the value \"" + n.GetString() +
                                           "\" is not a number");
    n = parsed;
  }
  if (n.IsArray() || n.IsObject()) n = Value(n.ToString());
  // The first counted value is stored as-is and sets the cell's kind.
  if (s.value.IsNull()) {
    s.value = n;
    return;
  }
  if (f == cfMin || f == cfMax) {
    const int c = TqpxCrossIndex::CompareValues(n, s.value);
    if ((f == cfMin && c < 0) || (f == cfMax && c > 0)) s.value = n;
    return;
  }
  // Text cells collect lines joined by CRLF, with repeats dropped unless duplicates are allowed.
  // For example, "a", "b", "a" gives "a\r\nb".
  if (s.value.IsString()) {
    const std::string text = n.ToString();
    if (allowDuplicates_ || !HasLine(s.value.GetString(), text)) s.value = Value(s.value.GetString() + "\r\n" + text);
    return;
  }
  // Sum and average both accumulate a sum here; FinalValue divides averages by count.
  s.value = AddNumbers(s.value, n);
}

void TqpxCustomCrossView::AddValue(const std::vector<Value>& rows, const std::vector<Value>& columns,
                                   const std::vector<Value>& cells) {
  // Each vector must have exactly one entry per level, or the record is rejected.
  if (!IsCrossValid()) throw ECrossError("crNotValid", "Cross-tab is not valid");
  const std::size_t rl = static_cast<std::size_t>(std::max(0, rowLevels_));
  const std::size_t cl = static_cast<std::size_t>(std::max(0, columnLevels_));
  const std::size_t vl = static_cast<std::size_t>(cellLevels_);
  if (rows.size() != rl || columns.size() != cl || cells.size() != vl)
    throw ECrossError("crNotValid", "Cross-tab is not valid");
  if (!rows_) BeginMatrix();
  // Records whose every value is empty or null are skipped entirely.
  if (suppressNullRecords_) {
    auto allNull = [](const std::vector<Value>& v) {
      return std::all_of(v.begin(), v.end(), [](const Value& x) { return x.IsEmptyOrNull(); });
    };
    if (allNull(rows) && allNull(columns) && allNull(cells)) return;
  }
  built_ = false;
  // Empty becomes Null, so both share a key. A side with zero levels gets a single Null to match
  // the one-level index.
  auto norm = [](const std::vector<Value>& v) {
    std::vector<Value> out;
    out.reserve(std::max<std::size_t>(1, v.size()));
    for (const Value& x : v) out.push_back(x.IsEmpty() ? Value::Null() : x);
    if (out.empty()) out.push_back(Value::Null());
    return out;
  };
  bool created = false;
  // The column is resolved first because its cellIndex selects the cell block in the row.
  TqpxCrossIndexItem* column = columns_->FindOrInsert(norm(columns), created);
  TqpxCrossIndexItem* row = rows_->FindOrInsert(norm(rows), created);
  TqpxCrossCellState* cell = row->Cell(column->cellIndex, cellLevels_, true);
  // cell points at cellLevels_ consecutive states, and each level accumulates with its own
  // function.
  for (std::size_t i = 0; i < vl; ++i) Accumulate(cell[i], functions_[i], cells[i]);
}

// ---- headers ------------------------------------------------------------------------------------------

bool TqpxCustomCrossView::TotalMemoVisible(bool isColumn, int level) const {
  auto& self = const_cast<TqpxCustomCrossView&>(*this);
  // Level 0 is the grand total, driven by the view flags and suppressed when that side has no
  // levels. Other levels follow their total memo's visibility.
  if (level == 0)
    return isColumn ? (showColumnTotal_ && !noColumns_) : (showRowTotal_ && !noRows_);
  return (isColumn ? self.ColumnTotalMemo(level) : self.RowTotalMemo(level)).GetVisible();
}

namespace {

// Strips trailing line breaks, then replaces the first "[value]", matched case-insensitively. For
// example, "Total [Value]\r\n" with "Paris" gives "Total Paris".
std::string Caption(TqpxCustomMemoView& memo, const std::string& value) {
  std::string text = memo.GetText();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const std::size_t at = lower.find("[value]");
  if (at != std::string::npos) text.replace(at, 7, value);
  return text;
}

}  // namespace

// Walks the index items in order and builds a header tree plus the flat terminal list: data lines
// and total lines in display order. Each item reuses the nodes of the leading levels it shares
// with the previous item.
void TqpxCustomCrossView::BuildHeader(TqpxCrossHeader& root, TqpxCrossIndex& index, bool isColumn, bool hasLevels) {
  const int n = index.Levels();
  std::vector<TqpxCrossHeader*>& terms = isColumn ? colTerms_ : rowTerms_;
  std::vector<int> firstTerm;  // per node depth: first terminal of the current node at that level
  std::vector<TqpxCrossHeader*> path(static_cast<std::size_t>(n), nullptr);
  // Total columns take cell slots numbered after every data column's cellIndex, so they never
  // clash. Total rows instead get their own item.
  int nextStore = columns_->NextCellIndex();
  // totalIndex is n - level, so the grand total gets n and the deepest subtotal gets 1. A total
  // sums the terminals from groupFirst up to its own index.
  auto addTotal = [&](TqpxCrossHeader& parent, int level, const std::string& caption, int groupFirst) {
    auto t = std::make_unique<TqpxCrossHeader>();
    t->value = Value(caption);
    t->memo = isColumn ? &ColumnTotalMemo(level) : &RowTotalMemo(level);
    t->level = level;
    t->isTotal = true;
    t->totalIndex = n - level;
    t->groupFirst = groupFirst;
    t->index = static_cast<int>(terms.size());
    if (isColumn) {
      t->cellStore = nextStore++;
    } else {
      totalRows_.push_back(std::make_unique<TqpxCrossIndexItem>());
      t->item = totalRows_.back().get();
    }
    terms.push_back(parent.AddChild(std::move(t)));
  };
  std::vector<int> nodeFirst(static_cast<std::size_t>(n), 0);
  const TqpxCrossIndexItem* prev = nullptr;
  // Closes every group deeper than the shared depth d, innermost first. Each subtotal for level L
  // hangs under the level L-1 node and takes that node's value as caption. With n=3, going from
  // (A,x,1) to (A,y,1) gives d=1, so only x's subtotal is added.
  auto closeGroups = [&](int d) {
    for (int L = n - 1; L >= d + 1; --L) {
      if (!TotalMemoVisible(isColumn, L)) continue;
      TqpxCrossHeader* parent = path[static_cast<std::size_t>(L - 1)];
      if (!parent) continue;
      const Value& pv = prev->values[static_cast<std::size_t>(L - 1)];
      addTotal(*parent, L, Caption(isColumn ? ColumnTotalMemo(L) : RowTotalMemo(L), pv.IsNull() ? "" : pv.ToString()),
               nodeFirst[static_cast<std::size_t>(L - 1)]);
    }
  };
  for (int i = 0; i < index.Count(); ++i) {
    TqpxCrossIndexItem* item = index.Items(i);
    int d = 0;
    if (prev) {
      while (d < n && Same(prev->values[static_cast<std::size_t>(d)], item->values[static_cast<std::size_t>(d)])) ++d;
      closeGroups(d);
    }
    TqpxCrossHeader* node = &root;
    for (int L = 0; L < n; ++L) {
      const Value& v = item->values[static_cast<std::size_t>(L)];
      TqpxCrossHeader* last = node->children.empty() ? nullptr : node->children.back().get();
      // A node is reused only inside the shared prefix and never when the last child is a total.
      if (L < d && last && !last->isTotal && Same(last->value, v)) {
        node = last;
      } else {
        auto c = std::make_unique<TqpxCrossHeader>();
        c->value = v;
        c->memo = isColumn ? &ColumnMemo(L) : &RowMemo(L);
        c->level = L;
        node = node->AddChild(std::move(c));
        // Records the node's first terminal, which becomes groupFirst of the subtotal that closes
        // it.
        nodeFirst[static_cast<std::size_t>(L)] = static_cast<int>(terms.size());
      }
      path[static_cast<std::size_t>(L)] = node;
    }
    node->item = item;
    node->index = static_cast<int>(terms.size());
    terms.push_back(node);
    prev = item;
  }
  // After the last item, every group at levels 1 and up is closed.
  if (prev) closeGroups(0);
  // The grand total needs levels on this side and at least one item. Its groupFirst of 0 spans the
  // whole list.
  if (hasLevels && TotalMemoVisible(isColumn, 0) && prev) {
    TqpxCustomMemoView& m = isColumn ? ColumnTotalMemo(0) : RowTotalMemo(0);
    addTotal(root, 0, Caption(m, ""), 0);
  }
}

// ---- totals -------------------------------------------------------------------------------------------

namespace {

// Merges one finished cell into a total. Unused sources are ignored, and cfNone only marks the
// total used. Counts add, so a total's average is the overall sum over the overall count, not an
// average of averages.
void Combine(TqpxCrossCellState& dst, const TqpxCrossCellState& src, TqpxCrossFunction f, bool allowDuplicates) {
  if (!src.used) return;
  dst.used = true;
  if (f == cfNone) return;
  dst.count += src.count;
  if (f == cfCount) {
    dst.value = Value(dst.count);
    return;
  }
  if (src.value.IsNull()) return;
  if (dst.value.IsNull()) {
    dst.value = src.value;
    return;
  }
  if (f == cfMin || f == cfMax) {
    const int c = TqpxCrossIndex::CompareValues(src.value, dst.value);
    if ((f == cfMin && c < 0) || (f == cfMax && c > 0)) dst.value = src.value;
    return;
  }
  // Mixed text merges as lines. Without duplicates, each source line is appended only if the total
  // lacks it.
  if (dst.value.IsString() || src.value.IsString()) {
    std::string text = dst.value.ToString();
    const std::string add = src.value.ToString();
    if (allowDuplicates) {
      text += "\r\n" + add;
    } else {
      std::size_t pos = 0;
      while (pos <= add.size()) {
        std::size_t end = add.find("\r\n", pos);
        if (end == std::string::npos) end = add.size();
        const std::string line = add.substr(pos, end - pos);
        if (!HasLine(text, line)) text += "\r\n" + line;
        pos = end + 2;
      }
    }
    dst.value = Value(text);
    return;
  }
  dst.value = AddNumbers(dst.value, src.value);
}

// Total columns live in their cellStore slot; data columns live at their item's cellIndex.
int CellIndexOf(const TqpxCrossHeader* col) { return col->isTotal ? col->cellStore : col->item->cellIndex; }

}  // namespace

// The pass order matters. Total columns are filled first in every data row, so the second pass can
// total them down as well. A grand-corner cell therefore combines the data rows' row totals.
void TqpxCustomCrossView::ComputeTotals() {
  const int L = cellLevels_;
  // Across each data row: the total columns combine the cells of their groups.
  for (TqpxCrossHeader* r : rowTerms_) {
    if (r->isTotal) continue;
    for (TqpxCrossHeader* t : colTerms_) {
      if (!t->isTotal) continue;
      TqpxCrossCellState* dst = nullptr;
      // Nested totals inside the range are skipped, so nothing is counted twice.
      for (int k = t->groupFirst; k < t->index; ++k) {
        const TqpxCrossHeader* c = colTerms_[static_cast<std::size_t>(k)];
        if (c->isTotal) continue;
        const TqpxCrossCellState* src = r->item->Cell(c->item->cellIndex, L, false);
        if (!src) continue;
        if (!dst) {
          // Making the total's cell may move the row's cells.
          dst = r->item->Cell(t->cellStore, L, true);
          src = r->item->Cell(c->item->cellIndex, L, false);
        }
        for (int i = 0; i < L; ++i) Combine(dst[i], src[i], functions_[static_cast<std::size_t>(i)], allowDuplicates_);
      }
    }
  }
  // Down each column, total columns included: the total rows combine their groups.
  for (TqpxCrossHeader* c : colTerms_) {
    const int ci = CellIndexOf(c);
    for (TqpxCrossHeader* t : rowTerms_) {
      if (!t->isTotal) continue;
      TqpxCrossCellState* dst = nullptr;
      for (int k = t->groupFirst; k < t->index; ++k) {
        const TqpxCrossHeader* r = rowTerms_[static_cast<std::size_t>(k)];
        if (r->isTotal) continue;
        const TqpxCrossCellState* src = r->item->Cell(ci, L, false);
        if (!src) continue;
        // Total rows are separate items, so creating dst here cannot move the data row's cells.
        if (!dst) dst = t->item->Cell(ci, L, true);
        for (int i = 0; i < L; ++i) Combine(dst[i], src[i], functions_[static_cast<std::size_t>(i)], allowDuplicates_);
      }
    }
  }
}

// On totals, cfNone shows blank. An average divides the accumulated sum by the count: sum 10 over
// 4 values gives 2.5. An empty average total gives 0.0, while an empty data cell gives Null.
Value TqpxCustomCrossView::FinalValue(const TqpxCrossCellState* s, int level, bool isTotal) const {
  const TqpxCrossFunction f = functions_[static_cast<std::size_t>(level)];
  if (isTotal && f == cfNone) return Value::Null();
  if (!s || !s->used) return isTotal && (f == cfSum || f == cfAvg || f == cfCount) ? Value::Null() : Value::Null();
  if (f == cfAvg) {
    if (s->count == 0 || s->value.IsNull()) return isTotal ? Value(0.0) : Value::Null();
    return Value(static_cast<double>(NumberOf(s->value) / static_cast<long double>(s->count)));
  }
  // A count reports the number of non-empty values seen.
  if (f == cfCount) return Value(s->count);
  return s->value;
}

// Points into the row item's block for the column, offset by level. It returns null out of range
// or when the cell was never created.
const TqpxCrossCellState* TqpxCustomCrossView::CellAt(int row, int column, int level) const {
  if (row < 0 || column < 0 || row >= RowCount() || column >= ColCount() || level < 0 || level >= cellLevels_)
    return nullptr;
  const TqpxCrossHeader* r = rowTerms_[static_cast<std::size_t>(row)];
  const TqpxCrossHeader* c = colTerms_[static_cast<std::size_t>(column)];
  const TqpxCrossCellState* s = r->item->Cell(CellIndexOf(c), cellLevels_, false);
  return s ? s + level : nullptr;
}

Value TqpxCustomCrossView::GetValue(int row, int column, int cell) const {
  if (row < 0 || column < 0 || row >= RowCount() || column >= ColCount() || cell < 0 || cell >= cellLevels_)
    return Value::Null();
  // A cell counts as a total when either its row or its column is one. This decides blanking for
  // cfNone and the empty-average result.
  const bool total = rowTerms_[static_cast<std::size_t>(row)]->isTotal || colTerms_[static_cast<std::size_t>(column)]->isTotal;
  return FinalValue(CellAt(row, column, cell), cell, total);
}

bool TqpxCustomCrossView::IsGrandTotalColumn(int index) const {
  if (index < 0 || index >= ColCount()) return false;
  const TqpxCrossHeader* h = colTerms_[static_cast<std::size_t>(index)];
  // Subtotals have level 1 or more; only level 0 is the grand total.
  return h->isTotal && h->level == 0;
}

bool TqpxCustomCrossView::IsGrandTotalRow(int index) const {
  if (index < 0 || index >= RowCount()) return false;
  const TqpxCrossHeader* h = rowTerms_[static_cast<std::size_t>(index)];
  return h->isTotal && h->level == 0;
}

bool TqpxCustomCrossView::IsTotalColumn(int index) const {
  return index >= 0 && index < ColCount() && colTerms_[static_cast<std::size_t>(index)]->isTotal;
}

bool TqpxCustomCrossView::IsTotalRow(int index) const {
  return index >= 0 && index < RowCount() && rowTerms_[static_cast<std::size_t>(index)]->isTotal;
}

// Level values of a line as scripts see them: totals hold "@@@" from their level on.
Value TqpxCustomCrossView::LevelValues(const TqpxCrossHeader* t, int levels) const {
  Value::ArrayType a;
  const int n = std::max(1, levels);
  // Data lines copy their item's values. n of at least 1 matches the single Null level used when a
  // side has no levels.
  if (!t->isTotal) {
    for (int i = 0; i < n; ++i) a.push_back(t->item->values[static_cast<std::size_t>(i)]);
  } else {
    std::vector<Value> up(static_cast<std::size_t>(n), Value::Null());
    // Collects ancestor values by level. A subtotal at level 2 under (A,x) gives [A, x, "@@@"];
    // the grand total gives all "@@@".
    for (const TqpxCrossHeader* p = t->parent; p && p->level >= 0; p = p->parent) up[static_cast<std::size_t>(p->level)] = p->value;
    for (int i = 0; i < n; ++i) a.push_back(i < t->level ? up[static_cast<std::size_t>(i)] : Value("@@@"));
  }
  return Value(std::move(a));
}

Value TqpxCustomCrossView::GetColumnIndexes(int column) const {
  if (column < 0 || column >= ColCount()) return Value::Null();
  return LevelValues(colTerms_[static_cast<std::size_t>(column)], columnLevels_);
}

Value TqpxCustomCrossView::GetRowIndexes(int row) const {
  if (row < 0 || row >= RowCount()) return Value::Null();
  return LevelValues(rowTerms_[static_cast<std::size_t>(row)], rowLevels_);
}

}  // namespace qpx
