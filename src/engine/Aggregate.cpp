/*
 * Finds the aggregate calls (SUM, AVG, MIN, MAX, COUNT) in the expressions of a report page's
 * memos and keeps one running total per call while rows are printed. AddItems walks the band tree
 * from each data band: ScanMemo cuts out delimited expressions, ScanExpression finds the calls and
 * follows string variables, and AddItem parses each call into a TqpxAggregateItem bound to a data
 * band (whose rows feed it) and a parent band (whose Reset clears it). During the run, AddValue
 * feeds a row to the items of that data band and evaluates each distinct expression once. GetValue
 * reads a total back by the call's text or by its parts. Page-footer items can hold rows in a
 * second accumulator between StartKeep and EndKeep, which merges them into the main one.
 */
#include "engine/Aggregate.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "engine/BandTree.h"
#include "platform/Error.h"
#include "script/interp/VariantOps.h"

namespace qpx {

namespace {

// Strips every byte up to the space character (controls included) from both ends, so "\t sum(x) "
// becomes "sum(x)".
std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Case and surrounding blanks are ignored: " sum(x)" matches "SUM(X)".
bool SameText(std::string_view a, std::string_view b) { return Upper(Trim(a)) == Upper(Trim(b)); }

// Characters passed over before a token starts. Digits are among them, so a number never begins a
// token, but digits inside a name such as "Field1" are kept because EndsToken does not stop at
// them.
bool IsSkipped(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' || (c >= '0' && c <= '9') || std::string_view("!#$%&*+,-./=[]^|").find(c) != std::string_view::npos;
}

// '(' ends a token, so in "SUM(x" the token is "SUM" and the scanner then finds the parenthesis at
// the token's end.
bool EndsToken(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' || std::string_view("!#$%&(*+,-./=[]^|").find(c) != std::string_view::npos;
}

// Index just past the quote that closes the one at `i` (or the end of the text).
std::size_t SkipQuoted(const std::string& s, std::size_t i) {
  // There is no escape handling: an unclosed quote swallows the rest of the text. A doubled quote
  // reads as two quoted runs in a row, which lands on the same end index.
  const char q = s[i];
  const std::size_t e = s.find(q, i + 1);
  return e == std::string::npos ? s.size() : e + 1;
}

// Index of the bracket closing the one at `i`, quotes skipped; npos when unbalanced.
std::size_t MatchingClose(const std::string& s, std::size_t i, char open, char close) {
  // The character at `i` must be `open`, so depth becomes 1 at once; for "(a,(b))" from 0 the
  // result is 6.
  int depth = 0;
  for (std::size_t j = i; j < s.size();) {
    const char c = s[j];
    if (c == '\'' || c == '"') {
      j = SkipQuoted(s, j);
      continue;
    }
    if (c == open) ++depth;
    else if (c == close && --depth == 0) return j;
    ++j;
  }
  return std::string::npos;
}

// Parameters of a call split at its top-level commas.
std::vector<std::string> SplitParams(const std::string& s) {
  // Commas inside (), <>, [] or quotes do not split: "x, <a,b>, 3" gives "x", "<a,b>" and "3".
  // Empty text still gives one empty parameter.
  std::vector<std::string> out;
  int depth = 0;
  std::string cur;
  for (std::size_t j = 0; j < s.size();) {
    const char c = s[j];
    if (c == '\'' || c == '"') {
      const std::size_t e = SkipQuoted(s, j);
      cur.append(s, j, e - j);
      j = e;
      continue;
    }
    // Depth never drops below zero, so a stray closing bracket does not stop later top-level
    // commas from splitting.
    if (c == '(' || c == '<' || c == '[') ++depth;
    else if ((c == ')' || c == '>' || c == ']') && depth > 0) --depth;
    if (c == ',' && depth == 0) {
      out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
    ++j;
  }
  out.push_back(Trim(cur));
  return out;
}

// Null or empty values never change the accumulator, and the first real value is taken as it is.
// COUNT keeps nothing here: its result comes only from the row counter.
void Combine(TqpxAggregateFunction f, Value& acc, const Value& v) {
  if (v.IsEmptyOrNull() || f == agCount) return;
  if (acc.IsEmptyOrNull()) {
    acc = v;
    return;
  }
  switch (f) {
    case agSum:
    case agAvg: acc = script::VarAdd(acc, v); break;
    case agMin:
      if (script::VarCompare(v, acc) == -1) acc = v;
      break;
    case agMax:
      if (script::VarCompare(v, acc) == 1) acc = v;
      break;
    case agCount: break;
  }
}

// AVG divides by the rows that had a value: sums of 10 and 20 over 2 rows give 15.0. An empty
// result becomes integer 0, so a total over no rows prints 0 rather than nothing.
Value Result(TqpxAggregateFunction f, const Value& v, int count) {
  Value r;
  if (f == agCount) r = Value(static_cast<std::int32_t>(count));
  else if (f == agAvg) r = (count == 0 || v.IsEmptyOrNull()) ? Value::Null() : Value(v.ToDouble() / count);
  else r = v;
  return r.IsEmptyOrNull() ? Value(std::int32_t{0}) : r;
}

bool IsFooterType(const TqpxBand* b) {
  const int n = b->BandNumber();
  // Report summary, page footer, footer, group footer, column footer.
  return n == 1 || n == 3 || n == 5 || n == 13 || n == 16;
}

}  // namespace

// ---- one accumulator ---------------------------------------------------------------------------------------

void TqpxAggregateItem::Calc(const Value* given, Value* computed) {
  // A row of a hidden band adds nothing unless flag 1 was given in the call.
  if (FBand && !FBand->GetVisible() && !FCountInvisibleBands) return;
  Value v = Value::Null();
  if (FAggregateFunction != agCount) {
    if (given) {
      v = *given;
    } else {
      FReport->CurObject = FMemoName;
      // Resolved once and cached until ResetAll: 1 means the expression is a plain field that can
      // be read directly, 2 means it goes through the full Calc.
      if (FDirectState == 0) FDirectState = FReport->ReportScript().ResolveDirectField(FExpression, FDirect) ? 1 : 2;
      if (FDirectState != 1 || !FReport->ReportScript().DirectFieldValue(FDirect, v)) v = FReport->Calc(FExpression);
      // Conditions total as 1 and 0.
      if (v.IsBoolean()) v = Value(std::int32_t{v.GetBoolean() ? 1 : 0});
      if (computed) *computed = v;
    }
  }
  // Only AVG skips empty rows in its count. For AVG over 5, null and 7 the sum is 12 over 2 rows,
  // giving 6; for every other function each row counts.
  const bool counts = FAggregateFunction != agAvg || !v.IsEmptyOrNull();
  // A vertical column number of 1 or more uses per-column slots, which grow on demand; lower slots
  // stay Null with count 0.
  if (FVColumn >= 1) {
    const auto col = static_cast<std::size_t>(FVColumn);
    if (FItemsArray.size() <= col) {
      FItemsArray.resize(col + 1, Value::Null());
      FItemsCountArray.resize(col + 1, 0);
    }
    if (counts) ++FItemsCountArray[col];
    Combine(FAggregateFunction, FItemsArray[col], v);
    return;
  }
  // The previous temp state is saved so that DeleteValue can take this row back out of the keep
  // accumulator.
  if (FKeeping) {
    FLastTempValue = FTempItemsValue;
    FLastTempCount = FTempItemsCount;
    FLastWasKept = true;
    if (counts) ++FTempItemsCount;
    Combine(FAggregateFunction, FTempItemsValue, v);
    return;
  }
  // The main accumulator is snapshotted first, so one undo step is always available.
  FLastWasKept = false;
  FLastValue = FItemsValue;
  FLastCount = FItemsCount;
  if (counts) ++FItemsCount;
  Combine(FAggregateFunction, FItemsValue, v);
}

// Undoes only the last Calc; a second call restores the same snapshot again. Column slots are not
// undone.
void TqpxAggregateItem::DeleteValue() {
  // The row left from where it went: the keep block's values while it was kept.
  if (FLastWasKept && FKeeping) {
    FTempItemsValue = FLastTempValue;
    FTempItemsCount = FLastTempCount;
  } else {
    FItemsValue = FLastValue;
    FItemsCount = FLastCount;
  }
}

void TqpxAggregateItem::Reset() {
  // With flag 2, totals survive once any row was counted, making a running total across groups.
  if (FDontReset && FItemsCount > 0) return;
  FItemsValue = FLastValue = Value::Null();
  FItemsCount = FLastCount = 0;
  FItemsArray.clear();
  FItemsCountArray.clear();
}

// Unlike Reset, this also clears the direct-field cache and the whole keep state.
void TqpxAggregateItem::ResetAll() {
  FDirectState = 0;
  FItemsValue = FLastValue = FTempItemsValue = FLastTempValue = Value::Null();
  FItemsCount = FLastCount = FTempItemsCount = FLastTempCount = 0;
  FKeeping = FLastWasKept = false;
  FItemsArray.clear();
  FItemsCountArray.clear();
}

void TqpxAggregateItem::StartKeep() {
  // Only page-footer items keep rows. A second StartKeep while keeping is ignored, so rows already
  // held are not lost.
  if (!FIsPageFooter || FKeeping) return;
  FKeeping = true;
  FTempItemsCount = 0;
  FTempItemsValue = Value::Null();
}

void TqpxAggregateItem::EndKeep() {
  if (!FIsPageFooter || !FKeeping) return;
  FKeeping = false;
  FLastWasKept = false;
  // The held rows join the main total: a sum of 30 over 3 rows plus held 12 over 2 rows gives 42
  // over 5.
  FItemsCount += FTempItemsCount;
  Combine(FAggregateFunction, FItemsValue, FTempItemsValue);
  FTempItemsCount = 0;
  FTempItemsValue = Value::Null();
}

Value TqpxAggregateItem::GetValue() const {
  if (FVColumn >= 1 && !FItemsArray.empty()) {
    const auto col = static_cast<std::size_t>(FVColumn);
    // A column past the filled slots reads as 0.
    if (col >= FItemsArray.size()) return Value(std::int32_t{0});
    return Result(FAggregateFunction, FItemsArray[col], FItemsCountArray[col]);
  }
  return Result(FAggregateFunction, FItemsValue, FItemsCount);
}

// ---- registration ----------------------------------------------------------------------------------------

void TqpxAggregateList::AddItem(const std::string& call, TqpxCustomMemoView& memo, TqpxBand* parent,
                                TqpxDataBand* dataBand) {
  if (items_.size() >= kMaxItems)
    throw Exception("Too many totals in \"" + memo.GetName() + "\": more than " + std::to_string(kMaxItems));
  // The call arrives as "NAME(...)" with its closing parenthesis as the last character, which the
  // inner text drops.
  const std::size_t open = call.find('(');
  const std::string name = Upper(Trim(call.substr(0, open)));
  const std::string inner = call.substr(open + 1, call.size() - open - 2);
  auto item = std::make_unique<TqpxAggregateItem>();
  item->FReport = report_;
  // Any other name counts rows.
  item->FAggregateFunction = name == "SUM"   ? agSum
                             : name == "AVG" ? agAvg
                             : name == "MIN" ? agMin
                             : name == "MAX" ? agMax
                                             : agCount;
  std::vector<std::string> params = SplitParams(inner);
  std::size_t next = 0;
  // COUNT takes no expression, so its first parameter is the band. For "SUM(<x>, Band1, 3)" the
  // expression is "<x>", the band is "Band1" and the flags are 3.
  if (item->FAggregateFunction != agCount) item->FExpression = params[next++];
  std::string bandName = next < params.size() ? params[next++] : std::string();
  const std::string flagsText = next < params.size() ? params[next] : std::string();
  item->FBand = dataBand;
  // An empty name, "0", or a name that does not resolve to a data band keeps the data band that
  // was being scanned.
  if (!bandName.empty() && bandName != "0")
    if (auto* b = dynamic_cast<TqpxDataBand*>(report_->FindObject(bandName))) item->FBand = b;
  int flags = 0;
  if (!flagsText.empty()) {
    const char* first = flagsText.data();
    const char* last = first + flagsText.size();
    // The whole parameter must parse as an integer; the blanks around it were already trimmed by
    // SplitParams.
    auto [p, ec] = std::from_chars(first, last, flags);
    if (ec != std::errc() || p != last)
      throw Exception("clAggFlags", "\"" + memo.GetName() + "\": flags of " + name + " are not an integer: " + flagsText);
  }
  item->FCountInvisibleBands = (flags & 1) != 0;
  item->FDontReset = (flags & 2) != 0;
  item->FParentBand = parent;
  // Only items whose parent is band number 3 (the page footer) take part in keeping.
  item->FIsPageFooter = parent && parent->BandNumber() == 3;
  // The trimmed call text is the key that the text lookup of GetValue matches against.
  item->FOriginalName = Trim(call);
  item->FMemoName = memo.GetName();
  items_.push_back(std::move(item));
}

void TqpxAggregateList::ScanExpression(const std::string& s, TqpxCustomMemoView& memo, TqpxBand* parent,
                                       TqpxDataBand* dataBand, int depth) {
  // The depth limit bounds recursion through nested brackets and through variables that refer to
  // each other.
  if (depth > kMaxScanDepth) return;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSkipped(s[i])) ++i;
    if (i >= s.size()) break;
    const char c = s[i];
    if (c == '\'' || c == '"') {
      i = SkipQuoted(s, i);
      continue;
    }
    // Parenthesised and angle-bracketed text is scanned as a nested expression. When it is
    // unbalanced, the rest of the text is scanned nested and the loop ends.
    if (c == '(' || c == '<') {
      const std::size_t e = MatchingClose(s, i, c, c == '(' ? ')' : '>');
      if (e == std::string::npos) {
        ScanExpression(s.substr(i + 1), memo, parent, dataBand, depth + 1);
        break;
      }
      ScanExpression(s.substr(i + 1, e - i - 1), memo, parent, dataBand, depth + 1);
      i = e + 1;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && !EndsToken(s[j])) ++j;
    if (j == i) {
      ++i;
      continue;
    }
    const std::string token = s.substr(i, j - i);
    const std::string up = Upper(token);
    // The name must be directly followed by '(': "SUM (x)" is not registered, because the space
    // ends the token there.
    if ((up == "SUM" || up == "MIN" || up == "MAX" || up == "AVG" || up == "COUNT") && j < s.size() && s[j] == '(') {
      const std::size_t e = MatchingClose(s, j, '(', ')');
      if (e == std::string::npos)
        throw Exception("\"" + memo.GetName() + "\": the call of " + up + " has no closing parenthesis");
      // The call's arguments are not scanned further, so a total inside another total's arguments
      // gets no item of its own.
      AddItem(s.substr(i, e - i + 1), memo, parent, dataBand);
      i = e + 1;
      continue;
    }
    const int v = report_->Variables().IndexOf(token);
    // Each variable's text is scanned at most once per memo expression, since ScanMemo clears the
    // set before each one.
    if (v >= 0 && seenVariables_.insert(up).second) {
      const Value& value = report_->Variables().Items(v).Value;
      if (value.IsString()) ScanExpression(value.GetString(), memo, parent, dataBand, depth + 1);
    }
    i = j;
  }
}

void TqpxAggregateList::ScanMemo(TqpxCustomMemoView& memo, TqpxBand* parent, TqpxDataBand* dataBand) {
  if (!memo.GetAllowExpressions()) return;
  const auto [open, close] = memo.Delimiters();
  const std::string text = memo.GetText();
  std::size_t i = 0;
  // When the open and close delimiters are the same, depth never rises, so the first close ends
  // the expression.
  while (!open.empty() && !close.empty()) {
    const std::size_t b = text.find(open, i);
    if (b == std::string::npos) break;
    // Nested delimiters belong to the expression ([a[1]] is one expression).
    std::size_t j = b + open.size();
    int depth = 1;
    std::size_t end = std::string::npos;
    while (j < text.size()) {
      if (open != close && text.compare(j, open.size(), open) == 0) {
        ++depth;
        j += open.size();
      } else if (text.compare(j, close.size(), close) == 0) {
        if (--depth == 0) {
          end = j;
          break;
        }
        j += close.size();
      } else if (text[j] == '\'' || text[j] == '"') {
        j = SkipQuoted(text, j);
      } else {
        ++j;
      }
    }
    // An unclosed delimiter stops the scan of the rest of the memo.
    if (end == std::string::npos) break;
    seenVariables_.clear();
    ScanExpression(text.substr(b + open.size(), end - b - open.size()), memo, parent, dataBand, 0);
    i = end + close.size();
  }
}

void TqpxAggregateList::ScanBand(TqpxBand* band, TqpxDataBand* dataBand, TqpxBand* parentOverride) {
  // A band's child chain is scanned with it; a circular chain is read once.
  int guard = 0;
  // scannedBands_ lets each band be scanned once per AddItems; the chain stops at the first band
  // already seen.
  for (TqpxBand* b = band; b && guard < kMaxScanDepth; b = b->GetChild(), ++guard) {
    if (!scannedBands_.insert(b).second) break;
    // Objects are walked depth first through an explicit stack, so memos nested inside containers
    // are found as well.
    std::vector<TqpxComponent*> stack = b->Objects().ToVector();
    while (!stack.empty()) {
      TqpxComponent* c = stack.back();
      stack.pop_back();
      if (auto* m = dynamic_cast<TqpxCustomMemoView*>(c)) {
        TqpxBand* parent = parentOverride ? parentOverride : b;
        // Under an override only memos with a non-default ProcessAt register, with the footer as
        // their parent, so the footer's Reset clears them; default memos of that band are skipped.
        if (!parentOverride || m->GetProcessAt() != paDefault) ScanMemo(*m, parent, dataBand);
      }
      for (TqpxComponent* k : c->Objects().ToVector()) stack.push_back(k);
    }
  }
}

void TqpxAggregateList::ScanDataBand(TqpxDataBand* band, TqpxBandTree& tree, int depth) {
  if (depth > kMaxScanDepth) return;
  TqpxBandLinks& links = tree.Links(band);
  // The footer is scanned first under its own parent, which marks it as seen before the data band
  // and header are scanned against it.
  if (links.Footer) {
    ScanBand(links.Footer, band);
    // Deferred texts of the band and its header are filled when its footer is processed.
    ScanBand(band, band, links.Footer);
    if (links.Header) ScanBand(links.Header, band, links.Footer);
  }
  if (TqpxGroupHeader* first = links.Group)
    for (TqpxBand* h : tree.Links(first).SubBands) {
      TqpxBand* footer = tree.Links(h).Footer;
      if (footer) ScanBand(footer, band);
      // Without a footer the group's end is processed under the header itself.
      ScanBand(h, band, footer ? footer : h);
    }
  for (TqpxBand* sub : links.SubBands)
    if (auto* d = dynamic_cast<TqpxDataBand*>(sub)) ScanDataBand(d, tree, depth + 1);
}

// The page-level summary, page footer and column footer are bound to the first data band. Footers
// of kinds 5 and 13 are skipped here because they are reached through the band links.
void TqpxAggregateList::AddItems(TqpxReportPage& page, TqpxBandTree& tree) {
  scannedBands_.clear();
  TqpxDataBand* firstData = nullptr;
  for (TqpxBand* b : tree.PageSubBands(&page))
    if (auto* d = dynamic_cast<TqpxDataBand*>(b)) {
      if (!firstData) firstData = d;
      ScanDataBand(d, tree, 0);
    }
  // Without a data band no page-level totals are registered.
  if (!firstData) return;
  for (TqpxComponent* c : page.Objects().ToVector()) {
    auto* b = dynamic_cast<TqpxBand*>(c);
    if (!b || !IsFooterType(b) || b->BandNumber() == 5 || b->BandNumber() == 13) continue;
    ScanBand(b, firstData);
  }
}

// ---- during the run ---------------------------------------------------------------------------------------

void TqpxAggregateList::AddValue(const TqpxBand* band, int vColumn) {
  // The same expression in a group footer, a page footer and the summary is evaluated once a row.
  // A script inside an expression may show a band and come back here: only the outer call reuses the list.
  std::vector<std::pair<const std::string*, Value>> nested;
  // The list persists for the outer call only; a nested call uses its own local list so the outer
  // loop's entries stay intact.
  std::vector<std::pair<const std::string*, Value>>& evaluated = addValueDepth_ == 0 ? evaluated_ : nested;
  ++addValueDepth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{addValueDepth_};
  evaluated.clear();
  for (auto& item : items_) {
    if (item->FBand != band) continue;
    item->FVColumn = vColumn;
    // Counting and hidden rows need no expression value, so nothing is evaluated or shared for
    // them.
    if (item->FAggregateFunction == agCount || (item->FBand && !item->FBand->GetVisible() && !item->FCountInvisibleBands)) {
      item->Calc();
      continue;
    }
    const Value* given = nullptr;
    // Expressions are matched exactly, including case: "<a>" and "<A>" are evaluated separately.
    for (const auto& [expr, v] : evaluated)
      if (*expr == item->FExpression) {
        given = &v;
        break;
      }
    if (given) {
      item->Calc(given);
    } else {
      Value v;
      item->Calc(nullptr, &v);
      // The stored pointer stays valid while items_ lives, because each item sits behind a
      // unique_ptr.
      evaluated.emplace_back(&item->FExpression, std::move(v));
    }
  }
}

void TqpxAggregateList::DeleteValue(const TqpxBand* band) {
  for (auto& item : items_)
    if (item->FBand == band) item->DeleteValue();
}

void TqpxAggregateList::Reset(const TqpxBand* parentBand) {
  for (auto& item : items_)
    if (item->FParentBand == parentBand) item->Reset();
}

void TqpxAggregateList::ClearValues() {
  for (auto& item : items_) item->ResetAll();
}

void TqpxAggregateList::StartKeep() {
  for (auto& item : items_) item->StartKeep();
}

void TqpxAggregateList::EndKeep() {
  for (auto& item : items_) item->EndKeep();
}

// A row that Calc put into the main total while keeping was on is taken out and counted again into
// the keep accumulator; this evaluates the expression a second time.
void TqpxAggregateList::KeepLastRow(const TqpxBand* band) {
  for (auto& item : items_)
    if (item->FBand == band && item->FIsPageFooter && item->FKeeping && !item->FLastWasKept) {
      item->DeleteValue();
      item->Calc();
    }
}

// Only the main accumulator is saved; the column slots and the keep accumulator are left as they
// are.
void TqpxAggregateList::SaveValue(const TqpxBand* band) {
  for (auto& item : items_)
    if (item->FBand == band) {
      item->FSavedValue = item->FItemsValue;
      item->FSavedCount = item->FItemsCount;
    }
}

void TqpxAggregateList::RestoreValue(const TqpxBand* band) {
  for (auto& item : items_)
    if (item->FBand == band) {
      item->FItemsValue = item->FSavedValue;
      item->FItemsCount = item->FSavedCount;
    }
}

// The first item under that parent whose call text matches, ignoring case and blanks, wins; Null
// when none matches.
Value TqpxAggregateList::GetValue(const TqpxBand* parentBand, const std::string& complexName, int vColumn) {
  for (auto& item : items_)
    if (item->FParentBand == parentBand && SameText(item->FOriginalName, complexName)) {
      item->FVColumn = vColumn;
      return item->GetValue();
    }
  return Value::Null();
}

Value TqpxAggregateList::GetValue(const TqpxBand* parentBand, int vColumn, const std::string& name,
                                  const std::string& expression, const TqpxBand* band, int flags) {
  const std::string up = Upper(Trim(name));
  const TqpxAggregateFunction f = up == "SUM"   ? agSum
                                  : up == "AVG" ? agAvg
                                  : up == "MIN" ? agMin
                                  : up == "MAX" ? agMax
                                                : agCount;
  for (auto& item : items_) {
    if (item->FParentBand != parentBand || item->FAggregateFunction != f) continue;
    if (!SameText(item->FExpression, expression)) continue;
    // A null band matches any data band. The flags, by contrast, must match exactly for both bits.
    if (band && item->FBand != band) continue;
    if (item->FCountInvisibleBands != ((flags & 1) != 0) || item->FDontReset != ((flags & 2) != 0)) continue;
    item->FVColumn = vColumn;
    return item->GetValue();
  }
  return Value::Null();
}

}  // namespace qpx
