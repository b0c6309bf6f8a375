#pragma once
// A script language's grammar, compiled once from its XML into a graph of items that the parser
// walks. Rule references point straight at their rules; token texts are lower-cased up front.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/parser/SyntaxTree.h"

namespace qpx::script {

class TqsParser;

struct GrammarItem {
  enum Kind : unsigned char {
    kRule, kRef, kKeyword, kChar, kIdent, kNumber, kString, kFRString, kEol,
    kSequence, kSwitch, kOptionalSwitch, kOptional, kLoop, kOptionalLoop
  };
  Kind kind = kSequence;
  std::string name;       // element name (the rule's name for rules and references)
  std::string text;       // expected token, lower-cased; empty for any
  char separator = 0;     // loops: separator character, 0 for none
  std::string node;       // wrap what the item emitted into an element of this name
  std::string add;        // emit an element of this name holding the token
  std::string addText;    // ... with this text instead of the token
  bool hasAddText = false;
  int err = -1;           // index into TqsGrammar::Errors(), -1 for none
  bool term = false;      // an error recorded here may end an enclosing loop
  bool skipSpaces = true; // char: skip white space first
  bool forgive = false;   // loops: errors of later repetitions are forgiven
  const GrammarItem* ref = nullptr;  // kRef: the rule
  std::vector<const GrammarItem*> children;
};

class TqsGrammar {
public:
  // Reads a grammar document. Throws qpx::Exception "Invalid language definition" (with the reason
  // appended) for a grammar that cannot be used: malformed XML, no `program` rule, a reference to a
  // missing rule or error.
  static std::shared_ptr<const TqsGrammar> Compile(std::string_view xml);

  const std::string& Name() const { return name_; }
  const GrammarItem& Program() const { return *program_; }
  const std::string& Error(int index) const { return errors_[static_cast<size_t>(index)]; }
  const SyntaxNode& Types() const { return *types_; }
  bool NeedDeclareVars() const { return needDeclareVars_; }
  bool CaseSensitive() const { return caseSensitive_; }
  // Names of all rules (lower case), in document order.
  std::vector<std::string> RuleNames() const;
  // Resets the tokeniser and applies this language's settings and keywords to it.
  void ApplyTo(TqsParser& parser) const;

private:
  std::string name_;
  std::vector<std::pair<std::string, std::string>> settings_;  // lower-cased name, text
  std::vector<std::string> keywords_;
  std::vector<std::string> errors_;
  std::unique_ptr<SyntaxNode> types_;
  bool needDeclareVars_ = true;
  bool caseSensitive_ = false;
  std::vector<std::unique_ptr<GrammarItem>> items_;
  const GrammarItem* program_ = nullptr;
  friend class GrammarBuilder;
};

}  // namespace qpx::script
