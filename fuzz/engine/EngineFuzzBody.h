#pragma once
// One input of the band engine fuzz target: a small template (bands over RowCount data, usually)
// is loaded and built. Every input must end: with pages, or with errors in the report's list, and
// with the engine no longer running.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/report/Report.h"
#include "core/views/View.h"
#include "engine/Engine.h"
#include "platform/MemoryBudget.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace qpx::fuzz {

inline void EngineOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = [] {
    RegisterReportClasses();
    RegisterViewClasses();
    RegisterPreviewPages();
    RegisterEngine();
    MemoryBudget::Global().SetLimit(256ull << 20);
    // Small caps keep every input quick; the caps themselves are what ends runaway templates.
    TqpxEngine::MaxPreparedPages = 30;
    TqpxEngine::MaxBandsPerPage = 3000;
    return true;
  }();
  (void)registered;
  if (size > 64 * 1024) return;
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  report.ScriptTimeLimit = 1;
  MemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    report.LoadFromStream(in);
  } catch (const std::exception&) {
    return;
  }
  if (!report.Errors().empty()) return;
  report.EngineOptions().NewSilentMode = simSilent;
  report.ScriptTimeLimit = 1;
  const bool ok = report.PrepareReport();
  if (report.HasEngine() && report.Engine().Running()) throw std::logic_error("the engine still runs after the build");
  if (!ok && report.Errors().empty() && !report.Terminated) throw std::logic_error("a failed build without an error");
  auto* store = dynamic_cast<TqpxPreviewPages*>(&report.PreviewPages());
  if (!store) return;
  if (store->GetCount() > TqpxEngine::MaxPreparedPages + 1) throw std::logic_error("the page cap was passed");
  for (int i = 0; i < std::min(store->GetCount(), 5); ++i) store->GetPage(i);
}

}  // namespace qpx::fuzz
