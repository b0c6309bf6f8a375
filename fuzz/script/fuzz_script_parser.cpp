// Feeds arbitrary text to the script parser; the first byte picks the language. Every parse must
// end with a tree or an error with a position, and a tree must survive its text form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/parser/ILCode.h"
#include "script/parser/ILParser.h"
#include "script/parser/Languages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kLanguages[] = {"PascalScript", "C++Script", "BasicScript", "JScript"};
  qpx::script::RegisterStandardLanguages();
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  qpx::script::ParseResult r = qpx::script::ParseScript(text, kLanguages[data[0] % 4]);
  if (!r.Ok()) {
    if (!r.errorPos.Valid() || r.errorMsg.empty()) std::abort();
    return 0;
  }
  std::string il = qpx::script::ILCodeText(*r.tree);
  if (qpx::script::ILCodeText(*qpx::script::ReadILCodeText(il)) != il) std::abort();
  return 0;
}
