// qpx convert IN OUT [--compress] [--encrypt P] [--password P]: load a template and save it again.
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "core/report/Report.h"

namespace qpx::cli {

int RunConvert(Args& args, std::ostream&, std::ostream& err) {
  auto password = args.Option("password");
  auto encrypt = args.Option("encrypt");
  bool compress = args.Flag("compress");
  auto files = args.Positional();
  if (files.size() != 2) throw UsageError{"expected an input and an output file"};
  if (encrypt && encrypt->empty()) throw UsageError{"--encrypt needs a non-empty password"};
  const std::string& in = files[0];
  const std::string& outFile = files[1];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(in, ec)) {
    // A FIFO or a device would block or never end.
    err << "qpx convert: " << in << (std::filesystem::exists(in, ec) ? ": not a regular file\n" : ": no such file\n");
    return kFailed;
  }

  RegisterReportClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  if (password) report.ReportOptions().HiddenPassword = *password;
  bool loaded = report.LoadFromFile(in);
  for (const auto& line : report.Errors()) err << in << ": " << line << "\n";
  if (!loaded) return kFailed;
  // Whatever could not be read would be missing from the output: write nothing then.
  if (!report.Errors().empty()) {
    err << "qpx convert: " << in << " was not read completely; " << outFile << " not written\n";
    return kFailed;
  }
  // The template's own values of the options a load leaves to the host (silent mode included).
  report.ApplyTemplateHostOptions();
  if (compress) report.ReportOptions().Compressed = true;
  if (encrypt) report.ReportOptions().SetPassword(*encrypt);
  report.SaveToFile(outFile);
  return kOk;
}

}  // namespace qpx::cli
