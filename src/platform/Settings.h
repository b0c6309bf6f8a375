#pragma once
// The settings store: INI files. A report's IniFile names either a desktop-registry-like path,
// "\Software\<Vendor>[\<Key>...]", or the path of an INI file. The registry-like form maps to
//   file    $XDG_CONFIG_HOME/quillpress/<vendor in lower case>.ini (~/.config/... by default)
//   section the keys after the vendor joined with "\", then the section asked for, e.g.
//           "\Software\Quillworks" + section "Form1"             -> quillworks.ini [Form1]
//           "\Software\Quillworks\Resources" + section ""        -> quillworks.ini [Resources]
//           "\Software\Quillworks\Resources" + section "Lang"    -> quillworks.ini [Resources\Lang]
// Vendor names keep only letters, digits, '.', '-' and '_' (others become '_'), so a path can
// never leave the settings folder.
//
// Files are read tolerantly: a line that is neither a section, an entry, a comment nor blank is
// kept as it stands (and written back unchanged) with a warning naming the file and line, so a
// damaged file never loses the user's other settings. Every write re-reads the file when it has
// changed on disk and replaces it through a temporary file and a rename.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qpx {

// One INI document in memory, keeping comments, order and unreadable lines.
class IniFile {
public:
  // Parses `text`; `sourceName` goes into the warnings ("settings.ini:12: ...").
  static IniFile Parse(std::string_view text, std::string_view sourceName = "settings");
  std::string Serialise() const;

  // Lines the reader could not understand, as "<source>:<line>: <what>".
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // Sections and keys compare without regard to ASCII case. The empty section holds entries
  // that stand before the first section header.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Throws an Exception for a key or section that cannot be written (empty key, line breaks,
  // '=' or a leading '[' or ';' in a key, ']' in a section).
  void Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool EraseSection(std::string_view section);
  bool SectionExists(std::string_view section) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(std::string_view section) const;
  // "key=value" for every entry of the section.
  std::vector<std::string> SectionValues(std::string_view section) const;

private:
  struct Line {
    enum Kind { Entry, Comment, Blank, Unreadable } kind = Blank;
    std::string key, value, raw;
  };
  struct Section {
    std::string name;
    bool hasHeader = false;
    std::string headerRaw;
    std::vector<Line> lines;
  };
  Section* Find(std::string_view name);
  const Section* Find(std::string_view name) const;

  std::vector<Section> sections_;
  std::vector<std::string> warnings_;
  bool crlf_ = false;
  bool bom_ = false;
};

class SettingsStore {
public:
  // `iniFile` as the report's IniFile property; the default is "\Software\Quillworks".
  explicit SettingsStore(std::string_view iniFile = "\\Software\\Quillworks");

  // The file and base section the store uses (see the mapping above).
  const std::filesystem::path& FilePath() const { return path_; }
  const std::string& BaseSection() const { return base_; }
  // Warnings of the last read of the file.
  std::vector<std::string> Warnings();

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {});
  std::int64_t ReadInteger(std::string_view section, std::string_view key, std::int64_t def = 0);
  // Accepts 1/0, true/false, yes/no, on/off in any case; anything else gives `def`.
  bool ReadBool(std::string_view section, std::string_view key, bool def = false);
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section);
  bool ValueExists(std::string_view section, std::string_view key);
  // Sections below the base section (their names relative to it) in file order.
  std::vector<std::string> ReadSections();
  std::vector<std::string> ReadSection(std::string_view section);  // the keys
  void DeleteKey(std::string_view section, std::string_view key);
  // Removes the section and the sections below it ("Form1" takes "Form1\Grid" along).
  void EraseSection(std::string_view section);

  // Maps an IniFile value to its file and base section without touching the disk.
  static void MapPath(std::string_view iniFile, std::filesystem::path& file, std::string& baseSection);

private:
  std::string FullSection(std::string_view section) const;
  IniFile& Current();
  void Store();

  std::filesystem::path path_;
  std::string base_;
  IniFile ini_;
  bool loaded_ = false;
  // Identity of the file last read or written: inode, modification time and size. Every write
  // renames a new file into place, so another writer always changes the inode.
  struct Stamp {
    std::uint64_t inode = 0, size = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  } stamp_;
  static bool ReadStamp(const std::filesystem::path& path, Stamp& stamp);
};

}  // namespace qpx
