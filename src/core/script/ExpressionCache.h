#pragma once
// The expression cache of a report: every expression text is compiled once into a small function of
// the report's script language (in a private program whose parent is the report's script) and then
// only called. Entries live until the next script preparation clears them.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "meta/Value.h"

namespace qpx {

class TqsScript;
class TqsProcVariable;

class TqpxExpressionCache {
public:
  explicit TqpxExpressionCache(TqsScript& mainScript);
  ~TqpxExpressionCache();
  TqpxExpressionCache(const TqpxExpressionCache&) = delete;
  TqpxExpressionCache& operator=(const TqpxExpressionCache&) = delete;

  // Empties the cache and the private program.
  void Clear();
  // Evaluates `expression` with `parent` as the program whose names it sees. On failure the value is
  // null and `errorMessage` says why (empty on success); `floatDivByZero` tells whether the failure
  // was a floating-point division by zero (as opposed to `div`, `mod` or anything else).
  Value Calc(const std::string& expression, TqsScript* parent, std::string& errorMessage,
             bool* floatDivByZero = nullptr);

  // Keys compare with case unless switched off; switching merges keys that become equal.
  bool CaseSensitive() const noexcept { return caseSensitive_; }
  void SetCaseSensitive(bool value);
  const std::string& ScriptLanguage() const noexcept { return language_; }
  void SetScriptLanguage(const std::string& value) { language_ = value; }

  // The private program the wrappers are compiled into (names registered here are seen by
  // expressions only, before those of the report's script).
  TqsScript& Program();

  std::size_t Count() const noexcept { return entries_.size(); }
  // How many wrapper compilations ran since creation (tests watch it to see a hit).
  std::size_t CompileCount() const noexcept { return compiles_; }
  // The name of the cached function for a key, or "" (tests).
  std::string EntryName(const std::string& key) const;

  // The wrapper text of expression number `n` in a language; "" for a language none of the four.
  static std::string WrapperText(const std::string& language, const std::string& expression, std::size_t n);

private:
  struct KeyLess {
    const bool* caseSensitive;
    bool operator()(const std::string& a, const std::string& b) const;
  };
  TqsProcVariable* Compile(const std::string& expression, std::string& errorMessage);

  TqsScript& mainScript_;
  std::unique_ptr<TqsScript> script_;
  bool caseSensitive_ = true;
  std::map<std::string, TqsProcVariable*, KeyLess> entries_;
  std::string language_;
  std::size_t compiles_ = 0;
  // One owner tag per compilation, so that a failed one can be taken out of the program alone.
  std::vector<std::unique_ptr<char>> tags_;
};

}  // namespace qpx
