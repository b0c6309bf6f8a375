// qpx build TEMPLATE: the template is loaded with its datasets bound (the demo's, or those of the
// databases given), its variables set, dialog pages answered, and the band engine builds the pages.
// Ctrl-C stops the build at the engine's next check; nothing is written then.
#include <atomic>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <unistd.h>

#include "BoundData.h"
#include "BuildTemplate.h"
#include "Interrupt.h"
#include "Command.h"
#include "core/pages/Page.h"
#include "core/report/Engine.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "engine/Engine.h"
#include "preview/PreviewPages.h"

namespace qpx::cli {

int BuildTemplateFile(const BuildRequest& request, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(request.input, ec)) {
    err << "qpx build: " << request.input
        << (std::filesystem::exists(request.input, ec) ? ": not a regular file\n" : ": no such file\n");
    return kFailed;
  }
  // Declared before the report so that the report goes first and never sees its datasets vanish.
  BoundData data;
  try {
    OpenBoundData(data, request.dbs);
  } catch (const std::exception& e) {
    err << "qpx build: " << e.what() << "\n";
    if (!request.dbs.empty()) return kFailed;
    data.binding.Unbind();
  }

  RegisterReportClasses();
  RegisterViewClasses();
  RegisterPreviewPages();
  RegisterEngine();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  if (request.password) report.ReportOptions().HiddenPassword = *request.password;
  if (!report.LoadFromFile(request.input)) {
    for (const auto& line : report.Errors()) err << "qpx build: " << line << "\n";
    if (report.Errors().empty()) err << "qpx build: " << request.input << ": cannot be loaded\n";
    return kFailed;
  }
  report.EngineOptions().NewSilentMode = simSilent;
  for (const std::string& v : request.vars) {
    const std::size_t eq = v.find('=');
    // The value is an expression, as every variable's text is.
    report.Variables().Set(v.substr(0, eq), Value(v.substr(eq + 1)));
  }

  const bool progress = !request.quiet && isatty(STDERR_FILENO);
  bool progressShown = false;
  report.OnProgress = [&](TqpxReport& r, int type, int page) {
    if (InterruptGuard::Interrupted()) r.SetTerminated(true);
    if (!progress || type != 0) return;
    err << "\rqpx build: page " << page << "\x1b[K" << std::flush;
    progressShown = true;
  };
  TqpxCustomEngine& engine = report.Engine();
  engine.FOnRunDialog = [&](TqpxDialogPage& page, bool& accepted) {
    accepted = true;
    if (!request.quiet) err << "qpx build: dialog page " << page.GetName() << " answered OK unseen\n";
  };

  bool ok = false;
  {
    InterruptGuard guard(report);
    ok = report.PrepareReport();
  }
  if (progressShown) err << "\r\x1b[K" << std::flush;
  // Noticed during the run without failing it (a subreport not run, a barcode that cannot be
  // encoded: its page shows why); said even with --quiet.
  for (const std::string& w : engine.Warnings()) err << "qpx build: warning: " << w << "\n";
  if (InterruptGuard::Interrupted()) {
    err << "qpx build: interrupted; nothing written\n";
    return kFailed;
  }
  if (!ok) {
    for (const auto& line : report.Errors()) err << "qpx build: " << line << "\n";
    if (report.Errors().empty()) err << "qpx build: " << request.input << ": the report was not built\n";
    return kFailed;
  }
  auto* store = dynamic_cast<TqpxPreviewPages*>(&report.PreviewPages());
  if (!store) {
    err << "qpx build: no prepared pages store\n";
    return kFailed;
  }
  return WriteBuildOutput(*store, report, request, false, out, err);
}

}  // namespace qpx::cli
