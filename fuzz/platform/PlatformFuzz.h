#pragma once
// The bodies of the platform fuzz targets, shared with the test that replays their seeds. Each
// returns false when a property that must hold for any input is broken.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/DateTimeFormat.h"
#include "platform/Error.h"
#include "platform/NumberFormat.h"
#include "platform/PrintfFormat.h"
#include "platform/Picture.h"
#include "platform/Settings.h"

namespace qpxfuzz {

// Any bytes: a picture or a FormatError, never a crash. A decoded picture re-encodes and
// decodes to the same pixels, and reading only its header gave its size.
inline bool Picture(const std::uint8_t* data, std::size_t size) {
  qpx::Picture p;
  qpx::PictureInfo info;
  bool probed = true;
  try {
    info = qpx::ProbePicture(std::span<const std::uint8_t>(data, size), "fuzz");
  } catch (const qpx::FormatError&) {
    probed = false;
  }
  try {
    p = qpx::DecodePicture(std::span<const std::uint8_t>(data, size), "fuzz");
  } catch (const qpx::FormatError&) {
    return true;
  }
  if (p.Empty() || !probed || info.width != p.Width() || info.height != p.Height()) return false;
  if (static_cast<std::uint64_t>(p.Width()) * p.Height() > 1u << 16) return true;  // keep runs fast
  qpx::Picture q = qpx::DecodePng(qpx::EncodePng(p), "round trip");
  return q.Width() == p.Width() && q.Height() == p.Height() && q.Pixels() == p.Pixels();
}

// Any text: reading is tolerant, writing what was read is stable, and every value read can be
// written and read back unchanged.
inline bool Ini(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  qpx::IniFile first = qpx::IniFile::Parse(text, "fuzz.ini");
  std::string once = first.Serialise();
  qpx::IniFile second = qpx::IniFile::Parse(once, "fuzz.ini");
  if (second.Serialise() != once) return false;
  for (const std::string& section : second.Sections()) {
    for (const std::string& key : second.Keys(section)) {
      std::string value = *second.Get(section, key);
      qpx::IniFile fresh;
      try {
        fresh.Set(section, key, value);
      } catch (const qpx::Exception&) {
        continue;  // a name that could be read but not written (a line break inside it)
      }
      qpx::IniFile back = qpx::IniFile::Parse(fresh.Serialise(), "fuzz.ini");
      if (back.Get(section, key) != value) return false;
    }
  }
  return true;
}

// The values a fuzzed printf pattern formats: the number given, as an integer where it is one.
class FuzzArguments : public qpx::PrintfArguments {
public:
  explicit FuzzArguments(double v) : v_(v) {}
  std::size_t Count() const override { return 3; }
  std::int64_t Integer(std::size_t, bool& narrow) const override {
    if (!(std::fabs(v_) < 9.0e18)) throw qpx::FormatPatternError("fuzz: not an integer");
    narrow = std::fabs(v_) < 2147483648.0;
    return static_cast<std::int64_t>(v_);
  }
  double Real(std::size_t) const override { return v_; }
  std::string Text(std::size_t index) const override { return std::string(index + 1, 'x'); }
  std::string General(double value, int) const override { return std::to_string(value); }

private:
  double v_;
};

// Eight bytes of a double, then a pattern: each formatter gives text of a bounded length or a
// FormatPatternError, never another failure.
inline bool Formats(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return true;
  double v;
  std::memcpy(&v, data, sizeof v);
  std::string_view pattern(reinterpret_cast<const char*>(data) + sizeof v, size - sizeof v);
  const std::size_t bound = pattern.size() * 1100 + 4096;
  try {
    if (qpx::FormatFloatPicture(v, pattern).size() > bound) return false;
  } catch (const qpx::FormatPatternError&) {
  }
  try {
    if (qpx::FormatDateTimeValue(pattern, v).size() > bound) return false;
  } catch (const qpx::FormatPatternError&) {
  }
  try {
    if (qpx::FormatPrintfPattern(pattern, FuzzArguments(v)).size() > bound) return false;
  } catch (const qpx::FormatPatternError&) {
  }
  return true;
}

}  // namespace qpxfuzz
