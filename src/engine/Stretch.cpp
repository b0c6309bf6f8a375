/*
 * Prepares a container for output and restores it afterwards. Stretch runs the before-print and
 * data steps for each object that existed before the run, measures stretchable objects, records
 * their height changes in the shift engine, has the engine move the objects, and then gives the
 * band the lowest object bottom as its height. UnStretch runs the after-print steps and deletes
 * every object added since Stretch stored the original object count, then resets that count to -1.
 */
#include "engine/Stretch.h"

#include <cmath>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "meta/FastCast.h"

namespace qpx {

namespace {
constexpr long double kEps = 0.0001L;
}

long double SaneHeight(long double h, long double fallback) {
  // NaN takes the fallback, or 0 if that is NaN too: SaneHeight(NaN, 3) = 3, SaneHeight(-5, 3) =
  // 0, and SaneHeight of +infinity is kMaxHeight.
  if (std::isnan(static_cast<double>(h))) return std::isnan(static_cast<double>(fallback)) ? 0 : fallback;
  if (h < 0) return 0;
  if (h > TqpxStretcher::kMaxHeight) return TqpxStretcher::kMaxHeight;
  return h;
}

namespace {
// Scripts may have set anything: keep geometry finite.
void SanitizeBounds(TqpxReportComponent& c) {
  const TqpxRect& saved = c.GetOriginalRect();
  // The saved rectangle's Bottom serves as the fallback for a NaN height.
  const long double h = SaneHeight(c.GetHeight(), saved.Bottom);
  if (h != c.GetHeight() || std::isnan(static_cast<double>(c.GetHeight()))) c.SetHeight(h);
  // A non-finite top goes back to the saved top, or to 0.
  if (!std::isfinite(static_cast<double>(c.GetTop()))) c.SetTop(std::isfinite(static_cast<double>(saved.Top)) ? saved.Top : 0);
}
}  // namespace

std::vector<TqpxReportComponent*> TqpxStretcher::ObjectsOf(TqpxReportComponent& container) const {
  std::vector<TqpxReportComponent*> out;
  const auto all = container.Objects().ToVector();
  std::size_t n = all.size();
  // The vertical master handles only the objects it had before the run.
  if (&container == VerticalMaster && container.GetOriginalObjectsCount() >= 0)
    n = std::min(n, static_cast<std::size_t>(container.GetOriginalObjectsCount()));
  for (std::size_t i = 0; i < n; ++i)
    if (auto* rc = meta::FastCast<TqpxReportComponent>(all[i])) out.push_back(rc);
  return out;
}

void TqpxStretcher::Stretch(TqpxReportComponent& container) {
  auto* band = meta::FastCast<TqpxBand>(&container);
  if (band) CurBand = band;
  shift_.PrepareShiftTree(container);
  // The count is stored only when none is set, so a repeated Stretch keeps the first count.
  if (container.GetOriginalObjectsCount() < 0)
    container.SetOriginalObjectsCount(static_cast<int>(container.Objects().Count()));
  // The vertical master runs no events of its own and keeps its bounds as they are.
  if (&container != VerticalMaster) {
    if (report_) report_->CurObject = container.GetName();
    container.BeforePrint();
    if (report_) report_->DoBeforePrint(&container);
    SanitizeBounds(container);
  }
  const bool visible = container.GetVisible();
  bool changed = false;
  const std::vector<TqpxReportComponent*> objects = ObjectsOf(container);
  for (TqpxReportComponent* obj : objects) {
    // Error messages and expressions name the object whose events run.
    if (report_) report_->CurObject = obj->GetName();
    obj->BeforePrint();
    if (visible && report_) report_->DoBeforePrint(obj);
    auto* view = meta::FastCast<TqpxView>(obj);
    // Views processed at another time get no data here.
    if (obj->GetVisible() && (!view || view->GetProcessAt() == paDefault)) {
      obj->GetData();
      if (report_ && !obj->OnAfterData.empty()) report_->DoNotifyEvent(obj, obj->OnAfterData);
    }
    SanitizeBounds(*obj);
    // Resetting to 0 first means objects that don't change pass on nothing.
    shift_.InitShiftAmount(*obj, 0);
    auto* s = meta::FastCast<TqpxStretcheable>(obj);
    if (!visible || !obj->GetVisible() || !s || (s->GetStretchMode() == smDontStretch && !s->GetCanShrink())) continue;
    const long double old = s->GetHeight();
    const long double fresh = SaneHeight(s->CalcHeight(), old);
    // A change is taken only in an allowed direction: with smDontStretch and CanShrink, old 20 and
    // fresh 35 count as neither a growth nor a shrink.
    const bool grows = s->GetStretchMode() != smDontStretch && fresh > old;
    const bool shrinks = s->GetCanShrink() && fresh < old;
    if (!grows && !shrinks) continue;
    // The amount is recorded even when it is below kEps, but the height is only set, and a shift
    // requested, above it.
    shift_.InitShiftAmount(*obj, fresh - old);
    if (std::fabs(fresh - old) > kEps) {
      s->SetHeight(fresh);
      changed = true;
    }
  }
  // For an invisible container the events ran, but nothing is shifted or resized.
  if (!visible) return;
  if (changed) shift_.ShiftObjects(container);
  if (OnPrintOnParentSubreports) OnPrintOnParentSubreports(container);
  long double lowest = 0;
  // Every current object counts here, including those added during the run; an empty container
  // gets height 0.
  for (TqpxComponent* c : container.Objects().ToVector())
    lowest = std::max(lowest, c->GetTop() + c->GetHeight());
  lowest = SaneHeight(lowest, 0);
  if (!band || band->Stretched) container.SetHeight(lowest);
  if (band && report_ && !band->OnAfterCalcHeight.empty()) {
    report_->DoNotifyEvent(band, band->OnAfterCalcHeight);
    SanitizeBounds(*band);
  }
  // smMaxHeight objects then reach down to the lowest bottom.
  for (TqpxReportComponent* obj : objects)
    if (auto* s = meta::FastCast<TqpxStretcheable>(obj); s && s->GetStretchMode() == smMaxHeight)
      s->SetHeight(SaneHeight(lowest - s->GetTop(), s->GetHeight()));
}

void TqpxStretcher::UnStretch(TqpxReportComponent& container) {
  const std::vector<TqpxReportComponent*> objects = ObjectsOf(container);
  if (container.GetVisible() && report_)
    for (TqpxReportComponent* obj : objects) report_->DoAfterPrint(obj);
  for (TqpxReportComponent* obj : objects) obj->AfterPrint();
  if (&container != VerticalMaster) {
    if (report_) report_->DoAfterPrint(&container);
    container.AfterPrint();
  }
  auto* band = meta::FastCast<TqpxBand>(&container);
  if (FinalPass && band) band->DisposeFillMemo();
  // Objects added during the run go; the count is forgotten.
  const int before = container.GetOriginalObjectsCount();
  if (before >= 0) {
    // Trims from the end, so objects present before the run keep their place.
    while (static_cast<int>(container.Objects().Count()) > before)
      container.DeleteChild(container.Objects().Last());
  }
  container.SetOriginalObjectsCount(-1);
}

}  // namespace qpx
