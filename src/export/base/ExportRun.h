#pragma once
// The export run: the report's current prepared pages walked page by page and object by object
// into a filter.
#include <memory>
#include <string>

namespace qpx {

class TqpxComponent;
class TqpxCustomPreviewPages;
class TqpxCustomExportFilter;
class TqpxReport;
class TqpxReportPage;

// Report units per millimetre.
constexpr long double kUnitsPerMillimetre = 3.77953L;

// True when the export ran. A filter that could not start, an error in the page loop and a
// refused transport give false, with the reason in the report's error list; the transport then
// discards what was written. The user's termination keeps true and also discards the output.
bool RunExport(TqpxReport& report, TqpxCustomExportFilter& filter, TqpxCustomPreviewPages* pages = nullptr);
// `pages`: the store to export (the report's current one when null).

// Whether the run's last termination came from the report's Terminated flag (the output is then
// incomplete and was discarded).
bool LastExportTerminated(const TqpxCustomExportFilter& filter);

// A prepared page held for export: locked in the store so no cache eviction frees it, and, once
// placed, moved to its printable origin (the right margin on the left of mirrored even pages);
// its place is restored and the lock released afterwards.
class TqpxExportPlacement {
public:
  TqpxExportPlacement(TqpxCustomPreviewPages& pages, int index, TqpxReportPage& page);
  void Place(long double top);
  ~TqpxExportPlacement();
  TqpxExportPlacement(const TqpxExportPlacement&) = delete;
  TqpxExportPlacement& operator=(const TqpxExportPlacement&) = delete;

private:
  TqpxCustomPreviewPages& pages_;
  TqpxReportPage& page_;
  int index_;
  long double left_, top_;
};

// The picture object of the page's colour, frame and background picture at the page's printable
// area, named "_pagebackground" (owned by the caller).
class TqpxPictureView;
std::unique_ptr<TqpxPictureView> MakePageBackground(TqpxReportPage& page);

}  // namespace qpx
