/*
 * Test helpers for the export tests: one call that registers the needed class families, a report
 * whose preview store is filled page by page, an empty per-process temporary directory and a
 * whole-file reader. PreparedReport builds one page holding one band and one memo. It re-positions
 * that pair for every text before each AddObject, so every text goes through the same two
 * components.
 */
#pragma once
// Prepared pages made directly through the store, the way the band engine fills it: every text
// sits in a band of its own at the text's top.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "delivery/Startup.h"
#include "export/base/ExportFilter.h"
#include "export/csv/CSVExport.h"
#include "preview/PreviewPages.h"

namespace qpx::test {

// Called by PreparedReport and by many tests, so it runs more than once in one process.
inline void RegisterExportAll() {
  RegisterReportClasses();
  RegisterViewClasses();
  RegisterDeliveryTransports();
  RegisterCSVExport();
}

// One text to place: left, top, width and height set the memo's box, and the band takes the text's
// top and height.
struct Text {
  std::string text;
  long double left = 0, top = 0, width = 100, height = 20;
};
using PageTexts = std::vector<Text>;

// A report whose current store holds the given pages (margins 0 unless asked otherwise).
struct PreparedReport {
  TqpxReport report;
  TqpxPreviewPages* store = nullptr;
  TqpxReportPage* page = nullptr;
  TqpxMasterData* band = nullptr;
  TqpxMemoView* memo = nullptr;

  // Each inner vector becomes one prepared page. An empty outer vector leaves the store with the
  // source page but no prepared pages. The margin applies to all four sides.
  explicit PreparedReport(const std::vector<PageTexts>& pages, long double margin = 0) {
    RegisterExportAll();
    report.EngineOptions().NewSilentMode = simSilent;
    page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    page->SetDefaults();
    page->SetLeftMargin(margin);
    page->SetRightMargin(margin);
    page->SetTopMargin(margin);
    page->SetBottomMargin(margin);
    band = TqpxComponent::Create<TqpxMasterData>(page);
    band->SetName("MasterData1");
    memo = TqpxComponent::Create<TqpxMemoView>(band);
    memo->SetName("Memo1");
    // The report's preview list owns the store, and store keeps only a raw pointer, valid while
    // report lives.
    auto owned = std::make_unique<TqpxPreviewPages>(&report);
    store = owned.get();
    report.PreviewPagesList().SetMain(std::move(owned));
    // The source page is registered once, and AddPage then opens one prepared page from it per
    // inner vector.
    store->AddSourcePage(page);
    for (const auto& texts : pages) {
      store->AddPage(page);
      for (const auto& t : texts) {
        // The band is 700 wide at the text's top, and the memo sits at the band's top, so the
        // memo's absolute top is t.top.
        band->SetBounds(0, t.top, 700, t.height);
        memo->SetBounds(t.left, 0, t.width, t.height);
        memo->SetText(t.text);
        store->AddObject(band);
      }
    }
    store->Finish();
  }
};

// The name holds the process id, and any leftover directory is removed first, so each call returns
// an empty directory.
inline std::filesystem::path TempDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("qpx-export-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A missing file yields an empty string; binary mode keeps the bytes unchanged.
inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qpx::test
