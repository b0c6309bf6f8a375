#pragma once
// The process-wide string table: every user-visible text looked up by name ("propActive", "163").
// Filled from the built-in English table on creation, overlaid by language files, extended by the
// layers above with Add. Creating it installs it as the qpx::Tr lookup.
#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"

namespace qpx {

class TqpxResources {
public:
  // An empty table (tests); the process-wide one comes from qpxResources().
  TqpxResources();
  ~TqpxResources();
  TqpxResources(const TqpxResources&) = delete;
  TqpxResources& operator=(const TqpxResources&) = delete;

  // The text of `name` (ASCII case ignored), or the name itself when missing; a leading "!" is removed.
  std::string Get(std::string_view name) const;
  std::string Get(long id) const;
  // The text when present (without a leading "!"), else false.
  bool TryGet(std::string_view name, std::string& text) const;
  bool Contains(std::string_view name) const;
  std::size_t Count() const;

  // Adds an entry or replaces the text of an existing one (keeping its place).
  void Add(std::string_view name, std::string_view text);
  // Every line "name=text" (split at the first "="; CR LF or LF); lines with an empty name or text
  // are skipped.
  void AddStrings(std::string_view text);
  // Reads a table in the file format (root "Resources", children "StrRes" with Name and Text).
  // `sourceName` names the source in error messages.
  void AddXML(std::string_view text, const std::string& sourceName = "string table");
  // Nothing when the file does not exist; a malformed file throws TqpxInvalidXMLException naming it.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(Stream& stream, const std::string& sourceName = {});
  // Removes every entry.
  void Clear();
  // Adds the built-in English table.
  void AddBuiltin();

  // Language names found beside the program and in the data folder (files "*.lng": "german.lng" ->
  // "German"), sorted.
  const std::vector<std::string>& Languages() const noexcept { return languages_; }
  // The file of a language listed by Languages (ASCII case ignored), empty when unknown.
  std::string LanguageFile(std::string_view language) const;
  // Searches the folders for language files again (the first folder wins for a name found twice).
  void ScanLanguages(const std::vector<std::string>& folders);
  static constexpr const char* kLanguageExtension = ".lng";

  // "CodePage" of the last table read; 0 when none said.
  std::int32_t CodePage() const noexcept { return codePage_; }
  std::string HelpFile = "quillpress.html";

  // The script engine's message texts ("SLangNotFound" ... "SEventError"), refreshed from the table
  // after every table read. The script layer reads them here and may register a hook to be told.
  static const std::vector<std::string_view>& ScriptMessageNames();
  std::string ScriptMessage(std::string_view name) const;
  // Called (with this table) after every refresh; returns nothing to remove: hooks live as long as
  // the table.
  void AddRefreshHook(std::function<void(const TqpxResources&)> hook);

private:
  struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  void AddLocked(std::string_view name, std::string_view text);
  void RefreshScriptMessages();

  mutable std::shared_mutex mutex_;
  std::map<std::string, std::size_t, NameLess> names_;
  std::vector<std::string> values_;
  std::vector<std::string> languages_;
  std::map<std::string, std::string, NameLess> languageFiles_;
  std::int32_t codePage_ = 0;
  std::map<std::string, std::string, NameLess> scriptMessages_;
  std::vector<std::function<void(const TqpxResources&)>> hooks_;
};

// The process-wide table: created on first use with the built-in texts and the languages found beside
// the program, and installed as the qpx::Tr lookup.
TqpxResources& qpxResources();

// The built-in English table as XML text.
std::string_view BuiltinResourcesXML();

}  // namespace qpx
