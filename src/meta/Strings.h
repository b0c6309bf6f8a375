#pragma once
// A list of text lines published as one property (script text, guides, field aliases...). Templates
// write it as one "Name.Text" attribute: the lines joined with CR LF, without a final CR LF.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "meta/Object.h"

namespace qpx {

class TStrings : public Object {
public:
  TStrings() = default;
  TStrings(const TStrings& other) : Object(other), lines_(other.lines_) {}
  TStrings& operator=(const TStrings& other);
  std::string_view ClassName() const override { return "TStrings"; }

  // The lines joined, each followed by CR LF (the last one too, as lists do).
  std::string GetText() const;
  // Splits at CR LF, LF or CR; a final line break adds no empty line.
  void SetText(const std::string& text);
  // The text without its final CR LF: the form written to templates.
  std::string GetTextNoFinalBreak() const;

  int Count() const noexcept { return static_cast<int>(lines_.size()); }
  bool Empty() const noexcept { return lines_.empty(); }
  const std::vector<std::string>& Lines() const noexcept { return lines_; }
  const std::string& operator[](size_t i) const { return lines_.at(i); }
  void Add(std::string line);
  void Insert(int index, std::string line);  // clamps the index
  void Delete(int index);                    // ignores an index out of range
  void Clear();
  void Set(int index, std::string line);
  int IndexOf(std::string_view line) const;  // ignoring case; -1 when absent
  // "Name=Value" helpers.
  std::string ValueOf(std::string_view name) const;
  std::string NameAt(int index) const;
  std::string ValueAt(int index) const;

  // Called after every change.
  std::function<void()> OnChange;

private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::vector<std::string> lines_;
};

}  // namespace qpx
