// qpx render TEMPLATE --design [--page N] [--dpi D] -o FILE.png: one template page drawn as the
// designer shows it (bands, their captions and the objects on them, no data) into a PNG.
#include <charconv>
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "PreparedReport.h"
#include "core/XMLSerializer.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "platform/CairoCanvas.h"
#include "platform/Stream.h"

namespace qpx::cli {

namespace {

// The whole string must be a decimal integer: "3" passes, while "3px", " 3" and "+3" fail. A value
// beyond long gives result_out_of_range, which also fails.
bool ParseInt(const std::string& s, long& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// Uses the same whole-string rule for a double, so "96" and "1.5e2" pass. "inf" and "nan" also
// parse; the callers' range test rejects them.
bool ParseDouble(const std::string& s, double& v) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

// A prepared report without --design goes to RenderPreparedPage. Every other case must be a
// template drawn in design mode, including a prepared-report file given with --design.
int RunRender(Args& args, std::ostream& out, std::ostream& err) {
  const bool design = args.Flag("design");
  auto pageText = args.Option("page");
  auto dpiText = args.Option("dpi");
  auto output = args.Option("o");
  // When both -o and --output are given, --output wins.
  if (auto longOutput = args.Option("output")) output = longOutput;
  auto files = args.Positional();
  if (files.size() != 1) throw UsageError{"expected one template file"};
  if (IsPreparedReportFile(files[0]) && !design) {
    if (!output || output->empty()) throw UsageError{"-o FILE.png is required"};
    // Defaults are page 1 at 96 dpi.
    long n = 1;
    double d = 96;
    if (pageText && (!ParseInt(*pageText, n) || n < 1)) throw UsageError{"--page needs a page number from 1"};
    if (dpiText && (!ParseDouble(*dpiText, d) || !(d >= 10 && d <= 1200)))
      throw UsageError{"--dpi needs a resolution from 10 to 1200"};
    return RenderPreparedPage(files[0], n, d, *output, out, err);
  }
  if (!design) throw UsageError{"only --design rendering is available: add --design"};
  if (!output || output->empty()) throw UsageError{"-o FILE.png is required"};
  long pageNo = 1;
  if (pageText && (!ParseInt(*pageText, pageNo) || pageNo < 1)) throw UsageError{"--page needs a page number from 1"};
  double dpi = 96;
  if (dpiText && (!ParseDouble(*dpiText, dpi) || !(dpi >= 10 && dpi <= 1200)))
    throw UsageError{"--dpi needs a resolution from 10 to 1200"};

  const std::string& file = files[0];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    err << "qpx render: " << file << ": no such file\n";
    return kFailed;
  }

  RegisterReportClasses();
  RegisterViewClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  bool loaded = report.LoadFromFile(file);
  std::unique_ptr<TqpxComponent> standalone;
  // The file is read as a standalone page only when the load failed and produced no objects. A
  // failed load that still made objects goes on with what it read, after printing the errors.
  if (!loaded && report.Objects().Empty()) {
    // Not a report template: a page (or another object tree) written on its own.
    try {
      FileStream in(file, FileStream::Mode::Read);
      TqpxXMLSerializer reader(&in);
      reader.SourceName = file;
      auto page = std::make_unique<TqpxReportPage>();
      // The reader's errors are printed but do not stop the drawing.
      reader.ReadRootComponent(page.get());
      for (const auto& line : reader.Errors()) err << "qpx render: " << line << "\n";
      standalone = std::move(page);
    } catch (const std::exception& e) {
      // Both readers refused it: the report's reasons say where.
      if (report.Errors().empty()) err << "qpx render: " << file << ": " << e.what() << "\n";
      // Printed even after the message above, so the report loader's own errors still show where
      // it failed.
      for (const auto& line : report.Errors()) err << "qpx render: " << line << "\n";
      return kFailed;
    }
  } else {
    for (const auto& line : report.Errors()) err << "qpx render: " << line << "\n";
  }

  std::vector<TqpxReportPage*> pages;
  // The cast holds because standalone was made as a TqpxReportPage just above.
  if (standalone) pages.push_back(static_cast<TqpxReportPage*>(standalone.get()));
  else
    for (TqpxComponent* c : report.Objects())
      if (auto* p = dynamic_cast<TqpxReportPage*>(c)) pages.push_back(p);
  if (pages.empty()) {
    err << "qpx render: " << file << ": the template has no report page\n";
    return kFailed;
  }
  // pageNo is at least 1 here, so the cast to size_t keeps its value.
  if (static_cast<std::size_t>(pageNo) > pages.size()) {
    err << "qpx render: " << file << ": page " << pageNo << " requested, the template has " << pages.size() << "\n";
    return kFailed;
  }
  // The 1-based page number becomes a 0-based index.
  TqpxReportPage& page = *pages[static_cast<std::size_t>(pageNo - 1)];
  try {
    // The canvas is sized from the page at the chosen dpi, and drawing is scaled by dpi /
    // kReportDpi. A --dpi twice kReportDpi draws at scale 2.
    auto canvas = CairoCanvas::ForReportSize(page.GetWidth(), page.GetHeight(), dpi);
    DrawDesignPage(*canvas, page, dpi / kReportDpi);
    canvas->WritePng(*output);
  } catch (const std::exception& e) {
    // Failures from making the canvas, drawing or writing the PNG are all reported under the
    // output's name.
    err << "qpx render: " << *output << ": " << e.what() << "\n";
    return kFailed;
  }
  // Prints, for example, "out.png: page 2 of 3".
  out << *output << ": page " << pageNo << " of " << pages.size() << "\n";
  return kOk;
}

}  // namespace qpx::cli
