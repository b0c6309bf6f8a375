/*
 * Loaders for the TrueType tables the font reader uses, plus checksum and tag helpers. Each Load
 * gets a ttf::Span over one table and pulls only the fields the exporter needs, failing through
 * the span so messages name the table. Some loaders take values from tables loaded earlier, such
 * as hhea's metric count for hmtx and head's format with maxp's glyph count for loca. The cmap
 * loader picks one Unicode subtable and decodes it into the form that GlyphOf and Reverse query.
 */
#include "export/pdf/TrueTypeTables.h"

#include <algorithm>

#include "platform/Utf8.h"

namespace qpx {

namespace ttf {

// Sums whole big-endian words modulo 2^32, then adds any 1 to 3 trailing bytes as one zero-padded
// word: for 6 bytes, the second word is bytes 4, 5, 0, 0.
std::uint32_t Checksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  std::size_t whole = size & ~std::size_t{3};
  for (std::size_t i = 0; i < whole; i += 4) sum += U32(data + i);
  if (whole < size) {
    std::uint8_t last[4] = {0, 0, 0, 0};
    for (std::size_t i = whole; i < size; ++i) last[i - whole] = data[i];
    sum += U32(last);
  }
  return sum;
}

}  // namespace ttf

std::uint32_t MakeTag(const char name[5]) {
  // Casting through uint8_t first keeps a byte of 0x80 or more from sign-extending into the higher
  // bytes.
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 | static_cast<std::uint8_t>(name[3]);
}

std::string TrueTypeTable::TAGLINE() const {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
    // Bytes outside printable ASCII become '?' so messages stay readable.
    s[static_cast<std::size_t>(i)] = (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

void FontHeaderClass::Load(const ttf::Span& s) {
  // One check covers all 54 bytes, so no field read below can fail on its own.
  s.Need(0, 54, "the font header");
  version = s.U32(0);
  revision = s.U32(4);
  checkSumAdjustment = s.U32(8);
  magicNumber = s.U32(12);
  flags = s.U16(16);
  unitsPerEm = s.U16(18);
  xMin = s.I16(36);
  yMin = s.I16(38);
  xMax = s.I16(40);
  yMax = s.I16(42);
  macStyle = s.U16(44);
  indexToLocFormat = s.I16(50);
  glyphDataFormat = s.I16(52);
  // unitsPerEm divides every width, so a value outside 16 to 16384 is rejected rather than used.
  if (unitsPerEm < 16 || unitsPerEm > 16384) s.Fail("unitsPerEm " + std::to_string(unitsPerEm) + " is out of range");
}

void HorizontalHeaderClass::Load(const ttf::Span& s, std::uint16_t numGlyphs) {
  s.Need(0, 36, "the horizontal header");
  ascender = s.I16(4);
  descender = s.I16(6);
  lineGap = s.I16(8);
  advanceWidthMax = s.U16(10);
  numberOfHMetrics = s.U16(34);
  // With zero metrics hmtx would be empty, and there cannot be more metrics than glyphs; the
  // second test is skipped when the glyph count is zero.
  if (numberOfHMetrics == 0) s.Fail("numberOfHMetrics is zero");
  if (numGlyphs != 0 && numberOfHMetrics > numGlyphs)
    s.Fail("numberOfHMetrics " + std::to_string(numberOfHMetrics) + " exceeds the glyph count " +
           std::to_string(numGlyphs));
}

void MaximumProfileClass::Load(const ttf::Span& s) {
  s.Need(0, 6, "the maximum profile");
  version = s.U32(0);
  numGlyphs = s.U16(4);
  if (numGlyphs == 0) s.Fail("the font has no glyphs");
  // maxComponentDepth exists only in the 32-byte version 1.0 profile; the 6-byte version 0.5 ends
  // after numGlyphs.
  if (version == 0x00010000 && s.Size() >= 32) maxComponentDepth = s.U16(30);
}

void HorizontalMetrixClass::Load(const ttf::Span& s, std::uint16_t numberOfHMetrics) {
  // Each long metric is 4 bytes, advance then left side bearing; only the advances are kept.
  s.Need(0, std::size_t{numberOfHMetrics} * 4, "the horizontal metrics");
  advances.resize(numberOfHMetrics);
  for (std::size_t i = 0; i < numberOfHMetrics; ++i) advances[i] = ttf::U16(s.Data() + 4 * i);
}

std::uint16_t HorizontalMetrixClass::Advance(std::uint32_t glyph) const {
  if (advances.empty()) return 0;
  // Glyphs past the last long metric share its advance: with 3 metrics, glyph 7 gets advances[2].
  return glyph < advances.size() ? advances[glyph] : advances.back();
}

void IndexToLocationClass::Load(const ttf::Span& s, int fmt, std::uint16_t numGlyphs, std::uint32_t glyfLength) {
  format = fmt;
  const std::size_t entries = std::size_t{numGlyphs} + 1;
  // The short format stores half offsets in 16 bits, which are doubled when read.
  s.Need(0, entries * (fmt == 0 ? 2 : 4), "the glyph offsets");
  offsets.resize(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    offsets[i] = fmt == 0 ? std::uint32_t{ttf::U16(s.Data() + 2 * i)} * 2 : ttf::U32(s.Data() + 4 * i);
    // Offsets must not decrease, so end minus start never wraps; together with the last offset
    // lying inside glyf, every glyph's bytes lie within glyf's span.
    if (i > 0 && offsets[i] < offsets[i - 1])
      s.Fail("the offset of glyph " + std::to_string(i) + " lies before that of glyph " + std::to_string(i - 1));
  }
  if (offsets.back() > glyfLength)
    s.Fail("glyph offsets reach " + std::to_string(offsets.back()) + ", past the end of glyf (" +
           std::to_string(glyfLength) + " bytes)");
}

std::vector<std::uint16_t> GlyphTableClass::Components(std::uint32_t glyph, const IndexToLocationClass& loca) const {
  std::vector<std::uint16_t> out;
  // A glyph with no loca range, or shorter than the 10-byte glyph header, has no components.
  if (glyph + 1 >= loca.offsets.size()) return out;
  const std::uint32_t start = loca.offsets[glyph], end = loca.offsets[glyph + 1];
  if (end - start < 10) return out;
  ttf::Span g(data.Data() + start, end - start, data.Where() + " glyph " + std::to_string(glyph));
  // Only a negative contour count marks a composite glyph.
  if (g.I16(0) >= 0) return out;
  // Component flag bits: word-sized arguments, a single scale, more records follow, separate x and
  // y scales, and a 2x2 matrix.
  constexpr std::uint16_t kWords = 0x0001, kScale = 0x0008, kMore = 0x0020, kXYScale = 0x0040, kTwoByTwo = 0x0080;
  std::size_t at = 10;
  for (int count = 0;; ++count) {
    // Caps the number of records read for one glyph.
    if (count > 4096) g.Fail("too many components");
    std::uint16_t flags = g.U16(at, "a component");
    out.push_back(g.U16(at + 2, "a component"));
    // A record holds flags and a glyph id (4 bytes), two arguments as words or bytes, then 0, 2, 4
    // or 8 bytes of scale. With flags 0x0021 at offset 10, reading continues at 18.
    at += 4 + ((flags & kWords) ? 4 : 2);
    if (flags & kScale) at += 2;
    else if (flags & kXYScale) at += 4;
    else if (flags & kTwoByTwo) at += 8;
    if (!(flags & kMore)) break;
  }
  // The last record's arguments and scale are skipped over unread, so this check confirms they
  // still fit in the glyph.
  g.Need(0, at, "a component");
  return out;
}

void CmapTableClass::Load(const ttf::Span& s) {
  span_ = s;
  s.Need(0, 4, "the cmap header");
  const std::uint16_t count = s.U16(2);
  s.Need(4, std::size_t{count} * 8, "the cmap encoding records");
  struct Pick {
    std::uint16_t platform, encoding;
  };
  // Each pair is searched across all records before the next pair is tried, so the order of the
  // records does not matter.
  static constexpr Pick kOrder[] = {{3, 10}, {0, 6}, {0, 4}, {3, 1}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {3, 0}};
  std::uint32_t chosen = 0;
  Pick which{0, 0};
  bool found = false;
  for (const Pick& p : kOrder) {
    for (std::uint16_t i = 0; i < count && !found; ++i) {
      const std::size_t r = 4 + 8 * std::size_t{i};
      if (s.U16(r) == p.platform && s.U16(r + 2) == p.encoding) {
        chosen = s.U32(r + 4);
        which = p;
        found = true;
      }
    }
    if (found) break;
  }
  if (!found) return;  // no Unicode map: glyph ids still work, characters cannot be looked up
  const std::string where = s.Where() + " (subtable for platform " + std::to_string(which.platform) + ", encoding " +
                            std::to_string(which.encoding) + ")";
  if (chosen >= s.Size()) s.Fail("the subtable for platform " + std::to_string(which.platform) + ", encoding " +
                                 std::to_string(which.encoding) + " starts past the end of the table");
  // The subtable span runs to the end of cmap, not to a length of its own.
  ttf::Span t(s.Data() + chosen, s.Size() - chosen, where);
  const std::uint16_t format = t.U16(0, "the subtable format");
  switch (format) {
    case 0: {
      t.Need(6, 256, "the byte encoding array");
      // Formats 0 and 6 fill small_ directly, one entry per code.
      for (char32_t c = 0; c < 256; ++c) small_[c] = t.Data()[6 + c];
      break;
    }
    case 6: {
      const std::uint16_t first = t.U16(6), n = t.U16(8);
      t.Need(10, std::size_t{n} * 2, "the trimmed array");
      for (std::uint16_t i = 0; i < n; ++i) small_[first + i] = ttf::U16(t.Data() + 10 + 2 * i);
      break;
    }
    case 4: {
      const std::uint16_t segX2 = t.U16(6, "the segment count");
      if (segX2 == 0 || segX2 % 2 != 0) t.Fail("the segment count is invalid");
      const std::size_t n = segX2 / 2;
      // After a 14-byte header, format 4 holds four arrays of segX2 bytes, with a 2-byte pad after
      // the end codes. For segX2 = 4, starts are at 20, deltas at 24, range offsets at 28 and the
      // glyph array at 32.
      const std::size_t ends = 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2,
                        array = ranges + segX2;
      t.Need(0, array, "the segments");
      segments_.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        Segment& sg = segments_[i];
        sg.end = ttf::U16(t.Data() + ends + 2 * i);
        sg.start = ttf::U16(t.Data() + starts + 2 * i);
        sg.delta = ttf::U16(t.Data() + deltas + 2 * i);
        sg.rangeOffset = ttf::U16(t.Data() + ranges + 2 * i);
        // End codes must not decrease, since GlyphOf finds segments by binary search.
        if (i > 0 && sg.end < segments_[i - 1].end) t.Fail("the segments are not in order");
      }
      // The glyph array runs to the end of what is there; range offsets count from their own slot.
      const std::size_t avail = (t.Size() - array) / 2;
      glyphArray_.resize(avail);
      for (std::size_t i = 0; i < avail; ++i) glyphArray_[i] = ttf::U16(t.Data() + array + 2 * i);
      break;
    }
    case 12: {
      t.Need(0, 16, "the group header");
      const std::uint32_t n = t.U32(12);
      // Dividing the room after the 16-byte header keeps 12 * n from overflowing.
      if (n > (t.Size() - 16) / 12) t.Fail("the group count " + std::to_string(n) + " does not fit the table");
      groups_.resize(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* p = t.Data() + 16 + 12 * std::size_t{i};
        groups_[i] = Group{ttf::U32(p), ttf::U32(p + 4), ttf::U32(p + 8)};
        if (groups_[i].end < groups_[i].start) t.Fail("group " + std::to_string(i) + " ends before it starts");
      }
      break;
    }
    default:
      t.Fail("format " + std::to_string(format) + " cannot be read");
  }
  format_ = format;
  if (which.platform == 3 && which.encoding == 0) {
    // Symbol fonts put their characters at U+F000; the 8-bit codes reach them as well.
    for (char32_t c = 0x20; c < 0x100; ++c)
      if (GlyphOf(c) == 0)
        if (std::uint32_t g = GlyphOf(0xF000 + c)) small_[c] = g;
  }
}

std::uint32_t CmapTableClass::GlyphOf(char32_t c) const {
  // small_ (formats 0 and 6, and symbol aliases) is checked before the main subtable.
  if (auto it = small_.find(c); it != small_.end()) return it->second;
  if (format_ == 4) {
    if (c > 0xFFFF) return 0;
    // Finds the first segment ending at or after c; c is covered only if it is also at or after
    // that segment's start.
    auto it = std::lower_bound(segments_.begin(), segments_.end(), c,
                               [](const Segment& s, char32_t v) { return s.end < v; });
    if (it == segments_.end() || c < it->start) return 0;
    // The delta is added modulo 65536: a delta of -29 stored as 65507 maps code 65 to 65572, which
    // the cast cuts to glyph 36.
    if (it->rangeOffset == 0) return static_cast<std::uint16_t>(c + it->delta);
    // A range offset is a byte distance from the segment's own rangeOffset slot, so halving it and
    // adding seg counts words from the start of that array. The glyph array follows it, hence the
    // subtraction of the segment count. With 2 segments, segment 1 and offset 2, the segment's
    // first code maps to index 0.
    const std::size_t seg = static_cast<std::size_t>(it - segments_.begin());
    // Slot counted from the start of the glyph array.
    const std::size_t slot = it->rangeOffset / 2 + (c - it->start) + seg;
    // A slot still inside the range-offset array maps to no glyph.
    if (slot < segments_.size()) return 0;
    const std::size_t index = slot - segments_.size();
    if (index >= glyphArray_.size()) return 0;
    const std::uint16_t g = glyphArray_[index];
    // A zero entry means no glyph; any other entry gets the delta as direct segments do.
    return g == 0 ? 0 : static_cast<std::uint16_t>(g + it->delta);
  }
  if (format_ == 12) {
    auto it = std::lower_bound(groups_.begin(), groups_.end(), c,
                               [](const Group& g, char32_t v) { return g.end < v; });
    if (it == groups_.end() || c < it->start) return 0;
    // A group maps a run of codes to consecutive glyphs, starting at the group's glyph.
    return it->glyph + (c - it->start);
  }
  return 0;
}

// Lists glyph to character pairs for every mapped code; a glyph reached by several codes gets one
// entry per code, and a code in small_ can appear again from the subtable's ranges.
std::multimap<std::uint32_t, char32_t> CmapTableClass::Reverse() const {
  std::multimap<std::uint32_t, char32_t> out;
  auto add = [&](char32_t c) {
    if (std::uint32_t g = GlyphOf(c)) out.emplace(g, c);
  };
  for (const auto& [c, g] : small_)
    if (g != 0) out.emplace(g, c);
  // The loop stops before 0xFFFF, the code that closes a format 4 table.
  if (format_ == 4)
    for (const Segment& s : segments_)
      for (std::uint32_t c = s.start; c <= s.end && c < 0xFFFF; ++c) add(c);
  // A 64-bit counter cannot wrap when a group ends at 0xFFFFFFFF, and codes past U+10FFFF are not
  // visited.
  if (format_ == 12)
    for (const Group& g : groups_)
      for (std::uint64_t c = g.start; c <= g.end && c <= 0x10FFFF; ++c) add(static_cast<char32_t>(c));
  return out;
}

void NameTableClass::Load(const ttf::Span& s) {
  s.Need(0, 6, "the name header");
  const std::uint16_t count = s.U16(2), storage = s.U16(4);
  // Each record is 12 bytes: platform, encoding, language, name id, length and offset, with the
  // offset counted from the storage area.
  s.Need(6, std::size_t{count} * 12, "the name records");
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* p = s.Data() + 6 + 12 * std::size_t{i};
    Record r{ttf::U16(p), ttf::U16(p + 2), ttf::U16(p + 4), ttf::U16(p + 6), {}};
    // Computed in size_t so that storage plus the record offset cannot wrap.
    const std::size_t len = ttf::U16(p + 8), off = std::size_t{storage} + ttf::U16(p + 10);
    if (off > s.Size() || len > s.Size() - off) continue;  // a broken record is skipped, not fatal
    const std::uint8_t* str = s.Data() + off;
    // Unicode and Windows names are UTF-16BE: a high surrogate followed by a low one becomes one
    // code point, an unpaired surrogate passes through unchanged, and an odd final byte is
    // ignored.
    if (r.platform == 0 || r.platform == 3) {
      std::u32string u;
      for (std::size_t k = 0; k + 1 < len; k += 2) {
        char32_t c = ttf::U16(str + k);
        if (c >= 0xD800 && c < 0xDC00 && k + 3 < len) {
          char32_t lo = ttf::U16(str + k + 2);
          if (lo >= 0xDC00 && lo < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
            k += 2;
          }
        }
        u.push_back(c);
      }
      r.text = Utf32ToUtf8(u);
    } else if (r.platform == 1 && r.encoding == 0) {
      // Mac Roman names keep only ASCII, and other bytes become '?'; any other platform and
      // encoding pair is dropped.
      for (std::size_t k = 0; k < len; ++k) r.text.push_back(str[k] < 0x80 ? static_cast<char>(str[k]) : '?');
    } else {
      continue;
    }
    records_.push_back(std::move(r));
  }
}

std::string NameTableClass::get_Item(int id) const {
  const Record* best = nullptr;
  int bestRank = 99;
  for (const Record& r : records_) {
    if (r.id != id) continue;
    // Rank 0 is Windows US English, then any Windows record, then Unicode, then Mac; among equal
    // ranks the first record wins.
    int rank = r.platform == 3 && r.language == 0x409 ? 0 : r.platform == 3 ? 1 : r.platform == 0 ? 2 : 3;
    if (rank < bestRank) {
      best = &r;
      bestRank = rank;
    }
  }
  return best ? best->text : std::string();
}

void PostScriptClass::Load(const ttf::Span& s) {
  // Only the 32-byte header is read; any glyph-name data after it is ignored.
  s.Need(0, 32, "the PostScript header");
  version = s.U32(0);
  italicAngle = static_cast<std::int32_t>(s.U32(4));
  underlinePosition = s.I16(8);
  underlineThickness = s.I16(10);
  isFixedPitch = s.U32(12);
}

// Writes a 32-byte version 3.0 header, which carries no glyph names, with the four 32-bit
// memory-usage fields left zero.
std::string PostScriptClass::Version3() const {
  std::string out;
  ttf::Put32(out, 0x00030000);
  ttf::Put32(out, static_cast<std::uint32_t>(italicAngle));
  ttf::Put16(out, static_cast<std::uint16_t>(underlinePosition));
  ttf::Put16(out, static_cast<std::uint16_t>(underlineThickness));
  ttf::Put32(out, isFixedPitch);
  out.append(16, '\0');
  return out;
}

void OS2WindowsMetricsClass::Load(const ttf::Span& s) {
  // 78 bytes cover every field read here up to usWinDescent.
  s.Need(0, 78, "the OS/2 metrics");
  version = s.U16(0);
  xAvgCharWidth = s.I16(2);
  usWeightClass = s.U16(4);
  fsType = s.U16(8);
  sTypoAscender = s.I16(68);
  sTypoDescender = s.I16(70);
  sTypoLineGap = s.I16(72);
  usWinAscent = s.U16(74);
  usWinDescent = s.U16(76);
  // sCapHeight is read only from version 2 on, at offset 88; otherwise it is left unchanged.
  if (version >= 2 && s.Size() >= 90) sCapHeight = s.I16(88);
}

}  // namespace qpx
