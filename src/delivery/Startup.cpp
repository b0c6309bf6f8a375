/*
 * Registers the delivery transports once per process, whichever thread calls first.
 */
#include "delivery/Startup.h"

#include <mutex>

#include "delivery/FileDialog.h"
#include "delivery/ShellOpen.h"

namespace qpx {

void RegisterDeliveryTransports() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterIOTransportKind(tkFile, [] { return TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>(); });
    RegisterIOTransportKind(
        tkFileDialog, [] { return TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFileDialog>(); });
    // The one listed file-dialog transport lives as long as the process.
    static std::unique_ptr<TqpxIOTransportFileDialog> listed =
        TqpxCustomIOTransport::Create<TqpxIOTransportFileDialog>();
    // Open-after-export reports success as soon as xdg-open has started; its exit status is not
    // awaited.
    RegisterShellOpenHost([](const std::string& file) { return OpenWithSystem(file) > 0; });
  });
}

}  // namespace qpx
