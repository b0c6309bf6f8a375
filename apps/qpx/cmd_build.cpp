// qpx build INPUT -o OUT.qv3|OUT.png|OUT.csv... [--pages RANGE] [--dpi D] [--compress] [--quiet]
//   [--db URI]... [--var NAME=VALUE]... [--password P] [--format F] [--opt NAME=VALUE]...
// INPUT is a template (built by the band engine) or a prepared report (.qv3, saved again); the
// output is a prepared report, its pages drawn into OUT-N.png files, or an export format.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <ostream>

#include "BuildExport.h"
#include "BuildTemplate.h"
#include "Interrupt.h"
#include "Command.h"
#include "PreparedReport.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "platform/AsciiCase.h"
#include "platform/CairoCanvas.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace qpx::cli {

// Picks the output kind by case-insensitive extension: ".png" gives pictures, ".qv3" a prepared
// report, and anything else an export format.
BuildOutput BuildOutputOf(const std::string& path) {
  if (path.size() >= 4 && SameText(std::string_view(path).substr(path.size() - 4), ".png")) return BuildOutput::Png;
  if (IsPreparedReportFile(path)) return BuildOutput::Qv3;
  return BuildOutput::Export;
}

namespace {

// Writes each selected page to STEM-N.png beside the output, with N the 1-based page number. For
// example, -o out/r.png with pages 2,5 writes out/r-2.png and out/r-5.png; the file named by -o
// itself is not written.
int DrawPages(TqpxPreviewPages& store, const BuildRequest& request, const std::vector<int>& pages, std::ostream& out,
              std::ostream& err) {
  const std::filesystem::path target(request.output);
  const std::string stem = (target.parent_path() / target.stem()).string();
  std::vector<std::string> written;
  auto fail = [&] {
    // No partial set of pictures is left behind as if complete.
    std::error_code ec;
    for (const auto& name : written) std::filesystem::remove(name, ec);
    // Files already written are deleted at the first failure, and errors while removing them are
    // ignored.
    return kFailed;
  };
  const double dpi = request.dpi;
  for (int n : pages) {
    const std::string name = stem + "-" + std::to_string(n) + ".png";
    long double w = 0, h = 0;
    store.GetPageSize(n - 1, w, h);
    const long double scale = dpi / 96.0L;
    // Uses the same size limits as qpx render, but tests w and h separately, so a page with either
    // side zero or negative is refused.
    if (!(w > 0 && h > 0) || w * scale > CairoCanvas::kMaxSide || h * scale > CairoCanvas::kMaxSide ||
        w * scale * h * scale > static_cast<long double>(std::min<std::uint64_t>(CairoCanvas::kMaxPixels, kMaxPicturePixels))) {
      err << "qpx build: page " << n << " is too large to draw at " << dpi << " dpi\n";
      return fail();
    }
    try {
      auto canvas = CairoCanvas::ForReportSize(w, h, dpi);
      store.DrawPage(n - 1, *canvas, scale, scale, 0, 0);
      canvas->WritePng(name);
      written.push_back(name);
    } catch (const std::exception& e) {
      err << "qpx build: " << name << ": " << e.what() << "\n";
      return fail();
    }
  }
  // Names are printed only after every page has been written.
  for (const auto& name : written) out << name << "\n";
  return kOk;
}

}  // namespace

int WriteBuildOutput(TqpxPreviewPages& store, TqpxReport& report, const BuildRequest& request, bool wasCompressed,
                     std::ostream& out, std::ostream& err) {
  // A signal caught during loading or building stops here, before any output file is opened.
  if (InterruptGuard::Interrupted()) {
    err << "qpx build: interrupted; nothing written\n";
    return kFailed;
  }
  if (request.format == BuildOutput::Export)
    return ExportPreparedReport(request.exportArgs, report, store, request.pages, request.output, out, err);
  const int count = store.GetCount();
  std::vector<int> pages;
  if (request.pages) {
    if (!ParsePageRange(*request.pages, count, pages)) {
      err << "qpx build: --pages " << *request.pages << ": not a page range of a report with " << count << " pages\n";
      return kFailed;
    }
  } else {
    for (int i = 1; i <= count; ++i) pages.push_back(i);
  }
  switch (request.format) {
    case BuildOutput::Qv3:
      // A .qv3 input that was gzip-compressed is saved compressed again, even without --compress.
      report.ReportOptions().Compressed = request.compress || wasCompressed;
      try {
        store.SaveToFile(request.output);
      } catch (const std::exception& e) {
        err << "qpx build: " << request.output << ": " << e.what() << "\n";
        return kFailed;
      }
      out << request.output << ": " << count << " pages\n";
      return kOk;
    case BuildOutput::Png:
      return DrawPages(store, request, pages, out, err);
    case BuildOutput::Export:
      break;
  }
  // Reached only for a format the switch does not handle, since Export returned above.
  return kUsage;
}

int RunBuild(Args& args, std::ostream& out, std::ostream& err) {
  BuildRequest request;
  // --output wins over -o when both are given. Both are taken out of the words so that Positional
  // does not see them.
  auto output = args.Option("o");
  if (auto longOutput = args.Option("output")) output = longOutput;
  request.pages = args.Option("pages");
  auto dpiText = args.Option("dpi");
  request.compress = args.Flag("compress");
  // The export options must be removed before Positional. Their --quiet also governs the template
  // build's progress and dialog messages.
  request.exportArgs = TakeExportArgs(args);
  request.quiet = request.exportArgs.quiet;
  request.dbs = args.Options("db");
  request.vars = args.Options("var");
  request.password = args.Option("password");
  auto files = args.Positional();
  if (files.size() != 1) throw UsageError{"expected one template or prepared report (.qv3)"};
  if (!output || output->empty()) throw UsageError{"-o OUT.qv3, OUT.png or an export file (OUT.csv...) is required"};
  request.input = files[0];
  request.output = *output;
  // Any output other than a prepared report or pictures goes through the export filter of its format.
  request.format = request.exportArgs.format ? BuildOutput::Export : BuildOutputOf(request.output);
  if (request.pages && request.format == BuildOutput::Qv3) throw UsageError{"--pages applies to pictures and exports only"};
  if (dpiText) {
    auto [p, ec] = std::from_chars(dpiText->data(), dpiText->data() + dpiText->size(), request.dpi);
    // The negated range test also refuses NaN. from_chars accepts forms such as "1e2", which is
    // 100.
    if (ec != std::errc() || p != dpiText->data() + dpiText->size() || !(request.dpi >= 10 && request.dpi <= 1200))
      throw UsageError{"--dpi needs a resolution from 10 to 1200"};
  }
  // Only the name is checked here: "x=" gives an empty value. The text is split at the first '=',
  // so "a=b=c" sets a to "b=c".
  for (const auto& v : request.vars)
    if (v.find('=') == std::string::npos || v.front() == '=') throw UsageError{"--var needs NAME=VALUE, not '" + v + "'"};

  // Held for the whole command, so a Ctrl-C while loading sets the flag that WriteBuildOutput
  // checks instead of ending the process.
  InterruptGuard interruptible;
  if (!IsPreparedReportFile(request.input)) return BuildTemplateFile(request, out, err);
  // Checked only after templates have been sent off, so these options are refused for .qv3 inputs
  // alone.
  if (!request.dbs.empty() || !request.vars.empty() || request.password)
    throw UsageError{"--db, --var and --password apply to templates only"};

  RegisterReportClasses();
  RegisterViewClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  TqpxPreviewPages store(&report);
  bool wasCompressed = false;
  try {
    FileStream in(request.input, FileStream::Mode::Read);
    unsigned char magic[2] = {0, 0};
    // 0x1F 0x8B are the gzip magic bytes; a file shorter than two bytes counts as uncompressed.
    // The position is reset so that LoadFromStream reads from the start.
    wasCompressed = in.Read(magic, 2) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
    in.SetPosition(0);
    store.LoadFromStream(in);
  } catch (const std::exception& e) {
    err << "qpx build: " << e.what() << "\n";
    return kFailed;
  }
  return WriteBuildOutput(store, report, request, wasCompressed, out, err);
}

}  // namespace qpx::cli
