// The string table: lookups, additions, table files, languages and the built-in texts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

#include "meta/Value.h"
#include "platform/Error.h"
#include "platform/Stream.h"
#include "support/QpxRun.h"
#include "platform/Texts.h"
#include "resources/Resources.h"
#include "xml/XML.h"

namespace qpx {
namespace {

// Builds the path of a fixture under the resources folder of the test data directory named by
// QPX_TEST_DATA.
std::string Data(const std::string& name) { return std::string(QPX_TEST_DATA) + "/resources/" + name; }

// A name with no entry comes back as itself, with one leading '!' dropped. A stored text loses its
// '!' too. Names match without regard to case. A numeric lookup uses the decimal text of the
// number, so 42 finds the entry added as "42".
TEST(Resources, MissingNamesComeBackWithoutALeadingBang) {
  TqpxResources t;
  EXPECT_EQ(t.Get("propActive"), "propActive");
  EXPECT_EQ(t.Get("!propActive"), "propActive");
  EXPECT_EQ(t.Get(""), "");
  t.Add("warn", "!Careful");
  EXPECT_EQ(t.Get("WARN"), "Careful");
  t.Add("42", "Answer");
  EXPECT_EQ(t.Get(42L), "Answer");
  EXPECT_EQ(t.Get(43L), "43");
}

// Because names ignore case, the second Add replaces the text of the first entry instead of adding
// a new one.
TEST(Resources, AddingTwiceKeepsOneEntryWithTheLastText) {
  TqpxResources t;
  t.Add("clErrors", "one");
  t.Add("CLERRORS", "two");
  EXPECT_EQ(t.Count(), 1u);
  EXPECT_EQ(t.Get("clErrors"), "two");
}

// Lines may end in CRLF or LF. Each line is split at its first '=', so "b=x=y" gives the text
// "x=y". Lines with an empty name, an empty text, no '=' at all, or nothing in them are skipped,
// which leaves a, b and d: three entries.
TEST(Resources, AddStringsSplitsAtTheFirstEqualsAndSkipsEmptyParts) {
  TqpxResources t;
  t.AddStrings("a=Alpha\r\nb=x=y\n=no name\nc=\nnoequals\n\nd=Delta");
  EXPECT_EQ(t.Get("a"), "Alpha");
  EXPECT_EQ(t.Get("b"), "x=y");
  EXPECT_EQ(t.Get("d"), "Delta");
  EXPECT_FALSE(t.Contains("c"));
  EXPECT_FALSE(t.Contains(""));
  EXPECT_EQ(t.Count(), 3u);
}

// The built-ins are counted first, so the final count shows that the file adds exactly one name
// the built-in table lacked. The rest of its texts replace existing ones. 8900 keeps its built-in
// English text. The code page comes from the file, and script messages read the overlaid texts.
TEST(Resources, ALanguageFileOverlaysTheTextsItNames) {
  TqpxResources t;
  t.AddBuiltin();
  const std::size_t before = t.Count();
  t.LoadFromFile(Data("german.lng"));
  EXPECT_EQ(t.Get("163"), "Datei");
  EXPECT_EQ(t.Get("clErrors"), "Folgende Fehler sind aufgetreten:");
  // The expected text is UTF-8, with the ampersand and double quotes as plain characters.
  EXPECT_EQ(t.Get("xClose"), "Schlie\xC3\x9F" "en & \"weg\"");
  EXPECT_EQ(t.Get("9154"), "Page");  // not a StrRes element
  EXPECT_EQ(t.Get("8900"), "Send by E-mail");
  EXPECT_EQ(t.Count(), before + 1);
  EXPECT_EQ(t.CodePage(), 1252);
  EXPECT_EQ(t.ScriptMessage("SIdUndeclared"), "Unbekannter Bezeichner: ");
}

// In an old-format table, UTF-8 byte sequences held inside single-byte text come back unchanged as
// UTF-8. The table's own code page, 1251, is still reported.
TEST(Resources, OldFormatTablesHoldUtf8InsideSingleByteText) {
  TqpxResources t;
  t.LoadFromFile(Data("old.lng"));
  EXPECT_EQ(t.Get("163"), "\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB");
  EXPECT_EQ(t.Get("size"), "Gr\xC3\xB6\xC3\x9F" "e");
  EXPECT_EQ(t.CodePage(), 1251);
}

// A missing file is ignored without an error. Malformed XML throws TqpxInvalidXMLException, which
// names the file and the failing line. A bad code page throws FormatError. After each failure the
// earlier entry "163" still holds "File", so a failed load leaves the table as it was.
TEST(Resources, BadTablesAndMissingFiles) {
  TqpxResources t;
  t.Add("163", "File");
  t.LoadFromFile(Data("does-not-exist.lng"));
  EXPECT_EQ(t.Get("163"), "File");
  try {
    t.LoadFromFile(Data("broken.lng"));
    FAIL() << "no error";
  } catch (const TqpxInvalidXMLException& e) {
    EXPECT_NE(std::string(e.what()).find("broken.lng"), std::string::npos) << e.what();
    EXPECT_EQ(e.Line(), 4);
  }
  EXPECT_THROW(t.LoadFromFile(Data("badcodepage.lng")), FormatError);
  EXPECT_EQ(t.Get("163"), "File");
}

TEST(Resources, AnotherRootChangesNothingButRefreshesScriptMessages) {
  TqpxResources t;
  int refreshed = 0;
  // Adding a hook calls it once at once. The count reaches only 2 after the later Add and load,
  // which shows that Add alone does not call the hook and the load does.
  t.AddRefreshHook([&](const TqpxResources&) { ++refreshed; });
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(t.ScriptMessage("SForError"), "SForError");
  t.Add("SForError", "For needs a number");
  t.LoadFromFile(Data("otherroot.lng"));
  EXPECT_EQ(refreshed, 2);
  // A file with a different root element adds no texts, yet it still triggers the refresh that
  // makes the added SForError text visible through ScriptMessage.
  EXPECT_FALSE(t.Contains("163"));
  EXPECT_EQ(t.ScriptMessage("SForError"), "For needs a number");
}

TEST(Resources, LanguagesAreFileNamesCapitalisedWithoutExtension) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qpxlangXXXXXX").string();
  std::string dir = ::mkdtemp(pattern.data());
  for (const char* f : {"GERMAN.lng", "french.LNG", "notes.txt", "english.lng"}) {
    // Each empty file is created and then closed when its stream leaves the loop body.
    FileStream s(dir + "/" + f, FileStream::Mode::Create);
  }
  std::filesystem::create_directory(dir + "/more");
  for (const char* f : {"German.lng", "italian.lng"}) FileStream s(dir + "/more/" + f, FileStream::Mode::Create);
  TqpxResources t;
  t.ScanLanguages({dir, dir + "/missing", dir + "/more"});
  // Only .lng files count, with the extension matched in any case. Each name gets a capital first
  // letter and the rest in lower case. The list comes back sorted, holds "German" once though two
  // folders have it, and skips the missing folder.
  EXPECT_EQ(t.Languages(), (std::vector<std::string>{"English", "French", "German", "Italian"}));
  // The lookup ignores case. For a language in two folders, the file from the folder scanned first
  // wins. An unknown language gives "".
  EXPECT_EQ(t.LanguageFile("GERMAN"), dir + "/GERMAN.lng");
  EXPECT_EQ(t.LanguageFile("italian"), dir + "/more/italian.lng");
  EXPECT_EQ(t.LanguageFile("Klingon"), "");
  std::filesystem::remove_all(dir);
}

TEST(BuiltinTable, HoldsTheQuotedTextsUnderTheirNames) {
  TqpxResources t;
  t.AddBuiltin();
  struct {
    const char* name;
    const char* text;
  } cases[] = {{"clErrors", "The following error(s) have occured:"},
               {"163", "File"},
               {"2475", "Language"},
               {"dsComprRepFilter", "Compressed report (*.qt3)|*.qt3"},
               {"clScrError", "Script error at %s: %s"},
               {"SIdUndeclared", "Undeclared identifier: "},
               {"SNotEnoughParams", "Not enough actual parameters"},
               {"SLangNotFound", "Language '%s' not found"},
               {"SInvalidFileFormat", "Invalid file format"}};
  // The streamed name identifies which case failed.
  for (const auto& c : cases) EXPECT_EQ(t.Get(c.name), c.text) << c.name;
  // Every script message name must have a built-in entry whose text differs from the name, so none
  // falls back to its own name.
  for (std::string_view n : TqpxResources::ScriptMessageNames()) {
    EXPECT_TRUE(t.Contains(n)) << n;
    EXPECT_NE(t.ScriptMessage(n), n) << n;
  }
}

TEST(BuiltinTable, TheProcessTableAnswersTr) {
  // Each call returns the same process-wide table, and entries added here stay in it for the rest
  // of the test run.
  TqpxResources& t = qpxResources();
  EXPECT_EQ(&t, &qpxResources());
  EXPECT_EQ(Tr("clErrors", "fallback"), "The following error(s) have occured:");
  // With no table entry, Tr returns the fallback text with its leading '!' dropped.
  EXPECT_EQ(Tr("noSuchNameAnywhere", "!English text"), "English text");
  t.Add("testOnlyName", "From the table");
  EXPECT_EQ(Tr("testOnlyName", "fallback"), "From the table");
}

// Texts whose table entry carries a placeholder get the value in its place, never a literal
// "'%s'" beside it, whether the lookup goes through the table or its fallback.
TEST(BuiltinTable, PlaceholderTextsAreFilledIn) {
  // Touches the process table so that it exists before the conversions below look up their
  // messages.
  qpxResources();
  struct {
    std::function<void()> fail;
    const char* text;
  } cases[] = {
      {[] { Value("1.5e").ToInt32(); }, "'1.5e' is not a valid integer value"},
      {[] { Value("x").ToDouble(); }, "'x' is not a valid floating point value"},
      {[] { Value("maybe").ToBoolean(); }, "'maybe' is not a valid boolean value"},
  };
  for (const auto& c : cases) {
    try {
      // Each conversion must throw. Its message puts the quoted value where the placeholder stood.
      c.fail();
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
  // TrArg substitutes the third argument for the %s of the text it finds.
  EXPECT_EQ(TrArg("SInvalidInteger", "'%s' is not a valid integer value", "7x"), "'7x' is not a valid integer value");
  // A translation that lost its placeholder still names the value.
  EXPECT_EQ(TrArg("noSuchNameAnywhere", "is bad", "v"), "v is bad");
}

// A language file named on the command line must be a regular file: a FIFO would block the open.
TEST(QpxStrings, ALanguageFileThatIsNoRegularFileIsRefused) {
  // A writable array, because mkdtemp replaces the X's in place.
  char dir[] = "/tmp/qpxlangXXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/german.lng";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/zero is a device, not a regular file, so it is refused like the FIFO.
  for (const std::string& file : {fifo, std::string("/dev/zero")}) {
    test::RunOptions o;
    // The time limit keeps a blocking open from hanging the run. timedOut must stay false, which
    // shows the file is refused before any open.
    o.timeoutSeconds = 30;
    auto r = test::RunQpx({"strings", "163", "--lang", file}, o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.Output();
    EXPECT_NE(r.Output().find("not a regular file"), std::string::npos) << r.Output();
  }
  std::filesystem::remove_all(dir);
}

// Exit code and combined output of one qpx run.
struct RunResult {
  int status;
  std::string out;  // standard output and error together
};

// Reduces the shared runner's result to the two fields these tests read.
RunResult RunQpx(const std::vector<std::string>& args) {
  test::RunResult r = test::RunQpx(args);
  return {r.exitCode, r.Output()};
}

TEST(QpxStrings, PrintsOneTextPerLineAndOverlaysLanguageFiles) {
  // One line is printed per name. Missing names are echoed, "!bang" loses its '!', and a text
  // ending in a space keeps it.
  RunResult r = RunQpx({"strings", "clErrors", "163", "noSuchName", "!bang", "SIdUndeclared"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "The following error(s) have occured:\n"
                   "File\n"
                   "noSuchName\n"
                   "bang\n"
                   "Undeclared identifier: \n");
  // The German file replaces 163, while 8900 keeps its built-in English text.
  RunResult de = RunQpx({"strings", "163", "8900", "--lang", Data("german.lng")});
  ASSERT_EQ(de.status, 0) << de.out;
  EXPECT_EQ(de.out, "Datei\nSend by E-mail\n");
  // Unlike LoadFromFile, a missing file named with --lang is an error (exit 1), and the message
  // names the file.
  RunResult missing = RunQpx({"strings", "163", "--lang", Data("nope.lng")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("nope.lng"), std::string::npos) << missing.out;
  RunResult broken = RunQpx({"strings", "163", "--lang", Data("broken.lng")});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("Invalid file format"), std::string::npos) << broken.out;
  // Without any names, qpx exits with status 2.
  EXPECT_EQ(RunQpx({"strings"}).status, 2);
}

}  // namespace
}  // namespace qpx
