// qpx preview INPUT: the preview window on a prepared report (.qv3) or on a template built first.
// The only command besides the other window commands that makes a Qt application; with
// --screenshot it draws the page area off screen, saves it, prints where the pages are and exits.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>

#include "BoundData.h"
#include "Command.h"
#include "PreparedReport.h"
#include "core/pages/Page.h"
#include "core/report/Engine.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "engine/Engine.h"
#include "preview/PreviewPages.h"
#include "preview/qt/PreviewForm.h"
#include "preview/qt/QtFileDialog.h"

namespace qpx::cli {

namespace {

// A built report kept alive with its data while its pages are shown (the main one or a detail).
struct BuiltReport {
  // Declared before report, so the report is destroyed before the data it was built on.
  BoundData data;
  std::unique_ptr<TqpxReport> report;
};

// Build opens the data, registers the classes, loads the template, sets the --var values and the
// link's variables, then prepares the report. On any failure it returns null and leaves the reason
// in error. The result is a shared_ptr so a detail report's page store can share ownership of the
// whole BuiltReport.
std::shared_ptr<BuiltReport> Build(const std::string& file, const std::vector<std::string>& dbs,
                                   const std::vector<std::string>& vars, const TqpxHyperlink* link, std::string& error) {
  auto built = std::make_shared<BuiltReport>();
  try {
    OpenBoundData(built->data, dbs);
  } catch (const std::exception& e) {
    // Failing to open data is fatal only when --db was given. Without it the binding is unbound
    // and the report is built with no data.
    if (!dbs.empty()) {
      error = e.what();
      return nullptr;
    }
    built->data.binding.Unbind();
  }
  // Every class and the engine are registered before the report object is made and its file is
  // read.
  RegisterReportClasses();
  RegisterViewClasses();
  RegisterPreviewPages();
  RegisterEngine();
  built->report = std::make_unique<TqpxReport>();
  TqpxReport& report = *built->report;
  report.EngineOptions().NewSilentMode = simSilent;
  if (!report.LoadFromFile(file)) {
    // The report's first recorded error is preferred; the generic text is used only when the
    // report recorded none.
    error = report.Errors().empty() ? file + ": cannot be loaded" : report.Errors().front();
    return nullptr;
  }
  // Set once more after LoadFromFile, so silent mode holds for the build whatever the load left in
  // the options.
  report.EngineOptions().NewSilentMode = simSilent;
  // The name is the text before the first '=' and the value is all the rest as a string, e.g.
  // "a=b=c" gives name "a" and value "b=c". Without '=', substr(0, npos) takes the whole text as
  // the name with an empty value, but RunPreview refuses such a --var before calling here.
  for (const std::string& v : vars) {
    const std::size_t eq = v.find('=');
    report.Variables().Set(v.substr(0, eq), Value(eq == std::string::npos ? std::string() : v.substr(eq + 1)));
  }
  // For a detail report, the link's assignments come after the command-line values.
  if (link) link->AssignVariables(report);
  // Every dialog page is accepted without being shown, so preparing never waits for input.
  report.Engine().FOnRunDialog = [](TqpxDialogPage&, bool& accepted) { accepted = true; };
  if (!report.PrepareReport()) {
    error = report.Errors().empty() ? file + ": the report was not built" : report.Errors().front();
    return nullptr;
  }
  return built;
}

// Accepts only "WxH" with both parts whole integers from 100 to 10000. For "1280x720", x is 4, a
// is 4 and b is 3 (8 - 4 - 1), so it passes. For "12a0x720", stoi stops after "12", so a is 2 and
// the check fails. Text that is not a number, or is out of int range, makes stoi throw, which
// gives false.
bool ParseSize(const std::string& s, int& w, int& h) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  try {
    std::size_t a = 0, b = 0;
    w = std::stoi(s.substr(0, x), &a);
    h = std::stoi(s.substr(x + 1), &b);
    return a == x && b == s.size() - x - 1 && w >= 100 && h >= 100 && w <= 10000 && h <= 10000;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Options are checked and the file is tested before any Qt object exists. Then a .qv3 file is
// loaded into the form, or a template is built. The window is shown, zoomed and turned to the
// page, and then either runs until it is closed or is grabbed to a PNG.
int RunPreview(Args& args, std::ostream& out, std::ostream& err) {
  const auto dbs = args.Options("db");
  const auto vars = args.Options("var");
  const auto pageText = args.Option("page");
  const auto zoomText = args.Option("zoom");
  const auto modeText = args.Option("zoom-mode");
  const auto sizeText = args.Option("size");
  const auto shot = args.Option("screenshot");
  auto files = args.Positional();
  if (files.size() != 1) throw UsageError{"expected one template or prepared report"};
  for (const std::string& v : vars)
    if (v.find('=') == std::string::npos) throw UsageError{"--var needs NAME=VALUE"};
  // The check only needs both options to be present; the values are checked later.
  if (zoomText && modeText) throw UsageError{"--zoom and --zoom-mode exclude each other"};
  if (modeText && *modeText != "whole" && *modeText != "width") throw UsageError{"--zoom-mode is whole or width"};
  // The window size used when --size is absent.
  int width = 1000, height = 800;
  if (sizeText && !ParseSize(*sizeText, width, height)) throw UsageError{"--size needs WxH, each from 100 to 10000"};
  long pageNo = 1;
  if (pageText) {
    try {
      std::size_t n = 0;
      pageNo = std::stol(*pageText, &n);
      // throw 0 lands in the catch below, so trailing text ("3x": n is 1, not 2), a page below 1
      // and an unreadable number all give the same usage message.
      if (n != pageText->size() || pageNo < 1) throw 0;
    } catch (...) {
      throw UsageError{"--page needs a page number from 1"};
    }
  }
  if (shot && shot->empty()) throw UsageError{"--screenshot needs a file name"};
  // A plain number is a factor (2 is 200%).
  long double zoom = 1;
  if (zoomText) {
    try {
      std::size_t n = 0;
      zoom = std::stold(*zoomText, &n);
      // The negated range test also rejects NaN, which fails both comparisons.
      if (n != zoomText->size() || !(zoom >= TqpxPreview::kMinZoom && zoom <= TqpxPreview::kMaxZoom)) throw 0;
    } catch (...) {
      throw UsageError{"--zoom needs a factor from 0.25 to 10"};
    }
  }

  const std::string& file = files[0];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    err << "qpx preview: " << file << ": no such file\n";
    return kFailed;
  }
  // Off screen when only a picture is wanted; a window needs a display.
  if (shot && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Without a platform or display variable, the command fails before QApplication is created.
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    err << "qpx preview: no display (set DISPLAY, or use --screenshot)\n";
    return kFailed;
  }
  // QApplication keeps the argc and argv it is given for its whole life, so they are static and
  // outlive it.
  static int argc = 1;
  static char name[] = "qpx";
  static char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  qt::RegisterQtFileDialog();

  RegisterReportClasses();
  RegisterViewClasses();
  RegisterPreviewPages();
  TqpxPreviewForm form;
  // Stays null for a .qv3 file. For a template it owns the built report for the rest of the
  // command.
  std::shared_ptr<BuiltReport> built;
  if (IsPreparedReportFile(file)) {
    std::string error;
    if (!form.LoadFromFile(file, error)) {
      err << "qpx preview: " << error << "\n";
      return kFailed;
    }
  } else {
    std::string error;
    built = Build(file, dbs, vars, nullptr, error);
    if (!built) {
      err << "qpx preview: " << error << "\n";
      return kFailed;
    }
    form.Preview().BaseFolder.clear();
    form.ShowPages(&built->report->PreviewPages());
    // A built report can be built again: after a drill-down group is opened or closed.
    TqpxReport* report = built->report.get();
    // report is a raw pointer into built, which owns it for the rest of the command.
    form.Preview().OnRefresh = [report] { report->PrepareReport(); };
    form.Preview().OnDrillDown = [report, &form](const std::string& name) {
      if (auto* engine = dynamic_cast<TqpxEngine*>(&report->Engine())) {
        // erase returns 0 when the name is absent, and then the name is inserted. Successive calls
        // for group "g" therefore add it, remove it and add it again.
        if (!engine->DrillState.erase(name)) engine->DrillState.insert(name);
        form.Preview().RefreshReport();
      }
    };
  }
  // Detail reports open in tabs; each is built with the same data.
  form.Preview().OnLoadDetailReport = [&](const std::string& path, const TqpxHyperlink& link)
      -> std::shared_ptr<TqpxCustomPreviewPages> {
    std::string error;
    // The link is passed on so the detail report gets the link's variables. dbs, vars and form are
    // captured by reference and live until RunPreview returns.
    auto detail = Build(path, dbs, vars, &link, error);
    if (!detail) {
      // A failed detail build is shown as a message in the preview; the null result means no tab
      // is opened.
      form.Preview().Message(error);
      return nullptr;
    }
    // The store lives as long as its report does.
    return std::shared_ptr<TqpxCustomPreviewPages>(detail, &detail->report->PreviewPages());
  };

  form.resize(width, height);
  form.show();
  // Events are processed after show, so the window is laid out before the zoom mode, the zoom and
  // the page are set.
  app.processEvents();
  if (modeText) form.Preview().SetZoomMode(*modeText == "whole" ? zmWholePage : zmPageWidth);
  if (zoomText) form.Preview().SetZoom(zoom);
  // The page count is known only once the pages are loaded or built, so the range check happens
  // here.
  if (pageNo > form.Preview().PageCount()) {
    err << "qpx preview: page " << pageNo << " requested, the report has " << form.Preview().PageCount() << "\n";
    return kFailed;
  }
  // pageNo is at most PageCount() here, so it fits in int.
  form.Preview().SetPageNo(static_cast<int>(pageNo));
  // Lets the zoom and page change be drawn before the viewport is grabbed.
  app.processEvents();
  // Without --screenshot the event loop runs until the window closes; an exec result of 0 maps to
  // kOk.
  if (!shot) return app.exec() == 0 ? kOk : kFailed;

  // Only the viewport of the page area is grabbed, not the whole window.
  QWidget* area = form.PageArea()->viewport();
  const QImage image = area->grab().toImage();
  if (!image.save(QString::fromStdString(*shot), "PNG")) {
    err << "qpx preview: " << *shot << ": cannot be written\n";
    return kFailed;
  }
  out << *shot << ": " << image.width() << "x" << image.height() << ", zoom " << form.Preview().ZoomText() << "\n";
  // Lists only the visible pages, 1-based, with each rectangle's left, top, width and height in
  // viewport pixels.
  for (const auto& v : form.PageArea()->VisiblePages())
    out << "page " << v.index + 1 << ": " << v.rect.left() << " " << v.rect.top() << " " << v.rect.width() << " "
        << v.rect.height() << "\n";
  return kOk;
}

}  // namespace qpx::cli
