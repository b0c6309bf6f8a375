// qpx demo --list | --build-all -o DIR [--only N,...] [--format pdf|xlsx|csv|qv3]
// The demo catalogue without its window: list it, or build every entry this build serves from the
// sample templates beside the demo databases. The window itself needs the desktop build.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "BuildTemplate.h"
#include "Command.h"
#include "demodata/Catalogue.h"
#include "demodata/DataFolder.h"

namespace qpx::cli {

namespace {

namespace fs = std::filesystem;

// The encrypted sample's password, the one its catalogue title tells.
constexpr const char* kEncryptedSamplePassword = "7046";

// The demo's export settings: what its window's filters carry.
std::vector<std::string> ExportOptionsFor(const std::string& format) {
  // PDF output gets fixed document properties and protection flags, CSV a semicolon separator, and
  // every other format no option.
  if (format == "pdf")
    return {"Author=Quillpress", "Subject=Quillpress PDF export", "PDFVersion=1.7", "Creator=Quillpress",
            "ProtectionFlags=ePrint,eModify,eCopy,eAnnot"};
  if (format == "csv") return {"Separator=;"};
  return {};
}

// One fixed-width catalogue line without its end: the number right-aligned in four columns, then
// the group and the title left-aligned in 21 and 32 columns. Callers append the rest of the line.
std::string Row(const TCatalogueEntry& e) {
  std::ostringstream s;
  s << std::setw(4) << e.number << "  " << std::left << std::setw(21) << e.group << std::setw(32) << e.title;
  return s.str();
}

// Comma-separated catalogue numbers go into a set, so repeats collapse. The loop runs while from
// is at most the text's length, so an empty text, an empty item as in "3,,5" or a trailing comma
// yields an empty word and a usage error. "3,5" reads "3", then "5" up to the end, and stops with
// from at 4.
std::set<int> ParseOnly(const std::string& text) {
  std::set<int> numbers;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string word = text.substr(from, comma - from);
    int n = 0;
    auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (word.empty() || ec != std::errc() || p != word.data() + word.size() || !FindDemoEntry(n))
      throw UsageError{"--only: \"" + word + "\" is not a number of the catalogue"};
    numbers.insert(n);
    from = comma + 1;
  }
  return numbers;
}

// The output folder, made when missing; a usage error when it cannot hold the outputs.
void PrepareOutputFolder(const std::string& dir) {
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) throw UsageError{"-o " + dir + ": not a folder"};
  // create_directories returns false when it made nothing, and ec catches a failure it reports.
  if (!fs::exists(dir, ec) && (!fs::create_directories(dir, ec) || ec))
    throw UsageError{"-o " + dir + ": cannot be made" + (ec ? " (" + ec.message() + ")" : std::string())};
  // Write and search rights are both needed because the outputs are created inside the folder.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) throw UsageError{"-o " + dir + ": not writable"};
}

// One entry's result: success, the page count read from the build's output, the elapsed seconds
// and the first error line.
struct Outcome {
  bool ok = false;
  int pages = 0;
  double seconds = 0;
  std::string error;
};

// Finds the first line of the build's error text worth showing. The "qpx build: " prefix is cut,
// and warnings and empty lines are skipped. The fallback stands when nothing is left.
std::string FirstLine(const std::string& text, const std::string& fallback) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("qpx build: ", 0) == 0) line.erase(0, 11);
    if (line.rfind("warning: ", 0) == 0 || line.empty()) continue;
    return line;
  }
  return fallback;
}

// Builds one template to DIR/N.ext through a temporary file, renamed only when complete.
Outcome BuildEntry(const TCatalogueEntry& entry, const std::string& dataDir, const std::string& outDir,
                   const std::string& format) {
  Outcome o;
  const auto start = std::chrono::steady_clock::now();
  const std::string target = (fs::path(outDir) / (std::to_string(entry.number) + "." + format)).string();
  // The temporary name starts with a dot and carries ".part", so a half-written output never has
  // the target's name.
  const std::string temp = (fs::path(outDir) / ("." + std::to_string(entry.number) + ".part." + format)).string();
  BuildRequest request;
  request.input = (fs::path(dataDir) / entry.FileName()).string();
  request.output = temp;
  request.quiet = true;
  request.exportArgs.quiet = true;
  if (format == "qv3") {
    request.format = BuildOutput::Qv3;
  } else {
    request.format = BuildOutput::Export;
    request.exportArgs.format = format;
    request.exportArgs.opts = ExportOptionsFor(format);
  }
  // Entry 92 is the only one given the encrypted sample's password.
  if (entry.number == 92) request.password = kEncryptedSamplePassword;
  std::ostringstream out, err;
  int status = kFailed;
  // Any exception from the build leaves status at kFailed, and its text joins the error stream
  // that FirstLine reads.
  try {
    status = BuildTemplateFile(request, out, err);
  } catch (const UsageError& e) {
    err << e.text << "\n";
  } catch (const std::exception& e) {
    err << e.what() << "\n";
  }
  std::error_code ec;
  if (status == kOk) {
    // "FILE: N pages" is the last thing a successful build prints.
    const std::string text = out.str();
    const auto colon = text.rfind(": ");
    // The page count is the number after the last ": "; when that does not parse, pages stays 0.
    if (colon != std::string::npos) std::from_chars(text.data() + colon + 2, text.data() + text.size(), o.pages);
    fs::rename(temp, target, ec);
    if (ec) err << target << ": " << ec.message() << "\n";
  }
  // A failed rename fails the entry even after a successful build.
  o.ok = status == kOk && !ec;
  if (!o.ok) {
    // The partial file is removed on every failure, so only complete outputs appear under their
    // numbers.
    fs::remove(temp, ec);
    o.error = FirstLine(err.str(), "the report was not built");
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

int BuildAll(const std::string& outDir, const std::set<int>& only, const std::string& format, std::ostream& out) {
  const std::string dataDir = FindDataFolder();
  std::map<int, Outcome> built;  // a number standing in two groups is built once
  int served = 0, failed = 0, missing = 0;
  for (const TCatalogueEntry& e : DemoCatalogueEntries()) {
    if (!only.empty() && !only.count(e.number)) continue;
    out << Row(e);
    if (!e.Served()) {
      out << "not in this build (" << e.missingFeature << ")\n" << std::flush;
      ++missing;
      continue;
    }
    ++served;
    auto it = built.find(e.number);
    // Each number is built once, and later appearances reuse its Outcome. They still count as
    // served, and on failure as failed again, so the summary counts catalogue lines rather than
    // files.
    if (it == built.end()) it = built.emplace(e.number, BuildEntry(e, dataDir, outDir, format)).first;
    const Outcome& o = it->second;
    if (o.ok) {
      out << o.pages << (o.pages == 1 ? " page, " : " pages, ") << std::fixed << std::setprecision(2) << o.seconds
          << " s\n";
    } else {
      out << "failed: " << o.error << "\n";
      ++failed;
    }
    // Flushing after each line shows progress while slower entries are still to come.
    out << std::flush;
  }
  out << served - failed << " built, " << missing << " not in this build, " << failed << " failed; output in "
      << outDir << "\n";
  // Entries missing from this build do not fail the run; only failed builds do.
  return failed == 0 ? kOk : kFailed;
}

}  // namespace

int RunDemo(Args& args, std::ostream& out, std::ostream& err) {
  const bool list = args.Flag("list");
  const bool buildAll = args.Flag("build-all");
  auto output = args.Option("o");
  // --output overrides -o when both are given.
  if (auto longOutput = args.Option("output")) output = longOutput;
  const auto onlyText = args.Option("only");
  const std::string format = args.Option("format").value_or("pdf");
  if (!args.Positional().empty()) throw UsageError{"unexpected argument"};
  if (list && buildAll) throw UsageError{"--list and --build-all exclude each other"};
  // --list rejects -o and --only, and prints each entry with its template file name or the feature
  // this build lacks.
  if (list) {
    if (output || onlyText) throw UsageError{"--list takes no other option"};
    for (const TCatalogueEntry& e : DemoCatalogueEntries())
      out << Row(e) << (e.Served() ? e.FileName() : "not in this build (" + e.missingFeature + ")") << "\n";
    return kOk;
  }
  // Neither --list nor --build-all asks for the window, which this build cannot show, so the
  // command ends with a usage status.
  if (!buildAll) {
    err << "qpx demo: the demo window needs the desktop build of Quillpress (Qt), which this build lacks;\n"
           "use qpx demo --list or qpx demo --build-all -o DIR\n";
    return kUsage;
  }
  if (format != "pdf" && format != "xlsx" && format != "csv" && format != "qv3")
    throw UsageError{"--format must be pdf, xlsx, csv or qv3"};
  if (!output || output->empty()) throw UsageError{"--build-all needs -o DIR"};
  // --only is parsed before the folder is made, so a bad number leaves no new folder behind.
  const std::set<int> only = onlyText ? ParseOnly(*onlyText) : std::set<int>{};
  PrepareOutputFolder(*output);
  return BuildAll(*output, only, format, out);
}

}  // namespace qpx::cli
