// qpx check TEMPLATE [--password P] [--tree]: load a template and print its error list (and tree).
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "core/report/Report.h"
#include "meta/Value.h"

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
  auto password = args.Option("password");
  bool tree = args.Flag("tree");
  auto files = args.Positional();
  if (files.size() != 1) throw UsageError{"expected one template file"};
  const std::string& file = files[0];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    err << "qpx check: " << file << ": no such file\n";
    return kFailed;
  }

  RegisterReportClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  if (password) report.ReportOptions().HiddenPassword = *password;
  bool loaded = report.LoadFromFile(file);
  for (const auto& line : report.Errors()) out << line << "\n";
  if (tree && loaded) PrintTree(report, 0, out);
  return loaded ? kOk : kFailed;
}

}  // namespace qpx::cli
