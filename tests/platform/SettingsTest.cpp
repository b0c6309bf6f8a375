/*
 * Tests SettingsStore, which maps registry-style paths to INI files under XDG_CONFIG_HOME or takes
 * a file path directly. It also tests IniFile, the parser and serialiser beneath it. The fixture
 * points XDG_CONFIG_HOME at a temporary folder and restores the old value afterwards, so each test
 * starts with an empty config folder. The tests cover typed round trips, file permissions, damaged
 * and oversized files, invalid names, two writers sharing a file, and keeping line ends and
 * unreadable lines intact.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Settings.h"

namespace {

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a fresh folder for the test's lifetime.
class SettingsTest : public ::testing::Test {
protected:
  // The old value is saved before setenv, so TearDown can restore it or unset the variable when
  // there was none.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (had_) ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
  }
  std::string Read(const fs::path& p) { return qpx::ReadFileText(p); }

  qpx::TempFolder home_;
  bool had_ = false;
  std::string old_;
};

TEST_F(SettingsTest, RegistryPathsMapToAFileAndSections) {
  // The first component after Software names the .ini file in quillpress, lower-cased with spaces
  // turned into underscores. The rest, without a trailing backslash, becomes the section base.
  // "software" matches regardless of case, and ".." becomes "_..", so the file stays inside the
  // quillpress folder.
  struct Case {
    const char* iniFile;
    const char* file;  // relative to the config folder
    const char* base;
  } cases[] = {
      {"\\Software\\Quillworks", "quillpress/quillworks.ini", ""},
      {"\\software\\Quillworks\\Resources", "quillpress/quillworks.ini", "Resources"},
      {"\\Software\\Acme Corp\\Designer\\Tools\\", "quillpress/acme_corp.ini", "Designer\\Tools"},
      {"\\Software\\..\\..\\etc", "quillpress/_...ini", "..\\etc"},
      {"\\Software\\", "quillpress/quillworks.ini", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iniFile);
    fs::path file;
    std::string base;
    qpx::SettingsStore::MapPath(c.iniFile, file, base);
    EXPECT_EQ(file, home_.Path() / c.file);
    EXPECT_EQ(base, c.base);
  }
  fs::path file;
  std::string base;
  // A plain file path is used as it stands, with an empty base.
  qpx::SettingsStore::MapPath("/srv/reports/qp.ini", file, base);
  EXPECT_EQ(file, fs::path("/srv/reports/qp.ini"));
  EXPECT_EQ(base, "");
}

TEST_F(SettingsTest, ValuesRoundTripThroughTheFile) {
  {
    qpx::SettingsStore s("\\Software\\Quillworks\\Designer");
    s.WriteString("Form1", "Caption", "Report designer");
    s.WriteString("Form1", "Padded", "  two spaces  ");
    s.WriteString("Form1", "Multi", "line 1\nline \"2\"\\end");
    s.WriteString("Form1", "Path", "C:\\reports\\a.qt3");
    s.WriteInteger("Form1", "Left", -120);
    s.WriteInteger("Form1", "Big", 9000000000LL);
    s.WriteBool("Options", "Grid", true);
    // An empty section name is accepted and reads back under the same empty name.
    s.WriteString("", "Root", "r");
  }
  fs::path file = home_.Path() / "quillpress" / "quillworks.ini";
  ASSERT_TRUE(fs::exists(file));
  // The settings file must be readable and writable by its owner only, and its folder must be
  // owner-only too.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  qpx::SettingsStore s("\\Software\\Quillworks\\Designer");
  // Section and key names are matched without regard to case.
  EXPECT_EQ(s.ReadString("form1", "CAPTION"), "Report designer");
  EXPECT_EQ(s.ReadString("Form1", "Padded"), "  two spaces  ");
  EXPECT_EQ(s.ReadString("Form1", "Multi"), "line 1\nline \"2\"\\end");
  EXPECT_EQ(s.ReadString("Form1", "Path"), "C:\\reports\\a.qt3");
  EXPECT_EQ(s.ReadInteger("Form1", "Left"), -120);
  EXPECT_EQ(s.ReadInteger("Form1", "Big"), 9000000000LL);
  // The stored text "Report designer" is not a number, so the given default comes back.
  EXPECT_EQ(s.ReadInteger("Form1", "Caption", 7), 7);  // not a number
  EXPECT_TRUE(s.ReadBool("Options", "Grid"));
  EXPECT_EQ(s.ReadString("Form1", "Missing", "dflt"), "dflt");
  EXPECT_EQ(s.ReadString("", "Root"), "r");
  // Section names come back relative to the base "Designer" and in the order first written, and
  // the empty-name section is not listed.
  EXPECT_EQ(s.ReadSections(), (std::vector<std::string>{"Form1", "Options"}));
  EXPECT_EQ(s.ReadSection("Form1"), (std::vector<std::string>{"Caption", "Padded", "Multi", "Path", "Left", "Big"}));

  std::string text = Read(file);
  // On disk, the base is prefixed to each section name.
  EXPECT_NE(text.find("[Designer\\Form1]\nCaption=Report designer\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=C:\\reports\\a.qt3\n"), std::string::npos) << text;  // plain values stay literal
  EXPECT_NE(text.find("Multi=\"line 1\\nline \\\"2\\\"\\\\end\"\n"), std::string::npos) << text;

  s.WriteString("Options\\Grid", "Size", "8");
  s.WriteString("OptionsMore", "Keep", "1");
  s.DeleteKey("Form1", "Left");
  // Erasing Options also removes its subsection Options\Grid but keeps OptionsMore, which only
  // shares the prefix. A fresh store then reads the file again to prove the changes were saved.
  s.EraseSection("Options");
  qpx::SettingsStore again("\\Software\\Quillworks\\Designer");
  EXPECT_FALSE(again.ValueExists("Form1", "Left"));
  EXPECT_FALSE(again.SectionExists("Options"));
  EXPECT_FALSE(again.SectionExists("Options\\Grid"));
  EXPECT_TRUE(again.ValueExists("OptionsMore", "Keep"));
  EXPECT_TRUE(again.ValueExists("Form1", "Caption"));
}

TEST_F(SettingsTest, BooleansAcceptCommonSpellings) {
  qpx::SettingsStore s((home_.Path() / "b.ini").string());
  const char* yes[] = {"1", "true", "Yes", "ON"};
  const char* no[] = {"0", "False", "no", "off"};
  for (const char* v : yes) s.WriteString("B", v, v);
  for (const char* v : no) s.WriteString("B", v, v);
  s.WriteString("B", "junk", "maybe");
  for (const char* v : yes) EXPECT_TRUE(s.ReadBool("B", v, false)) << v;
  for (const char* v : no) EXPECT_FALSE(s.ReadBool("B", v, true)) << v;
  // A spelling that is not recognised returns the given default.
  EXPECT_TRUE(s.ReadBool("B", "junk", true));
}

TEST_F(SettingsTest, DamagedFileKeepsEverySettingAndWarnsWithTheLine) {
  fs::path file = home_.Path() / "damaged.ini";
  fs::copy_file(fs::path(QPX_TEST_DATA) / "platform" / "damaged.ini", file);
  std::string original = Read(file);

  qpx::SettingsStore s(file.string());
  std::vector<std::string> warnings = s.Warnings();
  ASSERT_EQ(warnings.size(), 3u);
  // Each warning starts with the file path and the 1-based line number of an unreadable line,
  // while readable values around those lines still load.
  EXPECT_EQ(warnings[0].rfind(file.string() + ":5: ", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings[1].rfind(file.string() + ":6: ", 0), 0u) << warnings[1];
  EXPECT_EQ(warnings[2].rfind(file.string() + ":10: ", 0), 0u) << warnings[2];
  EXPECT_EQ(s.ReadInteger("Form1", "Top"), 80);
  EXPECT_EQ(s.ReadInteger("Preview", "Zoom"), 150);

  // A write changes one value and leaves every other line, readable or not, as it was.
  s.WriteInteger("Form1", "Left", 130);
  std::string updated = Read(file);
  std::string expected = original;
  // "Left=120" is 8 characters, so the expected file differs from the original in that one value
  // only.
  expected.replace(expected.find("Left=120"), 8, "Left=130");
  EXPECT_EQ(updated, expected);
}

TEST_F(SettingsTest, UnreadableFileIsNeverOverwritten) {
  fs::path file = home_.Path() / "big.ini";
  {
    std::ofstream out(file, std::ios::binary);
    std::string line(1023, 'x');
    // 17 × 1024 lines of 1024 bytes (1023 plus the newline) make a 17 MiB file. The store refuses
    // to read it, the write must fail too, and the file size stays unchanged.
    for (int i = 0; i < 17 * 1024; ++i) out << line << "\n";
  }
  auto size = fs::file_size(file);
  qpx::SettingsStore s(file.string());
  EXPECT_THROW(s.ReadString("A", "b"), qpx::Exception);
  EXPECT_THROW(s.WriteString("A", "b", "c"), qpx::Exception);
  EXPECT_EQ(fs::file_size(file), size);
}

TEST_F(SettingsTest, InvalidNamesAreRefused) {
  qpx::SettingsStore s((home_.Path() / "n.ini").string());
  // Keys that are empty, contain '=' or a line break, or begin with '[' or ';' would read back as
  // something else in INI syntax, so each write is refused.
  for (const char* key : {"", "a=b", "[x", ";c", "two\nlines"}) EXPECT_THROW(s.WriteString("S", key, "v"), qpx::Exception) << key;
  EXPECT_THROW(s.WriteString("S]x", "k", "v"), qpx::Exception);
  // Refused writes must not create the file.
  EXPECT_FALSE(fs::exists(home_.Path() / "n.ini"));
}

TEST_F(SettingsTest, ChangesByAnotherWriterAreKept) {
  fs::path file = home_.Path() / "shared.ini";
  qpx::SettingsStore a(file.string()), b(file.string());
  a.WriteString("S", "one", "1");
  // b was created before a wrote, yet it still sees the new value.
  EXPECT_EQ(b.ReadString("S", "one"), "1");
  b.WriteString("S", "two", "2");
  a.WriteString("S", "three", "3");
  qpx::SettingsStore c(file.string());
  // The order one, two, three shows that a's later write kept b's key instead of overwriting it
  // with a's older view of the file.
  EXPECT_EQ(c.ReadSection("S"), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(IniFile, ParseEdgeCases) {
  // The UTF-8 byte-order mark is skipped and CRLF ends lines. Text after ';' on a section line is
  // a comment, and spaces around key and value are trimmed.
  qpx::IniFile ini = qpx::IniFile::Parse("\xEF\xBB\xBFtop=1\r\n[A] ; note\r\nk = v \r\n[a]\r\nk2=\"quoted\"\r\n", "x.ini");
  EXPECT_EQ(ini.Get("", "top"), "1");
  EXPECT_EQ(ini.Get("A", "k"), "v");
  EXPECT_EQ(ini.Get("A", "K2"), "quoted");  // a repeated section continues the first
  EXPECT_TRUE(ini.Warnings().empty());

  // \x41 is a hex escape for 'A', while the unknown escape \q stays as written. The third line,
  // with an embedded NUL and no '=', produces the only warning.
  static const char kText[] = "[S]\nk=\"a\\x41\\q\"\nbin\0ary\n[S]\nk2=2\n";
  qpx::IniFile b = qpx::IniFile::Parse(std::string_view(kText, sizeof kText - 1), "y.ini");
  EXPECT_EQ(b.Get("S", "k"), "aA\\q");
  EXPECT_EQ(b.Get("s", "k2"), "2");
  ASSERT_EQ(b.Warnings().size(), 1u);
  EXPECT_EQ(b.Warnings()[0].rfind("y.ini:3: ", 0), 0u);
  // The unreadable line comes back byte for byte in the serialised text.
  EXPECT_NE(b.Serialise().find(std::string("bin\0ary\n", 8)), std::string::npos);
}

TEST(IniFile, LineEndsAreKept) {
  qpx::IniFile crlf = qpx::IniFile::Parse("a=1\r\n[S]\r\nk=v\r\nodd line\r\r\n", "c.ini");
  crlf.Set("S", "new", "x");
  crlf.Set("T", "t", "1");
  // A new key goes after the last line of its section, even the odd one. A new section follows a
  // blank line, and every added line uses the file's CRLF.
  EXPECT_EQ(crlf.Serialise(), "a=1\r\n[S]\r\nk=v\r\nodd line\r\r\nnew=x\r\n\r\n[T]\r\nt=1\r\n");
  qpx::IniFile lf = qpx::IniFile::Parse("[S]\nk=v\n", "l.ini");
  lf.Set("S", "k", "w");
  lf.Set("", "top", "1");
  // A key in the unnamed section is placed before the first section header.
  EXPECT_EQ(lf.Serialise(), "top=1\n[S]\nk=w\n");
}

}  // namespace
