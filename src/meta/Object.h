#pragma once
// The common base of every object that class descriptions can read and write (components, fonts,
// option objects...), and the weak reference that a `Value` carries to one.
#include <memory>
#include <string_view>

namespace qpx {

class ClassInfo;

class Object {
public:
  Object() = default;
  // A copy is a different object: it never shares the original's liveness.
  Object(const Object&) noexcept {}
  Object& operator=(const Object&) noexcept { return *this; }
  virtual ~Object();

  // The registered class name of the dynamic type ("TqpxMemoView"); every registered class overrides it.
  virtual std::string_view ClassName() const = 0;

  // The class description of the dynamic type: the registry entry of ClassName(), or nullptr when the
  // class is not registered. Cached after the first look-up.
  const ClassInfo* GetClassInfo() const;

  // True when the object's class is `name` or derives from it (by class description, ignoring case).
  bool InheritsFrom(std::string_view name) const;

  // A token that expires when the object is destroyed; references keep a weak copy of it.
  std::weak_ptr<const void> LifeToken() const;

private:
  mutable std::shared_ptr<const char> life_;
  mutable const ClassInfo* classInfo_ = nullptr;
};

// A reference to an object that knows whether the object still lives. Nil refers to nothing.
class ObjectRef {
public:
  ObjectRef() noexcept = default;
  ObjectRef(std::nullptr_t) noexcept {}
  explicit ObjectRef(const Object* obj);

  // The object, or nullptr when the reference is nil or the object was destroyed.
  Object* Get() const noexcept { return life_.expired() ? nullptr : ptr_; }
  template <class T>
  T* As() const noexcept { return dynamic_cast<T*>(Get()); }
  bool IsNil() const noexcept { return ptr_ == nullptr; }
  // The reference was not nil but its object is gone.
  bool IsDangling() const noexcept { return ptr_ != nullptr && life_.expired(); }
  explicit operator bool() const noexcept { return Get() != nullptr; }

  // Identity: the same object (a destroyed one never equals a newer object at the same address).
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) noexcept {
    return a.ptr_ == b.ptr_ && !a.life_.owner_before(b.life_) && !b.life_.owner_before(a.life_);
  }

private:
  Object* ptr_ = nullptr;
  std::weak_ptr<const void> life_;
};

}  // namespace qpx
