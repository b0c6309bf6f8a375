/*
 * Gives tests one call that compiles and runs a script in a named language and returns what it
 * printed, along with any error text and position. CaptureDialogs writes every message, printed
 * line and message dialog into one string stream, one line each. Capture installs it as the script
 * dialogs and restores the previous set when destroyed. RunScript wraps a TqsScript between the
 * two.
 */
#pragma once
// Runs scripts with their messages captured.
#include <sstream>
#include <string>

#include "script/interp/Script.h"
#include "script/parser/Languages.h"

namespace qpx::test {

class CaptureDialogs : public TqsDialogs {
public:
  void ShowMessage(const std::string& text) override { out << text << '\n'; }
  void Print(const std::string& text) override { out << text << '\n'; }
  // Answers every message dialog with 1, after recording its text like any other message.
  int MessageDlg(const std::string& text, int, int) override {
    out << text << '\n';
    return 1;
  }
  // Every input prompt is refused: it returns false and leaves the answer string untouched.
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  std::ostringstream out;
};

// Captures the messages of everything run while it lives.
struct Capture {
  CaptureDialogs dialogs;
  TqsDialogs* old;
  Capture() : old(SetScriptDialogs(&dialogs)) {}
  ~Capture() { SetScriptDialogs(old); }
  std::string Text() const { return dialogs.out.str(); }
};

struct ScriptRunResult {
  bool compiled = false;
  bool ran = false;
  std::string output;
  std::string errorMsg;
  std::string errorPos;
};

inline ScriptRunResult RunScript(const std::string& language, const std::string& text) {
  script::RegisterStandardLanguages();
  Capture cap;
  TqsScript prog;
  prog.SyntaxType = language;
  prog.Lines = text;
  prog.AddRTTI();
  ScriptRunResult r;
  r.compiled = prog.Compile();
  // Execute runs only after a successful compile, so ran stays false whenever compiling fails.
  if (r.compiled) r.ran = prog.Execute();
  r.output = cap.Text();
  r.errorMsg = prog.ErrorMsg;
  r.errorPos = prog.ErrorPos;
  return r;
}

}  // namespace qpx::test
