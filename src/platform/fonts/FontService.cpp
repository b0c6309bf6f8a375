/*
 * Builds and caches FontInstance objects, each serving one family, style and clamped pixel size.
 * An instance holds a chain of faces: the fontconfig match followed by fixed fallback families,
 * with duplicate files dropped, and each face has an advance table and a HarfBuzz font. Map
 * answers characters below U+0800 from a table filled at creation and searches the chain for
 * anything else. Shape runs HarfBuzz over a whole run in one face, chosen by the run's first
 * character that is not blank and not a mark. The script-range predicates let callers decide when
 * a run needs shaping at all.
 */
#include "platform/fonts/FontService.h"

#include <hb.h>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/Error.h"

namespace qpx {

namespace {

// Faces tried, in this order, for characters the chosen face lacks.
constexpr const char* kFallbackFamilies[] = {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono",
                                             "Liberation Sans", "Liberation Serif", "Liberation Mono"};

// Statics are destroyed in reverse order of completed construction, and the face cache finishes
// constructing inside this constructor. The HarfBuzz blobs read the faces' file data without
// copying it, so that data has to outlive the instances.
struct InstanceCache {
  InstanceCache() { LoadedFont::KeepFacesAlive(); }  // faces are destroyed after the instances
  std::mutex mutex;
  std::map<std::tuple<std::string, bool, bool, int>, std::unique_ptr<FontInstance>> instances;
};

InstanceCache& Instances() {
  static InstanceCache cache;
  return cache;
}

// The result is units scaled to px over upem and rounded to nearest. Example: winAscent 1854, upem
// 2048, px 16 gives 14.48, which rounds to 14. The long double keeps the product from overflowing
// an int.
int Scale(long double units, int upem, int px) {
  return static_cast<int>(std::nearbyint(units * px / upem));
}

}  // namespace

// Whole blocks are tested by value, so marks and unassigned code points inside those ranges count
// as right-to-left too.
bool IsRightToLeft(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// The first range covers all of ASCII, so callers go through NeedsShaping, which rejects
// everything below U+0300 first.
bool NeedsShapingSlow(char32_t c) {
  if (IsRightToLeft(c)) return true;
  return (c <= 0x036F) ||                      // combining diacritical marks
         (c >= 0x0900 && c <= 0x0DFF) ||       // Indic scripts
         (c >= 0x0E00 && c <= 0x0FFF) ||       // Thai, Lao, Tibetan
         (c >= 0x1000 && c <= 0x109F) ||       // Myanmar
         (c >= 0x1100 && c <= 0x11FF) ||       // Hangul jamo
         (c >= 0x1780 && c <= 0x17FF) ||       // Khmer
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||  // more marks
         (c >= 0x200C && c <= 0x200D) ||       // joiners
         (c >= 0x20D0 && c <= 0x20FF) ||       // marks for symbols
         (c >= 0xA8E0 && c <= 0xA8FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0x11000 && c <= 0x11FFF);       // Brahmic scripts beyond the BMP
}

// The size is clamped before building the key, so 0 and 1 share one instance. The cache lock is
// held while LocateFont and LoadedFont::Get take their own locks, always in that order. The
// returned reference stays valid because cached instances are never erased.
const FontInstance& FontInstance::Get(std::string_view family, bool bold, bool italic, int pixelSize) {
  if (pixelSize < 1) pixelSize = 1;
  if (pixelSize > kMaxPixelSize) pixelSize = kMaxPixelSize;
  InstanceCache& cache = Instances();
  std::lock_guard<std::mutex> lock(cache.mutex);
  auto key = std::make_tuple(std::string(family), bold, italic, pixelSize);
  auto it = cache.instances.find(key);
  if (it != cache.instances.end()) return *it->second;

  std::unique_ptr<FontInstance> inst(new FontInstance());
  inst->pixelSize_ = pixelSize;
  inst->match_ = LocateFont(family, bold, italic);
  // Skips any file and index already in the chain, for example a fallback family that resolves to
  // the primary face, so slot order is first-seen order with no repeats.
  auto add = [&](const std::string& file, int index) {
    for (const Slot& s : inst->faces_)
      if (s.face->File() == file && s.face->FaceIndex() == index) return;
    Slot slot;
    slot.face = &LoadedFont::Get(file, index);
    slot.advances = &slot.face->Advances(pixelSize);
    inst->faces_.push_back(slot);
  };
  // The primary face goes first as slot 0; if locating or loading it throws, the exception leaves
  // Get and nothing is cached.
  add(inst->match_.file, inst->match_.faceIndex);
  for (const char* fam : kFallbackFamilies) {
    // Each fallback is located with the requested style, so a bold request prefers bold fallback
    // faces.
    try {
      FontMatch m = LocateFont(fam, bold, italic);
      add(m.file, m.faceIndex);
    } catch (const Exception&) {
      // A missing fallback face only narrows the coverage.
    }
  }
  // Each HarfBuzz font is built from a read-only blob over the face's in-memory file data. The
  // font keeps its own references, so the local face and blob handles are released at once. It is
  // made immutable because it is shared read-only across threads.
  for (Slot& s : inst->faces_) {
    const auto& data = s.face->FileData();
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(s.face->FaceIndex()));
    hb_font_t* font = hb_font_create(face);
    hb_font_set_scale(font, pixelSize * 64, pixelSize * 64);  // positions in 1/64 pixel
    hb_font_make_immutable(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    s.hbFont = font;
  }
  // This table must be filled after faces_ is complete, because Resolve walks the chain; it covers
  // the 2048 code points below U+0800.
  inst->direct_.resize(kDirect);
  for (char32_t c = 0; c < kDirect; ++c) inst->direct_[c] = inst->Resolve(c);

  // Metrics come from the primary face only. The cell height is rounded once from the sum: with
  // winAscent 1854 and winDescent 434 at upem 2048 and 16 px, that gives 17.875, which rounds to
  // 18, while rounding each part first would give 14 + 3 = 17.
  const FaceMetrics& m = inst->faces_[0].face->Metrics();
  inst->ascent_ = Scale(m.winAscent, m.unitsPerEm, pixelSize);
  inst->descent_ = Scale(m.winDescent, m.unitsPerEm, pixelSize);
  inst->cellHeight_ = Scale(static_cast<long double>(m.winAscent) + m.winDescent, m.unitsPerEm, pixelSize);
  if (inst->cellHeight_ < 1) inst->cellHeight_ = pixelSize;

  // The reference is taken before the unique_ptr moves into the map; the object itself does not
  // move.
  const FontInstance& ref = *inst;
  cache.instances.emplace(std::move(key), std::move(inst));
  return ref;
}

// Only the HarfBuzz fonts belong to the instance; the LoadedFont objects stay owned by the face
// cache.
FontInstance::~FontInstance() {
  for (Slot& s : faces_)
    if (s.hbFont != nullptr) hb_font_destroy(static_cast<hb_font_t*>(s.hbFont));
}

// Glyph id 0 means the face lacks the character, so the first face with a nonzero id wins. If no
// face has it, glyph 0 of the primary face is returned with its advance.
GlyphRef FontInstance::Resolve(char32_t c) const {
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    std::uint32_t g = faces_[i].face->GlyphIndex(c);
    if (g != 0) return GlyphRef{g, static_cast<std::uint16_t>(i), faces_[i].advances->Of(g)};
  }
  return GlyphRef{0, 0, faces_[0].advances->Of(0)};
}

std::vector<ShapedGlyph> FontInstance::Shape(const char32_t* text, std::size_t length, bool rightToLeft) const {
  std::vector<ShapedGlyph> out;
  Shape(text, length, rightToLeft, out);
  return out;
}

// A single face shapes the whole run, so characters that face lacks are not moved to other faces
// of the chain. A run made only of blanks, marks and joiners uses slot 0.
void FontInstance::Shape(const char32_t* text, std::size_t length, bool rightToLeft,
                         std::vector<ShapedGlyph>& out) const {
  out.clear();
  if (length == 0) return;
  // The face: the first of the chain that has the first character that is neither blank nor mark.
  std::uint16_t slot = 0;
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c <= 0x20 || (c >= 0x0300 && c <= 0x036F) || c == 0x200C || c == 0x200D) continue;
    slot = Map(c).slot;
    break;
  }
  // One buffer per thread, reused: creating one per call costs more than shaping a short word.
  struct BufferHolder {
    hb_buffer_t* buf = hb_buffer_create();
    ~BufferHolder() { hb_buffer_destroy(buf); }
  };
  // Each thread creates its buffer once; clearing its contents at every call keeps the allocation
  // but drops the previous run's text.
  thread_local BufferHolder holder;
  hb_buffer_t* buf = holder.buf;
  hb_buffer_clear_contents(buf);
  hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  // With item offset 0 over the whole text, each character's cluster is its index in text; the
  // monotone level keeps those values in order.
  hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(text), static_cast<int>(length), 0,
                      static_cast<int>(length));
  hb_buffer_guess_segment_properties(buf);
  // The guess supplies script and language, and then the caller's flag overrides the guessed
  // direction.
  hb_buffer_set_direction(buf, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_shape(static_cast<hb_font_t*>(faces_[slot].hbFont), buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  out.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    ShapedGlyph g;
    g.glyph = info[i].codepoint;
    g.slot = slot;
    g.cluster = info[i].cluster;
    // For example, an x_advance of 640 (10 px in 1/64 units) becomes 655360, which is 10 in
    // 1/65536 units.
    g.xAdvance = static_cast<std::int64_t>(pos[i].x_advance) * 1024;  // 26.6 -> 16.16
    g.xOffset = static_cast<std::int64_t>(pos[i].x_offset) * 1024;
    g.yOffset = static_cast<std::int64_t>(pos[i].y_offset) * 1024;
    out.push_back(g);
  }
}

}  // namespace qpx
