#pragma once
// TqsILParser: walks a language's grammar over a source text and builds its syntax tree.
//
// The walk backtracks, keeps the first recorded error, and is bounded: nesting deeper than
// kMaxNesting grammar levels and more than kStepsPerByte match steps per byte of source end the
// parse with an error at the position reached, so no input can exhaust the stack or run for ever.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/parser/SyntaxTree.h"
#include "script/parser/Tokenizer.h"

namespace qpx {
class FileAccessPolicy;
}

namespace qpx::script {

class TqsGrammar;

// Where the text of a `uses` unit comes from: the callback first, then the folder of the text that
// names it, then the first folder of IncludePath that holds a file of that name ("" is the current
// folder).
struct TqsUnitSource {
  std::function<bool(const std::string& unitName, std::string& unitText)> OnGetUnit;
  std::vector<std::string> IncludePath{std::string()};
  // The file the main text came from, if any: its units are looked for beside it, and it cannot
  // use itself.
  std::string MainFile;
  // Consulted for every unit read from a file (nullptr: any file may be read).
  const FileAccessPolicy* Access = nullptr;
};

class TqsILParser {
public:
  static constexpr int kMaxNesting = 2500;        // grammar items open at once
  static constexpr std::size_t kStepsPerByte = 2000;
  static constexpr int kMaxUnitDepth = 32;        // units that use units that use units...

  TqsILParser();
  ~TqsILParser();

  // Loads the grammar of that language and applies its settings; throws qpx::Exception
  // "Language '%s' not found" for an unknown name.
  void SelectLanguage(std::string_view name);
  const std::string& Language() const { return language_; }
  bool NeedDeclareVars() const;

  // Unit sources and the list of units already used (shared with the parsers of units); both
  // optional, both must outlive the parse.
  const TqsUnitSource* Units = nullptr;
  std::vector<std::string>* UsedUnits = nullptr;
  // Units being parsed now (the chain that leads to this text), shared like UsedUnits.
  std::vector<std::string>* OpenUnits = nullptr;
  // The folder of the text being parsed, where the units it names are looked for first.
  std::string Folder;

  // Parses a whole text; a first line "#language NAME" selects that language first. On failure
  // ErrorMsg/ErrorPos/ErrorUnit describe the first error and there is no tree.
  bool MakeILScript(std::string_view text);
  const std::string& ErrorMsg() const { return errorMsg_; }
  TextPos ErrorPos() const { return errorPos_; }
  const std::string& ErrorUnit() const { return errorUnit_; }
  std::unique_ptr<SyntaxTree> TakeILScript() { return std::move(tree_); }

  TqsParser& Tokenizer() { return tok_; }

  // Told the name of every rule that matched (for grammar coverage checks); optional.
  std::function<void(const std::string& rule)> OnRuleMatched;

private:
  class Walk;
  std::shared_ptr<const TqsGrammar> grammar_;
  std::string language_;
  TqsParser tok_;
  std::string errorMsg_;
  TextPos errorPos_;
  std::string errorUnit_;
  std::unique_ptr<SyntaxTree> tree_;
  int unitDepth_ = 0;
};

struct ParseResult {
  std::unique_ptr<SyntaxTree> tree;  // null on failure
  std::string errorMsg;
  TextPos errorPos;
  std::string errorUnit;
  bool Ok() const { return tree != nullptr; }
};

// Parses `text` in `language` (the four standard languages are registered first if needed).
// An unknown language throws qpx::Exception; syntax errors come back in the result.
ParseResult ParseScript(std::string_view text, std::string_view language = "PascalScript",
                        const TqsUnitSource* units = nullptr);

}  // namespace qpx::script
