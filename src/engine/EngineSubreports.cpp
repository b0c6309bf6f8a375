// Subreports: pages of their own that run inside a band, either collected into the band (printed on
// their parent) or after it on the prepared pages, continuing where the furthest of them ended.
#include <algorithm>
#include <functional>
#include <unordered_map>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "engine/Engine.h"
#include "meta/ClassInfo.h"
#include "platform/Error.h"
#include "preview/PreviewPages.h"
#include "meta/FastCast.h"

namespace qpx {

namespace {

void CollectSubreports(TqpxComponent& c, std::vector<TqpxSubreport*>& out, int depth = 0) {
  if (depth > TqpxEngine::kMaxOutputDepth) return;
  for (TqpxComponent* child : c.Objects().ToVector()) {
    if (auto* s = meta::FastCast<TqpxSubreport>(child)) out.push_back(s);
    else CollectSubreports(*child, out, depth + 1);
  }
}

// The subreports lying directly in a band or container, in object order.
std::vector<TqpxSubreport*> DirectSubreports(TqpxReportComponent& container, bool printOnParent) {
  std::vector<TqpxSubreport*> out;
  for (TqpxComponent* c : container.Objects().ToVector())
    if (auto* s = meta::FastCast<TqpxSubreport>(c); s && s->GetVisible() && s->PrintOnParent == printOnParent)
      out.push_back(s);
  return out;
}

}  // namespace

// A subreport whose page holds, at any depth, a subreport leading back to it would run without end.
void TqpxEngine::CheckSubreports(std::vector<std::string>& errors) {
  std::unordered_map<const TqpxReportPage*, std::vector<TqpxSubreport*>> onPage;
  for (TqpxReportPage* page : ReportPages()) CollectSubreports(*page, onPage[page]);
  enum { kNew, kOpen, kDone };
  std::unordered_map<const TqpxReportPage*, int> state;
  std::vector<TqpxSubreport*> path;
  std::function<bool(TqpxReportPage*)> visit = [&](TqpxReportPage* page) {
    state[page] = kOpen;
    for (TqpxSubreport* s : onPage[page]) {
      TqpxReportPage* target = s->GetPage();
      if (!target) continue;
      path.push_back(s);
      if (state[target] == kOpen) {
        // The circle starts at the first subreport that left the target page.
        std::size_t from = 0;
        for (std::size_t i = 0; i < path.size(); ++i)
          if (path[i]->Page() == target) {
            from = i;
            break;
          }
        std::string names;
        for (std::size_t i = from; i < path.size(); ++i) names += "\"" + path[i]->GetName() + "\" -> ";
        errors.push_back("Subreports run each other in a circle: " + names + "\"" + path[from]->GetName() + "\"");
        return true;
      }
      if (state[target] == kNew && visit(target)) return true;
      path.pop_back();
    }
    state[page] = kDone;
    return false;
  };
  for (TqpxReportPage* page : ReportPages())
    if (state[page] == kNew && visit(page)) return;
}

void TqpxEngine::RunSubreportPage(TqpxSubreport& sub) {
  TqpxReportPage* page = sub.GetPage();
  if (!page) return;
  if (subreportDepth_ >= kMaxSubreportDepth)
    throw Exception("Subreports are nested more than " + std::to_string(kMaxSubreportDepth) + " deep at \"" +
                    sub.GetName() + "\"");
  ++subreportDepth_;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{subreportDepth_};
  RunDataBands(tree_.PageSubBands(page), 0);
}

// While a band is stretched: its subreports printed on the parent run into a scratch band, and what
// they output moves into the band, which then stretches over it.
void TqpxEngine::PrintOnParent(TqpxReportComponent& container) {
  const std::vector<TqpxSubreport*> subs = DirectSubreports(container, true);
  if (subs.empty()) return;
  if (FOutputTo) {
    for (TqpxSubreport* s : subs)
      AddWarning("Subreport \"" + s->GetName() +
                 "\" prints on its parent inside another subreport printed on its parent; it was not run");
    return;
  }
  if (container.GetOriginalObjectsCount() < 0)
    container.SetOriginalObjectsCount(static_cast<int>(container.Objects().Count()));
  auto scratch = std::make_unique<TqpxNullBand>();
  FOutputTo = scratch.get();
  const long double x = FCurX, y = FCurY, pageX = FPageCurX;
  const int storePage = Store().CurPage();
  const int column = FCurColumn;
  struct Restore {
    TqpxEngine& e;
    long double x, y, pageX;
    int column;
    ~Restore() {
      e.FOutputTo = nullptr;
      e.FCurX = x;
      e.FCurY = y;
      e.FPageCurX = pageX;
      e.FCurColumn = column;
    }
  } restore{*this, x, y, pageX, column};
  for (TqpxSubreport* s : subs) {
    FPageCurX = pageX + s->GetLeft();
    FCurX = s->GetLeft();
    FCurY = s->GetTop();
    const bool keepFooter = FKeepFooter;
    RunSubreportPage(*s);
    Store().SetCurPage(storePage);
    FKeepFooter = keepFooter;
  }
  // Every view the subreports output, at its place within the band.
  struct Move {
    TqpxReportComponent* obj;
    long double left, top;
  };
  std::vector<Move> moves;
  std::function<void(TqpxComponent&, long double, long double, int)> walk = [&](TqpxComponent& c, long double dx,
                                                                               long double dy, int depth) {
    if (depth > kMaxOutputDepth) return;
    for (TqpxComponent* child : c.Objects().ToVector()) {
      auto* rc = meta::FastCast<TqpxReportComponent>(child);
      if (!rc || meta::FastCast<TqpxSubreport>(child)) continue;
      if (meta::FastCast<TqpxView>(child)) moves.push_back({rc, dx + rc->GetLeft(), dy + rc->GetTop()});
      else walk(*child, dx + rc->GetLeft(), dy + rc->GetTop(), depth + 1);
    }
  };
  walk(*scratch, 0, 0, 0);
  for (const Move& m : moves) {
    // Names are unique in a report, and the copies' source objects are known by their alias.
    m.obj->SetName("");
    m.obj->SetParentFont(false);
    m.obj->SetParent(&container);
    m.obj->SetLeft(m.left);
    m.obj->SetTop(m.top);
    if (auto* s = meta::FastCast<TqpxStretcheable>(m.obj)) s->SetStretchMode(smDontStretch);
    // The band holds them even when it does not stretch to its contents otherwise.
    if (m.top + m.obj->GetHeight() > container.GetHeight()) container.SetHeight(m.top + m.obj->GetHeight());
  }
}

// While collecting, a band's output is a copy of it in the scratch band.
void TqpxEngine::CollectBand(TqpxBand& band) {
  const ClassInfo* info = Registry().Find(band.ClassName());
  std::unique_ptr<Object> made = info ? info->Create() : nullptr;
  auto* copy = dynamic_cast<TqpxBand*>(made.get());
  if (!copy) throw Exception("Band \"" + band.GetName() + "\" cannot be copied into its subreport's parent");
  made.release();
  std::unique_ptr<TqpxComponent> owned(copy);
  if (FFinalPass) band.CreateFillMemo();
  copy->AssignAllWithOriginals(band);
  copy->SetName(band.GetName());
  copy->SetBounds(band.GetLeft(), band.GetTop(), band.GetWidth(), band.GetHeight());
  FOutputTo->InsertChild(std::move(owned));
}

// After a band is written: its other subreports run below it in object order, each from the band's
// place, and output goes on from the furthest point any of them reached.
void TqpxEngine::RunSubreportsAfter(TqpxBand& band, long double height) {
  const std::vector<TqpxSubreport*> subs = DirectSubreports(band, false);
  if (subs.empty()) return;
  int bandPage = Store().CurPage();
  const int bandColumn = FCurColumn;
  const long double bandX = FCurX, bandPageX = FPageCurX;
  long double bottom = FCurY;
  struct Point {
    int page, column;
    long double y;
  } furthest{bandPage, bandColumn, bottom};
  for (TqpxSubreport* s : subs) {
    if (Terminated()) break;
    FSubSavePageN = -1;
    FSubSaveCurY = -1;
    const long double offset = FKeeping ? bottom - FKeepCurY : 0;
    Store().SetCurPage(bandPage);
    FCurColumn = bandColumn;
    FPageCurX = bandPageX + s->GetLeft();
    FCurX = bandX + s->GetLeft();
    FCurY = bottom - height + s->GetTop();
    RunSubreportPage(*s);
    if (FSubSavePageN >= 0 && FSubSaveCurY >= 0) {
      // A keep block took the band to another page meanwhile: the next subreport follows it there.
      bandPage = FSubSavePageN;
      bottom = FSubSaveCurY + offset;
    }
    const Point reached{Store().CurPage(), FCurColumn, FCurY};
    if (reached.page > furthest.page || (reached.page == furthest.page && reached.column > furthest.column) ||
        (reached.page == furthest.page && reached.column == furthest.column && reached.y > furthest.y))
      furthest = reached;
  }
  Store().SetCurPage(furthest.page);
  FCurColumn = furthest.column;
  FCurY = furthest.y;
  FPageCurX = bandPageX;
  FCurX = FPageCurX + (FCurColumn > 1 ? ColumnOffset(FCurColumn) : 0);
}

}  // namespace qpx
