/*
 * Hands out the report's layout object, or one static shared object when no report exists.
 */
#include "core/DrawTextObject.h"

#include "core/report/Report.h"

namespace qpx {

TqpxDrawText& GetDrawTextObject(const TqpxComponent* object) {
  if (object)
    if (TqpxReport* report = object->GetGlobalReport()) return report->DrawTextObject();
  static TqpxDrawText processWide;
  return processWide;
}

}  // namespace qpx
