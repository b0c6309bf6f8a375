// qpx script run: compiles a script and runs its main block; messages and prints go to stdout.
#include <fstream>
#include <ostream>
#include <sstream>

#include "Command.h"
#include "platform/Error.h"
#include "script/interp/Script.h"
#include "script/parser/Languages.h"

namespace qpx::cli {

namespace {

// Sends the script's messages to the command's output.
class StreamDialogs : public TqsDialogs {
public:
  StreamDialogs(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void ShowMessage(const std::string& text) override { out_ << text << '\n' << std::flush; }
  void Print(const std::string& text) override { out_ << text << '\n' << std::flush; }
  int MessageDlg(const std::string& text, int, int buttons) override {
    out_ << text << '\n' << std::flush;
    return (buttons & 1) ? 6 : 1;
  }
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string&) override {
    err_ << caption << ": " << prompt << " (no input in this mode)\n";
    return false;
  }

private:
  std::ostream& out_;
  std::ostream& err_;
};

std::string LanguageFor(const std::string& file) {
  auto dot = file.find_last_of('.');
  std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "js") return "JScript";
  if (ext == "vb" || ext == "vbs" || ext == "bas") return "BasicScript";
  if (ext == "cpp" || ext == "cs" || ext == "c") return "C++Script";
  return "PascalScript";
}

struct DialogsScope {
  explicit DialogsScope(TqsDialogs* d) : old(SetScriptDialogs(d)) {}
  ~DialogsScope() { SetScriptDialogs(old); }
  TqsDialogs* old;
};

}  // namespace

int RunScriptRun(Args& args, std::ostream& out, std::ostream& err) {
  std::optional<std::string> language = args.Option("language");
  std::string path;
  const std::string source = ReadSingleFileArgument(args, path);

  script::RegisterStandardLanguages();
  TqsScript prog;
  prog.SyntaxType = language.value_or(LanguageFor(path));
  prog.Lines = source;
  // Units named in the script are looked for beside it.
  prog.IncludePath = {path.substr(0, path.find_last_of('/') + 1)};
  prog.AddRTTI();

  StreamDialogs dialogs(out, err);
  DialogsScope scope(&dialogs);
  auto report = [&](const TqsScript& p) {
    err << (p.ErrorPos.empty() ? std::string("0:0") : p.ErrorPos) << ": " << p.ErrorMsg;
    if (!p.ErrorUnit.empty()) err << " (unit " << p.ErrorUnit << ")";
    err << "\n";
  };
  if (!prog.Compile()) {
    report(prog);
    return kFailed;
  }
  if (!prog.Execute()) {
    report(prog);
    return kFailed;
  }
  return kOk;
}

}  // namespace qpx::cli
