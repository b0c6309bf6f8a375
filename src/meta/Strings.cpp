/*
 * Implements the line list. Every mutating method edits the vector and then calls Changed, so the
 * OnChange callback sees each edit. Reads and the Name=Value helpers work on the stored lines
 * without notifying. Out-of-range indexes are ignored or clamped rather than throwing.
 */
#include "meta/Strings.h"

#include <algorithm>

#include "meta/ClassInfo.h"

namespace qpx {

TStrings& TStrings::operator=(const TStrings& other) {
  if (this != &other) {
    lines_ = other.lines_;
    // Assignment copies only the lines, never the callback, and notifies like any other edit.
    Changed();
  }
  return *this;
}

std::string TStrings::GetText() const {
  std::string out;
  for (const std::string& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

std::string TStrings::GetTextNoFinalBreak() const {
  std::string out = GetText();
  // Drops the CR LF that GetText always appends; an empty list gives an empty text.
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

void TStrings::SetText(const std::string& text) {
  lines_.clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines_.emplace_back(text, start, i - start);
      // A CR directly followed by LF is one break, so "a\r\nb" gives two lines, not three.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines_.emplace_back(text, start);
  Changed();
}

void TStrings::Add(std::string line) {
  lines_.push_back(std::move(line));
  Changed();
}

void TStrings::Insert(int index, std::string line) {
  index = std::clamp(index, 0, Count());
  lines_.insert(lines_.begin() + index, std::move(line));
  Changed();
}

void TStrings::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  lines_.erase(lines_.begin() + index);
  Changed();
}

void TStrings::Clear() {
  // An already empty list is left alone, so no change is signalled.
  if (lines_.empty()) return;
  lines_.clear();
  Changed();
}

void TStrings::Set(int index, std::string line) {
  if (index < 0 || index >= Count()) return;
  lines_[static_cast<size_t>(index)] = std::move(line);
  Changed();
}

int TStrings::IndexOf(std::string_view line) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (meta::SameText(lines_[i], line)) return static_cast<int>(i);
  return -1;
}

std::string TStrings::NameAt(int index) const {
  if (index < 0 || index >= Count()) return {};
  const std::string& l = lines_[static_cast<size_t>(index)];
  size_t eq = l.find('=');
  // A line without "=" is all name, so its ValueAt is empty.
  return eq == std::string::npos ? l : l.substr(0, eq);
}

std::string TStrings::ValueAt(int index) const {
  if (index < 0 || index >= Count()) return {};
  const std::string& l = lines_[static_cast<size_t>(index)];
  size_t eq = l.find('=');
  return eq == std::string::npos ? std::string() : l.substr(eq + 1);
}

std::string TStrings::ValueOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (meta::SameText(NameAt(i), name)) return ValueAt(i);
  return {};
}

}  // namespace qpx
