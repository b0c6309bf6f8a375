/*
 * Writes prepared pages straight to a PDF without an export run. The outline is walked level by
 * level into a tree of bookmarks. Every requested index is checked before the writer exists. Each
 * page then has its background drawn and its exportable views handed to the writer, with the
 * page's margins as the offset. The file is committed only after the writer finishes.
 */
#include "export/pdf/ExportPreparedPages.h"

#include <cmath>
#include <functional>

#include "core/pages/Page.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace qpx {

// `level` reads the outline's current level. For each item it steps down into that item's
// children, recurses, and steps back up. An item that GetItem refuses is skipped along with its
// children. The outline is set to its root before the walk and again after it.
std::vector<TqpxPDFOutlineItem> PdfOutlineOf(TqpxPreviewPages& prepared) {
  TqpxOutline& outline = prepared.Outline();
  std::function<std::vector<TqpxPDFOutlineItem>()> level = [&]() {
    std::vector<TqpxPDFOutlineItem> items;
    for (int i = 0; i < outline.GetCount(); ++i) {
      TqpxPDFOutlineItem item;
      long top = 0;
      if (!outline.GetItem(i, item.Title, item.Page, top)) continue;
      item.Top = top;
      outline.LevelDown(i);
      item.Children = level();
      outline.LevelUp();
      items.push_back(std::move(item));
    }
    return items;
  };
  outline.LevelRoot();
  std::vector<TqpxPDFOutlineItem> items = level();
  outline.LevelRoot();
  return items;
}

std::vector<std::string> ExportPreparedPagesToPdf(TqpxPreviewPages& prepared, const TqpxPDFProperties& properties,
                                                  const std::string& fileName, const std::vector<int>& pages) {
  const int count = prepared.GetCount();
  std::vector<int> order = pages;
  // Example: for a 3-page report, {} becomes {0,1,2}, while {3} throws "Page 4 is not in the
  // report (3 pages)". An empty report with no list throws errNoPages.
  if (order.empty())
    for (int i = 0; i < count; ++i) order.push_back(i);
  for (int i : order)
    if (i < 0 || i >= count)
      throw Exception("errPageRange", "Page " + std::to_string(i + 1) + " is not in the report (" +
                                          std::to_string(count) + " pages)");
  if (order.empty()) throw Exception("errNoPages", "The report has no pages to export");

  TqpxPDFWriter writer(properties);
  // Returns the anchor's page as a 0-based index (the prepared pages' anchor page minus one), or
  // -1 when the name is unknown.
  writer.FindAnchor = [&prepared](const std::string& name) {
    return prepared.FindAnchor(name) < 0 ? -1 : prepared.GetAnchorPage(name) - 1;
  };
  if (properties.Outline) writer.SetOutline(PdfOutlineOf(prepared));
  AtomicFileWriter file(fileName);
  writer.Start(file.GetStream());
  for (int index : order) {
    auto* page = dynamic_cast<TqpxReportPage*>(prepared.GetPage(index));
    if (!page) throw Exception("errPageRange", "Page " + std::to_string(index + 1) + " cannot be read");
    long double width = 0, height = 0;
    prepared.GetPageSize(index, width, height);
    writer.StartPage(width, height, index);
    Canvas& canvas = writer.PageCanvas();
    // With mirrored margins, odd indices (the 2nd, 4th, … pages) swap their left and right
    // margins. The page is changed only for Draw and the object loop, and it is put back before
    // FinishPage.
    const bool swap = page->MirrorMargins && index % 2 == 1;
    const long double left = swap ? page->GetRightMargin() : page->GetLeftMargin();
    const long double savedLeft = page->GetLeftMargin(), savedRight = page->GetRightMargin();
    if (swap) {
      page->SetLeftMargin(savedRight);
      page->SetRightMargin(savedLeft);
    }
    page->Draw(canvas, 1, 1, 0, 0);
    // The left margin (after any swap) and the top margin, times qp01cm, form the offset added to
    // every view on this page.
    const long double ox = left * qp01cm, oy = page->GetTopMargin() * qp01cm;
    for (TqpxComponent* c : std::vector<TqpxComponent*>(page->AllObjects())) {
      auto* view = dynamic_cast<TqpxView*>(c);
      // Only visible views whose visibility includes vsExport are written.
      if (!view || !view->GetVisible() || !view->GetVisibility().Contains(vsExport)) continue;
      // Memos receive the total page count, the copy number and the post-processor before they are
      // written, so that their macros resolve against this report.
      if (auto* memo = dynamic_cast<TqpxCustomMemoView*>(view)) {
        memo->TotalPages = count;
        memo->CopyNo = prepared.CopyNo;
        memo->ExtractMacros(&prepared.PostProcessor());
      }
      writer.ExportObject(*view, ox, oy);
    }
    if (swap) {
      page->SetLeftMargin(savedLeft);
      page->SetRightMargin(savedRight);
    }
    writer.FinishPage();
  }
  writer.Finish();
  // Commit is the last step, after the writer has finished its trailer.
  file.Commit();
  return writer.Warnings();
}

}  // namespace qpx
