#pragma once
// Page numbers typed by users ("1,3,5-12", "4-"): kept as ranges, so a huge range costs nothing.
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.h"

namespace qpx {

// A selection text that cannot be read (an empty number, a number beyond 32 bits).
class EPageSelectionError : public Exception {
public:
  using Exception::Exception;
};

class TqpxPageSelection {
public:
  // Empty text (or text without digits): every page. Blanks and other characters separate
  // numbers like ","; blanks around "-" are ignored. "N-" runs to `pageCount`. Throws
  // EPageSelectionError for an empty number ("1,,2", "-3") or one beyond 32 bits.
  void Parse(const std::string& text, int pageCount);
  bool All() const noexcept { return all_; }
  // 1-based page number.
  bool Contains(long page) const noexcept;
  // How many of the pages 1..pageCount are selected.
  long CountIn(int pageCount) const noexcept;
  const std::vector<std::pair<long, long>>& Ranges() const noexcept { return ranges_; }

private:
  bool all_ = true;
  std::vector<std::pair<long, long>> ranges_;
};

}  // namespace qpx
