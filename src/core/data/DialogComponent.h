#pragma once
// The non-visual report components (datasets, database connections): they live on the data page
// and are never printed.
#include "core/Component.h"

namespace qpx {

class TqpxDialogComponent : public TqpxReportComponent {
public:
  TqpxDialogComponent() = default;
  std::string_view ClassName() const override { return "TqpxDialogComponent"; }
};

}  // namespace qpx
