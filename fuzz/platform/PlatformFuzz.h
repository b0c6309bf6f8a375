#pragma once
// The bodies of the platform fuzz targets, shared with the test that replays their seeds. Each
// returns false when a property that must hold for any input is broken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/Picture.h"
#include "platform/Settings.h"

namespace qpxfuzz {

// Any bytes: a picture or a FormatError, never a crash. A decoded picture re-encodes and
// decodes to the same pixels.
inline bool Picture(const std::uint8_t* data, std::size_t size) {
  qpx::Picture p;
  try {
    p = qpx::DecodePicture(std::span<const std::uint8_t>(data, size), "fuzz");
  } catch (const qpx::FormatError&) {
    return true;
  }
  if (p.Empty()) return false;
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

}  // namespace qpxfuzz
