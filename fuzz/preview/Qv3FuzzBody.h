#pragma once
// One input of the .qv3 loading fuzz target: load it into a store that already holds a report,
// and when it loads, read, draw and save every page. A failed load must leave the old report.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "platform/MemoryBudget.h"
#include "platform/RecordingCanvas.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace qpx::fuzz {

inline void Qv3OneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterReportClasses();
    RegisterViewClasses();
    MemoryBudget::Global().SetLimit(256ull << 20);
    return true;
  }();
  (void)registered;
  TqpxReport report;
  TqpxPreviewPages store(&report);
  // The report the user has before the load.
  auto page = std::make_unique<TqpxReportPage>();
  page->SetDefaults();
  store.AddSourcePage(page.get());
  store.AddPage(page.get());
  store.Finish();
  MemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    store.LoadFromStream(in);
  } catch (const std::exception&) {
    if (store.GetCount() != 1) throw std::logic_error("a failed load changed the report");
    return;
  }
  RecordingCanvas canvas(96, 800, 1200);
  const int n = std::min(store.GetCount(), 20);
  for (int i = 0; i < n; ++i) {
    long double w = 0, h = 0;
    store.GetPageSize(i, w, h);
    store.DrawPage(i, canvas, 1, 1, 0, 0);
  }
  MemoryStream out;
  store.SaveXML(out);
}

}  // namespace qpx::fuzz
