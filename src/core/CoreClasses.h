#pragma once
// Start-up registration of the report object model's classes (no static initialisers).

namespace qpx {

// Registers the classes of the core layer with the class registry (and the meta layer's below it).
// Safe to call more than once and from several threads.
void RegisterCoreClasses();

}  // namespace qpx
