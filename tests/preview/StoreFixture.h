#pragma once
// A small report (one page, a data band with two text objects, a logo and a filled shape) and a
// store filled through its interface, as the band engine will fill it.
#include <memory>
#include <string>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "platform/Picture.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace qpx::test {

inline void RegisterAll() {
  RegisterReportClasses();
  RegisterViewClasses();
}

struct StoreReport {
  TqpxReport report;
  TqpxReportPage* page = nullptr;
  TqpxMasterData* band = nullptr;
  TqpxMemoView* name = nullptr;
  TqpxMemoView* amount = nullptr;
  TqpxPictureView* logo = nullptr;
  TqpxShapeView* box = nullptr;

  StoreReport() {
    RegisterAll();
    page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    page->SetDefaults();
    band = TqpxComponent::Create<TqpxMasterData>(page);
    band->SetName("MasterData1");
    band->SetBounds(0, 0, 700, 40);
    name = TqpxComponent::Create<TqpxMemoView>(band);
    name->SetName("Name");
    name->SetBounds(0, 0, 300, 20);
    amount = TqpxComponent::Create<TqpxMemoView>(band);
    amount->SetName("Amount");
    amount->SetBounds(320, 0, 100, 20);
    logo = TqpxComponent::Create<TqpxPictureView>(band);
    logo->SetName("Logo");
    logo->SetBounds(500, 0, 40, 40);
    auto pic = std::make_shared<Picture>(8, 8, 0x2040C0FFu);  // opaque blue-ish
    logo->SetPicture(pic);
    box = TqpxComponent::Create<TqpxShapeView>(band);
    box->SetName("Box");
    box->SetBounds(600, 0, 60, 30);
    box->SetColor(RGBColor(0, 160, 0));
  }

  // `pages` pages of `rows` rows each; row texts "Row <n>" and amounts "<n * 10>".
  void Fill(TqpxPreviewPages& store, int pages, int rows) {
    store.AddSourcePage(page);
    int n = 0;
    for (int p = 0; p < pages; ++p) {
      store.AddPage(page);
      for (int r = 0; r < rows; ++r, ++n) {
        band->SetTop(r * 40.0L);
        name->SetText("Row " + std::to_string(n));
        amount->SetText(std::to_string(n * 10));
        store.AddObject(band);
      }
    }
    store.Finish();
  }
};

inline std::string SaveXML(TqpxPreviewPages& store) {
  MemoryStream s;
  store.SaveXML(s);
  return s.Data();
}

}  // namespace qpx::test
