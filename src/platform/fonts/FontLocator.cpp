/*
 * Resolves a family name and style to a font file through fontconfig, using a private FcConfig
 * built once from the embedded alias XML instead of the system configuration. One process-wide
 * Locator, created on the first LocateFont call, holds that config, a mutex and a cache keyed by
 * family, bold and italic, so each combination asks fontconfig once and later calls copy the
 * stored FontMatch. Failed lookups throw before anything is cached, so they are tried again on the
 * next call. FontAliasConfig hands out the same XML text that the config was built from.
 */
#include "platform/fonts/FontLocator.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

#include "platform/Error.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Metric-compatible replacements for the families that templates name most, and generic
// defaults. "binding=strong" puts the replacement ahead of anything the pattern already has.
constexpr std::string_view kAliases = R"xml(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>

  <alias binding="strong"><family>Arial</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="strong"><family>Helvetica</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="strong"><family>Times New Roman</family><prefer><family>Liberation Serif</family></prefer></alias>
  <alias binding="strong"><family>Times</family><prefer><family>Liberation Serif</family></prefer></alias>
  <alias binding="strong"><family>Courier New</family><prefer><family>Liberation Mono</family></prefer></alias>
  <alias binding="strong"><family>Courier</family><prefer><family>Liberation Mono</family></prefer></alias>
  <alias binding="strong"><family>Tahoma</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="strong"><family>Verdana</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="strong"><family>MS Sans Serif</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="strong"><family>Microsoft Sans Serif</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="strong"><family>Segoe UI</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="strong"><family>Lucida Console</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="strong"><family>Consolas</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>

  <alias><family>sans-serif</family><prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>Liberation Serif</family><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>Liberation Mono</family><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
)xml";

class Locator {
public:
  // Any failure leaves config_ null rather than throwing here, so the constructor cannot fail and
  // every later Match throws errFontConfig instead. The copy into std::string gives the parser a
  // NUL-terminated buffer.
  Locator() {
    config_ = FcConfigCreate();
    if (config_ == nullptr) return;
    std::string xml(kAliases);
    if (!FcConfigParseAndLoadFromMemory(config_, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config_)) {
      FcConfigDestroy(config_);
      config_ = nullptr;
    }
  }
  ~Locator() {
    if (config_ != nullptr) FcConfigDestroy(config_);
  }
  // The Locator owns config_ and destroys it, so a copy would free it twice.
  Locator(const Locator&) = delete;
  Locator& operator=(const Locator&) = delete;

  // The lock stays held across Match, so concurrent first lookups run one at a time. If Match
  // throws, the emplace is skipped and nothing is cached for that key.
  FontMatch Find(std::string_view family, bool bold, bool italic) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = std::make_tuple(std::string(family), bold, italic);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    FontMatch m = Match(family, bold, italic);
    cache_.emplace(std::move(key), m);
    return m;
  }

private:
  // The pattern lists the requested family, then "sans-serif" as a weaker candidate, then weight,
  // slant and scalable-only. FcConfigSubstitute applies the aliases and FcDefaultSubstitute fills
  // in anything still unset, and then FcFontMatch picks the best face.
  FontMatch Match(std::string_view family, bool bold, bool italic) {
    if (config_ == nullptr)
      throw Exception("errFontConfig", Tr("errFontConfig", "The font configuration could not be loaded"));
    FcPattern* pat = FcPatternCreate();
    std::string fam(family);
    // An empty family adds nothing, so the pattern asks only for sans-serif.
    if (!fam.empty()) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
    // A family nobody knows falls back to the sans-serif default instead of an arbitrary face.
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config_, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(config_, pat, &result);
    FcPatternDestroy(pat);
    if (found == nullptr)
      throw Exception("errNoFont", Tr("errNoFont", "No font is installed for \"") + fam + "\"");
    FontMatch m;
    FcChar8* s = nullptr;
    // The strings point into found, so they are copied into std::string before FcPatternDestroy
    // frees found.
    if (FcPatternGetString(found, FC_FILE, 0, &s) == FcResultMatch) m.file = reinterpret_cast<char*>(s);
    if (FcPatternGetString(found, FC_FAMILY, 0, &s) == FcResultMatch) m.family = reinterpret_cast<char*>(s);
    int v = 0;
    // Only the low 16 bits of the index are kept as the face number within the file.
    if (FcPatternGetInteger(found, FC_INDEX, 0, &v) == FcResultMatch) m.faceIndex = v & 0xFFFF;
    // Demibold and heavier count as bold, so a semibold face satisfies a bold request and
    // syntheticBold stays false.
    if (FcPatternGetInteger(found, FC_WEIGHT, 0, &v) == FcResultMatch) m.bold = v >= FC_WEIGHT_DEMIBOLD;
    if (FcPatternGetInteger(found, FC_SLANT, 0, &v) == FcResultMatch) m.italic = v != FC_SLANT_ROMAN;
    FcPatternDestroy(found);
    // A match that carries no file path is treated the same as no match at all.
    if (m.file.empty())
      throw Exception("errNoFont", Tr("errNoFont", "No font is installed for \"") + fam + "\"");
    // For example, bold requested but the face found has regular weight gives syntheticBold true;
    // a style that was not requested is never synthetic.
    m.syntheticBold = bold && !m.bold;
    m.syntheticItalic = italic && !m.italic;
    return m;
  }

  // Guards cache_; config_ is only written in the constructor.
  std::mutex mutex_;
  FcConfig* config_ = nullptr;
  std::map<std::tuple<std::string, bool, bool>, FontMatch> cache_;
};

// The function-local static is constructed once, thread-safely, on first use and destroyed at
// program exit.
Locator& TheLocator() {
  static Locator locator;
  return locator;
}

}  // namespace

std::string_view FontAliasConfig() { return kAliases; }

FontMatch LocateFont(std::string_view family, bool bold, bool italic) {
  return TheLocator().Find(family, bold, italic);
}

}  // namespace qpx
