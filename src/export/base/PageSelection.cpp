/*
 * Turns typed page numbers into inclusive ranges. Parse reads the text into tokens, rebuilds it as
 * a compact string of digits, '-' and ',', and splits that string at commas into single numbers or
 * ranges. While all_ is set every page counts: Contains answers true, and CountIn returns the
 * whole count. Otherwise both answer from ranges_.
 */
#include "export/base/PageSelection.h"

#include <algorithm>
#include <cctype>

namespace qpx {

namespace {

// Always throws; the message quotes the whole original text.
[[noreturn]] void Bad(const std::string& text, const std::string& why) {
  throw EPageSelectionError("SInvalidPageNumbers", "Invalid page selection \"" + text + "\": " + why);
}

// Only digit runs reach this function. The limit is checked after every digit: "4294967296" fails
// at its last digit.
long ToNumber(const std::string& digits, const std::string& text) {
  if (digits.empty()) Bad(text, "a number is missing");
  long v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    if (v > 4294967295L) Bad(text, "the number " + digits + " is too large");
  }
  return v;
}

}  // namespace

void TqpxPageSelection::Parse(const std::string& text, int pageCount) {
  // Reset first, so a second Parse replaces the earlier selection.
  ranges_.clear();
  all_ = true;
  // Tokens: digits, "-", "," and soft separators (runs of anything else, blanks included).
  enum Kind { kNum, kDash, kComma, kSoft };
  std::vector<std::pair<Kind, std::string>> tokens;
  for (char c : text) {
    // Digit runs and soft runs each merge into one token, while every '-' and ',' is a token of
    // its own, so "1--3" holds two dash tokens.
    const Kind k = std::isdigit(static_cast<unsigned char>(c)) ? kNum : c == '-' ? kDash : c == ',' ? kComma : kSoft;
    if ((k == kNum || k == kSoft) && !tokens.empty() && tokens.back().first == k) {
      tokens.back().second += c;
      continue;
    }
    tokens.emplace_back(k, std::string(1, c));
  }
  // A soft separator counts only between two numbers ("1 3" is 1 and 3, "1 - 3" a range).
  std::string s;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto& [k, t] = tokens[i];
    if (k == kSoft) {
      // "1 3" becomes "1,3", "1 - 3" becomes "1-3", and "p5" drops its leading soft run to give
      // "5".
      if (i > 0 && i + 1 < tokens.size() && tokens[i - 1].first == kNum && tokens[i + 1].first == kNum) s += ',';
      continue;
    }
    s += t;
  }
  // Text made only of soft separators leaves all_ set: every page.
  if (s.empty()) return;
  all_ = false;
  std::size_t start = 0;
  // The `<=` parses the empty item after a trailing comma, so "1," throws like "1,,2".
  while (start <= s.size()) {
    std::size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    const std::string item = s.substr(start, comma - start);
    const std::size_t dash = item.find('-');
    if (dash == std::string::npos) {
      const long n = ToNumber(item, text);
      ranges_.emplace_back(n, n);
    } else {
      if (item.find('-', dash + 1) != std::string::npos) Bad(text, "\"" + item + "\" is not a range");
      const long from = ToNumber(item.substr(0, dash), text);
      const std::string rest = item.substr(dash + 1);
      // An open range such as "4-" ends at pageCount, or at 0 when pageCount is negative. "-3"
      // throws, because its start is empty.
      const long to = rest.empty() ? std::max(pageCount, 0) : ToNumber(rest, text);
      // A reversed range such as "5-2" is dropped, yet all_ stays false, so the selection can hold
      // no page at all.
      if (from <= to) ranges_.emplace_back(from, to);
    }
    start = comma + 1;
  }
}

bool TqpxPageSelection::Contains(long page) const noexcept {
  if (all_) return true;
  return std::any_of(ranges_.begin(), ranges_.end(), [&](const auto& r) { return page >= r.first && page <= r.second; });
}

// With 6 pages, "1-5,3-8" clamps to [1,5] and [3,6]. After sorting, the second range starts after
// last = 5, so the count is 5 + 1 = 6.
long TqpxPageSelection::CountIn(int pageCount) const noexcept {
  if (all_) return pageCount;
  // Ranges may overlap: merge them clamped to the pages that exist.
  std::vector<std::pair<long, long>> r;
  for (auto [a, b] : ranges_) {
    a = std::max(a, 1L);
    b = std::min<long>(b, pageCount);
    if (a <= b) r.emplace_back(a, b);
  }
  std::sort(r.begin(), r.end());
  long count = 0, last = 0;
  for (auto [a, b] : r) {
    a = std::max(a, last + 1);
    if (a <= b) count += b - a + 1;
    last = std::max(last, b);
  }
  return count;
}

}  // namespace qpx
