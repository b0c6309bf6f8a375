#pragma once

namespace qpx {

// Registers the text object classes, their display formats and highlights (once).
void RegisterMemoClasses();

}  // namespace qpx
