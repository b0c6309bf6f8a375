/*
 * Keeps the process-wide hooks through which the report reaches the layers above it: the engine
 * factory and the preview, designer and print hosts. Each register call stores a function under
 * one mutex, and each lookup copies it out under the same lock. MakeEngine raises the same "not
 * available" exception when there is no factory and when the factory returns nullptr.
 */
#include "core/report/Engine.h"

#include <mutex>

#include "core/report/Report.h"
#include "platform/Error.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// One lock for every registration: they happen at start-up and are read at each run.
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}

struct Registry {
  TqpxEngineFactory engine;
  TqpxPreviewWindowHost preview;
  TqpxDesignerHost designer;
  TqpxPrintHost print;
};

Registry& Hosts() {
  static Registry r;
  return r;
}

// Store and Load reach a Registry field through a pointer-to-member, so all four hosts share one
// locked write and one locked read.
template <class T>
void Store(T Registry::*member, T value) {
  std::lock_guard g(RegistryLock());
  Hosts().*member = std::move(value);
}

template <class T>
T Load(T Registry::*member) {
  std::lock_guard g(RegistryLock());
  // Returns a copy, so the caller invokes it after the lock is released, even while another thread
  // registers.
  return Hosts().*member;
}

}  // namespace

void TqpxCustomEngine::StopReport() {
  if (FReport) FReport->SetTerminated(true);
}

void RegisterEngineFactory(TqpxEngineFactory factory) { Store(&Registry::engine, std::move(factory)); }
bool HasEngineFactory() { return static_cast<bool>(Load(&Registry::engine)); }

std::unique_ptr<TqpxCustomEngine> MakeEngine(TqpxReport& report) {
  TqpxEngineFactory factory = Load(&Registry::engine);
  if (!factory) ThrowNotAvailable("band engine");
  std::unique_ptr<TqpxCustomEngine> engine = factory(report);
  if (!engine) ThrowNotAvailable("band engine");
  return engine;
}

void RegisterPreviewWindowHost(TqpxPreviewWindowHost host) { Store(&Registry::preview, std::move(host)); }
void RegisterDesignerHost(TqpxDesignerHost host) { Store(&Registry::designer, std::move(host)); }
void RegisterPrintHost(TqpxPrintHost host) { Store(&Registry::print, std::move(host)); }
TqpxPreviewWindowHost PreviewWindowHost() { return Load(&Registry::preview); }
TqpxDesignerHost DesignerHost() { return Load(&Registry::designer); }
TqpxPrintHost PrintHost() { return Load(&Registry::print); }

std::string NotAvailableText(const std::string& what) {
  // For what = "band engine" this gives the translated message followed by " (band engine)".
  return Tr("clBuildNotAvailable", "Report building is not available in this build") + " (" + what + ")";
}

void ThrowNotAvailable(const std::string& what) { throw Exception("clBuildNotAvailable", NotAvailableText(what)); }

}  // namespace qpx
