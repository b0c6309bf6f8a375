// qpx: the headless entry point to Quillpress.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "addins/barcode/BarCodeView.h"
#include "addins/table/TableObject.h"
#include "addins/cross/CrossView.h"
#include "core/report/Report.h"
#include "platform/Error.h"
#include "platform/FileAccess.h"
#include "platform/MemoryBudget.h"
#include "platform/Settings.h"
#include "resources/Resources.h"

namespace qpx::cli {
// Each subcommand's entry, defined in its own file.
int RunXmlFormat(Args& args, std::ostream& out, std::ostream& err);
int RunStrings(Args& args, std::ostream& out, std::ostream& err);
int RunClasses(Args& args, std::ostream& out, std::ostream& err);
int RunCheck(Args& args, std::ostream& out, std::ostream& err);
int RunConvert(Args& args, std::ostream& out, std::ostream& err);
int RunData(Args& args, std::ostream& out, std::ostream& err);
int RunScriptParse(Args& args, std::ostream& out, std::ostream& err);
int RunScriptRun(Args& args, std::ostream& out, std::ostream& err);
int RunRender(Args& args, std::ostream& out, std::ostream& err);
int RunPreview(Args& args, std::ostream& out, std::ostream& err);
int RunEval(Args& args, std::ostream& out, std::ostream& err);
int RunBuild(Args& args, std::ostream& out, std::ostream& err);
int RunDemo(Args& args, std::ostream& out, std::ostream& err);
int RunMail(Args& args, std::ostream& out, std::ostream& err);
}  // namespace qpx::cli

namespace {

using qpx::cli::Command;

// Each entry holds a name of one or two words, a usage line, a summary and a run function. The
// null entry at the end stops both PrintHelp and the command lookup in main.
const Command kCommands[] = {
    {"xml format", "IN [OUT] [--no-indent]",
     "read an XML document and write it in the system's layout", &qpx::cli::RunXmlFormat},
    {"strings", "NAME... [--lang FILE]",
     "print the texts of names from the string table", &qpx::cli::RunStrings},
    {"classes", "[CLASS] [--all]",
     "list registered classes, or one class's published properties", &qpx::cli::RunClasses},
    {"check", "TEMPLATE [--db URI]... [--password P] [--tree]",
     "load a template and print its error list (and object tree)", &qpx::cli::RunCheck},
    {"eval", "TEMPLATE EXPR... [--db URI]... [--row N]",
     "print expression values for a row of the template's first dataset", &qpx::cli::RunEval},
    {"convert", "IN OUT [--compress] [--encrypt P] [--password P]",
     "load a template and save it again, optionally compressed or encrypted", &qpx::cli::RunConvert},
    {"data", "[--db URI]... [DATASET] [--limit N] [--format tsv|csv]",
     "list the datasets and their fields, or print a dataset's rows", &qpx::cli::RunData},
    {"script parse", "FILE [--language L] [--il]",
     "parse a script and print its errors or its syntax tree", &qpx::cli::RunScriptParse},
    {"script run", "FILE [--language L] [--timeout S] [--max-statements N]",
     "compile and run a script's main block", &qpx::cli::RunScriptRun},
    {"render", "TEMPLATE --design [--page N] [--dpi D] -o FILE.png",
     "draw a template page as the designer shows it to a PNG", &qpx::cli::RunRender},
    {"preview",
     "TEMPLATE|FILE.qv3 [--db URI]... [--var NAME=VALUE]... [--page N] [--zoom Z | --zoom-mode whole|width] "
     "[--size WxH] [--screenshot FILE.png]",
     "show the preview window; with --screenshot draw it off screen to a PNG and print the page rectangles",
     &qpx::cli::RunPreview},
    {"build",
     "TEMPLATE|FILE.qv3 -o OUT.qv3|OUT.png|OUT.csv|OUT.pdf [--db URI]... [--var NAME=VALUE]... [--pages RANGE] "
     "[--password P] [--dpi D] [--compress] [--format F] [--opt NAME=VALUE]... [--quiet]",
     "build a template (or load a prepared report) and save the pages, draw them to OUT-N.png, or export them",
     &qpx::cli::RunBuild},
    {"demo", "--list | --build-all -o DIR [--only N,...] [--format pdf|xlsx|csv|qv3]",
     "list the demo catalogue, or build its sample reports without a window", &qpx::cli::RunDemo},
    {"mail",
     "INPUT --to ADDR... [--cc ADDR]... [--bcc ADDR]... [--from ADDR] [--subject S] [--text T] "
     "[--format pdf|xlsx|csv|png|qv3] --smtp smtp://HOST:PORT|smtps://HOST:PORT [--starttls] [--user U] "
     "[--password-file FILE] [--ca-file PEM] [--timeout S] [--log FILE] [--db URI]... [--var NAME=VALUE]...",
     "build a template (or load a prepared report) and send the output by mail", &qpx::cli::RunMail},
    {nullptr, nullptr, nullptr, nullptr},
};

void PrintHelp(std::ostream& out) {
  out << "Usage: qpx [--max-memory SIZE] [--sandbox] [--script-timeout S] COMMAND [ARGS...]\n"
         "       qpx --help | --version\n\n"
         "Quillpress, a banded report generator: load templates, build reports and write\n"
         "prepared reports, PDF, XLSX and CSV from the command line.\n\n"
         "Commands:\n";
  for (const Command& c : kCommands) {
    // The loop stops at the null sentinel.
    if (!c.name) break;
    std::string head = std::string("  ") + c.name + " " + c.usage;
    // Each command takes two lines: the name with its usage, then its summary indented below.
    out << head << "\n      " << c.summary << "\n";
  }
  out << "\nOptions before the command:\n"
         "  --max-memory SIZE   memory budget for loading and running a template (default 512M;\n"
         "                      also the MaxMemory key of the [Limits] settings section)\n"
         "  --sandbox           scripts read and write only below the template's and the output\n"
         "                      folder, start no process, and use units from the template's folder\n"
         "  --script-timeout S  a template's scripts stop with an error after S seconds\n";
  out << "\nExit status: 0 on success, 1 when the command reported an error, 2 on bad usage.\n";
}

}  // namespace

namespace qpx::cli {
// Set by --sandbox before any command runs; Sandboxed() reads it.
bool gSandbox = false;
bool Sandboxed() { return gSandbox; }
}  // namespace qpx::cli

namespace {
// Takes the options that stand before the command; false (with a message) on a bad one.
bool TakeGlobalOptions(std::vector<std::string>& words) {
  try {
    // The settings value is applied first, so a --max-memory given on the command line replaces
    // it. A bad settings value only prints a warning.
    qpx::SettingsStore settings;
    const std::string fromSettings = settings.ReadString("Limits", "MaxMemory");
    if (!fromSettings.empty()) qpx::MemoryBudget::Global().SetLimit(qpx::ParseByteSize(fromSettings));
  } catch (const std::exception& e) {
    std::cerr << "qpx: MaxMemory setting ignored: " << e.what() << "\n";
  }
  // Options are taken only from the front of the words. The first word that is none of them ends
  // the loop, so options after the command are left to the command.
  while (!words.empty()) {
    std::string w = words.front();
    if (w == "--sandbox") {
      qpx::cli::gSandbox = true;
      qpx::FileAccessPolicy::Process().SetRestricted(true);
      words.erase(words.begin());
    } else if (w == "--max-memory" || w.rfind("--max-memory=", 0) == 0) {
      std::string value;
      // Both "--max-memory 512M" and "--max-memory=512M" give the value "512M". Any other form of
      // the value is judged by ParseByteSize.
      if (w == "--max-memory") {
        if (words.size() < 2) {
          std::cerr << "qpx: --max-memory needs a value\n";
          return false;
        }
        value = words[1];
        words.erase(words.begin(), words.begin() + 2);
      } else {
        value = w.substr(std::strlen("--max-memory="));
        words.erase(words.begin());
      }
      try {
        qpx::MemoryBudget::Global().SetLimit(qpx::ParseByteSize(value));
      } catch (const std::exception& e) {
        std::cerr << "qpx: --max-memory: " << e.what() << "\n";
        return false;
      }
    } else if (w == "--script-timeout" && words.size() >= 2) {
      char* end = nullptr;
      double seconds = std::strtod(words[1].c_str(), &end);
      // Rejects an empty value, trailing text such as "5s", zero, negative values and NaN.
      if (words[1].empty() || *end || !(seconds > 0)) {
        std::cerr << "qpx: --script-timeout needs a positive number of seconds\n";
        return false;
      }
      // Stored as the default for reports, not passed to a command.
      qpx::TqpxReport::DefaultScriptTimeLimit = seconds;
      words.erase(words.begin(), words.begin() + 2);
    } else {
      break;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // A bad global option exits with the usage status before any command is looked up.
  if (!TakeGlobalOptions(words)) return qpx::cli::kUsage;
  if (words.empty()) {
    // With no command, help goes to the error stream with the usage status.
    PrintHelp(std::cerr);
    return qpx::cli::kUsage;
  }
  if (words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
    PrintHelp(std::cout);
    return qpx::cli::kOk;
  }
  if (words[0] == "--version") {
    std::cout << "qpx " QPX_VERSION "\n";
    return qpx::cli::kOk;
  }
  // The longest command name that matches the leading words wins ("script parse" before "script").
  const Command* best = nullptr;
  size_t bestWords = 0;
  // Each name is split on spaces and compared word by word with the leading words. For "script run
  // x.pas", "script parse" fails on its second word and "script run" matches two words. Names
  // longer than the words, or no longer than the best match so far, are skipped, so among equally
  // long matches the first in the table wins.
  for (const Command& c : kCommands) {
    if (!c.name) break;
    std::vector<std::string> parts;
    for (const char* p = c.name; *p;) {
      const char* e = std::strchr(p, ' ');
      size_t n = e ? size_t(e - p) : std::strlen(p);
      parts.emplace_back(p, n);
      p += n;
      while (*p == ' ') ++p;
    }
    if (parts.size() > words.size() || parts.size() <= bestWords) continue;
    bool match = true;
    for (size_t i = 0; i < parts.size(); ++i) match = match && parts[i] == words[i];
    if (match) {
      best = &c;
      bestWords = parts.size();
    }
  }
  if (!best) {
    std::cerr << "qpx: unknown command '" << words[0] << "' (see qpx --help)\n";
    return qpx::cli::kUsage;
  }
  // Start-up registration: the string table (so lower layers' messages are translated) and the
  // classes templates are made of.
  qpx::qpxResources();
  qpx::RegisterReportClasses();
  qpx::RegisterBarcodeClasses();
  qpx::RegisterTableClasses();
  qpx::RegisterCrossClasses();
  // The command's Args get only the words after the matched name, e.g. just "x.pas".
  qpx::cli::Args args(std::vector<std::string>(words.begin() + long(bestWords), words.end()));
  try {
    return best->run(args, std::cout, std::cerr);
  } catch (const qpx::cli::UsageError& e) {
    std::cerr << "qpx " << best->name << ": " << e.text << "\nUsage: qpx " << best->name << " "
              << best->usage << "\n";
    return qpx::cli::kUsage;
  } catch (const qpx::Exception& e) {
    std::cerr << "qpx " << best->name << ": " << e.what() << "\n";
    return qpx::cli::kFailed;
  } catch (const std::exception& e) {
    std::cerr << "qpx " << best->name << ": " << e.what() << "\n";
    return qpx::cli::kFailed;
  }
}
