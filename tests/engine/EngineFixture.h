#pragma once
// Small templates written in the test, built in-process, and the prepared pages read back as
// (band, top, height, texts) so that tests compare positions and texts.
#include <string>
#include <vector>

#include "core/report/Report.h"

namespace qpx::test {

// Report units of a millimetre.
inline constexpr long double kMm = 3.77953L;

struct PreparedBand {
  std::string name, cls;
  long double left = 0, top = 0, height = 0;
  std::vector<std::string> texts;  // texts of its text objects, in order
};

struct PreparedPage {
  std::vector<PreparedBand> bands;
  long double paperHeight = 0;  // report units
};

// Attributes of a page of 100 x 100 mm with 10 mm margins (a printable height of 80 mm).
std::string PageAttrs(const std::string& extra = {});
std::string Memo(const std::string& name, long double top, long double height, const std::string& text,
                 const std::string& extra = {}, long double left = 0, long double width = 200);
std::string Band(const std::string& cls, const std::string& name, long double top, long double height,
                 const std::string& extra = {}, const std::string& inner = {});
// A whole template: one page with `pageExtra` attributes and `bands`; `reportAttrs` on the report.
std::string Template(const std::string& bands, const std::string& pageExtra = {}, const std::string& reportAttrs = {},
                     const std::string& reportInner = {});

struct Built {
  bool ok = false;
  std::vector<std::string> errors;
  std::vector<PreparedPage> pages;
  std::string Errors() const;
  // Every text of every band named `band` (all bands when empty), in page order.
  std::vector<std::string> Texts(const std::string& band = {}) const;
};

// Loads the template into `report` (fresh engine and store registered) and prepares it.
Built BuildTemplate(TqpxReport& report, const std::string& xml);
Built BuildTemplate(const std::string& xml);
// Reads the prepared pages of a report that was built.
std::vector<PreparedPage> ReadPages(TqpxReport& report);

}  // namespace qpx::test
