/*
 * Parses a font's table directory into TrueTypeTable objects, loads the tables the exporter reads
 * into owned copies, and writes a subset TrueType file. TrueTypeCollection splits a file into
 * faces. Each face is a TrueTypeFont that views the whole buffer from its own offset table.
 * LoadFont picks a face and calls PrepareFont, which must run before name, metric or glyph queries
 * return real data. Callers then fill the keep list, and PackFont closes it over composite
 * components through BuildGlyphIndexList before rebuilding glyf, loca, head and the directory.
 */
#include "export/pdf/TrueTypeFont.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/AsciiCase.h"

namespace qpx {

namespace {

// Caps both the directory's table count and a collection's face count, so a corrupt count cannot
// drive a huge loop.
constexpr std::size_t kMaxTables = 1024;
// Warn keeps only the first 20 messages and drops later ones silently.
constexpr std::size_t kMaxWarnings = 20;
// Versions 1.0 and 'true' carry glyf outlines and 'OTTO' carries CFF; 'ttcf' marks a collection
// header instead of a font.
constexpr std::uint32_t kTrueTypeVersion = 0x00010000, kAppleTrue = 0x74727565 /* true */,
                        kOtto = 0x4F54544F /* OTTO */, kCollection = 0x74746366 /* ttcf */;

// Tables a composite font's program needs (ISO 32000 lists them) and those that describe it.
bool KeptInSubset(const std::string& tag) {
  // Tables outside this set are dropped from the subset even when present; a listed tag the font
  // lacks simply yields no entry.
  static const std::set<std::string> kKeep = {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cvt ",
                                              "fpgm", "prep", "OS/2", "name", "post", "cmap"};
  return kKeep.count(tag) != 0;
}

std::string Hex32(std::uint32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s(8, '0');
  // Fills from the last digit backwards, four bits at a time, so 0x10000 prints as "00010000" with
  // its leading zeros.
  for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 15];
  return s;
}

}  // namespace

TrueTypeFont::TrueTypeFont(const std::uint8_t* data, std::size_t size, std::size_t selector, std::string file,
                           TChecksumAction action)
    : beginfile_ptr(data), size_(size), selector_(selector), file_(std::move(file)), checksum_action(action) {}

// Tables left out of ListOfTables by default, so they are neither checksummed nor copied into a
// subset.
const std::set<std::string>& TrueTypeFont::DefaultSkipList() {
  static const std::set<std::string> kSkip = {"EBLC", "EBDT", "hdmx", "VDMX", "DSIG"};
  return kSkip;
}

void TrueTypeFont::Fail(const std::string& why) const { throw TrueTypeError("errTrueType", file_ + ": " + why); }

void TrueTypeFont::Warn(std::string text) {
  if (warnings_.size() < kMaxWarnings) warnings_.push_back(std::move(text));
}

// The label carries file and tag, so any bounds failure inside a table loader names both;
// PrepareFont has already checked that offset plus length lies inside the file.
ttf::Span TrueTypeFont::TableSpan(const TrueTypeTable& t) const {
  return ttf::Span(beginfile_ptr + t.offset, t.length, file_ + " (table " + t.TAGLINE() + ")");
}

// Linear search comparing packed 32-bit tags; a skipped table is never found.
const TrueTypeTable* TrueTypeFont::Find(const char tag[5]) const {
  const std::uint32_t want = MakeTag(tag);
  for (const auto& t : ListOfTables)
    if (t->tag == want) return t.get();
  return nullptr;
}

void TrueTypeFont::PrepareFont(const std::set<std::string>& skipList) {
  // Clearing first lets a second call rebuild; otherwise the old entries would stay and the new
  // ones be dropped as duplicates.
  ListOfTables.clear();
  // The offset table is 12 bytes; comparing selector_ with size_ first keeps the subtraction from
  // wrapping.
  if (selector_ > size_ || size_ - selector_ < 12) Fail("the offset table lies past the end of the file");
  const std::uint8_t* dir = beginfile_ptr + selector_;
  const std::uint32_t version = ttf::U32(dir);
  if (version != kTrueTypeVersion && version != kAppleTrue && version != kOtto)
    Fail("TrueType font format error (sfnt version " + Hex32(version) + ")");
  const std::size_t numTables = ttf::U16(dir + 4);
  if (numTables == 0 || numTables > kMaxTables) Fail("the table count " + std::to_string(numTables) + " is invalid");
  // Each directory record is 16 bytes; dividing the remaining room avoids overflowing 16 *
  // numTables.
  if ((size_ - selector_ - 12) / 16 < numTables) Fail("the table directory runs past the end of the file");

  std::vector<std::unique_ptr<TrueTypeTable>> owned;
  for (std::size_t i = 0; i < numTables; ++i) {
    const std::uint8_t* e = dir + 12 + 16 * i;
    TrueTypeTable probe;
    probe.tag = ttf::U32(e);
    if (skipList.count(probe.TAGLINE())) continue;
    std::unique_ptr<TrueTypeTable> t;
    const std::string tag = probe.TAGLINE();
    // Tables the exporter reads get their own loader class; any other tag becomes a plain
    // TrueTypeTable that is only checksummed and perhaps copied.
    if (tag == "head") t = std::make_unique<FontHeaderClass>();
    else if (tag == "hhea") t = std::make_unique<HorizontalHeaderClass>();
    else if (tag == "maxp") t = std::make_unique<MaximumProfileClass>();
    else if (tag == "hmtx") t = std::make_unique<HorizontalMetrixClass>();
    else if (tag == "loca") t = std::make_unique<IndexToLocationClass>();
    else if (tag == "glyf") t = std::make_unique<GlyphTableClass>();
    else if (tag == "cmap") t = std::make_unique<CmapTableClass>();
    else if (tag == "name") t = std::make_unique<NameTableClass>();
    else if (tag == "post") t = std::make_unique<PostScriptClass>();
    else if (tag == "OS/2") t = std::make_unique<OS2WindowsMetricsClass>();
    else t = std::make_unique<TrueTypeTable>();
    t->tag = probe.tag;
    t->checkSum = ttf::U32(e + 4);
    t->offset = ttf::U32(e + 8);
    t->length = ttf::U32(e + 12);
    // Written as a subtraction so that a huge offset plus length cannot wrap around and pass.
    if (t->offset > size_ || t->length > size_ - t->offset)
      Fail("table " + tag + " (offset " + std::to_string(t->offset) + ", length " + std::to_string(t->length) +
           ") runs past the end of the file (" + std::to_string(size_) + " bytes)");
    // Only the first entry of a repeated tag is kept.
    if (Find(tag.c_str()) == nullptr) ListOfTables.push_back(std::move(t));
  }

  // Checksums read only the table's own bytes; the header's is taken with its adjustment zeroed.
  if (checksum_action != TChecksumAction::Ignore) {
    for (const auto& t : ListOfTables) {
      std::uint32_t sum = ttf::Checksum(beginfile_ptr + t->offset, t->length);
      // Subtracting the stored checkSumAdjustment gives the sum as if that word were zero, which
      // is how head's directory checksum is taken.
      if (t->TAGLINE() == "head" && t->length >= 12) sum -= ttf::U32(beginfile_ptr + t->offset + 8);
      if (sum != t->checkSum) {
        std::string msg = file_ + ": Table ID \"" + t->TAGLINE() + "\" checksum error. " + Hex32(sum) + " " +
                          Hex32(t->checkSum);
        // Throw stops at the first mismatch; Warn records it and checks the rest.
        if (checksum_action == TChecksumAction::Throw) throw TrueTypeError("errTrueType", msg);
        Warn(std::move(msg));
      }
    }
  }

  // Find returns const, but the loaders write into the entries ListOfTables owns.
  auto get = [&](const char* tag) -> TrueTypeTable* { return const_cast<TrueTypeTable*>(Find(tag)); };
  auto need = [&](const char* tag) -> TrueTypeTable* {
    TrueTypeTable* t = get(tag);
    if (t == nullptr) Fail(std::string("the table ") + tag + " is missing");
    return t;
  };

  // The order is forced: hhea is checked against maxp's glyph count, hmtx needs hhea's metric
  // count, and loca needs head's format. Each table is loaded in place, then copied into the
  // member the queries use.
  auto* maxp = static_cast<MaximumProfileClass*>(need("maxp"));
  maxp->Load(TableSpan(*maxp));
  auto* head = static_cast<FontHeaderClass*>(need("head"));
  head->Load(TableSpan(*head));
  auto* hhea = static_cast<HorizontalHeaderClass*>(need("hhea"));
  hhea->Load(TableSpan(*hhea), maxp->numGlyphs);
  auto* hmtx = static_cast<HorizontalMetrixClass*>(need("hmtx"));
  hmtx->Load(TableSpan(*hmtx), hhea->numberOfHMetrics);
  profile.reset(new MaximumProfileClass(*maxp));
  font_header.reset(new FontHeaderClass(*head));
  horizontal_header.reset(new HorizontalHeaderClass(*hhea));
  horizontal_metrix_table.reset(new HorizontalMetrixClass(*hmtx));

  // A font without glyf, such as one with CFF outlines, skips loca; with glyf, loca is required
  // and must stay within glyf's length.
  if (auto* glyf = static_cast<GlyphTableClass*>(get("glyf"))) {
    if (head->indexToLocFormat != 0 && head->indexToLocFormat != 1)
      TableSpan(*head).Fail("Unsupported Index to Location format " + std::to_string(head->indexToLocFormat));
    auto* loca = static_cast<IndexToLocationClass*>(need("loca"));
    loca->Load(TableSpan(*loca), head->indexToLocFormat, maxp->numGlyphs, glyf->length);
    // Set before the copy below so glyph_table carries the span that Components and PackFont read
    // glyph bytes through.
    glyf->data = TableSpan(*glyf);
    index_to_location.reset(new IndexToLocationClass(*loca));
    glyph_table.reset(new GlyphTableClass(*glyf));
  }
  // Only an 'OTTO' font looks for CFF outlines, preferring 'CFF ' over 'CFF2'; cff_ points into
  // ListOfTables.
  if (ttf::U32(beginfile_ptr + selector_) == kOtto) {
    cff_ = get("CFF ");
    if (cff_ == nullptr) cff_ = get("CFF2");
  }
  // cmap, name, post and OS/2 are optional; a missing one leaves its member null, and the
  // accessors then return 0 or an empty string.
  if (auto* t = static_cast<CmapTableClass*>(get("cmap"))) {
    t->Load(TableSpan(*t));
    cmap_table.reset(new CmapTableClass(*t));
  }
  if (auto* t = static_cast<NameTableClass*>(get("name"))) {
    t->Load(TableSpan(*t));
    name_table.reset(new NameTableClass(*t));
  }
  if (auto* t = static_cast<PostScriptClass*>(get("post"))) {
    t->Load(TableSpan(*t));
    postscript.reset(new PostScriptClass(*t));
  }
  if (auto* t = static_cast<OS2WindowsMetricsClass*>(get("OS/2"))) {
    t->Load(TableSpan(*t));
    windows_metrix.reset(new OS2WindowsMetricsClass(*t));
  }
}

std::string TrueTypeFont::CffData() const {
  if (!cff_) return {};
  // A copy of the table's bytes straight from the file.
  return std::string(reinterpret_cast<const char*>(beginfile_ptr + cff_->offset), cff_->length);
}

// Name ids 1, 4 and 6 are family, full and PostScript names; get_Item chooses among the platforms'
// records.
std::string TrueTypeFont::FamilyName() const { return name_table ? name_table->get_Item(1) : std::string(); }
std::string TrueTypeFont::FullName() const { return name_table ? name_table->get_Item(4) : std::string(); }
std::string TrueTypeFont::PostScriptName() const { return name_table ? name_table->get_Item(6) : std::string(); }

void TrueTypeFont::AddCharacterToKeepList(std::uint32_t glyph) {
  // TrueType glyph ids are 16-bit, so larger values are rejected before they reach PackFont.
  if (glyph > 0xFFFF) throw TrueTypeError("errTrueType", file_ + ": Format error (glyph " + std::to_string(glyph) + ")");
  // A linear search keeps the list free of duplicates in first-use order; the ascending order
  // PackFont needs comes from BuildGlyphIndexList.
  if (std::find(ListOfUsedGlyphs.begin(), ListOfUsedGlyphs.end(), glyph) == ListOfUsedGlyphs.end())
    ListOfUsedGlyphs.push_back(glyph);
}

void TrueTypeFont::SetUsedGlyphs(const std::vector<std::uint32_t>& glyphs) {
  ListOfUsedGlyphs.clear();
  for (std::uint32_t g : glyphs) AddCharacterToKeepList(g);
}

int TrueTypeFont::get_GlyphWidth(std::uint32_t glyph) const {
  if (!horizontal_metrix_table || glyph >= NumGlyphs()) return 0;
  // Scales the hmtx advance to 1/1000 em: an advance of 1229 at 2048 units per em gives 600.1,
  // which lrint rounds to 600.
  return static_cast<int>(
      std::lrint(horizontal_metrix_table->Advance(glyph) * 1000.0 / static_cast<double>(UnitsPerEm())));
}

std::vector<std::uint32_t> TrueTypeFont::BuildGlyphIndexList() const {
  const std::uint32_t n = NumGlyphs();
  std::vector<bool> kept(n, false), onPath(n, false);
  // Depth-first walk over composite components. onPath marks the current chain, so a glyph reached
  // again through its own components is a cycle; kept marks glyphs already handled, so shared
  // components are walked once.
  std::function<void(std::uint32_t, int)> visit = [&](std::uint32_t g, int depth) {
    // Tested before kept because a glyph on the path is already kept and would otherwise return
    // quietly.
    if (onPath[g])
      Fail("table glyf: glyph " + std::to_string(g) + " contains itself through its components");
    if (kept[g]) return;
    if (depth > kMaxComponentDepth)
      Fail("table glyf: components nest deeper than " + std::to_string(kMaxComponentDepth) + " levels");
    kept[g] = true;
    // Without glyf and loca there are no components, so the glyph is just marked.
    if (!glyph_table || !index_to_location) return;
    onPath[g] = true;
    for (std::uint16_t c : glyph_table->Components(g, *index_to_location)) {
      if (c >= n)
        Fail("table glyf: glyph " + std::to_string(g) + " has component " + std::to_string(c) +
             ", beyond the glyph count " + std::to_string(n));
      visit(c, depth + 1);
    }
    onPath[g] = false;
  };
  // Glyph 0 is kept in every subset, even when the keep list omits it.
  visit(0, 0);
  for (std::uint32_t g : ListOfUsedGlyphs) {
    if (g >= n) Fail("glyph " + std::to_string(g) + " is beyond the glyph count " + std::to_string(n));
    visit(g, 0);
  }
  std::vector<std::uint32_t> out;
  // Scanning by id yields the ascending order that PackFont's single-cursor merge relies on.
  for (std::uint32_t g = 0; g < n; ++g)
    if (kept[g]) out.push_back(g);
  return out;
}

std::string TrueTypeFont::PackFont() {
  // Only glyf outlines can be subset here, so a CFF font or one without outlines fails.
  if (!glyph_table || !index_to_location) Fail("Glyph table not found");
  const std::vector<std::uint32_t> keep = BuildGlyphIndexList();
  const std::uint32_t n = NumGlyphs();
  const std::vector<std::uint32_t>& src = index_to_location->offsets;

  // New glyf: kept glyphs at their own ids, every other glyph empty.
  std::string glyf;
  std::vector<std::uint32_t> loca(std::size_t{n} + 1, 0);
  std::size_t next = 0;
  // Every id keeps its loca slot; dropped glyphs get zero length. Keeping {0, 3}, with glyph 0 of
  // 20 bytes and glyph 3 of 30 padded to 32, gives loca 0, 20, 20, 20, 52.
  for (std::uint32_t g = 0; g < n; ++g) {
    loca[g] = static_cast<std::uint32_t>(glyf.size());
    if (next < keep.size() && keep[next] == g) {
      ++next;
      glyf.append(reinterpret_cast<const char*>(glyph_table->data.Data() + src[g]), src[g + 1] - src[g]);
      while (glyf.size() % 4 != 0) glyf.push_back('\0');
    }
  }
  loca[n] = static_cast<std::uint32_t>(glyf.size());
  int locFormat = index_to_location->format;
  // Short loca stores offset/2 in 16 bits, reaching only 0x1FFFE bytes; beyond that the long
  // format is used and head is patched to match. Padding to four keeps every offset even.
  if (locFormat == 0 && glyf.size() / 2 > 0xFFFF) locFormat = 1;
  std::string locaBytes;
  for (std::uint32_t off : loca) {
    if (locFormat == 0) ttf::Put16(locaBytes, static_cast<std::uint16_t>(off / 2));
    else ttf::Put32(locaBytes, off);
  }

  // Table contents by tag, in tag order (the directory is sorted and the data follows it).
  std::map<std::string, std::string> tables;
  // Keyed by tag, the map orders entries by byte value, uppercase before lowercase, which is the
  // directory's required order.
  for (const auto& t : ListOfTables) {
    const std::string tag = t->TAGLINE();
    if (!KeptInSubset(tag)) continue;
    std::string bytes(reinterpret_cast<const char*>(beginfile_ptr + t->offset), t->length);
    if (tag == "glyf") bytes = glyf;
    else if (tag == "loca") bytes = locaBytes;
    else if (tag == "post") bytes = postscript ? postscript->Version3() : bytes;
    else if (tag == "head") {
      // The adjustment is zeroed before any checksum is taken and filled in once the whole file
      // exists.
      ttf::Set32(bytes, FontHeaderClass::kAdjustmentOffset, 0);
      ttf::Set16(bytes, FontHeaderClass::kLocFormatOffset, static_cast<std::uint16_t>(locFormat));
    }
    tables[tag] = std::move(bytes);
  }

  const std::uint16_t count = static_cast<std::uint16_t>(tables.size());
  std::uint16_t entrySelector = 0;
  while ((2u << entrySelector) <= count) ++entrySelector;
  const std::uint16_t searchRange = static_cast<std::uint16_t>(16u << entrySelector);
  const std::uint16_t rangeShift = static_cast<std::uint16_t>(count * 16 - searchRange);

  std::string out;
  ttf::Put32(out, kTrueTypeVersion);
  ttf::Put16(out, count);
  ttf::Put16(out, searchRange);
  ttf::Put16(out, entrySelector);
  ttf::Put16(out, rangeShift);
  // Table data starts after the 12-byte header and the 16-byte records.
  std::size_t offset = 12 + 16 * std::size_t{count};
  std::size_t headAt = 0;
  for (const auto& [tag, bytes] : tables) {
    out.append(tag);
    // Taken over the unpadded bytes, which equals the padded sum because padding is zero.
    ttf::Put32(out, ttf::Checksum(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ttf::Put32(out, static_cast<std::uint32_t>(offset));
    ttf::Put32(out, static_cast<std::uint32_t>(bytes.size()));
    if (tag == "head") headAt = offset;
    // Each table starts on a four-byte boundary: a 54-byte head advances the offset by 56.
    offset += (bytes.size() + 3) & ~std::size_t{3};
  }
  for (const auto& [tag, bytes] : tables) {
    out.append(bytes);
    while (out.size() % 4 != 0) out.push_back('\0');
  }
  // headAt stays 0 only when no head was written, since table data never starts at offset 0.
  if (headAt != 0) {
    const std::uint32_t sum = ttf::Checksum(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
    // Makes the whole file sum to 0xB1B0AFBA; sum was taken with the field still zero.
    ttf::Set32(out, headAt + FontHeaderClass::kAdjustmentOffset, 0xB1B0AFBAu - sum);
  }
  return out;
}

void TrueTypeCollection::Initialize(std::string data, std::string file) {
  // The bytes move into owned_ before the view is taken, so data_ and every face point into memory
  // this collection holds.
  owned_ = std::move(data);
  InitializeBorrowed(owned_, std::move(file));
}

void TrueTypeCollection::InitializeBorrowed(std::string_view data, std::string file) {
  data_ = data;
  file_ = std::move(file);
  fonts_collection.clear();
  const auto* p = reinterpret_cast<const std::uint8_t*>(data_.data());
  const std::size_t size = data_.size();
  if (size < 12) throw TrueTypeError("errTrueType", file_ + ": TrueType font format error (the file is too short)");
  const std::uint32_t tag = ttf::U32(p);
  if (tag == kCollection) {
    const std::uint32_t version = ttf::U32(p + 4);
    if (version != 0x00010000 && version != 0x00020000)
      throw TrueTypeError("errTrueType", file_ + ": Unknown font collection version " + Hex32(version));
    const std::uint32_t count = ttf::U32(p + 8);
    // Each face has a 4-byte offset after the 12-byte header; the division checks that the array
    // fits without overflow. PrepareFont checks the offsets themselves later.
    if (count == 0 || count > kMaxTables || (size - 12) / 4 < count)
      throw TrueTypeError("errTrueType", file_ + ": the collection's font count " + std::to_string(count) + " is invalid");
    // Each face gets the whole file plus its offset table position, because table offsets in a
    // collection count from the file start.
    for (std::uint32_t i = 0; i < count; ++i)
      fonts_collection.push_back(
          std::make_unique<TrueTypeFont>(p, size, ttf::U32(p + 12 + 4 * std::size_t{i}), file_ + " (face " + std::to_string(i) + ")"));
  } else if (tag == kTrueTypeVersion || tag == kAppleTrue || tag == kOtto) {
    // A plain font is a single face with its offset table at 0.
    fonts_collection.push_back(std::make_unique<TrueTypeFont>(p, size, 0, file_));
  } else {
    throw TrueTypeError("errTrueType", file_ + ": TrueType font format error");
  }
}

TrueTypeFont& TrueTypeCollection::LoadFont(int faceIndex, const std::string& name) {
  if (fonts_collection.empty()) throw TrueTypeError("errTrueType", file_ + ": TrueType font format error");
  // A valid index wins outright, and only that face is prepared.
  if (faceIndex >= 0 && static_cast<std::size_t>(faceIndex) < fonts_collection.size()) {
    TrueTypeFont& f = *fonts_collection[static_cast<std::size_t>(faceIndex)];
    f.PrepareFont();
    return f;
  }
  // Faces are prepared one by one until a name matches; a damaged face throws here even if a later
  // face would match.
  for (auto& f : fonts_collection) {
    f->PrepareFont();
    if (!name.empty() && (SameText(f->FullName(), name) || SameText(f->FamilyName(), name)))
      return *f;
  }
  // With no match, or an empty name, the first face is returned, named by the request followed by
  // its own full name.
  TrueTypeFont& first = *fonts_collection.front();
  first.SubstitutionName = name + " - " + first.FullName();
  return first;
}

}  // namespace qpx
