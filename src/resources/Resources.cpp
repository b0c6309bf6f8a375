/*
 * Keeps a name-to-text table that ignores ASCII case: names_ maps each name to a slot in values_,
 * so replacing a text keeps its slot. Entries come from "name=text" lines, from XML tables (a
 * Resources root with StrRes children) and from the built-in table. After each XML read, even a
 * failed one, the script-message cache is rebuilt and the refresh hooks run outside the lock. One
 * shared_mutex guards the state: readers take it shared and writers take it unique. qpxResources
 * builds the process-wide table once and installs TableLookup as the text lookup.
 */
#include "resources/Resources.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/Texts.h"
#include "xml/XML.h"

namespace qpx {

namespace {


// Only one leading "!" is removed: "!!x" gives "!x", and an empty string stays empty.
std::string StripBang(std::string s) {
  if (!s.empty() && s[0] == '!') s.erase(0, 1);
  return s;
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte's top bits (0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3,
    // 11110xxx 4). A continuation byte or any other pattern in lead position gives 0, which is
    // rejected.
    std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // Lead bytes C0 and C1 can only start overlong two-byte forms of ASCII, so they are refused.
    if (len == 2 && b < 0xC2) return false;
    // Each following byte must have the form 10xxxxxx.
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// RefreshScriptMessages copies these names into scriptMessages_, and ScriptMessageNames hands this
// vector out.
const std::vector<std::string_view> kScriptMessageNames = {
    "SLangNotFound",  "SInvalidLanguage", "SIdRedeclared",   "SUnknownType",      "SIncompatibleTypes",
    "SIdUndeclared",  "SClassRequired",   "SIndexRequired",  "SStringError",      "SClassError",
    "SArrayRequired", "SVarRequired",     "SNotEnoughParams", "STooManyParams",   "SLeftCantAssigned",
    "SForError",      "SEventError"};

// Installed as the text lookup: a table entry wins; otherwise the caller's fallback is used with
// its leading "!" stripped.
std::string TableLookup(std::string_view name, std::string_view fallback) {
  std::string text;
  if (qpxResources().TryGet(name, text)) return text;
  return StripBang(std::string(fallback));
}

}  // namespace

// Compares ASCII-lowered bytes as unsigned, and a prefix sorts first ("ab" < "ABC"). Names that
// differ only in case compare equal, so "propActive" and "PROPACTIVE" are one key. is_transparent
// lets find take a string_view without building a string.
bool TqpxResources::NameLess::operator()(std::string_view a, std::string_view b) const noexcept {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = AsciiLower(a[i]), y = AsciiLower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

TqpxResources::TqpxResources() = default;
TqpxResources::~TqpxResources() = default;

bool TqpxResources::TryGet(std::string_view name, std::string& text) const {
  std::shared_lock lock(mutex_);
  auto it = names_.find(name);
  if (it == names_.end()) return false;
  // The stored value keeps its "!"; it is stripped only on read.
  text = StripBang(values_[it->second]);
  return true;
}

std::string TqpxResources::Get(std::string_view name) const {
  std::string text;
  if (TryGet(name, text)) return text;
  // A missing name comes back as itself minus a leading "!": Get("!Foo") gives "Foo".
  return StripBang(std::string(name));
}

// Numeric ids are stored under decimal names: 163 is looked up as "163".
std::string TqpxResources::Get(long id) const { return Get(std::to_string(id)); }

bool TqpxResources::Contains(std::string_view name) const {
  std::shared_lock lock(mutex_);
  return names_.find(name) != names_.end();
}

std::size_t TqpxResources::Count() const {
  std::shared_lock lock(mutex_);
  return names_.size();
}

// The caller must hold the unique lock. Replacement assigns in place; slot indexes stay valid
// because values_ only grows until Clear empties both containers.
void TqpxResources::AddLocked(std::string_view name, std::string_view text) {
  auto it = names_.find(name);
  if (it != names_.end()) {
    values_[it->second].assign(text);
    return;
  }
  values_.emplace_back(text);
  names_.emplace(std::string(name), values_.size() - 1);
}

void TqpxResources::Add(std::string_view name, std::string_view text) {
  std::unique_lock lock(mutex_);
  AddLocked(name, text);
}

void TqpxResources::AddStrings(std::string_view text) {
  std::unique_lock lock(mutex_);
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is still read; a trailing "\n" ends the loop with no extra
    // empty line.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t eq = line.find('=');
    // Lines with no "=", such as "=x" or "x=", are skipped. "a=b=c" gives the name "a" and the
    // text "b=c".
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == line.size()) continue;
    AddLocked(line.substr(0, eq), line.substr(eq + 1));
  }
}

void TqpxResources::AddXML(std::string_view text, const std::string& sourceName) {
  MemoryStream s{std::string(text)};
  LoadFromStream(s, sourceName);
}

void TqpxResources::LoadFromFile(const std::string& fileName) {
  std::error_code ec;
  // A missing file, or an error while checking for it, returns silently; the error_code overload
  // does not throw.
  if (!std::filesystem::exists(fileName, ec)) return;
  // Anything but a regular file (a FIFO, /dev/zero) is refused by the stream.
  FileStream f(fileName, FileStream::Mode::Read);
  LoadFromStream(f, fileName);
}

void TqpxResources::LoadFromStream(Stream& stream, const std::string& sourceName) {
  TqpxXMLDocument doc;
  try {
    // A failed parse still refreshes the script messages and runs the hooks before the exception
    // is rethrown.
    doc.LoadFromStream(stream, false, sourceName);
  } catch (...) {
    RefreshScriptMessages();
    throw;
  }
  const TqpxXMLItem& root = doc.Root();
  // The root must equal "Resources" ignoring case: same length, and neither name orders before the
  // other. Any other root adds nothing, but the messages are still refreshed.
  bool isTable = root.Name.size() == 9 && !NameLess{}(root.Name, "Resources") && !NameLess{}("Resources", root.Name);
  if (isTable) {
    std::int32_t codePage = 0;
    bool codePageSet = false;
    if (root.PropExists("CodePage")) {
      std::string cp = root.GetProp("CodePage");
      std::size_t used = 0;
      long long v = 0;
      // "1252" is accepted. "12x" fails because used is 2, not 3. An empty value or one outside
      // the int32 range also fails with FormatError.
      bool ok = !cp.empty();
      try {
        v = std::stoll(cp, &used);
      } catch (...) {
        ok = false;
      }
      if (!ok || used != cp.size() || v < INT32_MIN || v > INT32_MAX)
      {
        std::string msg = Tr("SInvalidInteger", "'%s' is not a valid integer value");
        // Only the first "%s" is replaced by the bad value.
        if (std::size_t at = msg.find("%s"); at != std::string::npos) msg.replace(at, 2, cp);
        msg += " (" + (sourceName.empty() ? std::string() : "\"" + sourceName + "\", ") + "attribute CodePage)";
        throw FormatError("SInvalidInteger", msg);
      }
      codePage = static_cast<std::int32_t>(v);
      codePageSet = true;
    }
    // The code page is parsed before locking, so a bad value throws while the table is still
    // unchanged.
    std::unique_lock lock(mutex_);
    // Without a CodePage attribute, the previous codePage_ is kept.
    if (codePageSet) codePage_ = codePage;
    for (std::size_t i = 0; i < root.Count(); ++i) {
      const TqpxXMLItem& e = root[i];
      // Children not named StrRes (ignoring case) are skipped.
      if (e.Name.size() != 6 || NameLess{}(e.Name, "StrRes") || NameLess{}("StrRes", e.Name)) continue;
      std::string name = e.GetProp("Name");
      std::string text = e.GetProp("Text");
      if (doc.OldVersion) {
        // Old tables hold UTF-8 bytes read as single-byte text: take the bytes back.
        std::string bytes = Utf8ToCp1252(text);
        // The converted bytes are used only when they form valid UTF-8; otherwise the text stays
        // as read. The name is handled the same way.
        if (IsValidUtf8(bytes)) text = std::move(bytes);
        std::string nameBytes = Utf8ToCp1252(name);
        if (IsValidUtf8(nameBytes)) name = std::move(nameBytes);
      }
      // Entries with an empty name are dropped here; an empty text is kept, unlike in AddStrings.
      if (name.empty()) continue;
      AddLocked(name, text);
    }
  }
  RefreshScriptMessages();
}

void TqpxResources::Clear() {
  std::unique_lock lock(mutex_);
  names_.clear();
  values_.clear();
}

void TqpxResources::AddBuiltin() { AddXML(BuiltinResourcesXML(), "built-in string table"); }

void TqpxResources::ScanLanguages(const std::vector<std::string>& folders) {
  // Keys ignore case and emplace leaves an existing key alone, so the first folder wins for a name
  // found twice.
  std::map<std::string, std::string, NameLess> found;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // Missing or empty folders are skipped, and an iterator error ends the scan of that folder.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) continue;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
      const auto& p = it->path();
      std::string ext = p.extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), AsciiLower);
      std::error_code fec;
      // The extension is lowered before comparing, so "German.LNG" matches.
      if (ext != kLanguageExtension || !it->is_regular_file(fec)) continue;
      std::string name = p.stem().string();
      std::transform(name.begin(), name.end(), name.begin(), AsciiLower);
      if (name.empty()) continue;
      // The stem is lowered, then an ASCII first letter is capitalised: "GERMAN.lng" becomes
      // "German".
      if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
      found.emplace(std::move(name), p.string());
    }
  }
  std::vector<std::string> names;
  for (const auto& [name, file] : found) names.push_back(name);
  std::sort(names.begin(), names.end());
  // The folders are scanned without the lock; it is held only to publish the results.
  std::unique_lock lock(mutex_);
  languages_ = std::move(names);
  languageFiles_ = std::move(found);
}

std::string TqpxResources::LanguageFile(std::string_view language) const {
  std::shared_lock lock(mutex_);
  auto it = languageFiles_.find(language);
  return it == languageFiles_.end() ? std::string() : it->second;
}

const std::vector<std::string_view>& TqpxResources::ScriptMessageNames() { return kScriptMessageNames; }

std::string TqpxResources::ScriptMessage(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto it = scriptMessages_.find(name);
  if (it != scriptMessages_.end()) return it->second;
  // An unknown name, or one not yet refreshed, comes back as itself.
  return std::string(name);
}

void TqpxResources::AddRefreshHook(std::function<void(const TqpxResources&)> hook) {
  // An empty function is ignored.
  if (!hook) return;
  {
    std::unique_lock lock(mutex_);
    hooks_.push_back(hook);
  }
  // The new hook runs once at once, after the lock is released, so it can call methods that take
  // the lock.
  hook(*this);
}

void TqpxResources::RefreshScriptMessages() {
  // The hooks are copied under the lock and called after it is released, so a hook can read the
  // table without deadlocking.
  std::vector<std::function<void(const TqpxResources&)>> hooks;
  {
    std::unique_lock lock(mutex_);
    for (std::string_view n : kScriptMessageNames) {
      auto it = names_.find(n);
      // A name missing from the table maps to itself.
      scriptMessages_[std::string(n)] = it != names_.end() ? StripBang(values_[it->second]) : std::string(n);
    }
    hooks = hooks_;
  }
  for (auto& h : hooks) h(*this);
}

TqpxResources& qpxResources() {
  // Runs once, under thread-safe static initialisation. It loads the built-in table, then scans
  // ProgramDir before DataDir, so the program folder wins a duplicate language name.
  static TqpxResources* table = [] {
    // Never destroyed: texts may still be asked for while other static objects shut down.
    auto* t = new TqpxResources();
    t->AddBuiltin();
    t->ScanLanguages({ProgramDir().string(), DataDir().string()});
    return t;
  }();
  // This is a separate static, so the lookup is installed once and only after the table exists;
  // TableLookup calling qpxResources then gets the built table.
  static const bool installed = [] {
    SetTextLookup(&TableLookup);
    return true;
  }();
  (void)installed;
  return *table;
}

}  // namespace qpx
