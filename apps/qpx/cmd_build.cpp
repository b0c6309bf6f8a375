// qpx build FILE.qv3 -o OUT.qv3|OUT.png [--pages RANGE] [--compress]: re-saves a prepared report
// (the XML it was loaded from, written again), or draws its pages into OUT-N.png files.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <ostream>

#include "BuildExport.h"
#include "Command.h"
#include "PreparedReport.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "platform/AsciiCase.h"
#include "platform/CairoCanvas.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace qpx::cli {

int RunBuild(Args& args, std::ostream& out, std::ostream& err) {
  auto output = args.Option("o");
  if (auto longOutput = args.Option("output")) output = longOutput;
  auto range = args.Option("pages");
  auto dpiText = args.Option("dpi");
  const bool compress = args.Flag("compress");
  const ExportArgs exportArgs = TakeExportArgs(args);
  auto files = args.Positional();
  if (files.size() != 1) throw UsageError{"expected one prepared report (.qv3)"};
  if (!output || output->empty()) throw UsageError{"-o OUT.qv3 or -o OUT.png is required"};
  const std::string& file = files[0];
  if (!IsPreparedReportFile(file)) throw UsageError{"templates are built by the band engine, which is not available yet; give a .qv3 file"};
  const bool png = output->size() >= 4 && SameText(std::string_view(*output).substr(output->size() - 4), ".png");
  // Any other output goes through the export filter of its format.
  if (exportArgs.format || (!png && !IsPreparedReportFile(*output)))
    return ExportPreparedFile(exportArgs, file, range, *output, out, err);
  double dpi = 96;
  if (dpiText) {
    auto [p, ec] = std::from_chars(dpiText->data(), dpiText->data() + dpiText->size(), dpi);
    if (ec != std::errc() || p != dpiText->data() + dpiText->size() || !(dpi >= 10 && dpi <= 1200))
      throw UsageError{"--dpi needs a resolution from 10 to 1200"};
  }

  RegisterReportClasses();
  RegisterViewClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  TqpxPreviewPages store(&report);
  bool wasCompressed = false;
  try {
    FileStream in(file, FileStream::Mode::Read);
    unsigned char magic[2] = {0, 0};
    wasCompressed = in.Read(magic, 2) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
    in.SetPosition(0);
    store.LoadFromStream(in);
  } catch (const std::exception& e) {
    err << "qpx build: " << e.what() << "\n";
    return kFailed;
  }
  const int count = store.GetCount();
  std::vector<int> pages;
  if (range) {
    if (!ParsePageRange(*range, count, pages)) {
      err << "qpx build: --pages " << *range << ": not a page range of a report with " << count << " pages\n";
      return kFailed;
    }
  } else {
    for (int i = 1; i <= count; ++i) pages.push_back(i);
  }

  if (!png) {
    if (range) throw UsageError{"--pages applies to pictures only"};
    report.ReportOptions().Compressed = compress || wasCompressed;
    try {
      store.SaveToFile(*output);
    } catch (const std::exception& e) {
      err << "qpx build: " << *output << ": " << e.what() << "\n";
      return kFailed;
    }
    out << *output << ": " << count << " pages\n";
    return kOk;
  }
  const std::filesystem::path target(*output);
  const std::string stem = (target.parent_path() / target.stem()).string();
  for (int n : pages) {
    const std::string name = stem + "-" + std::to_string(n) + ".png";
    long double w = 0, h = 0;
    store.GetPageSize(n - 1, w, h);
    const long double scale = dpi / 96.0L;
    if (!(w > 0 && h > 0) || w * scale > CairoCanvas::kMaxSide || h * scale > CairoCanvas::kMaxSide ||
        w * scale * h * scale > static_cast<long double>(std::min<std::uint64_t>(CairoCanvas::kMaxPixels, kMaxPicturePixels))) {
      err << "qpx build: page " << n << " is too large to draw at " << dpi << " dpi\n";
      return kFailed;
    }
    try {
      auto canvas = CairoCanvas::ForReportSize(w, h, dpi);
      store.DrawPage(n - 1, *canvas, scale, scale, 0, 0);
      canvas->WritePng(name);
    } catch (const std::exception& e) {
      err << "qpx build: " << name << ": " << e.what() << "\n";
      return kFailed;
    }
    out << name << "\n";
  }
  return kOk;
}

}  // namespace qpx::cli
