/*
 * Registers the meta classes, then the component classes, once per process despite concurrent
 * calls.
 */
#include "core/CoreClasses.h"

#include <mutex>

#include "core/Component.h"
#include "meta/ClassInfo.h"

namespace qpx {

void RegisterCoreClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterMetaClasses();
    RegisterComponentClasses();
  });
}

}  // namespace qpx
