#pragma once
// Class descriptions: the one list of each class's published properties (and the methods scripts
// may call) that the template reader and writer and the script binding both work from.
//
// A class registers once, explicitly, from its layer's registration function (never from a static
// initialiser):
//
//   ClassBuilder<TqpxComponent> c = Registry().AddClass<TqpxComponent>("TqpxComponent", "TqpxPersistent");
//   c.Prop("Left", PropKind::Float, &TqpxComponent::GetLeft, &TqpxComponent::SetLeft)
//       .StoredBy([](const Object& o) { ... });
//   c.Prop("Visible", PropKind::Enum, &TqpxComponent::GetVisible, &TqpxComponent::SetVisible)
//       .EnumType(BooleanEnum()).Default(true);
//
// Property values travel as `Value`: integers and characters (their code) as Int32, enumerations as
// their ordinal (Int32; Boolean ones as Boolean), sets as their bit mask (Int32), floats as Double,
// strings and events (the name of a script procedure) as String, 64-bit integers as Int64, objects as
// object references, variants as themselves.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "meta/FastCast.h"
#include "meta/Object.h"
#include "meta/SetOf.h"
#include "meta/Value.h"
#include "platform/AsciiCase.h"

namespace qpx {

namespace meta {
// ASCII case folding (names of classes, properties and enumeration values are ASCII).
using qpx::LowerAscii;
using qpx::SameText;
}  // namespace meta

enum class PropKind : std::uint8_t { Integer, Char, Enum, Set, Float, String, Object, Variant, Int64, Event };

// "integer", "char", "enumeration", "set", "float", "string", "object", "variant", "int64", "event".
const char* PropKindName(PropKind kind) noexcept;

// An enumeration type: its value names in ordinal order ("haLeft", "haRight", ...).
class EnumInfo {
public:
  EnumInfo(std::string name, std::vector<std::string> values);
  const std::string& Name() const noexcept { return name_; }
  const std::vector<std::string>& Values() const noexcept { return values_; }
  // The ordinal of a value name (ignoring case), or -1.
  int Find(std::string_view valueName) const noexcept;
  // The name of an ordinal; empty when out of range.
  std::string NameOf(std::int64_t ordinal) const;
  // "[fraLeft,fraTop]" for a set mask.
  std::string SetText(std::uint32_t mask) const;

private:
  std::string name_;
  std::vector<std::string> values_;
};

// Where a property's value is allowed to be left out of a template.
enum class StoredKind : std::uint8_t {
  Constant,  // always stored (or never, see PropInfo::storedConstant)
  Flag,      // a Boolean field of the object decides
  Method,    // a method of the object decides
};

class PropInfo {
public:
  using Getter = std::function<Value(const Object&)>;
  using Setter = std::function<void(Object&, const Value&)>;
  using StoredTest = std::function<bool(const Object&)>;
  using ExtendedGetter = std::function<long double(const Object&)>;
  using ExtendedSetter = std::function<void(Object&, long double)>;

  PropInfo(std::string name, PropKind kind) : name_(std::move(name)), kind_(kind) {}

  const std::string& Name() const noexcept { return name_; }
  PropKind Kind() const noexcept { return kind_; }
  // The enumeration of an Enum property or the element enumeration of a Set property.
  const EnumInfo* Enum() const noexcept { return enum_; }
  // Enum property over the Boolean type (written "True"/"False", read and given as Boolean values).
  bool IsBoolean() const noexcept;
  // The class name of an Object property's values ("TqpxFont", "TqpxDataSet").
  const std::string& ObjectClass() const noexcept { return objectClass_; }
  // An Object property whose object belongs to the holder (font, frame, options, string list):
  // templates write its properties with a "Name." prefix. Otherwise it refers to another component
  // and templates write that component's name.
  bool IsEmbedded() const noexcept { return embedded_; }
  // Published properties go to templates; public ones only to scripts.
  bool IsPublished() const noexcept { return published_; }
  const std::optional<Value>& Default() const noexcept { return default_; }
  StoredKind Stored() const noexcept { return storedKind_; }
  bool CanRead() const noexcept { return static_cast<bool>(get_); }
  bool CanWrite() const noexcept { return static_cast<bool>(set_); }

  // Whether the property is stored for this object (the stored-test; not the default comparison).
  bool IsStored(const Object& obj) const { return storedTest_ ? storedTest_(obj) : storedConstant_; }
  // Reads the value; throws qpx::Exception when the property has no getter.
  Value Get(const Object& obj) const;
  // Writes the value (converted by the setter adapter); throws when there is no setter or the value
  // does not convert.
  void Set(Object& obj, const Value& value) const;
  // Float properties at full precision: through the extended accessors when the property has them
  // (report units are 80-bit), otherwise through Get/Set as a double.
  long double GetExtended(const Object& obj) const;
  void SetExtended(Object& obj, long double value) const;
  // The embedded object of an Object property (nullptr when absent or not an object).
  Object* GetObject(const Object& obj) const;
  // True when the current value equals the declared default (false when there is none).
  bool IsDefault(const Object& obj) const;

  // Fluent set-up, used while registering.
  PropInfo& EnumType(const EnumInfo* e) {
    enum_ = e;
    return *this;
  }
  PropInfo& Default(Value v) {
    default_ = std::move(v);
    return *this;
  }
  PropInfo& NoDefault() {
    default_.reset();
    return *this;
  }
  PropInfo& StoredConst(bool stored) {
    storedKind_ = StoredKind::Constant;
    storedConstant_ = stored;
    storedTest_ = nullptr;
    return *this;
  }
  PropInfo& StoredFlag(StoredTest test) {
    storedKind_ = StoredKind::Flag;
    storedTest_ = std::move(test);
    return *this;
  }
  PropInfo& StoredBy(StoredTest test) {
    storedKind_ = StoredKind::Method;
    storedTest_ = std::move(test);
    return *this;
  }
  PropInfo& ObjectOf(std::string className, bool embedded) {
    objectClass_ = std::move(className);
    embedded_ = embedded;
    return *this;
  }
  PropInfo& Public() {
    published_ = false;
    return *this;
  }
  PropInfo& Published() {
    published_ = true;
    return *this;
  }
  PropInfo& Accessors(Getter g, Setter s) {
    get_ = std::move(g);
    set_ = std::move(s);
    return *this;
  }
  PropInfo& ExtendedAccessors(ExtendedGetter g, ExtendedSetter s) {
    getExtended_ = std::move(g);
    setExtended_ = std::move(s);
    return *this;
  }

private:
  std::string name_;
  PropKind kind_;
  const EnumInfo* enum_ = nullptr;
  std::string objectClass_;
  bool embedded_ = false;
  bool published_ = true;
  std::optional<Value> default_;
  StoredKind storedKind_ = StoredKind::Constant;
  bool storedConstant_ = true;
  StoredTest storedTest_;
  Getter get_;
  Setter set_;
  ExtendedGetter getExtended_;
  ExtendedSetter setExtended_;
};

// A public method that scripts may call. The declaration is a PascalScript heading
// ("function FindObject(AName: String): TqpxComponent"); `call` receives the arguments in order and may
// change them (var parameters are copied back by the caller); it returns the result (Empty for a
// procedure).
struct MethodInfo {
  std::string name;
  std::string declaration;
  std::function<Value(Object& self, std::vector<Value>& args)> call;
};

class ClassInfo {
public:
  using Factory = std::function<std::unique_ptr<Object>()>;

  const std::string& Name() const noexcept { return name_; }
  const ClassInfo* Base() const noexcept { return base_; }
  // This class or a descendant of `other` (nullptr gives false).
  bool InheritsFrom(const ClassInfo* other) const noexcept;
  bool InheritsFrom(std::string_view className) const noexcept;

  // Every property (published and public) in order: the base class's first, then this class's own;
  // a property redeclared here keeps its base-class place.
  const std::vector<const PropInfo*>& Properties() const noexcept { return all_; }
  // A property by name, ignoring case; nullptr when none.
  const PropInfo* FindProperty(std::string_view name) const;

  // Creates an object of this class, nullptr for an abstract one.
  bool CanCreate() const noexcept { return static_cast<bool>(factory_); }
  std::unique_ptr<Object> Create() const { return factory_ ? factory_() : nullptr; }

  // Script methods of this class only, and the look-up through the base classes.
  const std::vector<MethodInfo>& OwnMethods() const noexcept { return methods_; }
  const MethodInfo* FindMethod(std::string_view name) const;

  // Adds (or redeclares) a property; used while registering. A redeclared property keeps its
  // inherited place, except that a public one made published here moves to this class's place.
  PropInfo& AddProperty(std::string name, PropKind kind);
  PropInfo& AddProperty(PropInfo info);
  // Adds a script method; the script binding layer attaches these when it registers its adapters.
  MethodInfo& AddMethod(std::string name, std::string declaration,
                        std::function<Value(Object&, std::vector<Value>&)> call);

  // Room for the script binding's own data about this class (its adapter object), keyed by the
  // binding so that several bindings never collide.
  void SetBindingData(std::string_view key, std::shared_ptr<void> data);
  std::shared_ptr<void> GetBindingData(std::string_view key) const;

private:
  friend class ClassRegistry;
  ClassInfo(std::string name, const ClassInfo* base, Factory factory)
      : name_(std::move(name)), base_(base), factory_(std::move(factory)) {}
  void Rebuild();

  std::string name_;
  const ClassInfo* base_;
  Factory factory_;
  std::deque<PropInfo> own_;
  std::vector<const PropInfo*> all_;
  std::unordered_map<std::string, size_t> index_;  // lower-case name -> position in all_
  std::vector<MethodInfo> methods_;
  std::vector<ClassInfo*> derived_;
  std::vector<std::pair<std::string, std::shared_ptr<void>>> binding_;
};

// Typed adapters over member functions of a C++ class; every property added through a builder
// checks the object's type with dynamic_cast (a mismatch throws instead of misreading memory).
template <class C>
class ClassBuilder;

// The process-wide registry of classes and enumeration types. Filled at start-up by the layers'
// registration functions; afterwards only read, so reading takes no lock.
class ClassRegistry {
public:
  // Registers a class. `baseName` must be registered already (empty for a root class). A second
  // registration of the same name throws. `factory` may be empty for an abstract class.
  ClassInfo& AddClass(std::string name, std::string_view baseName, ClassInfo::Factory factory);
  template <class C>
  ClassBuilder<C> Add(std::string name, std::string_view baseName);

  const ClassInfo* Find(std::string_view name) const;
  // Every class in registration order.
  std::vector<const ClassInfo*> Classes() const;
  // Creates an object by class name; nullptr for an unknown or abstract class.
  std::unique_ptr<Object> Create(std::string_view name) const;

  // Registers an enumeration type (a second registration of the same name returns the first when
  // the values agree, and throws otherwise).
  const EnumInfo* AddEnum(std::string name, std::vector<std::string> values);
  const EnumInfo* FindEnum(std::string_view name) const;
  std::vector<const EnumInfo*> Enums() const;

private:
  std::deque<ClassInfo> classes_;
  std::unordered_map<std::string, ClassInfo*> byName_;
  std::deque<EnumInfo> enums_;
  std::unordered_map<std::string, EnumInfo*> enumsByName_;
  mutable std::mutex mutex_;  // guards registration against a concurrent look-up of a late add-in
};

// The process-wide registry.
ClassRegistry& Registry();

// The Boolean enumeration ("False", "True"), registered with the registry on first use.
const EnumInfo* BooleanEnum();

// Registers this layer's classes (TqpxPersistent, TStrings); safe to call more than once.
void RegisterMetaClasses();

// ---- typed adapters ------------------------------------------------------------------------------

namespace meta {

template <class T>
struct IsSetOf : std::false_type {};
template <class E>
struct IsSetOf<SetOf<E>> : std::true_type {};

template <class T>
Value ToValue(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Value>) return v;
  else if constexpr (std::is_same_v<U, bool>) return Value(v);
  else if constexpr (std::is_same_v<U, std::int64_t>) return Value(v);
  // Colours and masks: the 32 bits as a signed Integer, as templates write them.
  else if constexpr (std::is_same_v<U, std::uint32_t>) return Value(static_cast<std::int32_t>(v));
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char32_t>)
    return Value(static_cast<std::int32_t>(v));
  else if constexpr (std::is_integral_v<U>) return Value::FromInteger(v);
  else if constexpr (std::is_floating_point_v<U>) return Value(static_cast<double>(v));
  else if constexpr (std::is_enum_v<U>) return Value(static_cast<std::int32_t>(v));
  else if constexpr (IsSetOf<U>::value) return Value(static_cast<std::int32_t>(v.Mask()));
  else if constexpr (std::is_convertible_v<const U&, std::string_view>) return Value(std::string_view(v));
  else if constexpr (std::is_pointer_v<U>) return Value::FromObject(v);
  else static_assert(sizeof(U) == 0, "no Value conversion for this property type");
}

// Converts a property value; ordinal kinds accept numbers, Booleans and numeric strings.
template <class T>
std::remove_cvref_t<T> FromValue(const Value& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, Value>) return v;
  else if constexpr (std::is_same_v<U, bool>) return v.ToBoolean();
  else if constexpr (std::is_same_v<U, std::int64_t> || std::is_same_v<U, std::uint32_t>)
    return static_cast<U>(v.ToInt64());
  else if constexpr (std::is_integral_v<U>) return static_cast<U>(v.ToInt32());
  else if constexpr (std::is_floating_point_v<U>) return static_cast<U>(v.ToDouble());
  else if constexpr (std::is_enum_v<U>) return static_cast<U>(v.ToInt32());
  else if constexpr (IsSetOf<U>::value) return U::FromMask(static_cast<std::uint32_t>(v.ToInt64()));
  else if constexpr (std::is_same_v<U, std::string>) return v.ToString();
  else if constexpr (std::is_pointer_v<U>) {
    if (v.IsEmptyOrNull()) return nullptr;
    return dynamic_cast<U>(v.GetObject());
  } else static_assert(sizeof(U) == 0, "no Value conversion for this property type");
}

[[noreturn]] void ThrowWrongClass(const std::string& prop, std::string_view cls);

template <class C>
const C& Cast(const Object& o, const std::string& prop) {
  auto* p = FastCast<const C>(&o);
  if (!p) ThrowWrongClass(prop, o.ClassName());
  return *p;
}
template <class C>
C& Cast(Object& o, const std::string& prop) {
  auto* p = FastCast<C>(&o);
  if (!p) ThrowWrongClass(prop, o.ClassName());
  return *p;
}

template <class F>
struct MemberTraits;
template <class C, class R>
struct MemberTraits<R (C::*)() const> {
  using Result = R;
};
template <class C, class R>
struct MemberTraits<R (C::*)() const noexcept> {
  using Result = R;
};
template <class C, class A>
struct MemberTraits<void (C::*)(A)> {
  using Arg = A;
};
template <class C, class A>
struct MemberTraits<void (C::*)(A) noexcept> {
  using Arg = A;
};

}  // namespace meta

template <class C>
class ClassBuilder {
public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}
  ClassInfo& Info() const noexcept { return info_; }

  // A property through a getter `T (C::*)() const` and an optional setter `void (C::*)(T)`
  // (pass nullptr for read-only). Member functions of base classes of C work as well.
  template <class G, class S = std::nullptr_t>
  PropInfo& Prop(std::string name, PropKind kind, G getter, S setter = nullptr) {
    PropInfo& p = info_.AddProperty(std::move(name), kind);
    const std::string& n = p.Name();
    PropInfo::Getter g = [getter, n](const Object& o) {
      return meta::ToValue((meta::Cast<C>(o, n).*getter)());
    };
    PropInfo::Setter s;
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      using A = typename meta::MemberTraits<S>::Arg;
      s = [setter, n](Object& o, const Value& v) { (meta::Cast<C>(o, n).*setter)(meta::FromValue<A>(v)); };
    }
    p.Accessors(std::move(g), std::move(s));
    using R = std::remove_cvref_t<typename meta::MemberTraits<G>::Result>;
    if constexpr (std::is_same_v<R, long double>) {
      PropInfo::ExtendedSetter es;
      if constexpr (!std::is_same_v<S, std::nullptr_t>)
        es = [setter, n](Object& o, long double v) { (meta::Cast<C>(o, n).*setter)(v); };
      p.ExtendedAccessors([getter, n](const Object& o) { return (meta::Cast<C>(o, n).*getter)(); }, std::move(es));
    }
    if (kind == PropKind::Enum && std::is_same_v<R, bool>) p.EnumType(BooleanEnum());
    return p;
  }

  // A property through lambdas on C: `get(const C&) -> T`, `set(C&, T)` (nullptr for read-only).
  template <class G, class S = std::nullptr_t>
  PropInfo& PropFn(std::string name, PropKind kind, G getter, S setter = nullptr) {
    PropInfo& p = info_.AddProperty(std::move(name), kind);
    const std::string& n = p.Name();
    PropInfo::Getter g = [getter, n](const Object& o) { return meta::ToValue(getter(meta::Cast<C>(o, n))); };
    PropInfo::Setter s;
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      s = [setter, n](Object& o, const Value& v) { setter(meta::Cast<C>(o, n), v); };
    }
    p.Accessors(std::move(g), std::move(s));
    return p;
  }

  // An embedded object (font, frame, options, string list) reached through `T* (C::*)() const` or
  // `T& (C::*)()`-like getters wrapped in a lambda `get(const C&) -> const Object*`.
  template <class G>
  PropInfo& Embedded(std::string name, std::string className, G getter) {
    PropInfo& p = info_.AddProperty(std::move(name), PropKind::Object);
    const std::string& n = p.Name();
    p.ObjectOf(std::move(className), true);
    p.Accessors([getter, n](const Object& o) { return Value::FromObject(getter(meta::Cast<C>(o, n))); }, nullptr);
    return p;
  }

  // Redeclares an inherited property by name (it keeps its base-class place); the copy starts as
  // the base's description and may then get a new default or stored-test.
  PropInfo& Redeclare(std::string_view name);
  // Publishes an inherited public property: it joins the published list at this class's place.
  PropInfo& Publish(std::string_view name);

  // A script method on C.
  template <class F>
  MethodInfo& Method(std::string name, std::string declaration, F fn) {
    std::string n = name;
    return info_.AddMethod(std::move(name), std::move(declaration),
                           [fn, n](Object& o, std::vector<Value>& args) -> Value {
                             return fn(meta::Cast<C>(o, n), args);
                           });
  }

private:
  ClassInfo& info_;
};

template <class C>
ClassBuilder<C> ClassRegistry::Add(std::string name, std::string_view baseName) {
  ClassInfo::Factory factory;
  if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
    factory = [] { return std::unique_ptr<Object>(std::make_unique<C>()); };
  return ClassBuilder<C>(AddClass(std::move(name), baseName, std::move(factory)));
}

template <class C>
PropInfo& ClassBuilder<C>::Redeclare(std::string_view name) {
  const PropInfo* inherited = info_.Base() ? info_.Base()->FindProperty(name) : nullptr;
  if (!inherited) throw Exception("Cannot redeclare unknown property " + std::string(name) + " of " + info_.Name());
  return info_.AddProperty(*inherited);
}

template <class C>
PropInfo& ClassBuilder<C>::Publish(std::string_view name) {
  const PropInfo* inherited = info_.Base() ? info_.Base()->FindProperty(name) : nullptr;
  if (!inherited) throw Exception("Cannot publish unknown property " + std::string(name) + " of " + info_.Name());
  PropInfo copy = *inherited;
  copy.Published();
  return info_.AddProperty(std::move(copy));
}

}  // namespace qpx
