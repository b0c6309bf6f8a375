// Building a filled cross-tab: header trees, totals, the captions of value levels, sizes and the
// placement of every header item and line.
#include <algorithm>
#include <cmath>
#include <functional>

#include "addins/cross/CrossView.h"
#include "core/report/Report.h"

namespace qpx {

namespace {

constexpr long double kMaxSize = 100000;

// NaN, infinite or negative sizes become 0 and anything over kMaxSize is capped, so a broken
// measurement or event result cannot break the layout.
long double Sane(long double v) {
  if (!std::isfinite(static_cast<double>(v)) || v < 0) return 0;
  return std::min(v, kMaxSize);
}

}  // namespace

// Empty or null values print as nothing, and without formats the value's plain text is used.
std::string TqpxCustomCrossView::FormatValue(TqpxCustomMemoView& memo, const Value& v) {
  if (v.IsEmptyOrNull()) return {};
  if (memo.Formats().Count() == 0) return v.ToString();
  return memo.FormatData(v);
}

// Results are cached by memo address plus text, so the same text in two memos is measured twice;
// text, size and rotation of the memo are changed for the measurement and put back afterwards.
void TqpxCustomCrossView::Measure(TqpxCustomMemoView& memo, const std::string& text, long double& w, long double& h) {
  std::string key;
  key.reserve(text.size() + 24);
  const auto id = reinterpret_cast<std::uintptr_t>(&memo);
  key.append(reinterpret_cast<const char*>(&id), sizeof id);
  key += text;
  if (auto it = measureCache_.find(key); it != measureCache_.end()) {
    w = it->second.first;
    h = it->second.second;
    return;
  }
  const std::string savedText = memo.GetText();
  const long double sw = memo.GetWidth(), sh = memo.GetHeight();
  const int rotation = memo.GetRotation();
  memo.SetRotation(0);
  // Empty text is measured as one space, so an empty cell still gets the height of a line.
  memo.SetText(text.empty() ? " " : text);
  memo.SetWidth(maxWidth_ > 0 ? maxWidth_ : 1);
  memo.SetHeight(10000);
  // The width is capped at maxWidth_, or kMaxSize when there is no maximum, and the height is then
  // taken at that width; for a rotation of 90, 270 or -90 the two are swapped.
  w = std::min<long double>(memo.CalcWidth(), maxWidth_ > 0 ? maxWidth_ : kMaxSize);
  memo.SetWidth(w);
  h = memo.CalcHeight();
  if (rotation == 90 || rotation == 270 || rotation == -90) std::swap(w, h);
  memo.SetRotation(rotation);
  memo.SetText(savedText);
  memo.SetWidth(sw);
  memo.SetHeight(sh);
  w = Sane(w);
  h = Sane(h);
  // Once a million entries are cached, further results are not stored.
  if (measureCache_.size() < 1000000) measureCache_.emplace(std::move(key), std::make_pair(w, h));
}

// Both read 0 until EndMatrix has built the layout.
long double TqpxCustomCrossView::RowHeaderWidth() const { return built_ ? rowHeaderWidth_ : 0; }
long double TqpxCustomCrossView::ColumnHeaderHeight() const { return built_ ? columnHeaderHeight_ : 0; }

void TqpxCustomCrossView::EndMatrix() {
  // A matrix is started when none exists yet, so EndMatrix without data still yields empty trees.
  if (!rows_) BeginMatrix();
  colTerms_.clear();
  rowTerms_.clear();
  totalRows_.clear();
  colCaptions_.clear();
  rowCaptions_.clear();
  // Corner slots 0 and 1 give the title texts; slots 2 and 3 onwards are used in LayoutHeaders.
  corner_ = std::make_unique<TqpxCrossCorner>();
  corner_->memo = &CornerMemo(0);
  corner_->value = Value(CornerMemo(0).GetText());
  columnHeader_ = std::make_unique<TqpxCrossColumnHeader>();
  columnHeader_->memo = &CornerMemo(1);
  columnHeader_->value = Value(CornerMemo(1).GetText());
  rowHeader_ = std::make_unique<TqpxCrossRowHeader>();
  // ComputeSizes reads the terminals and totals that BuildHeader and ComputeTotals leave, and
  // LayoutHeaders reads the line sizes from ComputeSizes, so this order is required.
  BuildHeader(*columnHeader_, *columns_, true, !noColumns_);
  BuildHeader(*rowHeader_, *rows_, false, !noRows_);
  ComputeTotals();
  built_ = true;
  ComputeSizes();
  LayoutHeaders();
}

// Sizes of lines and header items; the lines are the terminals, split by value level where the
// captions of value levels are shown on that side.
void TqpxCustomCrossView::ComputeSizes() {
  const int vl = cellLevels_;
  // With two or more value levels, plainCells_ splits each column terminal into one line per
  // level, otherwise each row terminal; for example 3 column terminals and 2 levels give 6 column
  // lines with levels 0,1,0,1,0,1, and an unsplit line has level -1.
  const bool captionsOnColumns = vl >= 2 && plainCells_;
  const bool captionsOnRows = vl >= 2 && !plainCells_;
  colLineTerm_.clear();
  colLineLevel_.clear();
  rowLineTerm_.clear();
  rowLineLevel_.clear();
  for (std::size_t t = 0; t < colTerms_.size(); ++t)
    for (int c = 0; c < (captionsOnColumns ? vl : 1); ++c) {
      colLineTerm_.push_back(static_cast<int>(t));
      colLineLevel_.push_back(captionsOnColumns ? c : -1);
    }
  for (std::size_t t = 0; t < rowTerms_.size(); ++t)
    for (int c = 0; c < (captionsOnRows ? vl : 1); ++c) {
      rowLineTerm_.push_back(static_cast<int>(t));
      rowLineLevel_.push_back(captionsOnRows ? c : -1);
    }
  const std::size_t nc = colLineTerm_.size(), nr = rowLineTerm_.size();
  colWidth_.assign(nc, 0);
  rowHeight_.assign(nr, 0);
  auto captionItem = [&](TqpxCrossHeader* term, int c, int line) {
    auto h = std::make_unique<TqpxCrossHeader>();
    // One caption memo per value level and total kind: with 2 levels and totalIndex 1, level 1
    // uses memo 3.
    h->memo = &CellHeaderMemo(c + term->totalIndex * vl);
    h->value = Value(h->memo->GetText());
    h->cellIndex = c;
    h->isCellHeader = true;
    h->isTotal = term->isTotal;
    h->totalIndex = term->totalIndex;
    h->index = line;
    h->parent = term;
    return h;
  };
  if (captionsOnColumns)
    for (std::size_t i = 0; i < nc; ++i)
      colCaptions_.push_back(captionItem(colTerms_[static_cast<std::size_t>(colLineTerm_[i])], colLineLevel_[i], static_cast<int>(i)));
  if (captionsOnRows)
    for (std::size_t i = 0; i < nr; ++i)
      rowCaptions_.push_back(captionItem(rowTerms_[static_cast<std::size_t>(rowLineTerm_[i])], rowLineLevel_[i], static_cast<int>(i)));

  TqpxReport* report = Report();
  const bool calcWidthEvent = report && !OnCalcWidth.empty() && !IsDesigning();
  // The width is made sane, then capped at maxWidth_ and raised to minWidth_, so minWidth_ wins
  // when it is the larger.
  auto clampW = [this](long double w) {
    w = Sane(w);
    if (maxWidth_ > 0) w = std::min<long double>(w, maxWidth_);
    return std::max<long double>(w, minWidth_);
  };
  // Cells.
  for (std::size_t r = 0; r < nr; ++r) {
    const TqpxCrossHeader* rt = rowTerms_[static_cast<std::size_t>(rowLineTerm_[r])];
    for (std::size_t c = 0; c < nc; ++c) {
      const TqpxCrossHeader* ct = colTerms_[static_cast<std::size_t>(colLineTerm_[c])];
      // The value level comes from whichever side is split, or 0 when neither is.
      const int level = rowLineLevel_[r] >= 0 ? rowLineLevel_[r] : colLineLevel_[c] >= 0 ? colLineLevel_[c] : 0;
      TqpxCustomMemoView& memo = CellMemoFor(level, rt->totalIndex, ct->totalIndex);
      long double w = memo.GetWidth(), h = memo.GetHeight();
      bool eventWidth = false;
      if (autoSize_ || calcWidthEvent) {
        if (calcWidthEvent || OnBeforeCalcWidth) {
          // The handler gets -1 under autoSize and the memo width otherwise, and may replace the
          // third argument; a usable result is taken unclamped when autoSize is on or it differs
          // from the memo width.
          long double given = autoSize_ ? -1 : memo.GetWidth();
          const Value colValues = LevelValues(ct, columnLevels_);
          if (calcWidthEvent) {
            std::vector<Value> args{Value(static_cast<std::int32_t>(ct->index)), colValues, Value(static_cast<double>(given))};
            report->DoParamEvent(OnCalcWidth, args);
            if (args.size() > 2 && !args[2].IsEmptyOrNull()) given = static_cast<long double>(args[2].ToDouble());
          }
          if (OnBeforeCalcWidth) OnBeforeCalcWidth(ct->index, colValues, given);
          if (given >= 0 && std::isfinite(static_cast<double>(given)) && (autoSize_ || given != memo.GetWidth())) {
            w = Sane(given);
            eventWidth = true;
          }
        }
        if (autoSize_) {
          const Value v = GetValue(rt->index, ct->index, level);
          long double mw = 0, mh = 0;
          Measure(memo, FormatValue(memo, v), mw, mh);
          // The measured height always applies; the measured width only when no event set one.
          h = mh + addHeight_;
          if (!eventWidth) w = clampW(mw + addWidth_);
        }
      }
      // A nonzero defHeight_ replaces every cell height, and a cell of zero width adds no height.
      if (defHeight_ != 0) h = defHeight_;
      if (w <= 0) h = 0;
      // Each column takes its widest cell and each row its tallest.
      colWidth_[c] = std::max(colWidth_[c], eventWidth ? w : clampW(w));
      rowHeight_[r] = std::max(rowHeight_[r], Sane(h));
    }
  }
  // Header items: their own sizes.
  std::function<void(TqpxCrossHeader&)> measureTree = [&](TqpxCrossHeader& h) {
    if (h.memo) {
      // Header items are measured under autoSize or when their memo has no positive size;
      // otherwise the memo's own size is used.
      if (autoSize_ || h.memo->GetWidth() <= 0 || h.memo->GetHeight() <= 0) {
        Measure(*h.memo, FormatValue(*h.memo, h.value), h.width, h.height);
        h.width = clampW(h.width);
      } else {
        h.width = clampW(h.memo->GetWidth());
        h.height = Sane(h.memo->GetHeight());
      }
    }
    for (auto& c : h.children) measureTree(*c);
  };
  measureTree(*columnHeader_);
  measureTree(*rowHeader_);
  for (auto& c : colCaptions_) measureTree(*c);
  for (auto& c : rowCaptions_) measureTree(*c);
  // OnCalcHeight per row line.
  const bool calcHeightEvent = report && !OnCalcHeight.empty() && !IsDesigning();
  // Each row line's height can be replaced by the handler, and the result is made sane.
  if (calcHeightEvent || OnBeforeCalcHeight) {
    for (std::size_t r = 0; r < nr; ++r) {
      const TqpxCrossHeader* rt = rowTerms_[static_cast<std::size_t>(rowLineTerm_[r])];
      const Value rowValues = LevelValues(rt, rowLevels_);
      long double h = rowHeight_[r];
      if (calcHeightEvent) {
        std::vector<Value> args{Value(static_cast<std::int32_t>(rt->index)), rowValues, Value(static_cast<double>(h))};
        report->DoParamEvent(OnCalcHeight, args);
        if (args.size() > 2 && !args[2].IsEmptyOrNull()) h = static_cast<long double>(args[2].ToDouble());
      }
      if (OnBeforeCalcHeight) OnBeforeCalcHeight(rt->index, rowValues, h);
      rowHeight_[r] = Sane(h);
    }
  }
}

void TqpxCustomCrossView::LayoutHeaders() {
  const int vl = cellLevels_;
  const int ncl = columns_->Levels(), nrl = rows_->Levels();
  const std::size_t nc = colLineTerm_.size(), nr = rowLineTerm_.size();
  const bool showCols = showColumnHeader_;
  const bool showRows = showRowHeader_ && !noRows_;
  // Lines of every terminal.
  std::vector<int> colFirst(colTerms_.size(), 0), colLast(colTerms_.size(), -1);
  for (std::size_t i = 0; i < nc; ++i) {
    const auto t = static_cast<std::size_t>(colLineTerm_[i]);
    if (colLast[t] < 0) colFirst[t] = static_cast<int>(i);
    colLast[t] = static_cast<int>(i);
  }
  std::vector<int> rowFirst(rowTerms_.size(), 0), rowLast(rowTerms_.size(), -1);
  for (std::size_t i = 0; i < nr; ++i) {
    const auto t = static_cast<std::size_t>(rowLineTerm_[i]);
    if (rowLast[t] < 0) rowFirst[t] = static_cast<int>(i);
    rowLast[t] = static_cast<int>(i);
  }
  // A parent wider than its children widens its last line; captions count as well.
  for (auto& c : colCaptions_) colWidth_[static_cast<std::size_t>(c->index)] = std::max(colWidth_[static_cast<std::size_t>(c->index)], c->width);
  for (auto& c : rowCaptions_) rowHeight_[static_cast<std::size_t>(c->index)] = std::max(rowHeight_[static_cast<std::size_t>(c->index)], c->height);
  struct Span {
    int first, last;
  };
  std::function<Span(TqpxCrossHeader&, bool)> spans = [&](TqpxCrossHeader& h, bool isColumn) -> Span {
    Span s{0, -1};
    if (h.IsTerminal() && h.level >= 0) {
      const auto t = static_cast<std::size_t>(h.index);
      s = isColumn ? Span{colFirst[t], colLast[t]} : Span{rowFirst[t], rowLast[t]};
    } else {
      bool any = false;
      for (auto& c : h.children) {
        const Span cs = spans(*c, isColumn);
        if (cs.last < cs.first) continue;
        if (!any) s.first = cs.first;
        s.last = cs.last;
        any = true;
      }
    }
    if (h.level >= 0 && s.last >= s.first && !(isColumn ? noColumns_ : noRows_)) {
      auto& sizes = isColumn ? colWidth_ : rowHeight_;
      long double have = 0;
      for (int i = s.first; i <= s.last; ++i) have += sizes[static_cast<std::size_t>(i)];
      const long double need = isColumn ? h.width : h.height;
      if (need > have) sizes[static_cast<std::size_t>(s.last)] += need - have;
    }
    // Until place runs, left and boundsWidth hold the first and last line index, not coordinates.
    h.left = s.first;  // line span, turned into bounds below
    h.boundsWidth = s.last;
    return s;
  };
  spans(*columnHeader_, true);
  spans(*rowHeader_, false);
  colLeft_.assign(nc, 0);
  rowTop_.assign(nr, 0);
  long double x = 0, y = 0;
  for (std::size_t i = 0; i < nc; ++i) {
    colLeft_[i] = x;
    x += colWidth_[i];
  }
  for (std::size_t i = 0; i < nr; ++i) {
    rowTop_[i] = y;
    y += rowHeight_[i];
  }
  tableWidth_ = x;
  tableHeight_ = y;
  // Level heights of the column header and level widths of the row header.
  colLevelHeight_.assign(static_cast<std::size_t>(ncl), 0);
  rowLevelWidth_.assign(static_cast<std::size_t>(nrl), 0);
  std::function<void(TqpxCrossHeader&, bool)> levelSizes = [&](TqpxCrossHeader& h, bool isColumn) {
    // Each level is as deep as its largest non-total item.
    if (h.level >= 0 && !h.isTotal) {
      auto& v = isColumn ? colLevelHeight_ : rowLevelWidth_;
      v[static_cast<std::size_t>(h.level)] = std::max(v[static_cast<std::size_t>(h.level)], isColumn ? h.height : h.width);
    }
    for (auto& c : h.children) levelSizes(*c, isColumn);
  };
  levelSizes(*columnHeader_, true);
  levelSizes(*rowHeader_, false);
  // Totals span their level and all deeper ones; a taller caption deepens the last level.
  std::function<void(TqpxCrossHeader&, bool)> totalSizes = [&](TqpxCrossHeader& h, bool isColumn) {
    if (h.level >= 0 && h.isTotal) {
      auto& v = isColumn ? colLevelHeight_ : rowLevelWidth_;
      long double have = 0;
      for (std::size_t l = static_cast<std::size_t>(h.level); l < v.size(); ++l) have += v[l];
      const long double need = isColumn ? h.height : h.width;
      // A total spans its level and every deeper one, and any shortfall goes to the deepest level:
      // levels 20 and 20 with a total at level 0 needing 50 make the last level 30.
      if (need > have) v.back() += need - have;
    }
    for (auto& c : h.children) totalSizes(*c, isColumn);
  };
  totalSizes(*columnHeader_, true);
  totalSizes(*rowHeader_, false);
  // Without column or row fields the levels take no space.
  if (noColumns_) std::fill(colLevelHeight_.begin(), colLevelHeight_.end(), 0);
  if (noRows_) std::fill(rowLevelWidth_.begin(), rowLevelWidth_.end(), 0);
  long double captionH = 0, captionW = 0;
  for (auto& c : colCaptions_) captionH = std::max(captionH, c->height);
  for (auto& c : rowCaptions_) captionW = std::max(captionW, c->width);
  // The title line takes the height of the root column header, and only when both the title and
  // the column header are shown.
  titleHeight_ = (showTitle_ && showCols) ? columnHeader_->height : 0;
  long double levelsH = 0, levelsW = 0;
  for (long double h : colLevelHeight_) levelsH += h;
  for (long double w : rowLevelWidth_) levelsW += w;
  columnHeaderHeight_ = showCols ? titleHeight_ + levelsH + captionH : 0;
  rowHeaderWidth_ = showRows ? levelsW + captionW : 0;
  // The caption band lies on the side chosen by plainCells_.
  captionSize_ = plainCells_ ? captionH : captionW;
  // Bounds.
  auto levelTop = [&](int level) {
    long double t = titleHeight_;
    for (int l = 0; l < level; ++l) t += colLevelHeight_[static_cast<std::size_t>(l)];
    return t;
  };
  auto levelLeft = [&](int level) {
    long double t = 0;
    for (int l = 0; l < level; ++l) t += rowLevelWidth_[static_cast<std::size_t>(l)];
    return t;
  };
  std::function<void(TqpxCrossHeader&, bool)> place = [&](TqpxCrossHeader& h, bool isColumn) {
    const int first = static_cast<int>(h.left), last = static_cast<int>(h.boundsWidth);
    if (h.level >= 0) {
      const int levels = isColumn ? ncl : nrl;
      // Totals reach down to the last level; other items fill their own level only.
      const int endLevel = h.isTotal ? levels : h.level + 1;
      if (isColumn) {
        h.left = last >= first ? colLeft_[static_cast<std::size_t>(first)] : 0;
        h.boundsWidth = last >= first ? colLeft_[static_cast<std::size_t>(last)] + colWidth_[static_cast<std::size_t>(last)] - h.left : 0;
        h.top = levelTop(h.level);
        h.boundsHeight = levelTop(endLevel) - h.top;
      } else {
        h.top = last >= first ? rowTop_[static_cast<std::size_t>(first)] : 0;
        h.boundsHeight = last >= first ? rowTop_[static_cast<std::size_t>(last)] + rowHeight_[static_cast<std::size_t>(last)] - h.top : 0;
        h.left = levelLeft(h.level);
        h.boundsWidth = levelLeft(endLevel) - h.left;
      }
      h.visible = h.boundsWidth > 0 && h.boundsHeight > 0;
    } else {
      // The root: the title line over the whole width of the columns.
      h.left = 0;
      h.top = 0;
      h.boundsWidth = isColumn ? tableWidth_ : 0;
      h.boundsHeight = isColumn ? titleHeight_ : 0;
      h.visible = isColumn && titleHeight_ > 0 && tableWidth_ > 0;
    }
    for (auto& c : h.children) place(*c, isColumn);
  };
  place(*columnHeader_, true);
  place(*rowHeader_, false);
  for (auto& c : colCaptions_) {
    const auto i = static_cast<std::size_t>(c->index);
    c->left = colLeft_[i];
    c->boundsWidth = colWidth_[i];
    // Column captions sit under all the column levels.
    c->top = titleHeight_ + levelsH;
    c->boundsHeight = captionH;
    c->visible = c->boundsWidth > 0 && c->boundsHeight > 0;
  }
  for (auto& c : rowCaptions_) {
    const auto i = static_cast<std::size_t>(c->index);
    c->top = rowTop_[i];
    c->boundsHeight = rowHeight_[i];
    c->left = levelsW;
    c->boundsWidth = captionW;
    c->visible = c->boundsWidth > 0 && c->boundsHeight > 0;
  }
  // The corner: a title over the row header and one caption per row level (and the value levels).
  corner_->children.clear();
  // The corner needs both headers shown and row fields present.
  cornerVisible_ = showCorner_ && !noRows_ && showCols && showRows;
  if (cornerVisible_) {
    auto add = [&](TqpxCustomMemoView& memo, long double l, long double t, long double w, long double h) {
      auto c = std::make_unique<TqpxCrossHeader>();
      c->memo = &memo;
      c->value = Value(memo.GetText());
      c->left = l;
      c->top = t;
      c->boundsWidth = w;
      c->boundsHeight = h;
      c->visible = w > 0 && h > 0 && memo.GetVisible();
      corner_->AddChild(std::move(c));
    };
    if (!noColumns_ && showTitle_ && titleHeight_ > 0) add(CornerMemo(0), 0, 0, rowHeaderWidth_, titleHeight_);
    // Each row level gets a corner memo from slot 3 onwards, below the title and as tall as the
    // rest of the column header; slot 2 covers the band of value-level captions.
    for (int l = 0; l < nrl; ++l)
      add(CornerMemo(3 + l), levelLeft(l), titleHeight_, rowLevelWidth_[static_cast<std::size_t>(l)], columnHeaderHeight_ - titleHeight_);
    if (vl >= 2 && !plainCells_) add(CornerMemo(2), levelsW, titleHeight_, captionW, columnHeaderHeight_ - titleHeight_);
  }
}

}  // namespace qpx
