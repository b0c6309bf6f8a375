/*
 * Loads font files whole into memory and opens them with FreeType from that buffer, with one
 * LoadedFont per file and face index in a process-wide cache that shares one FreeType library.
 * Load reads the file up to a size cap, takes the names and metrics, and prefers OS/2 and post
 * table values when those tables exist. It then builds a character-to-glyph map: a dense table for
 * the BMP and a map for higher planes. Advances builds unhinted advance tables per pixel size on
 * first request and keeps them, under the face's mutex, which Table also takes to copy raw sfnt
 * tables. PixelSizeFor converts points at a given resolution to whole pixels.
 */
#include "platform/fonts/LoadedFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cmath>
#include <fstream>
#include <map>
#include <utility>

#include "platform/Error.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Font files larger than this are refused rather than read whole into memory.
constexpr std::uintmax_t kMaxFontFileSize = 256u << 20;

// Each LoadedFont holds an FT_Face created in this library, and FreeType reads from the face's own
// buffer.
struct FaceCache {
  FT_Library library = nullptr;
  std::mutex mutex;
  std::map<std::pair<std::string, int>, std::unique_ptr<LoadedFont>> faces;

  // While library is null, Get refuses to load any new face.
  FaceCache() { FT_Init_FreeType(&library); }
  ~FaceCache() {
    faces.clear();  // faces first: they belong to the library
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

FaceCache& Cache() {
  static FaceCache cache;
  return cache;
}

[[noreturn]] void BadFont(const std::string& file, const std::string& why) {
  throw FormatError("errBadFont", file + ": " + Tr("errBadFont", "cannot load the font") + " (" + why + ")");
}

}  // namespace

// The negated test also sends NaN to 1. Examples: 12 pt at 96 ppi gives 16, and 9 pt at 100 ppi
// gives exactly 12.5, which rounds to 12. Clamping before the cast keeps huge sizes from
// overflowing long.
int PixelSizeFor(long double points, int ppi) {
  if (!(points > 0) || ppi <= 0) return 1;
  long double px = points * ppi / 72.0L;
  if (px >= kMaxPixelSize) return kMaxPixelSize;
  long v = static_cast<long>(std::nearbyint(px));  // default rounding mode: ties to even
  if (v < 1) v = 1;
  return static_cast<int>(v);
}

// Forces the face cache to be constructed now, so that it is destroyed after any static that calls
// this during its own construction.
void LoadedFont::KeepFacesAlive() { (void)Cache(); }

// The lock is held through Load, including the file read. If Load throws, the unique_ptr frees the
// partial face and nothing is cached, so a later call tries again.
LoadedFont& LoadedFont::Get(const std::string& file, int faceIndex) {
  FaceCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto key = std::make_pair(file, faceIndex);
  auto it = cache.faces.find(key);
  if (it != cache.faces.end()) return *it->second;
  if (cache.library == nullptr) BadFont(file, "FreeType could not start");
  std::unique_ptr<LoadedFont> face(new LoadedFont());
  face->Load(file, faceIndex);
  LoadedFont& ref = *face;
  cache.faces.emplace(std::move(key), std::move(face));
  return ref;
}

LoadedFont::~LoadedFont() {
  if (ftFace_ != nullptr) FT_Done_Face(static_cast<FT_Face>(ftFace_));
}

// data_ must stay unchanged after FT_New_Memory_Face, because FreeType reads the face from that
// buffer; HarfBuzz reads it through FileData as well.
void LoadedFont::Load(const std::string& file, int faceIndex) {
  file_ = file;
  index_ = faceIndex;
  std::ifstream in(file, std::ios::binary);
  if (!in) BadFont(file, "cannot open the file");
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // A failed tellg returns -1, which this size check also rejects; the cap is 256 MiB.
  if (size <= 0 || static_cast<std::uintmax_t>(size) > kMaxFontFileSize) BadFont(file, "bad file size");
  in.seekg(0);
  data_.resize(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(data_.data()), size)) BadFont(file, "read error");

  FT_Face face = nullptr;
  FT_Error err = FT_New_Memory_Face(Cache().library, data_.data(), static_cast<FT_Long>(data_.size()),
                                    faceIndex, &face);
  if (err != 0 || face == nullptr) BadFont(file, "FreeType error " + std::to_string(err));
  // ftFace_ is stored before the scalable check, so the destructor releases the face if that check
  // throws.
  ftFace_ = face;
  if (!FT_IS_SCALABLE(face)) BadFont(file, "not a scalable font");

  if (face->family_name != nullptr) family_ = face->family_name;
  if (face->style_name != nullptr) styleName_ = face->style_name;
  if (const char* ps = FT_Get_Postscript_Name(face)) psName_ = ps;

  FaceMetrics& m = metrics_;
  // A zero units-per-em falls back to 1000, which keeps divisions by unitsPerEm, as in Scale, away
  // from zero.
  m.unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  m.ascender = face->ascender;
  m.descender = face->descender;
  // The descender is negative. Example: height 2355, ascender 1854 and descender -434 give a line
  // gap of 67.
  m.lineGap = face->height - face->ascender + face->descender;
  m.bboxXMin = static_cast<int>(face->bbox.xMin);
  m.bboxYMin = static_cast<int>(face->bbox.yMin);
  m.bboxXMax = static_cast<int>(face->bbox.xMax);
  m.bboxYMax = static_cast<int>(face->bbox.yMax);
  m.underlinePosition = face->underline_position;
  m.underlineThickness = face->underline_thickness;
  m.numGlyphs = static_cast<int>(face->num_glyphs);
  // These defaults stand unless a valid OS/2 table exists; FreeType marks a missing or invalid
  // OS/2 table with version 0xFFFF.
  m.winAscent = m.ascender;
  m.winDescent = -m.descender;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 != nullptr && os2->version != 0xFFFF) {
    m.winAscent = os2->usWinAscent;
    m.winDescent = os2->usWinDescent;
    m.avgCharWidth = os2->xAvgCharWidth;
    m.weightClass = os2->usWeightClass;
    m.strikeoutPosition = os2->yStrikeoutPosition;
    m.strikeoutSize = os2->yStrikeoutSize;
    // Cap height and x-height exist only from OS/2 version 2 on; older tables leave them at their
    // defaults.
    if (os2->version >= 2) {
      m.capHeight = os2->sCapHeight;
      m.xHeight = os2->sxHeight;
    }
  }
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)); post != nullptr)
    m.italicAngle = static_cast<long double>(post->italicAngle) / 65536.0L;
  if (m.capHeight == 0) m.capHeight = m.ascender;

  // Character map: Unicode, or the symbol map (characters shifted to U+F000) for symbol fonts.
  bmp_.assign(0x10000, 0);
  bool symbol = false;
  // If neither a Unicode nor a symbol charmap can be selected, the loop below walks whatever
  // charmap the face already had.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
    symbol = FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0;
  }
  if (face->charmap != nullptr) {
    FT_UInt gid = 0;
    FT_ULong c = FT_Get_First_Char(face, &gid);
    // FT_Get_First_Char returns glyph 0 for an empty charmap, so the loop does not run. Glyph ids
    // above 0xFFFF and codes above U+10FFFF are dropped.
    while (gid != 0) {
      if (gid <= 0xFFFF) {
        if (c < 0x10000) bmp_[c] = static_cast<std::uint16_t>(gid);
        else if (c <= 0x10FFFF) astral_[static_cast<char32_t>(c)] = gid;
      }
      c = FT_Get_Next_Char(face, c, &gid);
    }
    if (symbol) {
      // Symbol fonts often encode characters at U+F020 to U+F0FF, so each such entry is copied
      // down when the plain code is unmapped. Example: a glyph at U+F041 also becomes the glyph
      // for U+0041.
      for (char32_t c2 = 0x20; c2 < 0x100; ++c2)
        if (bmp_[c2] == 0 && bmp_[0xF000 + c2] != 0) bmp_[c2] = bmp_[0xF000 + c2];
    }
  }
}

// The mutex matters because FT_Set_Pixel_Sizes changes the shared face. If the batch
// FT_Get_Advances call fails, each glyph is retried on its own, and glyphs that still fail keep an
// advance of 0. If setting the size fails, every advance is 0. The returned reference stays valid
// because tables are never removed.
const AdvanceTable& LoadedFont::Advances(int pixelSize) {
  if (pixelSize < 1) pixelSize = 1;
  if (pixelSize > kMaxPixelSize) pixelSize = kMaxPixelSize;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tables_.find(pixelSize);
  if (it != tables_.end()) return *it->second;
  auto table = std::make_unique<AdvanceTable>();
  table->pixelSize = pixelSize;
  auto face = static_cast<FT_Face>(ftFace_);
  auto count = static_cast<FT_UInt>(face->num_glyphs);
  std::vector<FT_Fixed> adv(count, 0);
  if (count > 0 && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) == 0) {
    if (FT_Get_Advances(face, 0, count, FT_LOAD_NO_HINTING, adv.data()) != 0) {
      for (FT_UInt g = 0; g < count; ++g) {
        FT_Fixed a = 0;
        if (FT_Get_Advance(face, g, FT_LOAD_NO_HINTING, &a) == 0) adv[g] = a;
      }
    }
  }
  table->advance.assign(adv.begin(), adv.end());
  const AdvanceTable& ref = *table;
  tables_.emplace(pixelSize, std::move(table));
  return ref;
}

// The first call only asks for the length, and the second fills the buffer. A missing table or any
// error returns an empty vector.
std::vector<std::uint8_t> LoadedFont::Table(const char tag[4]) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto face = static_cast<FT_Face>(ftFace_);
  FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
  FT_ULong len = 0;
  if (FT_Load_Sfnt_Table(face, t, 0, nullptr, &len) != 0 || len == 0) return {};
  std::vector<std::uint8_t> out(len);
  if (FT_Load_Sfnt_Table(face, t, 0, out.data(), &len) != 0) return {};
  return out;
}

}  // namespace qpx
