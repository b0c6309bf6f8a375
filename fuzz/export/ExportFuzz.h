#pragma once
// Oracles of the export fuzz targets, shared with the tests that replay the kept inputs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "export/base/PageSelection.h"
#include "export/csv/CSVExport.h"

namespace qpx::fuzz {

// Page selection text: either refused with its own error, or a selection whose count agrees with
// asking page by page. The first byte picks the page count.
inline bool PageSelectionOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int count = size ? data[0] * 40 : 0;
  TqpxPageSelection s;
  try {
    s.Parse(text, count);
  } catch (const EPageSelectionError&) {
    return true;
  }
  long brute = 0;
  for (long p = 1; p <= count; ++p)
    if (s.Contains(p)) ++brute;
  return s.CountIn(count) == brute && brute <= count;
}

// One CSV value: read back as RFC 4180 reads a field, it is the text (without a final CR LF).
inline bool CsvValueOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TqpxCSVExport csv;
  csv.SetNoSysSymbols(false);
  const std::string v = csv.FormatValue(text);
  std::string back;
  if (!v.empty() && v[0] == '"') {
    if (v.size() < 2 || v.back() != '"') return false;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
      if (v[i] == '"') {
        if (v[i + 1] != '"' || i + 2 >= v.size()) return false;
        ++i;
      }
      back += v[i];
    }
  } else {
    if (v.find_first_of(",\"\r\n") != std::string::npos) return false;
    back = v;
  }
  std::string expected = text;
  if (expected.size() >= 2 && expected.compare(expected.size() - 2, 2, "\r\n") == 0) expected.resize(expected.size() - 2);
  return back == expected;
}

}  // namespace qpx::fuzz
