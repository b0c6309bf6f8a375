// qpx check TEMPLATE [--db URI]... [--password P] [--tree]: load a template with the demo's datasets
// (or those of the given databases) bound by user name, and print its error list (and tree).
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>

#include "BoundData.h"
#include "Command.h"
#include "core/data/DataSetUtil.h"
#include "core/report/Report.h"
#include "meta/Value.h"
#include "platform/Texts.h"

namespace qpx::cli {

namespace {

std::string Num(long double v) { return FormatGeneralFloat(static_cast<double>(v)); }

void PrintTree(TqpxComponent& c, int depth, std::ostream& out) {
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << c.ClassName() << ' '
      << (c.GetName().empty() ? std::string("-") : c.GetName()) << " (" << Num(c.AbsLeft()) << ", "
      << Num(c.AbsTop()) << ", " << Num(c.GetWidth()) << ", " << Num(c.GetHeight()) << ")\n";
  for (TqpxComponent* child : c.Objects().ToVector()) PrintTree(*child, depth + 1, out);
}

}  // namespace

int RunCheck(Args& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> dbs = args.Options("db");
  auto password = args.Option("password");
  bool tree = args.Flag("tree");
  auto files = args.Positional();
  if (files.size() != 1) throw UsageError{"expected one template file"};
  const std::string& file = files[0];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    // A FIFO or a device would block or never end.
    err << "qpx check: " << file << (std::filesystem::exists(file, ec) ? ": not a regular file\n" : ": no such file\n");
    return kFailed;
  }

  // Declared before the report so that the report goes first and never sees its datasets vanish.
  BoundData data;
  try {
    OpenBoundData(data, dbs);
  } catch (const std::exception& e) {
    // Without the demo databases a template can still be checked; a database asked for cannot fail.
    err << "qpx check: " << e.what() << "\n";
    if (!dbs.empty()) return kFailed;
    data.binding.Unbind();
  }

  RegisterReportClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  if (password) report.ReportOptions().HiddenPassword = *password;
  bool loaded = report.LoadFromFile(file);
  for (const auto& line : report.Errors()) out << line << "\n";
  bool bound = true;
  if (loaded) {
    for (int i = 0; i < report.DataSets().Count(); ++i) {
      TqpxDataSetItem& item = report.DataSets().Items(i);
      if (item.GetDataSet()) continue;
      out << dsutil::FormatS(Tr("clDSNotExist", "Dataset \"%s\" does not exist"), item.GetDataSetName()) << "\n";
      bound = false;
    }
  }
  if (tree && loaded) PrintTree(report, 0, out);
  return loaded && bound ? kOk : kFailed;
}

}  // namespace qpx::cli
