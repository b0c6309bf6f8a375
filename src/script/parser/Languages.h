#pragma once
// The process-wide registry of script languages: name -> grammar. Filled at start-up (the four
// standard languages through RegisterStandardLanguages) and only read afterwards.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qpx::script {

class TqsGrammar;

// Adds or replaces a language; the grammar is compiled here, so a broken one is refused at once
// with "Invalid language definition".
void RegisterLanguage(std::string_view name, std::string_view grammar);
// The grammar text of a language (names compare without case); throws qpx::Exception
// "Language '%s' not found".
std::string GetLanguage(std::string_view name);
// The compiled grammar, with the same error.
std::shared_ptr<const TqsGrammar> GetGrammar(std::string_view name);
// Registered names in registration order, without those that begin with "@".
std::vector<std::string> GetLanguageList();
// Registers "PascalScript", "C++Script", "BasicScript" and "JScript" from the grammars built into
// the library, leaving any language the host registered under one of those names. Safe to call
// more than once; the parser calls it before selecting a language.
void RegisterStandardLanguages();

}  // namespace qpx::script
