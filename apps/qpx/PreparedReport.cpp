/*
 * Command-line helpers for prepared reports: a case-insensitive ".qv3" name test, a parser for
 * page ranges typed by users, and rendering one stored page to a PNG. RenderPreparedPage loads the
 * file into a preview-pages store tied to a silent report. It then checks the page number and the
 * picture size, and draws at a scale of dpi/96. Each failure writes one line to err and returns 1.
 */
#include "PreparedReport.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>

#include "core/report/Report.h"
#include "core/views/View.h"
#include "platform/AsciiCase.h"
#include "platform/CairoCanvas.h"
#include "preview/PreviewPages.h"

namespace qpx::cli {

namespace {

// The whole text must be a number: "12" passes, but "", "1x" and "+3" fail, since from_chars reads
// no plus sign.
bool ParseLong(std::string_view s, long& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

bool IsPreparedReportFile(const std::string& path) {
  return path.size() >= 4 && SameText(std::string_view(path).substr(path.size() - 4), ".qv3");
}

bool ParsePageRange(const std::string& text, int count, std::vector<int>& pages) {
  pages.clear();
  std::set<int> seen;
  std::size_t start = 0;
  // The loop runs once per comma-separated part; after the last part, start becomes size+1 and the
  // loop stops. An empty part, as in "1,,2" or a trailing comma, fails ParseLong.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string_view part = std::string_view(text).substr(start, comma - start);
    // A leading minus is taken as the dash, so "-3" has an empty start and fails.
    const std::size_t dash = part.find('-');
    long from = 0, to = 0;
    if (dash == std::string_view::npos) {
      if (!ParseLong(part, from)) return false;
      to = from;
    } else if (!ParseLong(part.substr(0, dash), from) || !ParseLong(part.substr(dash + 1), to)) {
      return false;
    }
    if (from < 1 || to > count || from > to) return false;
    for (long p = from; p <= to; ++p)
      if (seen.insert(static_cast<int>(p)).second) pages.push_back(static_cast<int>(p));
    start = comma + 1;
  }
  return !pages.empty();
}

int RenderPreparedPage(const std::string& file, long pageNo, double dpi, const std::string& output,
                       std::ostream& out, std::ostream& err) {
  RegisterReportClasses();
  RegisterViewClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  TqpxPreviewPages store(&report);
  try {
    if (!store.LoadFromFile(file)) {
      err << "qpx render: " << file << ": no such file\n";
      return 1;
    }
  } catch (const std::exception& e) {
    err << "qpx render: " << e.what() << "\n";
    return 1;
  }
  const int count = store.GetCount();
  if (pageNo < 1 || pageNo > count) {
    err << "qpx render: " << file << ": page " << pageNo << " requested, the report has " << count << "\n";
    return 1;
  }
  const int index = static_cast<int>(pageNo - 1);
  long double w = 0, h = 0;
  store.GetPageSize(index, w, h);
  // Pages are measured at 96 per inch, so 192 dpi doubles both sides. The check then refuses an
  // empty page, any side over CairoCanvas::kMaxSide, and more pixels than the smaller of the two
  // pixel limits, all before a canvas is made.
  const long double scale = dpi / 96.0L;
  const long double pixels = (w * scale) * (h * scale);
  if (!(pixels > 0) || w * scale > CairoCanvas::kMaxSide || h * scale > CairoCanvas::kMaxSide ||
      pixels > static_cast<long double>(std::min<std::uint64_t>(CairoCanvas::kMaxPixels, kMaxPicturePixels))) {
    err << "qpx render: " << file << ": page " << pageNo << " is too large to draw at " << dpi << " dpi\n";
    return 1;
  }
  try {
    auto canvas = CairoCanvas::ForReportSize(w, h, dpi);
    store.DrawPage(index, *canvas, scale, scale, 0, 0);
    canvas->WritePng(output);
  } catch (const std::exception& e) {
    err << "qpx render: " << output << ": " << e.what() << "\n";
    return 1;
  }
  out << output << ": page " << pageNo << " of " << count << "\n";
  return 0;
}

}  // namespace qpx::cli
