// qpx eval TEMPLATE EXPR... [--db URI]... [--row N]: load a template with its datasets bound (the demo
// databases by default), prepare its script, move to row N of its first dataset and print the value
// of each expression on a line of its own (or its error line).
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>

#include "BoundData.h"
#include "Command.h"
#include "core/data/DataSet.h"
#include "core/data/DataSetUtil.h"
#include "core/report/Report.h"
#include "meta/Value.h"
#include "platform/Texts.h"

namespace qpx::cli {

namespace {

// Dates and times print in the one text form the script library reads back.
std::string ValueText(const Value& v) {
  if (v.IsEmptyOrNull()) return std::string();
  if (v.IsObject()) {
    Object* o = v.GetObjectRef().Get();
    return o ? "(" + std::string(o->ClassName()) + ")" : std::string("nil");
  }
  return v.ToString();
}

}  // namespace

int RunEval(Args& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> dbs = args.Options("db");
  auto rowText = args.Option("row");
  auto words = args.Positional();
  if (words.size() < 2) throw UsageError{"expected a template file and at least one expression"};
  std::int64_t row = 1;
  if (rowText && (!ParseInteger(*rowText, row) || row < 1)) throw UsageError{"--row needs a whole number from 1"};
  const std::string& file = words[0];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    err << "qpx eval: " << file << ": no such file\n";
    return kFailed;
  }

  // Declared before the report so that the report goes first and never sees its datasets vanish.
  BoundData data;
  try {
    OpenBoundData(data, dbs);
  } catch (const std::exception& e) {
    err << "qpx eval: " << e.what() << "\n";
    if (!dbs.empty()) return kFailed;
    data.binding.Unbind();
  }

  RegisterReportClasses();
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  bool loaded = report.LoadFromFile(file);
  if (!loaded) {
    for (const auto& line : report.Errors()) err << file << ": " << line << "\n";
    if (report.Errors().empty()) err << file << ": the template could not be read\n";
    return kFailed;
  }
  report.ClearErrors();
  for (int i = 0; i < report.DataSets().Count(); ++i) {
    if (report.DataSets().Items(i).GetDataSet()) continue;
    err << file << ": "
        << dsutil::FormatS(Tr("clDSNotExist", "Dataset \"%s\" does not exist"), report.DataSets().Items(i).GetDataSetName())
        << "\n";
    return kFailed;
  }
  if (!report.ReportScript().PrepareScript(true)) {
    for (const auto& line : report.Errors()) err << file << ": " << line << "\n";
    return kFailed;
  }

  TqpxDataSet* first = report.DataSets().Count() > 0 ? report.DataSets().Items(0).GetDataSet() : nullptr;
  if (first) {
    first->SetReportRef(&report);
    first->Initialize();
    first->First();
    std::int64_t at = 1;
    while (at < row && !first->Eof()) {
      first->Next();
      ++at;
    }
    if (first->Eof()) {
      err << "qpx eval: " << first->GetUserName() << ": there is no row " << row << "\n";
      first->Finalize();
      return kFailed;
    }
  } else if (rowText) {
    err << "qpx eval: " << file << ": the template names no dataset to move in\n";
    return kFailed;
  }

  bool failed = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& expr = words[i];
    report.ClearErrors();
    try {
      Value v = report.Calc(expr);
      if (!report.Errors().empty()) {
        // Get of an unknown name reports it without stopping; it is still a failed evaluation.
        out << "error: " << report.Errors().front() << "\n";
        failed = true;
      } else {
        out << ValueText(v) << "\n";
      }
    } catch (const std::exception& e) {
      out << "error: " << e.what() << "\n";
      failed = true;
    }
  }
  if (first) first->Finalize();
  return failed ? kFailed : kOk;
}

}  // namespace qpx::cli
