// qpx reads and writes templates and prepared reports through the delivery layer's file transport.
#include "delivery/Startup.h"

namespace {
const bool registered = (qpx::RegisterDeliveryTransports(), true);
}  // namespace
