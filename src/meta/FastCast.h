#pragma once
// dynamic_cast for hot loops. The answer depends only on the object's dynamic type, so it is kept
// per target type in a small thread-local table keyed by that type: a hit costs a typeid and a
// compare instead of a walk of the class hierarchy (which compares type names on this platform).
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace qpx::meta {

template <class T, class S>
T* FastCast(S* p) noexcept {
  if (!p) return nullptr;
  const std::type_info* type = &typeid(*p);
  struct Slot {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
    bool ok = false;
  };
  static thread_local Slot slots[16];
  Slot& s = slots[(reinterpret_cast<std::uintptr_t>(type) >> 4) & 15];
  if (s.type != type) {
    T* t = dynamic_cast<T*>(p);
    s.type = type;
    s.ok = t != nullptr;
    s.offset = t ? reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(p) : 0;
    return t;
  }
  if (!s.ok) return nullptr;
  return reinterpret_cast<T*>(const_cast<char*>(reinterpret_cast<const char*>(p)) + s.offset);
}

}  // namespace qpx::meta
