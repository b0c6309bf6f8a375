// The cross-tab object: level counts, template memos and their Memos block, and the life cycle
// within a report run.
#include "addins/cross/CrossView.h"

#include <algorithm>
#include <charconv>

#include "core/PropData.h"
#include "core/XMLSerializer.h"
#include "core/data/DataSet.h"
#include "core/data/Variables.h"
#include "core/report/Report.h"
#include "core/script/ReportScript.h"
#include "platform/Stream.h"
#include "script/interp/Script.h"
#include "xml/XML.h"

namespace qpx {

// Element names of the Memos block: the first seven name the memo lists in block order, which
// differs from MemoList order (corner comes before row), and the last three name the value lists.
const char* const TqpxCustomCrossView::kMemoElements[10] = {
    "cellmemos", "cellheadermemos", "columnmemos", "columntotalmemos", "cornermemos",
    "rowmemos",  "rowtotalmemos",   "cellfunctions", "columnsort",     "rowsort"};

// Every level starts with the sum function and ascending sort, and each vector is sized to
// kCrossMaxLevels so any level index up to that bound can be used.
TqpxCustomCrossView::TqpxCustomCrossView()
    : functions_(kCrossMaxLevels, cfSum), columnSort_(kCrossMaxLevels, soAscending), rowSort_(kCrossMaxLevels, soAscending) {
  SetWidth(200);
  SetHeight(100);
}

TqpxCustomCrossView::~TqpxCustomCrossView() = default;

void TqpxCustomCrossView::SetCellLevels(int v) {
  // A cross-tab needs at least one cell level; an out-of-range value is ignored and the previous
  // count stays.
  if (v < 1 || v > kCrossMaxLevels) return;
  cellLevels_ = v;
}

void TqpxCustomCrossView::SetColumnLevels(int v) {
  // Column and row levels may be zero, unlike cell levels.
  if (v < 0 || v > kCrossMaxLevels) return;
  columnLevels_ = v;
}

void TqpxCustomCrossView::SetRowLevels(int v) {
  if (v < 0 || v > kCrossMaxLevels) return;
  rowLevels_ = v;
}

TqpxCrossFunction TqpxCustomCrossView::GetCellFunctions(int i) const {
  // An index outside 0..kCrossMaxLevels-1 yields cfNone rather than failing.
  return i >= 0 && i < kCrossMaxLevels ? functions_[static_cast<std::size_t>(i)] : cfNone;
}
void TqpxCustomCrossView::SetCellFunctions(int i, TqpxCrossFunction f) {
  // Both an out-of-range index and a value outside cfNone..cfCount are dropped silently.
  if (i >= 0 && i < kCrossMaxLevels && f >= cfNone && f <= cfCount) functions_[static_cast<std::size_t>(i)] = f;
}
TqpxCrossSortOrder TqpxCustomCrossView::GetColumnSort(int i) const {
  // An out-of-range index reads as ascending.
  return i >= 0 && i < kCrossMaxLevels ? columnSort_[static_cast<std::size_t>(i)] : soAscending;
}
void TqpxCustomCrossView::SetColumnSort(int i, TqpxCrossSortOrder s) {
  if (i >= 0 && i < kCrossMaxLevels && s >= soAscending && s <= soGrouping) columnSort_[static_cast<std::size_t>(i)] = s;
}
TqpxCrossSortOrder TqpxCustomCrossView::GetRowSort(int i) const {
  return i >= 0 && i < kCrossMaxLevels ? rowSort_[static_cast<std::size_t>(i)] : soAscending;
}
void TqpxCustomCrossView::SetRowSort(int i, TqpxCrossSortOrder s) {
  if (i >= 0 && i < kCrossMaxLevels && s >= soAscending && s <= soGrouping) rowSort_[static_cast<std::size_t>(i)] = s;
}

// ---- template memos ------------------------------------------------------------------------------------

int TqpxCustomCrossView::MemoCount(MemoList list) const {
  // Gives the full size of each list for the current level counts, e.g. rows 2, columns 1, cells
  // 1: cell 1*3*2 = 6, cell header 1*(2+1) = 3, column 1, row 2, corner 2+3 = 5.
  const int rl = rowLevels_, cl = columnLevels_, vl = cellLevels_;
  switch (list) {
    case mlCell: return vl * (rl + 1) * (cl + 1);
    case mlCellHeader: return vl * (std::max(rl, cl) + 1);
    case mlColumn:
    // Column and total lists keep at least one memo even with zero levels.
    case mlColumnTotal: return std::max(cl, 1);
    case mlRow:
    case mlRowTotal: return std::max(rl, 1);
    case mlCorner: return rl + 3;
    default: return 0;
  }
}

// Returns fill, frame, font style, alignment and restrictions to plain values before a stored memo
// is read in, so attributes the stored element leaves out do not keep what InitMemo set.
void TqpxCustomCrossView::ResetMemo(TqpxCustomMemoView& m) {
  m.SetFillType(ftBrush);
  m.SetColor(clTransparent);
  TqpxFrame plain;
  m.Frame().Assign(plain);
  FontData f = m.Font().Data();
  f.style = {};
  m.Font().Assign(f);
  m.SetHAlign(haLeft);
  m.SetVAlign(vaTop);
  m.SetRestrictions({});
}

// Defaults for a newly created memo at position index of its list; every memo gets rfDontDelete,
// and row and column header memos also get rfDontEdit.
void TqpxCustomCrossView::InitMemo(MemoList list, int index, TqpxCustomMemoView& m) {
  m.SetParentFont(false);
  m.SetAllowExpressions(false);
  m.SetGapX(gapX_);
  m.SetGapY(gapY_);
  m.SetWidth(80);
  m.SetHeight(20);
  m.Frame().SetTyp({ftLeft, ftRight, ftTop, ftBottom});
  m.SetVAlign(vaCenter);
  TqpxRestrictions r{rfDontDelete};
  switch (list) {
    case mlCell: m.SetHAlign(haRight); break;
    case mlCellHeader: break;
    case mlColumn:
    case mlRow:
      m.SetHAlign(haCenter);
      r.Include(rfDontEdit);
      break;
    case mlColumnTotal:
    case mlRowTotal: {
      // The first total of a list is the grand total; later ones are subtotals.
      m.SetText(index == 0 ? "Grand Total" : "Total");
      FontData f = m.Font().Data();
      f.style.Include(fsBold);
      m.Font().Assign(f);
      m.SetHAlign(haCenter);
      break;
    }
    case mlCorner: m.SetHAlign(haCenter); break;
    default: break;
  }
  m.SetRestrictions(r);
}

// Creates memos lazily: asking for index 4 of a two-memo list first makes indexes 2, 3 and 4 with
// InitMemo defaults, and a negative index is treated as 0.
TqpxCustomMemoView& TqpxCustomCrossView::Memo(MemoList list, int index) {
  auto& v = memos_[list];
  if (index < 0) index = 0;
  // A level count may grow later; a list never shrinks.
  while (static_cast<int>(v.size()) <= index) {
    auto m = std::make_unique<TqpxMemoView>();
    InitMemo(list, static_cast<int>(v.size()), *m);
    v.push_back(std::move(m));
  }
  return *v[static_cast<std::size_t>(index)];
}

TqpxCustomMemoView& TqpxCustomCrossView::CellMemo(int i) { return Memo(mlCell, i); }
TqpxCustomMemoView& TqpxCustomCrossView::CellHeaderMemo(int i) { return Memo(mlCellHeader, i); }
TqpxCustomMemoView& TqpxCustomCrossView::ColumnMemo(int i) { return Memo(mlColumn, i); }
TqpxCustomMemoView& TqpxCustomCrossView::ColumnTotalMemo(int i) { return Memo(mlColumnTotal, i); }
TqpxCustomMemoView& TqpxCustomCrossView::RowMemo(int i) { return Memo(mlRow, i); }
TqpxCustomMemoView& TqpxCustomCrossView::RowTotalMemo(int i) { return Memo(mlRowTotal, i); }
TqpxCustomMemoView& TqpxCustomCrossView::CornerMemo(int i) { return Memo(mlCorner, i); }

// ---- the Memos block -------------------------------------------------------------------------------------

namespace {

// Element order of the lists in the block, as indexes of MemoList.
constexpr int kListOfElement[7] = {TqpxCustomCrossView::mlCell,         TqpxCustomCrossView::mlCellHeader,
                                   TqpxCustomCrossView::mlColumn,       TqpxCustomCrossView::mlColumnTotal,
                                   TqpxCustomCrossView::mlCorner,       TqpxCustomCrossView::mlRow,
                                   TqpxCustomCrossView::mlRowTotal};

// Item names accepted as memo elements in the Memos block; anything else is reported as an unknown
// class.
bool IsMemoClass(std::string_view name) {
  return name == "TqpxMemoView" || name == "TqpxCustomMemoView" || name == "TqpxSysMemoView";
}

}  // namespace

// Writes every memo in each of the seven lists, even beyond the current level counts, under a
// "cross" root, then the functions and sort orders for the current level counts only, each as an
// "item" with a numeric Value.
std::string TqpxCustomCrossView::WriteMemos() {
  TqpxXMLDocument doc;
  doc.Root().Name = "cross";
  TqpxXMLSerializer ser;
  for (int e = 0; e < 7; ++e) {
    TqpxXMLItem* list = doc.Root().Add(kMemoElements[e]);
    for (auto& m : memos_[kListOfElement[e]]) ser.WriteRootComponent(m.get(), true, list->Add());
  }
  // Adds one named list whose items hold get(i) for i from 0 to count-1.
  auto items = [&](const char* name, int count, auto get) {
    TqpxXMLItem* list = doc.Root().Add(name);
    for (int i = 0; i < count; ++i) list->Add("item")->SetProp("Value", std::to_string(get(i)));
  };
  items("cellfunctions", cellLevels_, [this](int i) { return static_cast<int>(functions_[static_cast<std::size_t>(i)]); });
  items("columnsort", columnLevels_, [this](int i) { return static_cast<int>(columnSort_[static_cast<std::size_t>(i)]); });
  items("rowsort", rowLevels_, [this](int i) { return static_cast<int>(rowSort_[static_cast<std::size_t>(i)]); });
  MemoryStream out;
  doc.SaveToStream(out);
  return out.TakeData();
}

// A parse error or a wrong root aborts at once; problems in single items are collected, the rest
// of the block is still read, and one FormatError at the end reports them. A list element missing
// from the block leaves those memos unchanged.
void TqpxCustomCrossView::ReadMemos(const std::string& xml) {
  TqpxXMLDocument doc;
  MemoryStream in(xml);
  try {
    doc.LoadFromStream(in);
  } catch (const std::exception& e) {
    throw FormatError("crBadMemos", "Cross-tab \"" + GetName() + "\": the Memos block is not valid XML: " + e.what());
  }
  TqpxXMLItem& root = doc.Root();
  if (root.Name != "cross")
    throw FormatError("crBadMemos", "Cross-tab \"" + GetName() + "\": the Memos block has the root element \"" +
                                        root.Name + "\" instead of \"cross\"");
  std::vector<std::string> problems;
  for (int e = 0; e < 7; ++e) {
    TqpxXMLItem* list = root.FindItem(kMemoElements[e]);
    if (!list) continue;
    const auto which = static_cast<MemoList>(kListOfElement[e]);
    const int cap = MemoCount(which);
    for (std::size_t i = 0; i < list->Count(); ++i) {
      TqpxXMLItem& item = (*list)[i];
      if (!IsMemoClass(item.Name)) {
        problems.push_back("unknown class \"" + item.Name + "\" in " + kMemoElements[e]);
        continue;
      }
      // Memos beyond the level counts are kept only up to the largest level count allows.
      if (static_cast<int>(i) >= std::max(cap, kCrossMaxLevels * 4 + 3) && which != mlCell) break;
      // Cell memos stop at the current count, since that list can be very large; the bound above
      // never cuts them earlier because it is at least cap. An item skipped for an unknown class
      // still takes its index, so later memos keep their positions.
      if (which == mlCell && static_cast<int>(i) >= cap) break;
      TqpxCustomMemoView& m = Memo(which, static_cast<int>(i));
      // Reset first so the stored element alone decides the memo's look, not whatever it held
      // before.
      ResetMemo(m);
      TqpxXMLSerializer ser;
      ser.ReadRootComponent(&m, &item);
      for (const std::string& err : ser.Errors()) problems.push_back(err);
    }
  }
  // Reads up to count values from a named list; the whole text must be a decimal integer in
  // 0..maxValue, so "12x", "-1" or an empty value are reported and that level keeps its old
  // setting.
  auto readItems = [&](const char* name, int count, int maxValue, auto set) {
    TqpxXMLItem* list = root.FindItem(name);
    if (!list) return;
    for (std::size_t i = 0; i < list->Count() && static_cast<int>(i) < std::max(count, 0); ++i) {
      const std::string text = (*list)[i].GetProp("Value");
      int v = -1;
      auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < 0 || v > maxValue) {
        problems.push_back(std::string("bad value \"") + text + "\" in " + name);
        continue;
      }
      set(static_cast<int>(i), v);
    }
  };
  // All three lists accept up to kCrossMaxLevels entries, whatever the current level counts are.
  readItems("cellfunctions", kCrossMaxLevels, cfCount,
            [this](int i, int v) { functions_[static_cast<std::size_t>(i)] = static_cast<TqpxCrossFunction>(v); });
  readItems("columnsort", kCrossMaxLevels, soGrouping,
            [this](int i, int v) { columnSort_[static_cast<std::size_t>(i)] = static_cast<TqpxCrossSortOrder>(v); });
  readItems("rowsort", kCrossMaxLevels, soGrouping,
            [this](int i, int v) { rowSort_[static_cast<std::size_t>(i)] = static_cast<TqpxCrossSortOrder>(v); });
  if (!problems.empty()) {
    std::string text = "Cross-tab \"" + GetName() + "\": the Memos block: " + problems.front();
    // For example three problems give the first message followed by " (and 2 more)"; values
    // already applied are not undone.
    if (problems.size() > 1) text += " (and " + std::to_string(problems.size() - 1) + " more)";
    throw FormatError("crBadMemos", text);
  }
}

// Stores the XML text of the memos as the "Memos" byte record.
void TqpxCustomCrossView::WriteExtraProperties(TqpxPropDataWriter& writer) const {
  writer.WriteBytes("Memos", const_cast<TqpxCustomCrossView*>(this)->WriteMemos());
}

// Only the "Memos" record is handled; a failure does not propagate but is kept in memosError_ and
// passed to the report, while memos and values read before it keep their new state.
void TqpxCustomCrossView::ReadExtraProperty(const TqpxPropDataRecord& record) {
  if (record.name != "Memos") return;
  // Cleared per record so an earlier failure is not reported again after a good read.
  memosError_.clear();
  try {
    if (record.type != TqpxPropDataRecord::Bytes)
      throw FormatError("crBadMemos", "Cross-tab \"" + GetName() + "\": the Memos block is not a byte block");
    ReadMemos(record.bytes);
  } catch (const std::exception& e) {
    memosError_ = e.what();
    if (TqpxReport* r = Report()) r->AddError(memosError_);
  }
}

// ---- life cycle -------------------------------------------------------------------------------------------

void TqpxCustomCrossView::BeforeStartReport() {
  TqpxView::BeforeStartReport();
  // Name parts indexed by MemoList value, not by block element order.
  static const char* const suffix[mlCount] = {"Cell", "CellHeader", "Column", "ColumnTotal", "Row", "RowTotal", "Corner"};
  TqpxReport* report = Report();
  TqsScript* script = nullptr;
  if (report) {
    try {
      // A report whose script cannot be reached is treated as having none; memos are still
      // prepared but not registered.
      script = &report->ReportScript().Script();
    } catch (const std::exception&) {
      script = nullptr;
    }
  }
  // Scripts reach the memos by name: every list is made whole, the cells only while that stays
  // small (64 levels of each kind would be 270,400 of them).
  for (int l = 0; l < mlCount; ++l) {
    const int count = MemoCount(static_cast<MemoList>(l));
    // Asking for the last index fills the list up to its full MemoCount.
    if (count > 0 && (l != mlCell || count <= kEagerCellMemos)) Memo(static_cast<MemoList>(l), count - 1);
  }
  for (int l = 0; l < mlCount; ++l) {
    const auto list = static_cast<MemoList>(l);
    auto& v = memos_[l];
    for (std::size_t i = 0; i < v.size(); ++i) {
      TqpxCustomMemoView& m = *v[i];
      m.SetGapX(gapX_);
      m.SetGapY(gapY_);
      // For example a cross-tab named "Cross1" gives its first row total memo the name
      // "Cross1RowTotal0".
      const std::string name = GetName() + suffix[l] + std::to_string(i);
      // The memos live outside the report tree, so their names never clash with its objects.
      try {
        // A rejected name is ignored; the memo keeps its old name but is still registered under
        // this one.
        m.SetName(name);
      } catch (const std::exception&) {
      }
      for (TqpxComponent* c : m.AllObjects()) {
        try {
          // Objects inside a memo are named by their tag, such as "Cross1Object5".
          c->SetName(GetName() + "Object" + std::to_string(c->GetTag()));
        } catch (const std::exception&) {
        }
      }
      // Cell headers, row and column headers and corner memos from index 3 on are forced visible;
      // other memos keep their visibility.
      if (list == mlCellHeader || list == mlColumn || list == mlRow || (list == mlCorner && i >= 3)) m.SetVisible(true);
      TqpxRestrictions r = m.GetRestrictions();
      // Totals keep their move and size restrictions and lose expressions; all other memos are
      // freed to move and resize.
      if (list == mlColumnTotal || list == mlRowTotal) {
        m.SetAllowExpressions(false);
      } else {
        r.Exclude(rfDontMove);
        r.Exclude(rfDontSize);
      }
      m.SetRestrictions(r);
      // Registered under the same name so scripts can reach the memo.
      if (script) script->AddObject(name, &m);
    }
  }
}

void TqpxCustomCrossView::BeforePrint() {
  TqpxView::BeforePrint();
  // Nothing is reset while the object is writing its own output.
  if (writing_) return;
  savedVisible_ = GetVisible();
  // The matrix restarts when ClearBeforePrint is set or no rows exist yet, otherwise values keep
  // adding up across prints.
  if (ClearBeforePrint || !rows_) BeginMatrix();
}

void TqpxCustomCrossView::AfterPrint() {
  TqpxView::AfterPrint();
  // Visibility is restored only when a hidden print was flagged and writing has finished.
  if (printedHidden_ && !writing_) {
    SetVisible(savedVisible_);
    printedHidden_ = false;
  }
}

void TqpxCustomCrossView::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                               long double offsetY) {
  // In the designer the object shows as a framed box; at run time it writes bands instead.
  TqpxView::Draw(canvas, scaleX, scaleY, offsetX, offsetY);
}

// ---- the two kinds -----------------------------------------------------------------------------------------

TqpxCrossView::TqpxCrossView() { Rename(); }

// Resets the field lists to default names: one level gives the bare base, several are numbered
// from 1 (two rows give Row1, Row2), and zero levels give an empty list.
void TqpxCrossView::Rename() {
  auto fill = [](TStrings& list, int count, const std::string& base) {
    list.Clear();
    if (count == 1) list.Add(base);
    else
      for (int i = 1; i <= count; ++i) list.Add(base + std::to_string(i));
  };
  fill(rowFields_, GetRowLevels(), "Row");
  fill(columnFields_, GetColumnLevels(), "Column");
  fill(cellFields_, GetCellLevels(), "Cell");
}

void TqpxCrossView::SetCellLevels(int v) {
  // Rename runs even when the setter rejected the value, so any call resets the field lists.
  TqpxCustomCrossView::SetCellLevels(v);
  Rename();
}
void TqpxCrossView::SetColumnLevels(int v) {
  TqpxCustomCrossView::SetColumnLevels(v);
  Rename();
}
void TqpxCrossView::SetRowLevels(int v) {
  TqpxCustomCrossView::SetRowLevels(v);
  Rename();
}

bool TqpxCrossView::IsCrossValid() const { return GetCellLevels() >= 1 && GetRowLevels() >= 0 && GetColumnLevels() >= 0; }

TqpxDataSet* TqpxDBCrossView::Source() const {
  // A linked dataset wins; otherwise it is looked up by name, and an empty name means no source.
  if (TqpxDataSet* ds = GetDataSet()) return ds;
  if (GetDataSetName().empty()) return nullptr;
  return FindDataSet(nullptr, GetDataSetName());
}

bool TqpxDBCrossView::IsCrossValid() const {
  // Valid only when each field list holds exactly one line per level.
  return Source() && GetCellLevels() >= 1 && rowFields_.Count() == GetRowLevels() &&
         columnFields_.Count() == GetColumnLevels() && cellFields_.Count() == GetCellLevels();
}

// Each field-list line is read as a dataset field when it matches a field name ignoring case,
// otherwise as an expression calculated for each record; without a report such an expression gives
// null.
void TqpxDBCrossView::FillMatrix() {
  TqpxDataSet* ds = Source();
  if (!ds) return;
  TqpxReport* report = Report();
  ds->Open();
  std::vector<std::string> fields;
  ds->GetFieldList(fields);
  auto isField = [&fields](const std::string& line) {
    for (const std::string& f : fields)
      if (f.size() == line.size() &&
          std::equal(f.begin(), f.end(), line.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return true;
    return false;
  };
  struct Source {
    std::string text;
    bool field;
  };
  auto sources = [&](const TStrings& list) {
    std::vector<Source> out;
    for (const std::string& l : list.Lines()) out.push_back({l, isField(l)});
    return out;
  };
  const std::vector<Source> rs = sources(rowFields_), cs = sources(columnFields_), vs = sources(cellFields_);
  auto values = [&](const std::vector<Source>& src) {
    std::vector<Value> out;
    out.reserve(src.size());
    for (const Source& s : src) {
      if (s.field) out.push_back(ds->GetValue(s.text));
      else if (report) out.push_back(report->Calc(s.text));
      else out.push_back(Value::Null());
    }
    return out;
  };
  // Walks every record from the first, stopping early once the report is terminated, and adds one
  // row, column and cell value set per record.
  ds->First();
  while (!ds->Eof()) {
    if (report && report->Terminated) break;
    AddValue(values(rs), values(cs), values(vs));
    ds->Next();
  }
}

}  // namespace qpx
