#include "core/DrawTextObject.h"

namespace qpx {

TqpxDrawText& GetDrawTextObject() {
  static TqpxDrawText object;
  return object;
}

}  // namespace qpx
