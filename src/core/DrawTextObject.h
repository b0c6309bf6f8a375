#pragma once
// The text layout object that text objects measure, split and draw with. Every use must hold the
// layout lock (TqpxDrawText::Guard) from set-up to the last query.
#include "core/views/MemoLayout.h"

namespace qpx {

class TqpxComponent;

// The layout object of the object's report, or the process-wide one when the object belongs to no
// report. Take TqpxDrawText::Guard before touching it.
TqpxDrawText& GetDrawTextObject(const TqpxComponent* object = nullptr);

}  // namespace qpx
