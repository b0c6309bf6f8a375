#pragma once
namespace qpx {
// Registers the plain-file and file-dialog transport kinds, one registered file-dialog transport,
// and "open after export" through xdg-open. Safe to call more than once.
void RegisterDeliveryTransports();
}  // namespace qpx
