#pragma once
// Body of the script run fuzz target, shared with the test that replays its kept inputs. The first
// byte picks the language; the rest is compiled and run under a time and statement limit, so that
// endless loops, deep recursion and huge allocations must end in an error, never a hang or crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/interp/Script.h"
#include "script/parser/Languages.h"

namespace qpx::fuzz {

class QuietDialogs : public TqsDialogs {
public:
  void ShowMessage(const std::string&) override {}
  void Print(const std::string&) override {}
  int MessageDlg(const std::string&, int, int) override { return 1; }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
};

// True when the run ended properly: a success, a quiet stop, or an error with a message.
inline bool ScriptRunOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  static const char* const kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
  static QuietDialogs quiet;
  script::RegisterStandardLanguages();
  TqsDialogs* old = SetScriptDialogs(&quiet);
  TqsScript prog;
  prog.SyntaxType = kLanguages[data[0] % 4];
  prog.Lines.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  prog.AddRTTI();
  bool ok = true;
  if (!prog.Compile()) {
    ok = !prog.ErrorMsg.empty();
  } else {
    prog.SetRunLimits(1.0, 500000);
    if (!prog.Execute()) ok = !prog.ErrorMsg.empty();
  }
  SetScriptDialogs(old);
  return ok;
}

}  // namespace qpx::fuzz
