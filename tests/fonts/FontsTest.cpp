/*
 * Checks the font layer from a family name down to glyphs. LocateFont maps a family and style to
 * an installed file, and PixelSizeFor turns points and resolution into a pixel size.
 * FontInstance::Get returns an instance whose Map, Shape, CellHeight and Face answers are compared
 * with fixed values and with FreeType reading the same file. Instances are shared, so the same one
 * must come back on every thread. One test sets fontconfig environment variables and removes them
 * before it ends, and LoadedFont::Get is checked for errors that name the bad file.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fonts/LoadedFont.h"
#include "platform/fonts/FontLocator.h"
#include "platform/fonts/FontService.h"

namespace qpx {
namespace {

// Only the file name is compared, so the tests don't depend on where the fonts are installed.
std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

struct AliasCase {
  const char* family;
  bool bold, italic;
  const char* file;
};

// Each case must map to a real face of the right style, never a synthetic bold or italic. An
// unknown or empty family falls back to the regular sans face.
TEST(FontLocator, MapsAliasesToInstalledFaces) {
  const AliasCase cases[] = {
      {"Arial", false, false, "LiberationSans-Regular.ttf"},
      {"arial", true, false, "LiberationSans-Bold.ttf"},
      {"Arial", true, true, "LiberationSans-BoldItalic.ttf"},
      {"Times New Roman", false, false, "LiberationSerif-Regular.ttf"},
      {"Times New Roman", false, true, "LiberationSerif-Italic.ttf"},
      {"Courier New", false, false, "LiberationMono-Regular.ttf"},
      {"Courier New", true, false, "LiberationMono-Bold.ttf"},
      {"Tahoma", false, false, "DejaVuSans.ttf"},
      {"Verdana", true, false, "DejaVuSans-Bold.ttf"},
      {"No Such Family 123", false, false, "LiberationSans-Regular.ttf"},
      {"", false, false, "LiberationSans-Regular.ttf"},
      {"monospace", false, false, "LiberationMono-Regular.ttf"},
      {"serif", false, false, "LiberationSerif-Regular.ttf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    FontMatch m = LocateFont(c.family, c.bold, c.italic);
    EXPECT_EQ(FileName(m.file), c.file);
    EXPECT_FALSE(m.syntheticBold);
    EXPECT_FALSE(m.syntheticItalic);
  }
}

// The user's own fontconfig set-up must not change what a template's font becomes.
TEST(FontLocator, IgnoresTheUsersConfiguration) {
  // The process id keeps concurrent runs from sharing the directory.
  auto dir = std::filesystem::temp_directory_path() / ("qpx-fc-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "fontconfig");
  // This configuration forces every family to DejaVu Serif. If LocateFont honoured it, Arial would
  // no longer map to Liberation Sans.
  const std::string conf = R"(<?xml version="1.0"?><fontconfig><dir>/usr/share/fonts</dir>
    <match target="pattern"><edit name="family" mode="assign" binding="strong"><string>DejaVu Serif</string></edit></match>
    </fontconfig>)";
  // The file is written both where XDG_CONFIG_HOME points and as FONTCONFIG_FILE, so either lookup
  // would find it.
  for (const auto& path : {dir / "fontconfig" / "fonts.conf", dir / "fonts.conf"}) std::ofstream(path) << conf;
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  ::setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  EXPECT_EQ(FileName(LocateFont("Arial", false, false).file), "LiberationSans-Regular.ttf");
  EXPECT_EQ(FileName(LocateFont("Courier New", false, true).file), "LiberationMono-Italic.ttf");
  ::unsetenv("FONTCONFIG_FILE");
  ::unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(dir);
}

// The size is points times ppi over 72, rounded half to even and kept between 1 and kMaxPixelSize.
TEST(FontFace, PixelSizesRoundHalfToEven) {
  // 600 ppi: one point is 8.333... pixels.
  EXPECT_EQ(PixelSizeFor(10, 600), 83);    // 83.33
  EXPECT_EQ(PixelSizeFor(9, 600), 75);     // exactly 75
  EXPECT_EQ(PixelSizeFor(8, 600), 67);     // 66.67
  // 96 ppi, exact halves:
  EXPECT_EQ(PixelSizeFor(1.875L, 96), 2);  // 2.5 -> 2 (ties to even)
  EXPECT_EQ(PixelSizeFor(2.625L, 96), 4);  // 3.5 -> 4
  EXPECT_EQ(PixelSizeFor(0.375L, 96), 1);  // 0.5 -> 0, kept at the minimum of 1
  // Zero and negative sizes are raised to the minimum of 1.
  EXPECT_EQ(PixelSizeFor(0, 600), 1);
  EXPECT_EQ(PixelSizeFor(-12, 600), 1);
  // A huge size is capped at kMaxPixelSize.
  EXPECT_EQ(PixelSizeFor(1e30L, 600), kMaxPixelSize);
}

// Our advance tables against FreeType's own unhinted advance, glyph by glyph.
TEST(FontFace, AdvancesEqualFreeTypeUnhinted) {
  // FreeType is opened directly to serve as an independent reference.
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const char* family : {"Arial", "Times New Roman", "Courier New", "Tahoma"}) {
    FontMatch m = LocateFont(family, false, false);
    FT_Face face = nullptr;
    // The exact file and face index that LocateFont chose are opened, so both sides read the same
    // face.
    ASSERT_EQ(FT_New_Face(lib, m.file.c_str(), m.faceIndex, &face), 0);
    for (int points : {7, 10, 12, 36}) {
      int px = PixelSizeFor(points, 600);
      ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, px), 0);
      const FontInstance& inst = FontInstance::Get(family, false, false, px);
      // The string mixes Latin, punctuation, digits, an accented letter, the euro sign, Cyrillic
      // and Hebrew, so some characters may come from a fallback face.
      for (char32_t c : std::u32string(U"AWiy .,1é€Жש")) {
        SCOPED_TRACE(std::string(family) + " " + std::to_string(points) + " U+" + std::to_string(c));
        GlyphRef g = inst.Map(c);
        // Only glyphs of the primary face are compared, since that is the face opened here.
        if (g.slot != 0) continue;  // from a fallback face
        ASSERT_EQ(g.glyph, FT_Get_Char_Index(face, c));
        ASSERT_EQ(FT_Load_Glyph(face, g.glyph, FT_LOAD_NO_HINTING), 0);
        // linearHoriAdvance is FreeType's unhinted advance in 16.16 fixed point, so equality also
        // pins the units of g.advance.
        EXPECT_EQ(g.advance, face->glyph->linearHoriAdvance);
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
}

TEST(FontService, FallbackChainCoversMissingCharacters) {
  // 83 pixels is 10 points at 600 ppi.
  const FontInstance& inst = FontInstance::Get("Arial", false, false, 83);
  EXPECT_EQ(FileName(inst.Face(0).File()), "LiberationSans-Regular.ttf");
  GlyphRef latin = inst.Map(U'A');
  EXPECT_EQ(latin.slot, 0);
  EXPECT_GT(latin.advance, 0);
  // Arabic is not in Liberation Sans: DejaVu Sans has it.
  GlyphRef arabic = inst.Map(U'\u0628');
  EXPECT_NE(arabic.slot, 0);
  EXPECT_NE(arabic.glyph, 0u);
  EXPECT_EQ(inst.Face(arabic.slot).FamilyName(), "DejaVu Sans");
  // A character no face has: the primary face's missing glyph, with its advance.
  GlyphRef none = inst.Map(U'\U0010FFFD');
  EXPECT_EQ(none.glyph, 0u);
  EXPECT_EQ(none.slot, 0);
  EXPECT_GT(none.advance, 0);
}

TEST(FontService, MetricsAndRawTables) {
  const FontInstance& inst = FontInstance::Get("Arial", false, false, 83);
  const FaceMetrics& m = inst.Face().Metrics();
  EXPECT_EQ(m.unitsPerEm, 2048);
  EXPECT_GT(m.ascender, 0);
  EXPECT_LT(m.descender, 0);
  // Liberation Sans: usWinAscent 1854, usWinDescent 434 -> (2288 * 83 / 2048) = 92.7
  EXPECT_EQ(inst.CellHeight(), 93);
  auto head = inst.Face().Table("head");
  ASSERT_EQ(head.size(), 54u);
  // unitsPerEm at offset 18, big-endian
  EXPECT_EQ((head[18] << 8) | head[19], 2048);
  // An absent table comes back empty rather than throwing.
  EXPECT_TRUE(inst.Face().Table("zzzz").empty());
  EXPECT_FALSE(inst.Face().FileData().empty());
}

TEST(FontService, ShapesArabicJoinedAndHebrewReversed) {
  const FontInstance& inst = FontInstance::Get("Arial", false, false, 83);
  // Three Arabic letters beh: initial, medial, final forms differ from the isolated form.
  std::u32string arabic = U"\u0628\u0628\u0628";
  // The last argument marks the run as right-to-left.
  auto glyphs = inst.Shape(arabic.data(), arabic.size(), true);
  ASSERT_EQ(glyphs.size(), 3u);
  uint32_t isolated = inst.Map(U'\u0628').glyph;
  for (const auto& g : glyphs) EXPECT_NE(g.glyph, isolated);
  // Visual order for right-to-left runs: the last character comes first.
  EXPECT_EQ(glyphs.front().cluster, 2u);
  EXPECT_EQ(glyphs.back().cluster, 0u);

  std::u32string hebrew = U"\u05E9\u05DC\u05D5\u05DD";  // shalom
  auto heb = inst.Shape(hebrew.data(), hebrew.size(), true);
  ASSERT_EQ(heb.size(), 4u);
  // Hebrew letters don't join, so each glyph is the plain mapped glyph and only the order is
  // reversed: the last letter comes first.
  EXPECT_EQ(heb[0].glyph, inst.Map(U'\u05DD').glyph);
  EXPECT_EQ(heb[3].glyph, inst.Map(U'\u05E9').glyph);
}

// Four threads ask for the same instance at once. A thread records its pointer only after the
// advances sum above zero, so a null entry means it got nothing usable.
TEST(FontService, InstancesAreSharedAcrossThreads) {
  std::vector<const FontInstance*> got(4, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([i, &got] {
      const FontInstance& inst = FontInstance::Get("Courier New", true, false, 100);
      int64_t sum = 0;
      for (char32_t c = 32; c < 127; ++c) sum += inst.Map(c).advance;
      if (sum > 0) got[i] = &inst;
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], got[0]);
  EXPECT_NE(got[0], nullptr);
}

// The error must carry the file's name, and a path that doesn't exist must throw too.
TEST(FontFace, BadFilesAreReportedWithTheirName) {
  std::string path = std::string(QPX_TEST_DATA) + "/text/not-a-font.ttf";
  try {
    LoadedFont::Get(path, 0);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("not-a-font.ttf"), std::string::npos);
  }
  EXPECT_THROW(LoadedFont::Get("/nonexistent/font.ttf", 0), std::exception);
}

}  // namespace
}  // namespace qpx
