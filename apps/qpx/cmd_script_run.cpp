// qpx script run: compiles a script and runs its main block; messages and prints go to stdout.
// Ctrl-C stops the script with an error; --timeout S and --max-statements N bound the run.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "Command.h"
#include "platform/Error.h"
#include "platform/FileAccess.h"
#include "script/interp/Script.h"
#include "script/parser/Languages.h"

namespace qpx::cli {

namespace {

// Sends the script's messages to the command's output.
class StreamDialogs : public TqsDialogs {
public:
  StreamDialogs(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  // Each line is flushed at once, so the output is complete even when the script stops with an
  // error.
  void ShowMessage(const std::string& text) override { out_ << text << '\n' << std::flush; }
  void Print(const std::string& text) override { out_ << text << '\n' << std::flush; }
  int MessageDlg(const std::string& text, int, int buttons) override {
    out_ << text << '\n' << std::flush;
    // The second argument is ignored. The result is 6 when bit 0 of buttons is set, otherwise 1.
    return (buttons & 1) ? 6 : 1;
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string&) override {
    // Writes the prompt to the error stream and returns false, leaving the answer string
    // untouched.
    err_ << caption << ": " << prompt << " (no input in this mode)\n";
    return false;
  }

private:
  std::ostream& out_;
  std::ostream& err_;
};

std::string LanguageFor(const std::string& file) {
  // The extension is the text after the last dot, lower-cased. "a.VBS" gives BasicScript; a name
  // with no dot, or an unlisted extension, gives PascalScript.
  auto dot = file.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "js") return "JScript";
  if (ext == "vb" || ext == "vbs" || ext == "bas") return "BasicScript";
  if (ext == "cpp" || ext == "cs" || ext == "c") return "C++Script";
  return "PascalScript";
}

// Written from a signal handler, so the assertion below requires a lock-free atomic.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void OnInterrupt(int) { gInterrupted.store(true); }

// Ctrl-C sets the script's stop flag while the run lasts.
struct InterruptScope {
  // Clears any earlier interrupt, installs the handler and saves the previous SIGINT action in
  // old.
  InterruptScope() {
    gInterrupted.store(false);
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old);
  }
  // Restores the saved action, so Ctrl-C behaves as before once the run ends.
  ~InterruptScope() { sigaction(SIGINT, &old, nullptr); }
  struct sigaction old {};
};

// An absent option gives 0. Empty text, trailing characters, values that are not above 0, NaN and
// values above 1e9 throw a usage error. "2.5" gives 2.5, while "5s" and "0" fail.
double PositiveNumber(const std::optional<std::string>& text, const char* option) {
  if (!text) return 0;
  char* end = nullptr;
  double v = std::strtod(text->c_str(), &end);
  if (text->empty() || *end || !(v > 0) || v > 1e9) throw UsageError{std::string("--") + option + " needs a positive number"};
  return v;
}

struct DialogsScope {
  // Swaps in the given dialogs and keeps the previous ones, which the destructor puts back on
  // every return path.
  explicit DialogsScope(TqsDialogs* d) : old(SetScriptDialogs(d)) {}
  ~DialogsScope() { SetScriptDialogs(old); }
  TqsDialogs* old;
};

}  // namespace

int RunScriptRun(Args& args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> language = args.Option("language");
  const double timeout = PositiveNumber(args.Option("timeout"), "timeout");
  const double maxStatements = PositiveNumber(args.Option("max-statements"), "max-statements");
  std::string path;
  const std::string source = ReadSingleFileArgument(args, path);

  script::RegisterStandardLanguages();
  TqsScript prog;
  // --language overrides the language chosen from the file extension.
  prog.SyntaxType = language.value_or(LanguageFor(path));
  prog.Lines = source;
  // Units named in the script are looked for beside it (and, under --sandbox, only there).
  prog.IncludePath = {path.substr(0, path.find_last_of('/') + 1)};
  prog.SourceFile = path;
  // A copy of the process policy. Setting a template folder here affects only this script, and
  // only when the policy is restricted and has no folder yet.
  FileAccessPolicy access = FileAccessPolicy::Process();
  if (access.Restricted() && access.TemplateFolder().empty())
    access.SetTemplateFolder(std::filesystem::path(path).parent_path());
  prog.FileAccess = &access;
  prog.AddRTTI();

  StreamDialogs dialogs(out, err);
  // Declared after dialogs, so the old dialogs are restored before dialogs is destroyed.
  DialogsScope scope(&dialogs);
  auto report = [&](const TqsScript& p) {
    // The format is "position: message (unit U)"; an empty position prints as "0:0".
    err << (p.ErrorPos.empty() ? std::string("0:0") : p.ErrorPos) << ": " << p.ErrorMsg;
    if (!p.ErrorUnit.empty()) err << " (unit " << p.ErrorUnit << ")";
    err << "\n";
  };
  if (!prog.Compile()) {
    report(prog);
    return kFailed;
  }
  // The Ctrl-C handler is installed only after compiling succeeds, for the duration of Execute.
  InterruptScope interrupt;
  prog.SetStopFlag(&gInterrupted, "Script stopped: interrupted");
  // maxStatements is at most 1e9, so the conversion to int64 keeps its whole part.
  prog.SetRunLimits(timeout, static_cast<std::int64_t>(maxStatements));
  if (!prog.Execute()) {
    report(prog);
    return kFailed;
  }
  return kOk;
}

}  // namespace qpx::cli
