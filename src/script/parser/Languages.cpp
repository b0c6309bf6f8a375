/*
 * Keeps a process-wide registry that maps language names, compared without case, to both the
 * grammar text and its compiled form. A shared mutex lets lookups run in parallel while a
 * registration holds it alone. Lookups return a copy of the text or a shared pointer to the
 * compiled grammar, and an unknown name throws through NotFound. The built-in grammars are added
 * once, and a name that is already registered is skipped.
 */
#include "script/parser/Languages.h"

#include <mutex>
#include <shared_mutex>

#include "platform/AsciiCase.h"
#include "platform/Error.h"
#include "platform/Texts.h"
#include "script/parser/Grammar.h"

namespace qpx::script {

// Generated at build time from src/script/grammars/*.xml.
struct EmbeddedGrammar {
  const char* name;
  const char* xml;
};
extern const EmbeddedGrammar kEmbeddedGrammars[];
extern const size_t kEmbeddedGrammarCount;

namespace {

// The text serves GetLanguage and the compiled form serves GetGrammar. A replacement swaps both
// under the exclusive lock, so a reader never sees one without the other.
struct Entry {
  std::string name;
  std::string grammar;
  std::shared_ptr<const TqsGrammar> compiled;
};

struct Registry {
  std::shared_mutex lock;
  std::vector<Entry> entries;
};

// A function-local static is built on first use with thread-safe initialisation, so any caller can
// reach the registry whatever the order in which files are initialised.
Registry& TheRegistry() {
  static Registry r;
  return r;
}

bool SameName(std::string_view a, std::string_view b) { return SameText(a, b); }

// Only the first "%s" of the translated message is replaced by the name; a translation without one
// is thrown unchanged.
[[noreturn]] void NotFound(std::string_view name) {
  std::string text = Tr("SLangNotFound", "Language '%s' not found");
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, name);
  throw Exception("SLangNotFound", text);
}

}  // namespace

void RegisterLanguage(std::string_view name, std::string_view grammar) {
  // Compiling before the lock is taken keeps readers unblocked during a compile, and if Compile
  // throws, the registry stays untouched.
  auto compiled = TqsGrammar::Compile(grammar);
  Registry& r = TheRegistry();
  std::unique_lock guard(r.lock);
  // An existing name is replaced in place, so it keeps its list position and first spelling:
  // registering "pascalscript" after "PascalScript" still lists "PascalScript".
  for (Entry& e : r.entries) {
    if (SameName(e.name, name)) {
      e.grammar.assign(grammar);
      e.compiled = std::move(compiled);
      return;
    }
  }
  r.entries.push_back(Entry{std::string(name), std::string(grammar), std::move(compiled)});
}

std::string GetLanguage(std::string_view name) {
  Registry& r = TheRegistry();
  std::shared_lock guard(r.lock);
  for (const Entry& e : r.entries)
    if (SameName(e.name, name)) return e.grammar;
  NotFound(name);
}

std::shared_ptr<const TqsGrammar> GetGrammar(std::string_view name) {
  Registry& r = TheRegistry();
  std::shared_lock guard(r.lock);
  for (const Entry& e : r.entries)
    if (SameName(e.name, name)) return e.compiled;
  NotFound(name);
}

std::vector<std::string> GetLanguageList() {
  Registry& r = TheRegistry();
  std::shared_lock guard(r.lock);
  std::vector<std::string> names;
  for (const Entry& e : r.entries)
    if (e.name.empty() || e.name[0] != '@') names.push_back(e.name);
  return names;
}

void RegisterStandardLanguages() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A grammar the host registered earlier under the same name stays.
    for (size_t i = 0; i < kEmbeddedGrammarCount; ++i) {
      bool present = false;
      {
        Registry& r = TheRegistry();
        std::shared_lock guard(r.lock);
        // The shared lock is released before RegisterLanguage takes the exclusive one;
        // std::shared_mutex cannot be upgraded, so holding both would deadlock.
        for (const Entry& e : r.entries) present = present || SameName(e.name, kEmbeddedGrammars[i].name);
      }
      if (!present) RegisterLanguage(kEmbeddedGrammars[i].name, kEmbeddedGrammars[i].xml);
    }
  });
}

}  // namespace qpx::script
