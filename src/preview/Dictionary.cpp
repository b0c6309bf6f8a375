/*
 * Keeps short names in three views: sorted_ is ordered by name for binary search and holds indexes
 * into sources_, which only grows by push_back, and names_ keeps insertion order for saving. Every
 * lookup goes through LowerBound, so sorted_ must stay sorted; Add inserts at the found position
 * to keep it so.
 */
#include "preview/Dictionary.h"

#include <algorithm>

namespace qpx {

std::size_t TqpxDictionary::LowerBound(std::string_view name) const {
  auto it = std::lower_bound(sorted_.begin(), sorted_.end(), name,
                             [](const Entry& e, std::string_view n) { return e.name < n; });
  return static_cast<std::size_t>(it - sorted_.begin());
}

long TqpxDictionary::IndexOf(std::string_view name) const {
  const std::size_t i = LowerBound(name);
  if (i < sorted_.size() && sorted_[i].name == name) return static_cast<long>(i);
  return -1;
}

void TqpxDictionary::Add(const std::string& name, const std::string& sourceName, TqpxComponent* obj) {
  const std::size_t i = LowerBound(name);
  // A duplicate name adds nothing: no source, no sorted entry and no saved name.
  if (i < sorted_.size() && sorted_[i].name == name) return;
  sources_.push_back(Source{sourceName, obj, {}, {}});
  sorted_.insert(sorted_.begin() + static_cast<long>(i), Entry{name, sources_.size() - 1});
  names_.push_back(name);
}

// Example: with Memo1, Memo2 and Memo3 present, the guess is 3, Memo3 exists, and the upward scan
// returns Memo4. With Memo1, Memo3 and Memo5 the guess 3 also leads to Memo4, so a lower free
// number can be passed over. Below four entries the scan starts at 1.
std::string TqpxDictionary::AddUnique(const std::string& base, const std::string& sourceName, TqpxComponent* obj) {
  long n = 1;
  if (sorted_.size() >= 4) {
    // Names base+digits sort between base+"0" and base+"A": their count is a good first guess.
    // Positions are searched, nothing is inserted.
    const std::size_t lo = LowerBound(base + "0");
    const std::size_t hi = LowerBound(base + "A");
    n = hi > lo ? static_cast<long>(hi - lo) : 1;
    if (n < 1) n = 1;
    while (n > 1 && !Exists(base + std::to_string(n))) --n;
  }
  while (Exists(base + std::to_string(n))) ++n;
  std::string name = base + std::to_string(n);
  Add(name, sourceName, obj);
  return name;
}

bool TqpxDictionary::Exists(std::string_view name) const { return IndexOf(name) >= 0; }

// The pointer points into sources_ and stays valid only until the next Add or Clear, which may
// reallocate it.
const TqpxDictionary::Source* TqpxDictionary::Find(std::string_view name) const {
  const long i = IndexOf(name);
  return i < 0 ? nullptr : &sources_[sorted_[static_cast<std::size_t>(i)].source];
}

TqpxDictionary::Source* TqpxDictionary::Find(std::string_view name) {
  const long i = IndexOf(name);
  return i < 0 ? nullptr : &sources_[sorted_[static_cast<std::size_t>(i)].source];
}

TqpxComponent* TqpxDictionary::GetObject(std::string_view name) const {
  const Source* s = Find(name);
  return s ? s->Object : nullptr;
}

std::string TqpxDictionary::GetSourceName(std::string_view name) const {
  const Source* s = Find(name);
  return s ? s->SourceName : std::string();
}

void TqpxDictionary::Clear() {
  sorted_.clear();
  sources_.clear();
  names_.clear();
}

}  // namespace qpx
