#pragma once
// Writes prepared pages as a PDF file through the document writer, in the order an export run
// calls it. The file appears complete or not at all.
#include <string>
#include <vector>

#include "export/pdf/PdfDocument.h"

namespace qpx {

class TqpxPreviewPages;

// The report's outline as bookmarks (the outline's position is left at its root).
std::vector<TqpxPDFOutlineItem> PdfOutlineOf(TqpxPreviewPages& prepared);

// `pages` lists 0-based page indices in output order; empty means every page. An index outside
// the report is an error before anything is written. Returns the writer's warnings.
std::vector<std::string> ExportPreparedPagesToPdf(TqpxPreviewPages& prepared, const TqpxPDFProperties& properties,
                                                  const std::string& fileName, const std::vector<int>& pages = {});

}  // namespace qpx
