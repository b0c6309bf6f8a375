// Writing a built cross-tab into the prepared pages: cut into column pieces across and row pieces
// down, each piece written as bands the engine does not shift, page after page.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "addins/cross/CrossView.h"
#include "core/data/Variables.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/script/ReportScript.h"
#include "engine/Engine.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace qpx {

namespace {
// Tolerance for position and size comparisons, so rounding does not push a line that exactly fills
// the room over it.
constexpr long double kEps = 0.0001L;
}

// Writes one built view into the preview pages during a single Run, using the engine's position
// and page state.
class TqpxCrossOutput {
public:
  TqpxCrossOutput(TqpxCustomCrossView& v, TqpxEngine& e, TqpxPreviewPages& s, TqpxReport& r)
      : v_(v), e_(e), s_(s), r_(r) {}
  void Run();

private:
  struct Obj {
    const TqpxCrossHeader* h;
    long double l, t, w, hgt;
  };
  std::vector<TqpxCrossPiece> Cut(const std::vector<long double>& pos, const std::vector<long double>& size,
                                  long double firstRoom, long double room, const std::vector<int>* groups,
                                  const char* what);
  std::unique_ptr<TqpxCustomMemoView> Copy(TqpxCustomMemoView& templ);
  void AddHeaderObject(TqpxNullBand& band, const TqpxCrossHeader& h, long double l, long double t, long double w,
                       long double hh, bool cutLeft, bool cutRight, bool cutTop, bool cutBottom, bool isColumn);
  void WriteBand(TqpxNullBand& band, long double x, long double y);
  void WritePiece(const TqpxCrossPiece& rp, const TqpxCrossPiece& cp, int rpi, int cpi, long double x, long double y);
  Value IndexesOf(const TqpxCrossHeader& h, bool values) const;

  TqpxCustomCrossView& v_;
  TqpxEngine& e_;
  TqpxPreviewPages& s_;
  TqpxReport& r_;
  // Rightmost page x written by any piece; it places a following cross-tab.
  long double lastRight_ = 0;
  // Page y just below the most recent piece; Run advances the engine to it.
  long double pieceBottom_ = 0;
  // Serialized form of each template memo, saved once and reloaded for every copy.
  std::unordered_map<const TqpxCustomMemoView*, std::string> proto_;
};

std::vector<TqpxCrossPiece> TqpxCrossOutput::Cut(const std::vector<long double>& pos, const std::vector<long double>& size,
                                                 long double firstRoom, long double room,
                                                 const std::vector<int>* groups, const char* what) {
  std::vector<TqpxCrossPiece> out;
  const int n = static_cast<int>(pos.size());
  int i = 0;
  bool clipped = false;
  while (i < n) {
    TqpxCrossPiece p;
    p.first = i;
    p.start = pos[static_cast<std::size_t>(i)];
    const long double avail = std::max<long double>(out.empty() ? firstRoom : room, 0);
    int j = i;
    while (j < n) {
      const long double end = pos[static_cast<std::size_t>(j)] + size[static_cast<std::size_t>(j)] - p.start;
      // The j > i test ensures every piece takes at least one line.
      if (end > avail + kEps && j > i) {
        // Keep a level-0 group whole when it fits on a piece of its own.
        if (groups) {
          const int g = (*groups)[static_cast<std::size_t>(j)];
          int gs = j;
          while (gs > i && (*groups)[static_cast<std::size_t>(gs - 1)] == g) --gs;
          int ge = j;
          while (ge + 1 < n && (*groups)[static_cast<std::size_t>(ge + 1)] == g) ++ge;
          const long double gh = pos[static_cast<std::size_t>(ge)] + size[static_cast<std::size_t>(ge)] -
                                 pos[static_cast<std::size_t>(gs)];
          // The break moves back to the start of the line's group when that group starts inside
          // this piece and fits whole within a later page's room; otherwise the group is split.
          if (gs > i && gh <= room + kEps) j = gs;
        }
        break;
      }
      // Only a lone line wider than the room reaches this point. It is taken alone and clipped,
      // with one warning for the whole cut.
      if (end > avail + kEps) {
        clipped = true;
        ++j;
        break;
      }
      ++j;
    }
    p.last = j - 1;
    // The piece size is capped at the room, so a clipped line does not run past the page.
    p.size = std::min(pos[static_cast<std::size_t>(p.last)] + size[static_cast<std::size_t>(p.last)] - p.start, avail > 0 ? avail : 0);
    out.push_back(p);
    i = j;
  }
  if (clipped)
    e_.AddWarning("Cross-tab \"" + v_.GetName() + "\": a " + what + " larger than the page was clipped");
  return out;
}

std::unique_ptr<TqpxCustomMemoView> TqpxCrossOutput::Copy(TqpxCustomMemoView& templ) {
  // Every cell is a copy through the template format; each template is written once per table.
  auto it = proto_.find(&templ);
  if (it == proto_.end()) {
    MemoryStream out;
    templ.SaveToStream(out, true, true, false);
    it = proto_.emplace(&templ, out.TakeData()).first;
  }
  auto m = std::make_unique<TqpxMemoView>();
  MemoryStream in(it->second);
  m->LoadFromStream(in);
  // Each copy starts with no highlights.
  m->Highlights().Clear();
  return m;
}

// Builds a per-level array for a header: either the values along its path, with totals shown as
// "@@@", or each node's position among its parent's children. The level count comes from whether
// the tree's root is a column header, with at least 1.
Value TqpxCrossOutput::IndexesOf(const TqpxCrossHeader& h, bool values) const {
  const bool isColumn = dynamic_cast<const TqpxCrossColumnHeader*>(&h) != nullptr;
  (void)isColumn;
  std::vector<const TqpxCrossHeader*> chain;
  for (const TqpxCrossHeader* p = &h; p && p->level >= 0; p = p->parent) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  int levels = 0;
  const TqpxCrossHeader* root = &h;
  while (root->parent) root = root->parent;
  levels = dynamic_cast<const TqpxCrossColumnHeader*>(root) ? std::max(1, v_.columnLevels_) : std::max(1, v_.rowLevels_);
  Value::ArrayType a(static_cast<std::size_t>(levels), Value::Null());
  for (const TqpxCrossHeader* p : chain) {
    if (p->level >= levels) continue;
    if (values) {
      a[static_cast<std::size_t>(p->level)] = p->isTotal ? Value("@@@") : p->value;
    } else {
      const auto& sib = p->parent->children;
      int k = 0;
      // Positions count every child of the parent, total nodes included.
      for (std::size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == p) k = static_cast<int>(i);
      a[static_cast<std::size_t>(p->level)] = Value(static_cast<std::int32_t>(k));
    }
  }
  return Value(std::move(a));
}

void TqpxCrossOutput::AddHeaderObject(TqpxNullBand& band, const TqpxCrossHeader& h, long double l, long double t,
                                      long double w, long double hh, bool cutLeft, bool cutRight, bool cutTop,
                                      bool cutBottom, bool isColumn) {
  // Header nodes without a memo write nothing.
  if (!h.memo) return;
  auto m = Copy(*h.memo);
  m->SetText(v_.FormatValue(*h.memo, h.value));
  // A null or empty header value is given to the memo as 0.
  m->SetValue(h.value.IsEmptyOrNull() ? Value(std::int32_t{0}) : h.value);
  m->SetBounds(l, t, w, hh);
  m->SetVisible(w > 0 && hh > 0);
  // A header cut by a piece edge loses its frame on that side, so a split header does not look
  // closed there.
  if (v_.showCellBreak_) {
    TqpxFrameTypes typ = m->Frame().GetTyp();
    if (cutLeft) typ.Exclude(ftLeft);
    if (cutRight) typ.Exclude(ftRight);
    if (cutTop) typ.Exclude(ftTop);
    if (cutBottom) typ.Exclude(ftBottom);
    m->Frame().SetTyp(typ);
  }
  const std::string& ev = isColumn ? v_.OnPrintColumnHeader : v_.OnPrintRowHeader;
  auto& host = isColumn ? v_.OnBeforePrintColumnHeader : v_.OnBeforePrintRowHeader;
  // Events fire only for level nodes. The script event runs before the host callback, and both
  // receive the same memo.
  if ((!ev.empty() || host) && h.level >= 0) {
    const Value idx = IndexesOf(h, false), vals = IndexesOf(h, true);
    if (!ev.empty()) {
      std::vector<Value> args{Value::FromObject(m.get()), idx, vals, h.value};
      r_.DoParamEvent(ev, args);
    }
    if (host) host(*m, idx, vals, h.value);
  }
  // CurObject names the template while its OnBeforePrint script runs.
  r_.CurObject = h.memo->GetName();
  if (!m->OnBeforePrint.empty()) {
    r_.ReportScript().SetLocalValue(h.value);
    r_.DoBeforePrint(m.get());
  }
  band.InsertChild(std::move(m));
}

void TqpxCrossOutput::WriteBand(TqpxNullBand& band, long double x, long double y) {
  // A band with no objects writes nothing.
  if (band.Objects().Count() == 0) return;
  long double w = 0, h = 0;
  for (TqpxComponent* c : band.Objects().ToVector()) {
    w = std::max(w, c->GetLeft() + c->GetWidth());
    h = std::max(h, c->GetTop() + c->GetHeight());
  }
  // The band takes the extent of its objects and is written at (x, y). It is then emptied so the
  // same band can be refilled.
  band.SetBounds(x, y, w, h);
  s_.AddObject(&band);
  while (band.Objects().Count() > 0) band.DeleteChild(band.Objects().Last());
}

// Writes one row piece by one column piece at page point (x, y): the column header above, then the
// row header and corner on the left, then one band per row line.
void TqpxCrossOutput::WritePiece(const TqpxCrossPiece& rp, const TqpxCrossPiece& cp, int rpi, int cpi, long double x,
                                 long double y) {
  TqpxCustomCrossView& v = v_;
  // Without repeatHeaders_, the column header appears only on the first row piece and the row
  // header only on the first column piece.
  const bool colHeader = v.showColumnHeader_ && v.columnHeaderHeight_ > 0 && (v.repeatHeaders_ || rpi == 0);
  const bool rowHeader = v.rowHeaderWidth_ > 0 && (v.repeatHeaders_ || cpi == 0);
  const long double CH = colHeader ? v.columnHeaderHeight_ : 0;
  const long double RW = rowHeader ? v.rowHeaderWidth_ : 0;
  const long double colX = x + RW, rowY = y + CH;
  // Piece ranges are in table coordinates. Every header and cell is clipped to them and shifted by
  // cx0 or ry0.
  const long double cx0 = cp.start, cx1 = cp.start + cp.size;
  const long double ry0 = rp.start, ry1 = rp.start + rp.size;
  TqpxNullBand band;
  // Column header of this column piece.
  if (colHeader) {
    std::vector<const TqpxCrossHeader*> items;
    std::function<void(const TqpxCrossHeader&)> walk = [&](const TqpxCrossHeader& h) {
      // The root, with a negative level, is written only when the title is shown.
      if (h.level >= 0 || v.showTitle_) items.push_back(&h);
      for (auto& c : h.children) walk(*c);
    };
    walk(*v.columnHeader_);
    for (auto& c : v.colCaptions_) items.push_back(c.get());
    for (const TqpxCrossHeader* h : items) {
      if (!h->visible) continue;
      // A header at left 100 and width 80 in piece 0..150 is written at 100 with width 50 and
      // cutRight set.
      const long double l = std::max(h->left, cx0), rgt = std::min(h->left + h->boundsWidth, cx1);
      if (rgt - l <= kEps) continue;
      AddHeaderObject(band, *h, l - cx0, h->top, rgt - l, std::min(h->boundsHeight, CH - h->top), l > h->left + kEps,
                      rgt < h->left + h->boundsWidth - kEps, false, false, true);
    }
    WriteBand(band, colX, y);
    // Bounds are reset so the row header band is measured afresh.
    band.SetBounds(0, 0, 0, 0);
  }
  // Row header of this row piece, with the corner.
  if (rowHeader) {
    std::vector<const TqpxCrossHeader*> items;
    std::function<void(const TqpxCrossHeader&)> walk = [&](const TqpxCrossHeader& h) {
      if (h.level >= 0) items.push_back(&h);
      for (auto& c : h.children) walk(*c);
    };
    walk(*v.rowHeader_);
    for (auto& c : v.rowCaptions_) items.push_back(c.get());
    for (const TqpxCrossHeader* h : items) {
      if (!h->visible) continue;
      const long double t = std::max(h->top, ry0), b = std::min(h->top + h->boundsHeight, ry1);
      if (b - t <= kEps) continue;
      AddHeaderObject(band, *h, h->left, t - ry0, h->boundsWidth, b - t, false, false, t > h->top + kEps,
                      b < h->top + h->boundsHeight - kEps, false);
    }
    WriteBand(band, x, rowY);
    // The corner is written only on pieces that carry a column header.
    if (colHeader && v.cornerVisible_) {
      for (auto& c : v.corner_->children) {
        if (!c->visible) continue;
        AddHeaderObject(band, *c, c->left, c->top, c->boundsWidth, c->boundsHeight, false, false, false, false, true);
      }
      WriteBand(band, x, y);
    }
  }
  // One band per row line, with the cells of the piece's columns.
  TqpxVariables& globals = qpxGlobalVariables();
  const long double zero = r_.EngineOptions().ZeroPrecisionValue;
  const int vl = v.cellLevels_;
  const bool plain = vl >= 2 && v.plainCells_;
  const int lastColLine = static_cast<int>(v.colLeft_.size()) - 1;
  const int lastRowLine = static_cast<int>(v.rowTop_.size()) - 1;
  for (int r = rp.first; r <= rp.last; ++r) {
    const auto ru = static_cast<std::size_t>(r);
    // Row and column lines map to terminals. The per-line level picks which value level the cell
    // shows, taken from the row line first, then the column line, else 0.
    const TqpxCrossHeader* rt = v.rowTerms_[static_cast<std::size_t>(v.rowLineTerm_[ru])];
    const long double top = std::max(v.rowTop_[ru], ry0);
    const long double bottom = std::min(v.rowTop_[ru] + v.rowHeight_[ru], ry1);
    if (bottom - top <= kEps) continue;
    TqpxCustomMemoView* prev = nullptr;
    Value prevValue;
    Value rowValues;
    bool haveRowValues = false;
    for (int c = cp.first; c <= cp.last; ++c) {
      const auto cu = static_cast<std::size_t>(c);
      const TqpxCrossHeader* ct = v.colTerms_[static_cast<std::size_t>(v.colLineTerm_[cu])];
      const int level = v.rowLineLevel_[ru] >= 0 ? v.rowLineLevel_[ru] : v.colLineLevel_[cu] >= 0 ? v.colLineLevel_[cu] : 0;
      const long double l = std::max(v.colLeft_[cu], cx0);
      const long double rgt = std::min(v.colLeft_[cu] + v.colWidth_[cu], cx1);
      if (rgt - l <= kEps) continue;
      const Value value = v.GetValue(rt->index, ct->index, level);
      // The template depends on value level and on both lines' totalIndex, so subtotal and grand
      // total cells can have their own style.
      TqpxCustomMemoView& templ = v.CellMemoFor(level, rt->totalIndex, ct->totalIndex);
      // Equal neighbours of a data row merge into the first one.
      if (v.joinEqualCells_ && prev && !rt->isTotal && !ct->isTotal && prevValue.Kind() == value.Kind() &&
          prevValue == value && !value.IsEmptyOrNull()) {
        prev->SetWidth(prev->GetWidth() + (rgt - l));
        prev->SetHAlign(haCenter);
        continue;
      }
      // Scripts see the current line indexes through these globals during the events below.
      globals.Set("RowIndex", Value(static_cast<std::int32_t>(rt->index)));
      globals.Set("ColumnIndex", Value(static_cast<std::int32_t>(ct->index)));
      auto m = Copy(templ);
      m->SetValue(value.IsEmptyOrNull() ? Value(std::int32_t{0}) : value);
      // Hide-zeros uses the engine's zero precision; the cell keeps its value but shows no text.
      const bool hidden = templ.GetHideZeros() && value.IsNumber() && std::fabs(value.ToDouble()) <= zero;
      m->SetText(hidden ? std::string() : v.FormatValue(templ, value));
      m->SetBounds(l - cx0, 0, rgt - l, bottom - top);
      m->SetVisible(m->GetWidth() > 0 && m->GetHeight() > 0);
      TqpxFrameTypes typ = m->Frame().GetTyp();
      // The outer frame is added only at the table's own first and last lines, not at piece edges.
      if (v.border_) {
        if (r == 0) typ.Include(ftTop);
        if (c == 0) typ.Include(ftLeft);
        if (c == lastColLine) typ.Include(ftRight);
        if (r == lastRowLine) typ.Include(ftBottom);
      }
      if (v.showCellBreak_) {
        if (l > v.colLeft_[cu] + kEps) typ.Exclude(ftLeft);
        if (rgt < v.colLeft_[cu] + v.colWidth_[cu] - kEps) typ.Exclude(ftRight);
        if (top > v.rowTop_[ru] + kEps) typ.Exclude(ftTop);
        if (bottom < v.rowTop_[ru] + v.rowHeight_[ru] - kEps) typ.Exclude(ftBottom);
      }
      m->Frame().SetTyp(typ);
      if (!v.OnPrintCell.empty() || v.OnBeforePrintCell) {
        // Row level values are built once per row line, only when an event needs them.
        if (!haveRowValues) {
          rowValues = v.LevelValues(rt, v.rowLevels_);
          haveRowValues = true;
        }
        const Value colValues = v.LevelValues(ct, v.columnLevels_);
        if (!v.OnPrintCell.empty()) {
          std::vector<Value> args{Value::FromObject(m.get()), Value(static_cast<std::int32_t>(rt->index)),
                                  Value(static_cast<std::int32_t>(ct->index)), Value(static_cast<std::int32_t>(level)),
                                  rowValues, colValues, value};
          r_.DoParamEvent(v.OnPrintCell, args);
        }
        if (v.OnBeforePrintCell) v.OnBeforePrintCell(*m, rt->index, ct->index, level, rowValues, colValues, value);
      }
      r_.CurObject = templ.GetName();
      if (!m->OnBeforePrint.empty()) {
        r_.ReportScript().SetLocalValue(value);
        r_.DoBeforePrint(m.get());
      }
      (void)plain;
      prev = m.get();
      prevValue = value;
      band.InsertChild(std::move(m));
    }
    // Each row line becomes one band at its clipped top within the piece.
    WriteBand(band, colX, rowY + (top - ry0));
    lastRight_ = std::max(lastRight_, colX + (cx1 - cx0));
  }
  // pieceBottom_ covers the piece's full height even when rows were skipped.
  pieceBottom_ = rowY + (ry1 - ry0);
}

void TqpxCrossOutput::Run() {
  TqpxCustomCrossView& v = v_;
  // With no lines on either side there is nothing to write.
  if (v.colLeft_.empty() || v.rowTop_.empty()) return;
  const long double startY = e_.FCurY;
  const int startPage = s_.CurPage();
  TqpxReportPage* page = e_.FPage;
  const bool endlessWidth = page && page->EndlessWidth;
  const bool endlessHeight = page && page->EndlessHeight;
  long double x0 = e_.FCurX + v.GetLeft();
  long double y0 = e_.FCurY + v.GetTop();
  const long double CH = v.showColumnHeader_ ? v.columnHeaderHeight_ : 0;
  const long double RW = v.rowHeaderWidth_;
  // A column header that does not fit starts a new page, unless the writer is already at the page
  // top.
  if (!endlessHeight && CH + v.GetTop() >= e_.FreeSpace() && e_.FCurY > kEps) {
    e_.NewPage();
    y0 = e_.FCurY + v.GetTop();
  }
  long double firstRows = e_.FreeSpace() - v.GetTop() - CH;
  // keepTogether moves the whole table to a new page when it does not fit the remaining space,
  // unless already at the top.
  if (v.keepTogether_ && !endlessHeight && v.tableHeight_ > firstRows + kEps && e_.FCurY > kEps) {
    e_.NewPage();
    y0 = e_.FCurY + v.GetTop();
    firstRows = e_.FreeSpace() - v.GetTop() - CH;
  }
  const long double pageRoom = e_.FPageHeight - e_.HeaderHeight() - e_.FooterHeight();
  long double laterRows = pageRoom - (v.repeatHeaders_ ? CH : 0);
  // Not even the first row fits here: start on a new page where it does.
  if (!endlessHeight && firstRows + kEps < v.rowHeight_[0] && laterRows > firstRows + kEps && e_.FCurY > kEps) {
    e_.NewPage();
    y0 = e_.FCurY + v.GetTop();
    firstRows = e_.FreeSpace() - v.GetTop() - CH;
  }
  // On endless pages the room exceeds the table, so Cut makes a single piece.
  if (endlessHeight) firstRows = laterRows = v.tableHeight_ + 1;
  long double firstCols = e_.FPageWidth - x0 - RW;
  long double laterCols = e_.FPageWidth - (v.repeatHeaders_ ? RW : 0);
  if (endlessWidth) {
    firstCols = laterCols = v.tableWidth_ + 1;
    // An endless-width page is widened to hold the table and its row header.
    if (x0 + RW + v.tableWidth_ > e_.FPageWidth) e_.FPageWidth = x0 + RW + v.tableWidth_;
  }
  std::vector<int> groups;
  // Each row line is tagged by its top-level ancestor header, so Cut can keep level-0 groups
  // together.
  if (v.keepRowsTogether_) {
    for (int t : v.rowLineTerm_) {
      const TqpxCrossHeader* h = v.rowTerms_[static_cast<std::size_t>(t)];
      while (h->parent && h->parent->level >= 0) h = h->parent;
      groups.push_back(static_cast<int>(reinterpret_cast<std::uintptr_t>(h) & 0x7fffffff));
    }
  }
  const auto cols = Cut(v.colLeft_, v.colWidth_, firstCols, laterCols, nullptr, "column");
  const auto rows = Cut(v.rowTop_, v.rowHeight_, firstRows, laterRows, v.keepRowsTogether_ ? &groups : nullptr, "row");
  v.lastColumnPieces_ = static_cast<int>(cols.size());
  v.lastRowPieces_ = static_cast<int>(rows.size());
  const int R = static_cast<int>(rows.size()), C = static_cast<int>(cols.size());
  std::vector<std::pair<int, int>> order;
  // Down-then-across writes every row piece of a column piece before the next column piece.
  // Otherwise each row piece is written across first.
  if (v.downThenAcross_) {
    for (int c = 0; c < C; ++c)
      for (int r = 0; r < R; ++r) order.emplace_back(r, c);
  } else {
    for (int r = 0; r < R; ++r)
      for (int c = 0; c < C; ++c) order.emplace_back(r, c);
  }
  std::vector<int> pageOf(static_cast<std::size_t>(R * C), startPage);
  std::vector<long double> bottomOf(static_cast<std::size_t>(R * C), 0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto [r, c] = order[k];
    if (k > 0) {
      if (r_.Terminated) break;
      if (e_.OnProcessMessages && !r_.EngineOptions().EnableThreadSafe) e_.OnProcessMessages(r_);
      // In across order, column pieces after the first use apWriteOver; every other new page uses
      // apAdd.
      const bool writeOver = v.downThenAcross_ ? false : c > 0;
      s_.AddPageAction = writeOver ? apWriteOver : apAdd;
      e_.NewPage();
    }
    // Only the first row piece and first column piece start at the view's position; others start
    // at the engine's current y and the page's left edge.
    const long double y = r == 0 ? y0 : e_.FCurY;
    const long double x = c == 0 ? x0 : 0;
    // The page and bottom of every piece are recorded so Run can return to them afterwards.
    pageOf[static_cast<std::size_t>(r * C + c)] = s_.CurPage();
    WritePiece(rows[static_cast<std::size_t>(r)], cols[static_cast<std::size_t>(c)], r, c, x, y);
    bottomOf[static_cast<std::size_t>(r * C + c)] = pieceBottom_;
    e_.FCurY = pieceBottom_;
  }
  auto* band = dynamic_cast<TqpxBand*>(v.GetParent());
  const long double bandHeight = band && !band->IsNullBand() ? band->GetHeight() : 0;
  // A following cross-tab starts back on the page of the first row piece's last column piece, at
  // startY. It is placed to the right of everything written, plus the gap.
  if (TqpxCustomCrossView* next = v.GetNextCross()) {
    const int back = pageOf[static_cast<std::size_t>(C - 1)];
    if (C > 1 || R > 1) e_.EndPage();
    s_.SetCurPage(back);
    s_.AddPageAction = apWriteOver;
    e_.FCurY = startY;
    const long double bandX = band ? e_.FCurX : 0;
    next->SetLeft(lastRight_ - bandX + v.nextCrossGap_);
    return;
  }
  // Otherwise writing continues below the first column piece of the last row piece.
  const int lastRow = R - 1;
  const int back = pageOf[static_cast<std::size_t>(lastRow * C)];
  if (C > 1) e_.EndPage();
  if (back != s_.CurPage()) {
    s_.SetCurPage(back);
    s_.AddPageAction = apAdd;
  }
  long double y = bottomOf[static_cast<std::size_t>(lastRow * C)];
  // Inside a real band, the band's height is taken off the continue point. The result is clamped
  // to startY on the starting page and never goes below 0.
  if (bandHeight > 0) {
    y -= bandHeight;
    if (back == startPage) y = std::max(y, startY);
    y = std::max<long double>(y, 0);
  }
  e_.FCurY = y;
}

// ---- GetData: fill, build, write -----------------------------------------------------------------------------

void TqpxCustomCrossView::GetData() {
  // A GetData that arrives while this view is already writing only hides the view.
  if (writing_) {
    SetVisible(false);
    return;
  }
  TqpxView::GetData();
  TqpxReport* report = Report();
  if (!rows_) BeginMatrix();
  if (report && report->OnProgress) report->InternalOnProgress(0, 0);
  // The matrix is filled only when valid, but EndMatrix always runs.
  if (IsCrossValid()) FillMatrix();
  EndMatrix();
  // Without a running engine and preview pages, the matrix is built but nothing is written.
  if (!report || !report->HasEngine()) return;
  auto* engine = dynamic_cast<TqpxEngine*>(&report->Engine());
  if (!engine || !engine->Running()) return;
  auto* store = dynamic_cast<TqpxPreviewPages*>(engine->FPreviewPages);
  if (!store) return;
  // Sets writing_ for the length of Run and clears it on exit, including on an exception.
  struct Writing {
    bool& flag;
    explicit Writing(bool& f) : flag(f) { flag = true; }
    ~Writing() { flag = false; }
  } writing{writing_};
  TqpxCrossOutput out(*this, *engine, *store, *report);
  out.Run();
  // The bands above hold the table; the object itself is not printed with its band.
  if (!printedHidden_) {
    printedHidden_ = true;
    SetVisible(false);
  }
}

}  // namespace qpx
