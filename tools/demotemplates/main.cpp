// qpx_demotemplates_gen DIR: writes the demo's sample templates N.qt3 into DIR, beside the demo
// databases. The output is the same bytes on every run.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "DemoTemplates.h"
#include "addins/barcode/BarCodeView.h"
#include "addins/table/TableObject.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "demodata/Catalogue.h"
#include "resources/Resources.h"

// 2026-12-01, as the report options count days.
constexpr double kTemplateDate = 46357.0;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qpx_demotemplates_gen DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  qpx::qpxResources();
  qpx::RegisterReportClasses();
  qpx::RegisterViewClasses();
  qpx::RegisterBarcodeClasses();
  qpx::RegisterTableClasses();
  int failed = 0;
  for (int number : qpx::DemoTemplateNumbers()) {
    const qpx::TCatalogueEntry* entry = qpx::FindDemoEntry(number);
    const auto& makers = qpx::demo::SampleMakers();
    const auto maker = makers.find(number);
    // Served samples this build cannot make yet get no file: building them reports it missing.
    if (entry->Served() && maker == makers.end()) continue;
    const std::string path = (dir / entry->FileName()).string();
    try {
      qpx::TqpxReport report;
      report.EngineOptions().NewSilentMode = qpx::simSilent;
      if (entry->Served()) maker->second(report);
      else qpx::demo::MakePlaceholder(report, entry->title, entry->missingFeature);
      // A fixed date instead of the time of the run, so that every run writes the same bytes.
      report.ReportOptions().CreateDate = report.ReportOptions().LastChange = kTemplateDate;
      report.SaveToFile(path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qpx_demotemplates_gen: %s: %s\n", path.c_str(), e.what());
      ++failed;
    }
  }
  return failed ? 1 : 0;
}
