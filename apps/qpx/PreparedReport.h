#pragma once
// Prepared reports (.qv3) on the command line: loading one into a store and drawing its pages.
#include <iosfwd>
#include <string>
#include <vector>

namespace qpx::cli {

// True for a file name ending in ".qv3" (any case).
bool IsPreparedReportFile(const std::string& path);

// `qpx render FILE.qv3 --page N [--dpi D] -o FILE.png`: one prepared page as the preview draws it.
int RenderPreparedPage(const std::string& file, long pageNo, double dpi, const std::string& output,
                       std::ostream& out, std::ostream& err);

// Page numbers typed by users: "1,3,5-12" (1-based, in the order given, each once); false for
// malformed text or numbers outside 1..count.
bool ParsePageRange(const std::string& text, int count, std::vector<int>& pages);

}  // namespace qpx::cli
