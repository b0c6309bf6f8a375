#pragma once
// What the common export dialog shows and writes back, without any widgets: the page range
// choice, the "Open after export" box and the proposed file name. The Qt dialog only mirrors it.
#include <string>

namespace qpx {

class TqpxCustomExportFilter;

enum TqpxPageRangeKind { prAll, prCurrent, prPages };

class TqpxExportDialogModel {
public:
  TqpxPageRangeKind Range = prAll;
  std::string PageText;
  bool OpenAfterExport = false;
  // A slave export hides, disables and clears the box.
  bool OpenAfterExportVisible = true;
  bool OpenAfterExportEnabled = true;
  // The "Save To" list is shown only when there is a choice, and never for a slave export.
  bool SaveToVisible = false;
  bool SaveToEnabled = true;

  // Takes the filter's settings; `transportCount` is the number of transports offered. Proposes
  // the report's file name (without folder, with the default extension) when FileName is empty.
  void Load(TqpxCustomExportFilter& filter, int transportCount = 1);
  // The page field takes digits, "," and "-" and the backspace key (8); anything else is refused.
  static bool AcceptsKey(char key) noexcept;
  // Typing in the page field selects "Pages:"; refused characters are dropped.
  void TypePages(const std::string& text);
  // After "OK": the range and the box go back into the filter.
  void Save(TqpxCustomExportFilter& filter) const;
};

}  // namespace qpx
