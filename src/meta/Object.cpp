/*
 * Lazily looks up and caches an object's class description, and lazily creates the shared token
 * whose weak copies let ObjectRef notice the object's destruction.
 */
#include "meta/Object.h"

#include "meta/ClassInfo.h"

namespace qpx {

Object::~Object() = default;  // releasing life_ expires every reference

const ClassInfo* Object::GetClassInfo() const {
  if (!classInfo_) classInfo_ = Registry().Find(ClassName());
  return classInfo_;
}

bool Object::InheritsFrom(std::string_view name) const {
  const ClassInfo* c = GetClassInfo();
  return c && c->InheritsFrom(name);
}

std::weak_ptr<const void> Object::LifeToken() const {
  // Created only on first request, so objects never referenced allocate nothing.
  if (!life_) life_ = std::make_shared<const char>('\0');
  return life_;
}

ObjectRef::ObjectRef(const Object* obj)
    : ptr_(const_cast<Object*>(obj)), life_(obj ? obj->LifeToken() : std::weak_ptr<const void>()) {}

}  // namespace qpx
