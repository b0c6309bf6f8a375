#pragma once
// Published properties backed directly by a data member: the common shapes of class registrations.
#include <string>

#include "meta/ClassInfo.h"

namespace qpx::meta {

template <class C, class B>
PropInfo& BoolField(ClassBuilder<C>& b, const char* name, bool B::*m, bool def) {
  return b.PropFn(name, PropKind::Enum, [m](const C& o) { return o.*m; },
                  [m](C& o, const Value& v) { o.*m = v.ToBoolean(); })
      .EnumType(BooleanEnum())
      .Default(Value(def));
}

template <class C, class B>
PropInfo& IntField(ClassBuilder<C>& b, const char* name, int B::*m, int def) {
  return b.PropFn(name, PropKind::Integer, [m](const C& o) { return o.*m; },
                  [m](C& o, const Value& v) { o.*m = v.ToInt32(); })
      .Default(Value(static_cast<std::int32_t>(def)));
}

// No declared default: the caller adds one where the class has it.
template <class C, class B>
PropInfo& StringField(ClassBuilder<C>& b, const char* name, std::string B::*m, PropKind kind = PropKind::String) {
  return b.PropFn(name, kind, [m](const C& o) { return o.*m; }, [m](C& o, const Value& v) { o.*m = v.ToString(); });
}

// Values outside the enumeration are refused, so a template cannot store an impossible state.
template <class C, class B, class E>
PropInfo& EnumField(ClassBuilder<C>& b, const char* name, E B::*m, const EnumInfo* info, E def) {
  return b.PropFn(name, PropKind::Enum, [m](const C& o) { return o.*m; },
                  [m, info](C& o, const Value& v) {
                    int i = v.ToInt32();
                    if (i < 0 || i >= static_cast<int>(info->Values().size()))
                      throw ValueError("SInvalidPropertyValue", "Invalid property value");
                    o.*m = static_cast<E>(i);
                  })
      .EnumType(info)
      .Default(Value(static_cast<std::int32_t>(def)));
}

}  // namespace qpx::meta
