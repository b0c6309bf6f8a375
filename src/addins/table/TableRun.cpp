// The table during a run: data of every cell, splitting between rows, drawing and export.
#include <algorithm>
#include <cmath>

#include "addins/table/TableObject.h"
#include "core/report/Engine.h"
#include "core/report/PreviewPages.h"
#include "core/report/Report.h"
#include "core/script/ReportScript.h"
#include "export/base/ExportFilter.h"

namespace qpx {

namespace {

// Rows fit while their sum stays within the free height plus this much.
constexpr long double kFitTolerance = 0.01L;

// Writes the current one-based row and column to the engine, when the report has one, and to the
// script's run values. Passing 0, 0 clears both once the cells are done.
void SetTableCounters(TqpxReport* report, int row, int column) {
  if (!report) return;
  if (report->HasEngine()) {
    report->Engine().FCurTableRow = row;
    report->Engine().FCurTableColumn = column;
  }
  report->ReportScript().RunValues().curTableRow = row;
  report->ReportScript().RunValues().curTableColumn = column;
}

}  // namespace

// ---- preparing --------------------------------------------------------------------------------------

void TqpxTableObject::BeforePrint() {
  TqpxStretcheable::BeforePrint();
  // A split left over from an earlier run keeps rows detached in the stash, so it is ended first
  // and every row is a child again before sizes are saved.
  if (splitting_) EndSplit();
  measured_ = false;
  savedColumnWidths_.clear();
  savedRowHeights_.clear();
  // Widths and heights are saved in index order, and AfterPrint restores them by the same index.
  for (int x = 0; x < columnCount_; ++x)
    if (TqpxTableColumn* c = GetColumn(x)) savedColumnWidths_.push_back(c->GetWidth());
  for (int y = 0; y < rowCount_; ++y) {
    TqpxTableRow* r = GetRow(y);
    if (!r) continue;
    savedRowHeights_.push_back(r->GetHeight());
    for (int x = 0; x < r->CellCount(); ++x)
      if (TqpxTableCell* c = r->GetCell(x)) {
        c->BeforePrint();
        // printing_ marks cells whose BeforePrint has run, so GetData does not run it a second
        // time and AfterPrint undoes only these cells.
        c->printing_ = true;
      }
  }
}

void TqpxTableObject::GetData() {
  TqpxStretcheable::GetData();
  // A table nested too deeply is hidden for this run. tooDeep_ lets AfterPrint make it visible
  // again.
  if (NestingDepth() > kTableMaxNesting) {
    Warn("Table \"" + GetName() + "\" lies in more than " + std::to_string(kTableMaxNesting) +
         " tables and was left out");
    tooDeep_ = true;
    SetVisible(false);
    return;
  }
  TqpxReport* report = Report();
  // During each cell's GetData, the report's current object is the cell's name. The previous value
  // is put back after the loop.
  const std::string savedObject = report ? report->CurObject : std::string();
  for (int y = 0; y < rowCount_; ++y) {
    TqpxTableRow* r = GetRow(y);
    if (!r) continue;
    for (int x = 0; x < columnCount_; ++x) {
      TqpxTableCell* c = r->GetCell(x);
      if (!c) continue;
      // Cells a script made after the table's BeforePrint keep what the script gave them.
      if (!c->printing_) {
        c->BeforePrint();
        c->printing_ = true;
      }
      // Counters are one-based: the first cell of the first row sees row 1, column 1.
      SetTableCounters(report, y + 1, x + 1);
      if (report) report->CurObject = c->GetName();
      c->GetData();
      c->SetVisible(true);
      c->PrepareContents();
    }
  }
  SetTableCounters(report, 0, 0);
  if (report) report->CurObject = savedObject;
  // The grid has one sensible height: that of its rows, whatever the stretch mode.
  measured_ = false;
  // The height set here is what InitPart later takes as the engine's remaining height for the
  // whole table.
  SetHeight(CalcHeight());
  measured_ = true;
}

void TqpxTableObject::AfterPrint() {
  // The split is ended before anything is restored, so the loops below see every row as a child.
  if (splitting_) EndSplit();
  for (int y = 0; y < rowCount_; ++y) {
    TqpxTableRow* r = GetRow(y);
    if (!r) continue;
    for (int x = 0; x < r->CellCount(); ++x)
      if (TqpxTableCell* c = r->GetCell(x); c && c->printing_) {
        c->AfterPrint();
        c->printing_ = false;
      }
  }
  // Both loops are bounded by the saved counts, so a table that gained rows or columns during the
  // run restores only the ones it had.
  for (int x = 0; x < columnCount_ && x < static_cast<int>(savedColumnWidths_.size()); ++x)
    if (TqpxTableColumn* c = GetColumn(x)) c->SetWidth(savedColumnWidths_[static_cast<std::size_t>(x)]);
  for (int y = 0; y < rowCount_ && y < static_cast<int>(savedRowHeights_.size()); ++y)
    if (TqpxTableRow* r = GetRow(y)) r->SetHeight(savedRowHeights_[static_cast<std::size_t>(y)]);
  savedColumnWidths_.clear();
  savedRowHeights_.clear();
  measured_ = false;
  // A table hidden by the nesting check becomes visible again for the next run.
  if (tooDeep_) {
    tooDeep_ = false;
    SetVisible(true);
  }
  UpdateBounds();
  TqpxStretcheable::AfterPrint();
}

// ---- splitting --------------------------------------------------------------------------------------

void TqpxTableObject::BeginSplit() {
  // hidden_ and the owner links have to reflect the current merges before they are copied into the
  // stash.
  UpdateHiddenCells();
  const std::size_t cols = static_cast<std::size_t>(columnCount_);
  const std::size_t rows = static_cast<std::size_t>(rowCount_);
  // All stash arrays share one layout: per row, or per cell at y * cols + x. {-1, -1} means the
  // cell has no owner.
  stashHeights_.assign(rows, 0);
  stashSpans_.assign(rows * cols, {1, 1});
  stashOwners_.assign(rows * cols, {-1, -1});
  for (std::size_t y = 0; y < rows; ++y) {
    TqpxTableRow* r = GetRow(static_cast<int>(y));
    if (!r) continue;
    stashHeights_[y] = r->GetHeight();
    for (std::size_t x = 0; x < cols; ++x)
      if (TqpxTableCell* c = r->GetCell(static_cast<int>(x))) {
        stashSpans_[y * cols + x] = {c->colSpan_, c->rowSpan_};
        if (c->hidden_ && c->owner_) stashOwners_[y * cols + x] = {c->ownerCol_, c->ownerRow_};
      }
  }
  stashRest_.assign(rows + 1, 0);
  // stashRest_[y] is the height of rows y to the end, with a trailing 0. For example, heights 10,
  // 20, 30 give 60, 50, 30, 0.
  for (std::size_t y = rows; y-- > 0;) stashRest_[y] = stashRest_[y + 1] + stashHeights_[y];
  // From the end, so that every removal is cheap.
  stash_.clear();
  stash_.resize(rows);
  // Each Detach takes the current last child, so row y lands in stash_[y]. All rows are now
  // outside the table, and their names leave the index.
  for (std::size_t y = rows; y-- > 0;) stash_[y] = Objects().Last()->Detach();
  partRows_.clear();
  splitting_ = true;
}

// The row is appended after any rows already in the part. Its stash slot stays empty until
// ReturnPartRows moves it back.
void TqpxTableObject::InsertPartRow(std::size_t source) {
  InsertChild(std::move(stash_[source]), -1);
  partRows_.push_back(source);
}

void TqpxTableObject::ReturnPartRows() {
  // Merged-cell copies are undone in reverse order of their placement. Each copy is deleted and
  // the covered cell it displaced goes back into its column.
  for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) {
    TqpxComponent* stand = it->row->Objects()[static_cast<std::size_t>(it->column)];
    it->row->DeleteChild(stand);
    it->row->InsertChild(std::move(it->original), it->column);
  }
  replaced_.clear();
  const std::size_t cols = static_cast<std::size_t>(columnCount_);
  // Rows are detached from the end in reverse insertion order, so each last child is the row
  // recorded as partRows_[i].
  for (std::size_t i = partRows_.size(); i-- > 0;) {
    const std::size_t y = partRows_[i];
    std::unique_ptr<TqpxComponent> row = Objects().Last()->Detach();
    // The part's layout cut the spans to its rows: they come back whole.
    if (auto* r = dynamic_cast<TqpxTableRow*>(row.get()))
      for (std::size_t x = 0; x < cols; ++x)
        if (TqpxTableCell* c = r->GetCell(static_cast<int>(x))) {
          c->colSpan_ = stashSpans_[y * cols + x].first;
          c->rowSpan_ = stashSpans_[y * cols + x].second;
        }
    // The row goes back to its own slot, ready for the next part or for EndSplit.
    stash_[y] = std::move(row);
  }
  partRows_.clear();
}

void TqpxTableObject::EndSplit() {
  if (!splitting_) return;
  ReturnPartRows();
  splitting_ = false;
  // Rows are appended in stash order, which puts the table back in its original row order.
  for (auto& row : stash_)
    if (row) InsertChild(std::move(row), -1);
  stash_.clear();
  stashHeights_.clear();
  stashSpans_.clear();
  stashOwners_.clear();
  stashRest_.clear();
  UpdateBounds();
}

// The page height left for the table below its top, after header and footer. A value of -1 means
// there is no engine.
long double TqpxTableObject::PageRoom() const {
  TqpxReport* report = Report();
  if (!report || !report->HasEngine()) return -1;
  TqpxCustomEngine& e = report->Engine();
  return e.GetPageHeightField() - e.FooterHeight() - e.HeaderHeight(true) - GetTop();
}

bool TqpxTableObject::PageIsEmpty(long double freeHeight) const {
  const long double room = PageRoom();
  // Without an engine nobody can offer more room: behave as on an empty page.
  return room < 0 || freeHeight >= room - 0.0001L;
}

void TqpxTableObject::InitPart() {
  if (splitting_) EndSplit();
  breakRow_ = 0;
  // The engine's view of what remains starts as the whole table height that GetData set.
  engineRemaining_ = GetHeight();
}

bool TqpxTableObject::HasNextDataPart(long double) {
  // While splitting, the rows live in the stash and rowCount_ does not describe them.
  const int total = splitting_ ? static_cast<int>(stash_.size()) : rowCount_;
  return breakRow_ < total;
}

long double TqpxTableObject::DrawPart() {
  // The height the table has on entry is the space this part may fill.
  const long double room = GetHeight();
  // The first call stashes every row. Later calls first return the previous part's rows.
  if (!splitting_) BeginSplit();
  else ReturnPartRows();
  const int total = static_cast<int>(stash_.size());
  // Once every row has been placed, the whole space is reported as unused.
  if (breakRow_ >= total) return room;
  const bool empty = PageIsEmpty(room);
  const long double pageRoom = PageRoom();
  const int hdr = std::min(headerRows_, total);
  // The header height comes from the running sums. For example, heights 10, 20, 30 with one header
  // row give 60 - 50 = 10.
  const long double hdrH = stashRest_[0] - stashRest_[static_cast<std::size_t>(hdr)];
  auto h = [&](int y) { return stashHeights_[static_cast<std::size_t>(y)]; };
  // The header rows head a part when they and its first row fit an empty page.
  auto headed = [&](int first) {
    // A part that starts inside the header rows never gets a repeated header.
    return hdr > 0 && first >= hdr && first < total && (pageRoom < 0 || hdrH + h(first) <= pageRoom + kFitTolerance);
  };
  auto take = [&](long double avail) {
    int k = breakRow_;
    long double acc = 0;
    while (k < total && acc + h(k) <= avail + kFitTolerance) acc += h(k++);
    return k;
  };
  bool useHeader = headed(breakRow_);
  int end = take(room - (useHeader ? hdrH : 0));
  // The header rows do not stand alone at the foot of a page.
  if (breakRow_ < hdr && end <= hdr && end < total && !empty) end = breakRow_;
  bool clipped = false;
  if (end == breakRow_) {
    // On a page that is not empty, the whole space is returned as unused so the rows move on.
    if (!empty) return room;
    // On an empty page the part first tries again without the repeated header, then forces a
    // single row.
    if (useHeader) {
      useHeader = false;
      end = take(room);
    }
    if (end == breakRow_) {
      // This one row goes out even though it is taller than the space. It is marked clipped so its
      // height can be cut below.
      end = breakRow_ + 1;
      clipped = true;
      TqpxTableRow* row = dynamic_cast<TqpxTableRow*>(stash_[static_cast<std::size_t>(breakRow_)].get());
      Warn("Table \"" + GetName() + "\": row " + std::to_string(breakRow_ + 1) +
           (row && !row->GetName().empty() ? " (\"" + row->GetName() + "\")" : std::string()) +
           " is taller than the free space of an empty page and was clipped");
    }
  }
  if (useHeader)
    for (int y = 0; y < hdr; ++y) InsertPartRow(static_cast<std::size_t>(y));
  for (int y = breakRow_; y < end; ++y) InsertPartRow(static_cast<std::size_t>(y));
  // Merged cells that started above the break row go on in its first row with the rows left.
  if (breakRow_ > 0) {
    const std::size_t cols = static_cast<std::size_t>(columnCount_);
    // The rows were all detached, so the first body row of the part is child hdr when the header
    // is repeated, otherwise child 0.
    TqpxTableRow* first = GetRow(useHeader ? hdr : 0);
    for (std::size_t x = 0; first && x < cols; ++x) {
      const auto [ownerCol, ownerRow] = stashOwners_[static_cast<std::size_t>(breakRow_) * cols + x];
      // Only the cell that starts a merge in its column is copied. Cells covered from a column to
      // the left, and owners at or below the break, are skipped.
      if (ownerRow < 0 || ownerRow >= breakRow_ || ownerCol != static_cast<int>(x)) continue;
      // A repeated header row is back among the children, while other owner rows still sit in the
      // stash.
      TqpxTableRow* ownerRowObj = useHeader && ownerRow < hdr
                                      ? GetRow(ownerRow)
                                      : dynamic_cast<TqpxTableRow*>(stash_[static_cast<std::size_t>(ownerRow)].get());
      TqpxTableCell* owner = ownerRowObj ? ownerRowObj->GetCell(static_cast<int>(x)) : nullptr;
      if (!owner) continue;
      auto clone = std::make_unique<TqpxTableCell>();
      clone->AssignAllWithOriginals(*owner);
      const auto [cs, rs] = stashSpans_[static_cast<std::size_t>(ownerRow) * cols + x];
      // The copy spans only the rows that remain. For example, an owner in row 3 spanning 5 rows,
      // with a break at row 5, gets 5 - 2 = 3 rows.
      clone->SetSpansRaw(cs, rs - (breakRow_ - ownerRow));
      TqpxComponent* stand = first->Objects()[x];
      // The covered cell is kept in replaced_ so ReturnPartRows can put it back.
      std::unique_ptr<TqpxComponent> original = stand->Detach();
      try {
        first->InsertChild(std::move(clone), static_cast<long>(x));
      } catch (const EDuplicateName&) {
        // The merged cell is on this part as well (a header row): its copy goes without names.
        clone = std::make_unique<TqpxTableCell>();
        clone->AssignAllWithOriginals(*owner);
        clone->SetSpansRaw(cs, rs - (breakRow_ - ownerRow));
        for (TqpxComponent* c : std::vector<TqpxComponent*>(clone->AllObjects())) c->SetName("");
        clone->SetName("");
        first->InsertChild(std::move(clone), static_cast<long>(x));
      }
      replaced_.push_back({first, static_cast<int>(x), std::move(original)});
    }
  }
  // The part's height is recomputed from the rows it now holds.
  UpdateBounds();
  const long double partHeight = GetHeight();
  // A clipped part never gets taller than the space it was given.
  if (clipped) TqpxComponent::SetHeight(std::min(partHeight, room));
  breakRow_ = end;
  // The engine sizes the last part from what it believes remains: keep that belief equal to the
  // next part's height, repeated header rows included.
  const long double next = (headed(breakRow_) ? hdrH : 0) + stashRest_[static_cast<std::size_t>(std::min(end, total))];
  // room - unused is what the engine counts as used. For example, with 100 remaining, 40 room and
  // 70 still to come, unused is 10 and remaining becomes 70.
  long double unused = next - engineRemaining_ + room;
  // The clamp keeps unused between 0 and just under the room.
  unused = std::clamp(unused, static_cast<long double>(0), room - 0.001L);
  if (breakRow_ < total) engineRemaining_ = engineRemaining_ - room + unused;
  return unused;
}

// ---- drawing and export -----------------------------------------------------------------------------

void TqpxTableObject::Draw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                           long double offsetY) {
  // During a split, DrawPart has already set the bounds for the part being shown.
  if (!splitting_) UpdateBounds();
  PrepareDrawMetrics(canvas, scaleX, scaleY, offsetX, offsetY);
  // A prepared page draws every cell itself; only a picture of the whole table draws them here.
  if (!drawCells_) return;
  for (int y = 0; y < rowCount_; ++y)
    for (int x = 0; x < columnCount_; ++x) {
      TqpxTableCell* c = GetCell(x, y);
      if (!c || c->hidden_) continue;
      // Each visible cell is drawn first, then its visible child views on top of it.
      c->Draw(canvas, scaleX, scaleY, offsetX, offsetY);
      for (TqpxComponent* o : c->Objects())
        if (auto* v = dynamic_cast<TqpxView*>(o); v && v->GetVisible()) v->Draw(canvas, scaleX, scaleY, offsetX, offsetY);
    }
}

bool TqpxTableObject::ExportInternal(Object* filterObject) {
  auto* filter = dynamic_cast<TqpxCustomExportFilter*>(filterObject);
  // Any filter that is not an export filter is refused with false.
  if (!filter) return false;
  if (!splitting_) UpdateBounds();
  if (!filter->IsProcessInternal()) {
    filter->BeginClip(this);
    drawCells_ = true;
    // The Reset object clears drawCells_ when it goes out of scope, even if the export throws.
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{drawCells_};
    filter->ExportObject(this);
    filter->EndClip();
    return true;
  }
  TqpxCustomPreviewPages* pages = filter->GetPreviewPages();
  const int total = pages ? pages->GetCount() : 0;
  // Memos get the page total and a copy number before their macros are expanded, so the exported
  // text is final.
  auto resolve = [&](TqpxComponent* o) {
    if (auto* m = dynamic_cast<TqpxCustomMemoView*>(o)) {
      m->TotalPages = total;
      m->CopyNo = 1;
      m->ExtractMacros();
    }
  };
  // Cells are exported column by column. Cells hidden by a merge and cells not visible in export
  // are skipped.
  for (int x = 0; x < columnCount_; ++x)
    for (int y = 0; y < rowCount_; ++y) {
      TqpxTableCell* c = GetCell(x, y);
      if (!c || c->hidden_) continue;
      if (!c->GetVisibility().Contains(vsExport)) continue;
      resolve(c);
      filter->ExportObject(c);
      // A cell with no children needs no clip region of its own.
      if (c->Objects().Empty()) continue;
      filter->BeginClip(c);
      for (TqpxComponent* o : c->Objects()) {
        auto* v = dynamic_cast<TqpxView*>(o);
        if (!v || !v->GetVisible() || !v->GetVisibility().Contains(vsExport)) continue;
        resolve(o);
        // A child that cannot export itself is passed to the filter as one object.
        if (!o->ExportInternal(filter)) filter->ExportObject(o);
      }
      filter->EndClip();
    }
  return true;
}

}  // namespace qpx
