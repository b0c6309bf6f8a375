/*
 * Reads and writes INI-style settings files, keeping every original line byte for byte unless its
 * value changes. IniFile::Parse sorts lines into sections of entries, comments, blanks and
 * unreadable lines, each with its raw text. Serialise writes stored raw text back, and rebuilds
 * from key and encoded value only the entries whose raw text Set cleared. SettingsStore maps a
 * registry-like path to a file and base section and caches one parsed IniFile keyed on a stat
 * stamp. Every write method calls Current() first, so the cache is fresh, then Store(), which
 * replaces the whole file and records the new stamp.
 */
#include "platform/Settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "platform/AsciiCase.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Texts.h"

namespace fs = std::filesystem;

namespace qpx {

namespace {

// Caps the warnings kept per parse; any further ones are only counted and reported in one summary
// line.
constexpr std::size_t kMaxWarnings = 100;
// 16 MiB, passed to ReadFileText as the largest file Current will read.
constexpr std::uintmax_t kMaxIniSize = 16ull * 1024 * 1024;


// Compares the prefix without regard to ASCII case; a string shorter than the prefix never
// matches.
bool StartsWithText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// Leaves '\n' alone because Parse has already split on it; a CR ending a CR LF line is stripped
// here, so it never reaches a key or value.
std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A leading or trailing space or tab would be lost to Trim on re-read, a leading quote would make
// DecodeValue unescape the value, and control bytes could break the line, so these values get
// quoted.
bool NeedsQuotes(std::string_view v) {
  if (v.empty()) return false;
  if (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t' || v.front() == '"') return true;
  return std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Round-trips with DecodeValue: a value " a" is written as " a" in quotes, a tab inside as \t,
// byte 0x01 as \x01, while a"b stays bare because NeedsQuotes is false.
std::string EncodeValue(std::string_view v) {
  if (!NeedsQuotes(v)) return std::string(v);
  std::string out = "\"";
  for (char c : v) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char buf[8];
          // Two uppercase hex digits, so 0x7F becomes \x7F; the four characters and terminator fit
          // in the 8-byte buffer.
          std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Gives 0 to 15 for a hex digit in either case, and -1 for anything else.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Only a value wrapped in double quotes is unescaped. An unknown escape keeps its backslash and a
// lone trailing backslash stays, so text written by hand is not silently altered.
std::string DecodeValue(std::string_view v) {
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return std::string(v);
  v = v.substr(1, v.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    // Moves i past the escape letter, so the loop's increment lands on the next character.
    char n = v[++i];
    switch (n) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x':
        // Needs two hex digits after the 'x'; otherwise the literal backslash and x are kept and
        // decoding continues after the x.
        if (i + 2 < v.size() + 0 && HexDigit(v[i + 1]) >= 0 && HexDigit(v[i + 2]) >= 0) {
          out += static_cast<char>(HexDigit(v[i + 1]) * 16 + HexDigit(v[i + 2]));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      case '\\':
      case '"': out += n; break;
      default: out += '\\', out += n;
    }
  }
  return out;
}

// Rejects keys that Parse would read back as something else: '=' would split the key, a leading
// '[' would start a header, and a leading ';' or '#' a comment.
std::string CheckedKey(std::string_view key) {
  std::string_view k = Trim(key);
  if (k.empty() || k.find_first_of("=\n\r") != std::string_view::npos || k.front() == '[' || k.front() == ';' ||
      k.front() == '#' || k.find('\0') != std::string_view::npos)
    throw Exception(Tr("qpxBadSettingName", "invalid settings key") + ": \"" + std::string(key) + "\"");
  return std::string(k);
}

// An empty section is allowed, since it names the entries before the first header; a ']' would end
// the header early.
std::string CheckedSection(std::string_view section) {
  std::string_view s = Trim(section);
  if (s.find_first_of("]\n\r") != std::string_view::npos || s.find('\0') != std::string_view::npos)
    throw Exception(Tr("qpxBadSettingSection", "invalid settings section") + ": \"" + std::string(section) + "\"");
  return std::string(s);
}

}  // namespace

// ---- IniFile

IniFile IniFile::Parse(std::string_view text, std::string_view source) {
  IniFile ini;
  // Removes the three-byte marker so it never becomes part of the first key or header.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
    ini.bom_ = true;  // written back: other editors may rely on it
  }
  ini.sections_.push_back(Section{});  // entries before the first header
  // current points into sections_, so it is re-pointed after each push_back, which may move the
  // sections.
  Section* current = &ini.sections_.front();
  std::size_t lineNo = 0, dropped = 0;
  // Reads lineNo when called, so each warning names the line being parsed.
  auto warn = [&](const std::string& what) {
    if (ini.warnings_.size() < kMaxWarnings) ini.warnings_.push_back(std::string(source) + ":" + std::to_string(lineNo) + ": " + what);
    else ++dropped;
  };
  // The lineNo == 0 test gives empty text one pass; that pass yields a single blank line, which
  // the cleanup below removes.
  while (!text.empty() || lineNo == 0) {
    std::size_t eol = text.find('\n');
    std::string_view raw = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++lineNo;
    // Lines keep their bytes exactly, a CR of a CR LF included; new lines follow the first one.
    if (lineNo == 1) ini.crlf_ = !raw.empty() && raw.back() == '\r';
    // raw is what gets written back; the trimmed t is used only to classify the line.
    std::string_view t = Trim(raw);
    Line line;
    line.raw = std::string(raw);
    // A NUL byte makes the line unreadable before any other check.
    if (raw.find('\0') != std::string_view::npos) {
      line.kind = Line::Unreadable;
      warn(Tr("qpxIniBinary", "binary data in a settings line; kept unchanged"));
    } else if (t.empty()) {
      line.kind = Line::Blank;
    } else if (t.front() == ';' || t.front() == '#') {
      line.kind = Line::Comment;
    } else if (t.front() == '[') {
      std::size_t close = t.find(']');
      std::string_view rest = close == std::string_view::npos ? std::string_view() : Trim(t.substr(close + 1));
      std::string name(close == std::string_view::npos ? std::string_view() : Trim(t.substr(1, close - 1)));
      // Text after ']' must be a comment: "[a] ; note" opens section a, while "[a] b" or "[a" is
      // kept unreadable.
      if (close == std::string_view::npos || (!rest.empty() && rest.front() != ';' && rest.front() != '#')) {
        line.kind = Line::Unreadable;
        warn(Tr("qpxIniBadSection", "malformed section header; kept unchanged"));
      } else if (name.empty()) {
        line.kind = Line::Unreadable;
        warn(Tr("qpxIniEmptySection", "section without a name; kept unchanged"));
      } else {
        // The match ignores case, so a later "[form1]" continues "[Form1]"; the later header line
        // is not stored, and its entries are written back under the first header.
        Section* existing = ini.Find(name);
        if (existing) {
          current = existing;  // a repeated section continues the first one
        } else {
          ini.sections_.push_back(Section{name, true, std::string(raw), {}});
          current = &ini.sections_.back();
        }
        // Skips storing the header as a line, since Serialise writes it from headerRaw.
        continue;
      }
    } else if (std::size_t eq = t.find('='); eq != std::string_view::npos && !Trim(t.substr(0, eq)).empty()) {
      line.kind = Line::Entry;
      line.key = std::string(Trim(t.substr(0, eq)));
      // The value is trimmed before decoding, so only spaces inside quotes survive.
      line.value = DecodeValue(Trim(t.substr(eq + 1)));
    } else {
      line.kind = Line::Unreadable;
      warn(Tr("qpxIniBadLine", "not a section, entry or comment; kept unchanged"));
    }
    current->lines.push_back(std::move(line));
    if (eol == std::string_view::npos) break;
  }
  // A file ending in a line break has no last empty line of its own.
  for (Section& s : ini.sections_)
    while (&s == &ini.sections_.back() && !s.lines.empty() && s.lines.back().kind == Line::Blank && s.lines.back().raw.empty())
      s.lines.pop_back();
  // One summary line stands for every warning past kMaxWarnings.
  if (dropped) ini.warnings_.push_back(std::string(source) + ": " + std::to_string(dropped) + " more warnings");
  return ini;
}

std::string IniFile::Serialise() const {
  // Used only for text built here: new headers and changed entries. Kept raw lines get "\n" alone,
  // since their raw text still holds any CR.
  const char* eol = crlf_ ? "\r\n" : "\n";
  std::string out;
  if (bom_) out = "\xEF\xBB\xBF";
  // True at the start of output, after only the marker, or after a blank line in either
  // line-ending style, so a new header gets exactly one separating blank line.
  auto endsWithEmptyLine = [&] {
    return out.empty() || out == "\xEF\xBB\xBF" || (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) ||
           (out.size() >= 3 && out.compare(out.size() - 3, 3, "\n\r\n") == 0);
  };
  for (const Section& s : sections_) {
    if (s.hasHeader) {
      // An empty headerRaw marks a section created by Set rather than read from the file.
      if (s.headerRaw.empty()) {
        if (!endsWithEmptyLine()) out += eol;  // a new section stands apart from the one before
        out += "[" + s.name + "]" + eol;
      } else {
        out += s.headerRaw + "\n";
      }
    }
    for (const Line& l : s.lines) {
      // Set clears raw on an entry it adds or changes, so only those entries are rebuilt, with the
      // value encoded.
      if (l.kind == Line::Entry && l.raw.empty()) out += l.key + "=" + EncodeValue(l.value) + eol;
      else out += l.raw + "\n";
    }
  }
  return out;
}

// Linear search ignoring case; the first match wins, and the headerless section's empty name
// matches only an empty name.
IniFile::Section* IniFile::Find(std::string_view name) {
  for (Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::Find(std::string_view name) const {
  for (const Section& s : sections_)
    if (SameText(s.name, name)) return &s;
  return nullptr;
}

// The first matching entry wins; any later duplicates are never returned.
std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const Section* s = Find(Trim(section));
  if (!s) return std::nullopt;
  key = Trim(key);
  for (const Line& l : s->lines)
    if (l.kind == Line::Entry && SameText(l.key, key)) return l.value;
  return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // Validation throws before anything in the document changes.
  std::string name = CheckedSection(section), k = CheckedKey(key);
  Section* s = Find(name);
  if (!s) {
    // Entries without a section must stand before the first header.
    if (name.empty()) s = &*sections_.insert(sections_.begin(), Section{});
    else s = &sections_.emplace_back(Section{name, true, {}, {}});
  }
  bool done = false;
  // Keeps the first matching entry and removes the rest; erase returns the next iterator, so the
  // increment is skipped.
  for (auto it = s->lines.begin(); it != s->lines.end();) {
    if (it->kind == Line::Entry && SameText(it->key, k)) {
      if (done) {
        it = s->lines.erase(it);  // later duplicates would contradict the new value
        continue;
      }
      // An unchanged value keeps its raw line, so its spacing, quoting and case are written back
      // exactly.
      if (it->value != value) {
        it->raw.clear();
        it->value = std::string(value);
      }
      done = true;
    }
    ++it;
  }
  if (done) return;
  Line l;
  l.kind = Line::Entry;
  l.key = k;
  l.value = std::string(value);
  // New entries go after the section's last entry, before trailing blank lines and comments.
  auto pos = s->lines.end();
  while (pos != s->lines.begin() && std::prev(pos)->kind == Line::Blank) --pos;
  // With lines a=1, blank, blank, the new entry goes in at index 1.
  s->lines.insert(pos, std::move(l));
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = Find(Trim(section));
  if (!s) return false;
  key = Trim(key);
  // Removes every matching entry, duplicates included; the section and its header stay even when
  // it is left empty.
  auto n = std::erase_if(s->lines, [&](const Line& l) { return l.kind == Line::Entry && SameText(l.key, key); });
  return n > 0;
}

bool IniFile::EraseSection(std::string_view section) {
  section = Trim(section);
  // Removes every section of that name, together with its comments and unreadable lines.
  auto n = std::erase_if(sections_, [&](const Section& s) { return SameText(s.name, section); });
  return n > 0;
}

bool IniFile::SectionExists(std::string_view section) const {
  const Section* s = Find(Trim(section));
  // The headerless section counts only if it holds an entry.
  return s && (s->hasHeader || std::any_of(s->lines.begin(), s->lines.end(), [](const Line& l) { return l.kind == Line::Entry; }));
}

std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> out;
  for (const Section& s : sections_)
    if (s.hasHeader) out.push_back(s.name);
  return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> out;
  if (const Section* s = Find(Trim(section)))
    for (const Line& l : s->lines)
      if (l.kind == Line::Entry) out.push_back(l.key);
  return out;
}

std::vector<std::string> IniFile::SectionValues(std::string_view section) const {
  std::vector<std::string> out;
  if (const Section* s = Find(Trim(section)))
    for (const Line& l : s->lines)
      if (l.kind == Line::Entry) out.push_back(l.key + "=" + l.value);
  return out;
}

// ---- SettingsStore

void SettingsStore::MapPath(std::string_view iniFile, fs::path& file, std::string& base) {
  base.clear();
  constexpr std::string_view kPrefix = "\\Software\\";
  // Any non-empty text other than the bare "\Software" or a path under it is a file path used as
  // given, with no base section.
  if (!StartsWithText(iniFile, kPrefix) && !SameText(iniFile, "\\Software") && !iniFile.empty()) {
    file = fs::path(std::string(iniFile));
    return;
  }
  std::vector<std::string> parts;
  // For the bare "\Software", nine characters, the min clamps to its length, so rest is empty and
  // the default vendor applies.
  std::string_view rest = iniFile.empty() ? std::string_view() : iniFile.substr(std::min(iniFile.size(), kPrefix.size()));
  // Splits on backslashes, trims each part and drops empty ones, so doubled or trailing separators
  // add no level.
  while (!rest.empty()) {
    std::size_t sep = rest.find('\\');
    std::string_view part = Trim(rest.substr(0, sep));
    if (!part.empty()) parts.emplace_back(part);
    rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
  }
  std::string vendor = parts.empty() ? "quillworks" : parts.front();
  for (char& c : vendor) {
    c = AsciiLower(c);
    // For example "My Co" becomes "my_co".
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_')) c = '_';
  }
  if (vendor.find_first_not_of('.') == std::string::npos) vendor = "_" + vendor;  // never "." or ".."
  file = ConfigDir() / (vendor + ".ini");
  // The parts after the vendor form the base section: "\Software\V\A\B" gives base "A\B".
  for (std::size_t i = 1; i < parts.size(); ++i) base += (i > 1 ? "\\" : "") + parts[i];
}

SettingsStore::SettingsStore(std::string_view iniFile) { MapPath(iniFile, path_, base_); }

// With base "Resources", "Lang" becomes "Resources\Lang", and an empty section is the base itself.
std::string SettingsStore::FullSection(std::string_view section) const {
  std::string s(Trim(section));
  if (base_.empty()) return s;
  return s.empty() ? base_ : base_ + "\\" + s;
}

bool SettingsStore::ReadStamp(const fs::path& path, Stamp& stamp) {
  struct stat st {};
  // A failed stat (usually no file) reports absence; the stamp is left untouched.
  if (::stat(path.c_str(), &st) != 0) return false;
  // Throws for a directory or other non-regular file rather than treating it as absent.
  if (!S_ISREG(st.st_mode)) throw Exception(path.string() + ": " + Tr("qpxNotAFile", "not a regular file"));
  stamp = Stamp{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size),
                static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
  return true;
}

IniFile& SettingsStore::Current() {
  Stamp stamp;
  if (!ReadStamp(path_, stamp)) {  // no file (yet): no settings
    // Clears the cache when a file read earlier has vanished or nothing is loaded; an empty
    // document for an already-missing file is kept as it is.
    if (!loaded_ || !(stamp_ == Stamp{})) {
      ini_ = IniFile();
      loaded_ = true;
      stamp_ = Stamp{};
    }
    return ini_;
  }
  // Same inode, size and modification time: the cached parse is still that file.
  if (loaded_ && stamp == stamp_) return ini_;
  // Throws for unreadable or oversized files, so that nothing is written over them.
  std::string text = ReadFileText(path_, kMaxIniSize);
  ini_ = IniFile::Parse(text, path_.string());
  loaded_ = true;
  stamp_ = stamp;
  return ini_;
}

void SettingsStore::Store() {
  try {
    fs::path dir = path_.parent_path();
    if (!dir.empty()) {
      std::error_code ec;
      // Only a folder created here is restricted to its owner; the chmod result is not checked.
      if (!fs::exists(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) throw Exception(dir.string() + ": " + Tr("qpxCannotCreateDir", "cannot create the folder") + " (" + ec.message() + ")");
        ::chmod(dir.c_str(), 0700);
      }
    }
    // The settings file is written readable and writable by its owner only.
    WriteFileAtomically(path_, ini_.Serialise(), 0600);
    // Recording the stamp of its own write stops the next Current from re-parsing it; if stat
    // fails, the next read starts afresh.
    if (!ReadStamp(path_, stamp_)) loaded_ = false;
  } catch (...) {
    loaded_ = false;  // what is in memory did not reach the file: read it again next time
    throw;
  }
}

std::vector<std::string> SettingsStore::Warnings() { return Current().Warnings(); }

std::string SettingsStore::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  auto v = Current().Get(FullSection(section), key);
  return v ? *v : std::string(def);
}

std::int64_t SettingsStore::ReadInteger(std::string_view section, std::string_view key, std::int64_t def) {
  auto v = Current().Get(FullSection(section), key);
  if (!v) return def;
  std::string_view t = Trim(*v);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t out = 0;
  // Accepts a leading '+'. " +42 " gives 42, while "12abc", an empty value or anything beyond the
  // int64 range gives def.
  auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), out);
  if (err != std::errc() || end != t.data() + t.size() || t.empty()) return def;
  return out;
}

bool SettingsStore::ReadBool(std::string_view section, std::string_view key, bool def) {
  auto v = Current().Get(FullSection(section), key);
  if (!v) return def;
  std::string_view t = Trim(*v);
  for (std::string_view yes : {"1", "true", "yes", "on"})
    if (SameText(t, yes)) return true;
  for (std::string_view no : {"0", "false", "no", "off"})
    if (SameText(t, no)) return false;
  return def;
}

void SettingsStore::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Current() runs first, so changes another writer made on disk are kept, and the whole file is
  // then written again.
  Current().Set(FullSection(section), key, value);
  Store();
}

void SettingsStore::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void SettingsStore::WriteBool(std::string_view section, std::string_view key, bool value) {
  // Stored as "1" or "0", both of which ReadBool accepts.
  WriteString(section, key, value ? "1" : "0");
}

bool SettingsStore::SectionExists(std::string_view section) { return Current().SectionExists(FullSection(section)); }

bool SettingsStore::ValueExists(std::string_view section, std::string_view key) {
  return Current().Get(FullSection(section), key).has_value();
}

std::vector<std::string> SettingsStore::ReadSections() {
  std::vector<std::string> out;
  for (const std::string& s : Current().Sections()) {
    if (base_.empty()) out.push_back(s);
    else if (s.size() > base_.size() + 1 && StartsWithText(s, base_ + "\\")) out.push_back(s.substr(base_.size() + 1));
  }
  return out;
}

std::vector<std::string> SettingsStore::ReadSection(std::string_view section) { return Current().Keys(FullSection(section)); }

void SettingsStore::DeleteKey(std::string_view section, std::string_view key) {
  // The file is written only when something was removed.
  if (Current().DeleteKey(FullSection(section), key)) Store();
}

void SettingsStore::EraseSection(std::string_view section) {
  // Like a registry key, a section goes with the sections below it.
  IniFile& ini = Current();
  std::string full = FullSection(section);
  bool changed = ini.EraseSection(full);
  for (const std::string& s : ini.Sections())
    if (StartsWithText(s, full + "\\")) changed = ini.EraseSection(s) || changed;
  if (changed) Store();
}

}  // namespace qpx
