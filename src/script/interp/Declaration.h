#pragma once
// Host functions, methods and constructors are declared in PascalScript syntax whatever the
// language of the script that calls them: "procedure Inc(var i: Integer; incr: Integer = 1)".
#include <string>
#include <vector>

namespace qpx::script {

struct DeclaredParam {
  std::string name;
  std::string typeName;     // empty when the declaration gives none (then Variant)
  bool isVar = false;
  bool isConst = false;
  bool hasDefault = false;
  // The default as written: a number, a negative number, a quoted string or a constant's name.
  std::string defaultText;
};

struct Declaration {
  bool isMacro = false;
  bool isFunction = false;
  std::string name;
  std::vector<DeclaredParam> params;
  std::string resultType;  // functions only
};

// Parses a declaration; throws qpx::Exception naming the text on malformed input.
Declaration ParseDeclaration(const std::string& text);

}  // namespace qpx::script
