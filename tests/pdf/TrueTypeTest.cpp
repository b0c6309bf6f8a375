// The TrueType reader and subsetter, judged by fontTools where a font comes out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/pdf/TTF_Helpers.h"
#include "export/pdf/TrueTypeFont.h"
#include "platform/Stream.h"
#include "platform/fonts/LoadedFont.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLato = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";
const std::string kAwesome = "/usr/share/fonts/opentype/font-awesome/FontAwesome.otf";

std::string Nested() { return test::TestData("pdf/nested.ttf"); }

// Writes the subset to a temporary file and runs check_subset.py on the original font, the face
// index, that file and the glyph ids joined with trailing commas (ids {5, 6} become "5,6,"). It
// expects exit code 0 and returns the script's standard output, which callers search for "OK".
std::string Judge(const std::string& original, int face, const std::string& subset, const std::vector<std::uint32_t>& ids) {
  // The process id in the name keeps test processes running in parallel from writing to the same
  // file.
  std::string path = ::testing::TempDir() + "subset-" + std::to_string(::getpid()) + ".ttf";
  WriteFileAtomically(path, [&](Stream& s) { s.Write(subset); });
  std::string list;
  for (auto g : ids) list += std::to_string(g) + ",";
  auto r = test::RunProgram("/usr/bin/python3",
                            {std::string(QPX_SOURCE_DIR) + "/tests/pdf/check_subset.py", original, std::to_string(face), path, list});
  // The file is removed before the exit code is checked, so a failing run still cleans up.
  std::filesystem::remove(path);
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  return r.out;
}

// Offset of a table's directory entry, for the damaged-font cases.
std::size_t Entry(const std::string& font, const char tag[5]) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(font.data());
  // numTables is the big-endian uint16 at byte 4 of the offset table. The 16-byte table records
  // start at byte 12 with the tag first, so the third table's record is at 12 + 16 * 2 = 44. A
  // missing tag records a failure and returns 0.
  const std::size_t n = ttf::U16(p + 4);
  for (std::size_t i = 0; i < n; ++i)
    if (font.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
  ADD_FAILURE() << "no table " << tag;
  return 0;
}
std::uint32_t TableOffset(const std::string& font, const char tag[5]) {
  // Within a table record the checksum is at +4, the offset at +8 and the length at +12, so this
  // reads the table's start in the file.
  return ttf::U32(reinterpret_cast<const std::uint8_t*>(font.data()) + Entry(font, tag) + 8);
}

// Glyph ids come from LoadedFont rather than from the subsetter, so the subsetter's cmap reading
// is not judging itself.
TEST(TrueTypeSubset, KeepsUsedGlyphsAndTheirComponentsAtTheirIds) {
  struct Case {
    std::string file;
    std::u32string text;
  };
  const std::vector<Case> cases = {
      {kDejaVu, U"AB"},
      {kDejaVu, U"éÅ Ωλ Жд"},  // é is a composite of e and acute
      {kLato, U"Hello, world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LoadedFont& face = LoadedFont::Get(c.file, 0);
    TrueTypeCollection col;
    col.Initialize(ReadFileToString(c.file), c.file);
    TrueTypeFont& f = col.LoadFont(0);
    std::vector<std::uint32_t> ids;
    for (char32_t ch : c.text) {
      // Glyph 0 means the character is missing; a case without real glyphs would prove nothing.
      ASSERT_NE(face.GlyphIndex(ch), 0u);
      ids.push_back(face.GlyphIndex(ch));
    }
    f.SetUsedGlyphs(ids);
    std::string subset = f.PackFont();
    // These few glyphs should leave the subset under a quarter of the whole font file.
    EXPECT_LT(subset.size(), face.FileData().size() / 4);
    EXPECT_NE(Judge(c.file, 0, subset, ids).find("OK"), std::string::npos);
    // gtest evaluates the streamed message only when the expectation fails, so front() is reached
    // only when the list is not empty.
    EXPECT_TRUE(f.Warnings().empty()) << f.Warnings().front();
  }
}

TEST(TrueTypeSubset, CompositesAtEveryDepthSurvive) {
  TrueTypeCollection col;
  col.Initialize(ReadFileToString(Nested()), Nested());
  TrueTypeFont& f = col.LoadFont(0);
  // D -> C -> B -> A; only D is asked for.
  const std::uint32_t d = f.GlyphOfChar(U'D');
  // The chain's depth is only reached through D, so asking for D alone must pull in every level.
  ASSERT_EQ(d, 6u);
  f.SetUsedGlyphs({d});
  // The kept list is sorted and holds glyph 0 plus D (6) and its components at every depth, C (5),
  // B (4) and A (3). That makes the five glyphs the script reports.
  EXPECT_EQ(f.BuildGlyphIndexList(), (std::vector<std::uint32_t>{0, 3, 4, 5, 6}));
  EXPECT_NE(Judge(Nested(), 0, f.PackFont(), {d}).find("OK 5 glyphs"), std::string::npos);
}

TEST(TrueTypeSubset, SpaceWidthAndNamesComeFromTheFontTables) {
  struct Case {
    std::string file;
    std::uint32_t space;
  };
  // The expected space glyph id differs per font, and each one is cross-checked against
  // LoadedFont's own lookup.
  for (const Case& c : {Case{kLato, 2}, Case{kDejaVu, 3}, Case{Nested(), 2}}) {
    SCOPED_TRACE(c.file);
    TrueTypeCollection col;
    col.Initialize(ReadFileToString(c.file), c.file);
    TrueTypeFont& f = col.LoadFont(0);
    EXPECT_EQ(f.SpaceGlyph(), c.space);
    LoadedFont& face = LoadedFont::Get(c.file, 0);
    EXPECT_EQ(f.SpaceGlyph(), face.GlyphIndex(U' '));
    EXPECT_EQ(f.FamilyName(), face.FamilyName());
    EXPECT_EQ(f.PostScriptName(), face.PostScriptName());
    // Widths are the hmtx advance scaled to 1000 units per em, nothing subtracted.
    for (char32_t ch : std::u32string(U"AVWa")) {
      std::uint32_t g = face.GlyphIndex(ch);
      // Characters the font lacks are skipped instead of compared against glyph 0.
      if (g == 0) continue;
      // The advance at size 1000 is divided by 65536 to turn the fixed-point value into units per
      // 1000 em. The tolerance of 1 absorbs rounding between the two readers.
      const long double adv = face.Advances(1000).Of(g) / 65536.0L;
      EXPECT_NEAR(f.get_GlyphWidth(g), adv * 1000 / 1000, 1.0) << static_cast<int>(ch);
    }
  }
  TrueTypeCollection col;
  col.Initialize(ReadFileToString(Nested()), Nested());
  TrueTypeFont& f = col.LoadFont(0);
  EXPECT_EQ(f.get_GlyphWidth(3), 530);  // (500 + 10 * 3) at 1000 units per em
  // A code point above 0xFFFF is refused with TrueTypeError rather than silently dropped.
  EXPECT_THROW(f.AddCharacterToKeepList(0x10000), TrueTypeError);
}

TEST(TrueTypeSubset, CollectionsPickTheFaceByIndexOrName) {
  const std::string ttc = test::TestData("pdf/pair.ttc");
  TrueTypeCollection col;
  col.Initialize(ReadFileToString(ttc), ttc);
  ASSERT_EQ(col.Count(), 2u);
  EXPECT_EQ(col.LoadFont(1).FamilyName(), "Second Test");
  // A face index of -1 selects by family name, and the match ignores case.
  EXPECT_EQ(col.LoadFont(-1, "second test").FamilyName(), "Second Test");
  // An unknown name does not fail: the first face is returned.
  TrueTypeFont& none = col.LoadFont(-1, "Nowhere");
  EXPECT_EQ(none.FamilyName(), "Nested Test");
  // SubstitutionName records the requested name and the full name of the face that stood in for
  // it.
  EXPECT_EQ(none.SubstitutionName, "Nowhere - " + none.FullName());
  TrueTypeFont& second = col.LoadFont(1);
  second.SetUsedGlyphs({second.GlyphOfChar(U'C')});
  // The collection header is not part of the result.
  std::string subset = second.PackFont();
  // The packed subset starts with the plain TrueType version 0x00010000, not the collection tag.
  EXPECT_EQ(subset.compare(0, 4, std::string("\0\1\0\0", 4)), 0);
  // Glyph 5 is the id the second face gives 'C', and face 1 tells the checker which face of the
  // collection to compare against.
  EXPECT_NE(Judge(ttc, 1, subset, {5}).find("OK"), std::string::npos);
}

TEST(TrueTypeSubset, CffFontsGiveTheirCffTable) {
  if (!std::filesystem::exists(kAwesome)) GTEST_SKIP() << "no CFF font installed";
  TrueTypeCollection col;
  col.Initialize(ReadFileToString(kAwesome), kAwesome);
  TrueTypeFont& f = col.LoadFont(0);
  // The OpenType CFF font must report outlines even though it has no glyf table.
  ASSERT_TRUE(f.IsCFF());
  EXPECT_TRUE(f.HasOutlines());
  std::string cff = f.CffData();
  ASSERT_GT(cff.size(), 4u);
  // The first byte of a CFF table is its major version.
  EXPECT_EQ(cff[0], 1);  // CFF major version
  // Packing rebuilds TrueType glyph tables, so a CFF font throws instead of giving a broken file.
  EXPECT_THROW(f.PackFont(), TrueTypeError);
}

TEST(TrueTypeSubset, ChecksumMismatchIsAWarning) {
  std::string font = ReadFileToString(Nested());
  // Flipping one byte inside the name table changes its sum but not its structure, so only the
  // checksum disagrees.
  font[TableOffset(font, "name") + 20] ^= 0x55;
  TrueTypeCollection col;
  col.Initialize(font, "bad-sum.ttf");
  TrueTypeFont& f = col.LoadFont(0);
  // A checksum mismatch yields exactly one warning, and loading goes on.
  ASSERT_EQ(f.Warnings().size(), 1u);
  EXPECT_NE(f.Warnings()[0].find("bad-sum.ttf: Table ID \"name\" checksum error."), std::string::npos) << f.Warnings()[0];
}

// Each case damages a copy of the good font. The error may come from Initialize, LoadFont or
// PackFont, but it must name the file passed to Initialize and the specific problem.
TEST(TrueTypeSubset, DamagedFontsFailNamingFileAndTable) {
  const std::string good = ReadFileToString(Nested());
  auto set16 = [](std::string& s, std::size_t at, std::uint16_t v) { ttf::Set16(s, at, v); };
  auto set32 = [](std::string& s, std::size_t at, std::uint32_t v) { ttf::Set32(s, at, v); };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* expect;
  };
  // The offsets used below are fixed field positions: numberOfHMetrics at hhea+34,
  // indexToLocFormat at head+50 and numGlyphs at maxp+4. The hmtx case sets the table's length
  // field in its record (+12).
  const std::vector<Case> cases = {
      {"truncated", [](std::string& s) { s.resize(s.size() / 2); }, "runs past the end of the file"},
      {"offset past end", [&](std::string& s) { set32(s, Entry(s, "loca") + 8, 0x7FFFFFF0); }, "table loca"},
      {"unordered loca",
       [&](std::string& s) {
         std::size_t loca = TableOffset(s, "loca");
         // In the short loca format each entry is two bytes, so this overwrites entry 4. A large
         // value puts glyph 4's start after glyph 5's, and the reader reports glyph 5.
         set16(s, loca + 2 * 4, 0x7000);
       },
       "(table loca): the offset of glyph 5 lies before"},
      {"zero hmetrics", [&](std::string& s) { set16(s, TableOffset(s, "hhea") + 34, 0); }, "(table hhea): numberOfHMetrics is zero"},
      {"loca format", [&](std::string& s) { set16(s, TableOffset(s, "head") + 50, 2); }, "(table head): Unsupported Index to Location format 2"},
      {"cmap format",
       [&](std::string& s) {
         std::size_t cmap = TableOffset(s, "cmap");
         const auto* p = reinterpret_cast<const std::uint8_t*>(s.data()) + cmap;
         // Encoding records follow the cmap header's count at +2, eight bytes each, with the
         // subtable offset at +4 of the record. Every subtable's format field is set to 8 so that
         // no readable subtable is left.
         for (std::size_t i = 0; i < ttf::U16(p + 2); ++i) set16(s, cmap + ttf::U32(p + 8 + 8 * i), 8);
       },
       "(table cmap) (subtable for platform"},
      {"hmtx short", [&](std::string& s) { set32(s, Entry(s, "hmtx") + 12, 6); }, "(table hmtx): the horizontal metrics lies outside"},
      {"no glyphs", [&](std::string& s) { set16(s, TableOffset(s, "maxp") + 4, 0); }, "(table maxp): the font has no glyphs"},
      {"bad magic", [](std::string& s) { s[0] = 'X'; }, "TrueType font format error"},
      {"collection version", [](std::string& s) { s.replace(0, 8, std::string("ttcf\0\3\0\0", 8)); }, "Unknown font collection version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string font = good;
    c.damage(font);
    try {
      TrueTypeCollection col;
      col.Initialize(font, "damaged.ttf");
      TrueTypeFont& f = col.LoadFont(0);
      // Glyph 3 is a simple glyph, so errors that only packing finds are reached too.
      f.SetUsedGlyphs({3});
      f.PackFont();
      // Reaching this line means no stage threw.
      ADD_FAILURE() << "no error";
    } catch (const TrueTypeError& e) {
      EXPECT_NE(std::string(e.what()).find("damaged.ttf"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}

TEST(TrueTypeSubset, ComponentCyclesFailInsteadOfRecursing) {
  std::string font = ReadFileToString(Nested());
  TrueTypeCollection probe;
  probe.Initialize(font, "x");
  // A first, undamaged load supplies glyph offsets from loca, so the patch below hits B's glyph
  // data.
  const auto& loca = probe.LoadFont(0).index_to_location->offsets;
  // A composite glyph has a 10-byte header, then 2 bytes of flags, then the first component's
  // glyph index at +12. Writing 5 there makes B point at C while C still points at B.
  const std::size_t glyf = TableOffset(font, "glyf");
  // A (3) is simple; make B (4) a component of itself through C (5): C -> B -> C.
  ttf::Set16(font, glyf + loca[4] + 12, 5);
  TrueTypeCollection col;
  col.Initialize(font, "cycle.ttf");
  TrueTypeFont& f = col.LoadFont(0);
  // Asking for D (6) makes the subsetter walk D, then C, then into the loop.
  f.SetUsedGlyphs({6});
  try {
    f.PackFont();
    ADD_FAILURE() << "no error";
  } catch (const TrueTypeError& e) {
    EXPECT_NE(std::string(e.what()).find("cycle.ttf: table glyf: glyph"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("contains itself"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace qpx
