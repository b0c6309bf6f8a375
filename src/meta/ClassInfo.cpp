/*
 * Keeps the process-wide descriptions of classes, their properties and script methods, and of
 * enumeration types. ClassRegistry::AddClass links each ClassInfo to its base and adds it to the
 * base's derived list. ClassInfo::AddProperty stores a property in own_, then Rebuild merges the
 * base's flattened list with own_ and cascades to every descendant, so properties added to a base
 * later still reach its subclasses. PropInfo reads and writes through the std::function accessors
 * installed by the builders. The registry and the Boolean enumeration are function-local statics,
 * and RegisterMetaClasses fills the registry once through call_once.
 */
#include "meta/ClassInfo.h"

#include "meta/Strings.h"

#include <algorithm>

namespace qpx {

namespace meta {


// Raised by the Cast adapters when an accessor runs on an object whose dynamic type is not the
// builder's class; the message names the property and the object's class.
void ThrowWrongClass(const std::string& prop, std::string_view cls) {
  throw Exception("Property " + prop + " does not apply to an object of class " + std::string(cls));
}

}  // namespace meta

const char* PropKindName(PropKind kind) noexcept {
  switch (kind) {
    case PropKind::Integer: return "integer";
    case PropKind::Char: return "char";
    case PropKind::Enum: return "enumeration";
    case PropKind::Set: return "set";
    case PropKind::Float: return "float";
    case PropKind::String: return "string";
    case PropKind::Object: return "object";
    case PropKind::Variant: return "variant";
    case PropKind::Int64: return "int64";
    case PropKind::Event: return "event";
  }
  // Reached only for a value outside the listed enumerators, such as an integer cast to PropKind.
  return "unknown";
}

// ---- EnumInfo ------------------------------------------------------------------------------------

EnumInfo::EnumInfo(std::string name, std::vector<std::string> values)
    : name_(std::move(name)), values_(std::move(values)) {}

// Linear, case-insensitive scan where the first match wins, so of two names differing only in case
// the lower ordinal is returned.
int EnumInfo::Find(std::string_view valueName) const noexcept {
  for (size_t i = 0; i < values_.size(); ++i)
    if (meta::SameText(values_[i], valueName)) return static_cast<int>(i);
  return -1;
}

std::string EnumInfo::NameOf(std::int64_t ordinal) const {
  // A negative or too-large ordinal gives an empty string, which SetText turns into the bare bit
  // number.
  if (ordinal < 0 || ordinal >= static_cast<std::int64_t>(values_.size())) return {};
  return values_[static_cast<size_t>(ordinal)];
}

std::string EnumInfo::SetText(std::uint32_t mask) const {
  std::string out = "[";
  bool first = true;
  // Only the 32 mask bits are visited. With values {"A","B","C"}, mask 5 gives "[A,C]", mask 8
  // gives "[3]", and mask 0 gives "[]".
  for (unsigned i = 0; i < 32; ++i) {
    if (!(mask & (std::uint32_t{1} << i))) continue;
    if (!first) out += ',';
    first = false;
    std::string n = NameOf(i);
    out += n.empty() ? std::to_string(i) : n;
  }
  return out + "]";
}

// ---- PropInfo ------------------------------------------------------------------------------------

bool PropInfo::IsBoolean() const noexcept { return kind_ == PropKind::Enum && enum_ && enum_ == BooleanEnum(); }

Value PropInfo::Get(const Object& obj) const {
  if (!get_) throw Exception("Property " + name_ + " cannot be read");
  return get_(obj);
}

void PropInfo::Set(Object& obj, const Value& value) const {
  if (!set_) throw Exception("Property " + name_ + " is read-only");
  set_(obj, value);
}

// Builders install the extended getter only when the C++ getter returns long double; otherwise the
// value passes through Value and keeps only double precision.
long double PropInfo::GetExtended(const Object& obj) const {
  if (getExtended_) return getExtended_(obj);
  return Get(obj).ToDouble();
}

void PropInfo::SetExtended(Object& obj, long double value) const {
  if (setExtended_) {
    setExtended_(obj, value);
    return;
  }
  // Narrows to double, so digits beyond double precision are lost on this path.
  Set(obj, Value(static_cast<double>(value)));
}

// Unlike Get, this never throws: a non-Object kind, a missing getter or a non-object value all
// give nullptr.
Object* PropInfo::GetObject(const Object& obj) const {
  if (kind_ != PropKind::Object || !get_) return nullptr;
  Value v = get_(obj);
  return v.IsObject() ? v.GetObject() : nullptr;
}

// Both sides are converted to the kind's common type before comparing, so a default stored as a
// different Value type can still match; Object and Variant use Value's own equality.
bool PropInfo::IsDefault(const Object& obj) const {
  if (!default_ || !get_) return false;
  Value v = get_(obj);
  switch (kind_) {
    case PropKind::Integer:
    case PropKind::Char:
    case PropKind::Enum:
    case PropKind::Set:
    case PropKind::Int64: return v.ToInt64() == default_->ToInt64();
    case PropKind::Float: return v.ToDouble() == default_->ToDouble();
    case PropKind::String:
    case PropKind::Event: return v.ToString() == default_->ToString();
    default: return v == *default_;
  }
}

// ---- ClassInfo -----------------------------------------------------------------------------------

bool ClassInfo::InheritsFrom(const ClassInfo* other) const noexcept {
  // The walk starts at this class, so a class inherits from itself, and a null `other` never
  // matches.
  for (const ClassInfo* c = this; c; c = c->base_)
    if (c == other) return true;
  return false;
}

bool ClassInfo::InheritsFrom(std::string_view className) const noexcept {
  for (const ClassInfo* c = this; c; c = c->base_)
    if (meta::SameText(c->name_, className)) return true;
  return false;
}

// The index covers inherited properties too and holds lower-case keys, so the name is lowered
// before the look-up.
const PropInfo* ClassInfo::FindProperty(std::string_view name) const {
  auto it = index_.find(meta::LowerAscii(name));
  return it == index_.end() ? nullptr : all_[it->second];
}

// This class is searched before its bases, so a method here hides a base method of the same name.
const MethodInfo* ClassInfo::FindMethod(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    for (const MethodInfo& m : c->methods_)
      if (meta::SameText(m.name, name)) return &m;
  return nullptr;
}

PropInfo& ClassInfo::AddProperty(std::string name, PropKind kind) { return AddProperty(PropInfo(std::move(name), kind)); }

// own_ is a deque, so push_back and in-place assignment leave earlier PropInfo addresses, held in
// all_ and by callers, unchanged.
PropInfo& ClassInfo::AddProperty(PropInfo info) {
  for (PropInfo& p : own_) {
    if (meta::SameText(p.Name(), info.Name())) {
      p = std::move(info);
      Rebuild();
      return p;
    }
  }
  own_.push_back(std::move(info));
  PropInfo& p = own_.back();
  Rebuild();
  return p;
}

// A second add under the same name keeps the first spelling and replaces the declaration and call.
// methods_ is a vector, so a push_back can move earlier MethodInfo objects.
MethodInfo& ClassInfo::AddMethod(std::string name, std::string declaration,
                                 std::function<Value(Object&, std::vector<Value>&)> call) {
  for (MethodInfo& m : methods_) {
    if (meta::SameText(m.name, name)) {
      m.declaration = std::move(declaration);
      m.call = std::move(call);
      return m;
    }
  }
  methods_.push_back(MethodInfo{std::move(name), std::move(declaration), std::move(call)});
  return methods_.back();
}

// Keys are compared exactly, unlike class and property names.
void ClassInfo::SetBindingData(std::string_view key, std::shared_ptr<void> data) {
  for (auto& [k, d] : binding_) {
    if (k == key) {
      d = std::move(data);
      return;
    }
  }
  binding_.emplace_back(std::string(key), std::move(data));
}

std::shared_ptr<void> ClassInfo::GetBindingData(std::string_view key) const {
  for (const auto& [k, d] : binding_)
    if (k == key) return d;
  return nullptr;
}

void ClassInfo::Rebuild() {
  // Copies the base's finished list, which the base already has because it is rebuilt on
  // registration and cascades to its descendants.
  all_ = base_ ? base_->all_ : std::vector<const PropInfo*>{};
  for (const PropInfo& p : own_) {
    auto it = std::find_if(all_.begin(), all_.end(),
                           [&](const PropInfo* q) { return meta::SameText(q->Name(), p.Name()); });
    if (it == all_.end()) {
      all_.push_back(&p);
    } else if (!(*it)->IsPublished() && p.IsPublished()) {
      all_.erase(it);  // published here: it takes this class's place
      all_.push_back(&p);
    } else {
      *it = &p;  // a redeclaration keeps the inherited place
    }
  }
  index_.clear();
  // Rebuilt after the merge because the erase above shifts the positions.
  for (size_t i = 0; i < all_.size(); ++i) index_.emplace(meta::LowerAscii(all_[i]->Name()), i);
  // Descendants copied pointers from this list, so they must merge again.
  for (ClassInfo* d : derived_) d->Rebuild();
}

// ---- ClassRegistry -------------------------------------------------------------------------------

ClassInfo& ClassRegistry::AddClass(std::string name, std::string_view baseName, ClassInfo::Factory factory) {
  // Names are compared lower-cased, so "TFoo" after "tfoo" throws.
  std::lock_guard<std::mutex> lock(mutex_);
  std::string key = meta::LowerAscii(name);
  if (byName_.count(key)) throw Exception("Class " + name + " is registered twice");
  ClassInfo* base = nullptr;
  if (!baseName.empty()) {
    auto it = byName_.find(meta::LowerAscii(baseName));
    if (it == byName_.end())
      throw Exception("Class " + name + " derives from " + std::string(baseName) + ", which is not registered");
    base = it->second;
  }
  // classes_ is a deque, so pointers in byName_, derived_ and base_ stay valid as classes are
  // added.
  classes_.push_back(ClassInfo(std::move(name), base, std::move(factory)));
  ClassInfo& info = classes_.back();
  if (base) base->derived_.push_back(&info);
  info.Rebuild();
  byName_.emplace(std::move(key), &info);
  return info;
}

const ClassInfo* ClassRegistry::Find(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = byName_.find(meta::LowerAscii(name));
  return it == byName_.end() ? nullptr : it->second;
}

std::vector<const ClassInfo*> ClassRegistry::Classes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<const ClassInfo*> out;
  for (const ClassInfo& c : classes_) out.push_back(&c);
  return out;
}

// Find takes the lock, and the factory then runs without it.
std::unique_ptr<Object> ClassRegistry::Create(std::string_view name) const {
  const ClassInfo* c = Find(name);
  return c ? c->Create() : nullptr;
}

// A repeat registration with an identical value list returns the first EnumInfo; the values are
// compared case-sensitively.
const EnumInfo* ClassRegistry::AddEnum(std::string name, std::vector<std::string> values) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string key = meta::LowerAscii(name);
  auto it = enumsByName_.find(key);
  if (it != enumsByName_.end()) {
    if (it->second->Values() != values) throw Exception("Enumeration " + name + " is registered twice");
    return it->second;
  }
  enums_.emplace_back(std::move(name), std::move(values));
  enumsByName_.emplace(std::move(key), &enums_.back());
  return &enums_.back();
}

const EnumInfo* ClassRegistry::FindEnum(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = enumsByName_.find(meta::LowerAscii(name));
  return it == enumsByName_.end() ? nullptr : it->second;
}

std::vector<const EnumInfo*> ClassRegistry::Enums() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<const EnumInfo*> out;
  for (const EnumInfo& e : enums_) out.push_back(&e);
  return out;
}

ClassRegistry& Registry() {
  // Function-local static, so initialisation happens once, even with concurrent first callers.
  static ClassRegistry registry;
  return registry;
}

const EnumInfo* BooleanEnum() {
  // Ordinal 0 is False and ordinal 1 is True.
  static const EnumInfo* boolean = Registry().AddEnum("Boolean", {"False", "True"});
  return boolean;
}

void RegisterMetaClasses() {
  static std::once_flag once;
  // Without call_once, a second call would throw from AddClass's duplicate check.
  std::call_once(once, [] {
    ClassRegistry& r = Registry();
    BooleanEnum();
    r.AddClass("TPersistent", "", nullptr);
    auto s = r.Add<TStrings>("TStrings", "TPersistent");
    // Scripts reach the lines through Text, Count and the methods; templates write "X.Text".
    s.Prop("Text", PropKind::String, &TStrings::GetText, &TStrings::SetText).Public();
    // No setter is given, so Count is read-only, and Public keeps it out of templates.
    s.Prop("Count", PropKind::Integer, &TStrings::Count).Public();
  });
}

}  // namespace qpx
