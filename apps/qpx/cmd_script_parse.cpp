// qpx script parse: parses a script and prints its first syntax error or its syntax tree.
#include <fstream>
#include <ostream>
#include <sstream>

#include "Command.h"
#include "platform/Error.h"
#include "script/parser/ILCode.h"
#include "script/parser/ILParser.h"
#include "script/parser/Languages.h"

namespace qpx::cli {

int RunScriptParse(Args& args, std::ostream& out, std::ostream& err) {
  const bool il = args.Flag("il");
  const std::string language = args.Option("language").value_or("PascalScript");
  std::string path;
  const std::string source = ReadSingleFileArgument(args, path);

  script::RegisterStandardLanguages();
  // Units named in the script are looked for beside it.
  script::TqsUnitSource units;
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  units.IncludePath = {folder};
  script::ParseResult r = script::ParseScript(source, language, &units);
  if (!r.Ok()) {
    err << r.errorPos.ToString() << ": " << r.errorMsg;
    if (!r.errorUnit.empty()) err << " (unit " << r.errorUnit << ")";
    err << "\n";
    return kFailed;
  }
  if (il) out << script::ILCodeText(*r.tree);
  return kOk;
}

}  // namespace qpx::cli
