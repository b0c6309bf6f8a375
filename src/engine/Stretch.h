#pragma once
// Stretching a band before it is placed on a page and putting it back afterwards: every object gets
// its data, stretchable objects grow or shrink to their contents, the objects below move, and the
// band takes the height of its contents. UnStretch returns the template to its state before.
#include <functional>

#include "engine/ShiftEngine.h"

namespace qpx {

class TqpxBand;
class TqpxReport;

class TqpxStretcher {
public:
  // Heights beyond this (or infinite ones set by scripts) are taken as this.
  static constexpr long double kMaxHeight = 1e7L;

  explicit TqpxStretcher(TqpxReport* report = nullptr) : report_(report) {}

  TqpxShiftEngine& ShiftEngine() noexcept { return shift_; }
  void Stretch(TqpxReportComponent& container);
  void UnStretch(TqpxReportComponent& container);

  TqpxBand* CurBand = nullptr;                       // the band stretched last
  TqpxReportComponent* VerticalMaster = nullptr;     // the vertical master band of a cross run
  bool FinalPass = true;
  // Subreports printed on their parent band run here, after shifting and before the band's
  // height is taken (the vertical-band and subreport engine fills it in).
  std::function<void(TqpxReportComponent& container)> OnPrintOnParentSubreports;

private:
  std::vector<TqpxReportComponent*> ObjectsOf(TqpxReportComponent& container) const;
  TqpxReport* report_;
  TqpxShiftEngine shift_;
};

// A height a script or a measurement produced, made safe: NaN gives `fallback`, negative 0,
// infinite or huge values TqpxStretcher::kMaxHeight.
long double SaneHeight(long double h, long double fallback);

}  // namespace qpx
