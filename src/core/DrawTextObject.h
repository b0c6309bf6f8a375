#pragma once
// The text layout object that text objects measure, split and draw with. Every use must hold the
// layout lock (TqpxDrawText::Guard) from set-up to the last query.
#include "core/views/MemoLayout.h"

namespace qpx {

// The process-wide layout object. Take TqpxDrawText::Guard before touching it.
TqpxDrawText& GetDrawTextObject();

}  // namespace qpx
