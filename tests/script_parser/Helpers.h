#pragma once
#include <fstream>
#include <sstream>
#include <string>

#include "script/parser/ILCode.h"
#include "script/parser/ILParser.h"
#include "script/parser/Languages.h"

namespace qpx::script::test {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string DataPath(const std::string& name) {
  return std::string(QPX_TEST_DATA) + "/script_parser/" + name;
}

// "line:column: message" of a failed parse, or the IL text of a good one.
inline std::string Outcome(const std::string& text, const std::string& language) {
  ParseResult r = ParseScript(text, language);
  if (!r.Ok()) return r.errorPos.ToString() + ": " + r.errorMsg;
  return ILCodeText(*r.tree);
}

}  // namespace qpx::script::test
