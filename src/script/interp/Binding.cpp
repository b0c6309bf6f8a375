// Host binding: class entries, their members and the published properties of the class descriptions.
#include <cctype>

#include "meta/ClassInfo.h"
#include "platform/AsciiCase.h"
#include "script/interp/Exec.h"
#include "script/interp/Utf8.h"

namespace qpx {

using script::RaiseScript;

namespace {

// Script names match members ignoring ASCII case; members are keyed by their lowercase form.
std::string Lower(std::string_view s) { return LowerAscii(s); }
std::string Upper(std::string_view s) { return UpperAscii(s); }

// Maps a published property kind to the script type its helper reports. Boolean enums become
// fvtBool, and events are typed as strings because their value is a procedure name. The final
// return covers only a kind outside the switch.
TqsVarType TypeOfKind(const PropInfo& p) {
  switch (p.Kind()) {
    case PropKind::Integer: return fvtInt;
    // Sets are written as set constructors and read as masks.
    case PropKind::Set: return fvtVariant;
    case PropKind::Char: return fvtChar;
    case PropKind::Enum: return p.IsBoolean() ? fvtBool : fvtEnum;
    case PropKind::Float: return fvtFloat;
    case PropKind::String:
    case PropKind::Event: return fvtString;
    case PropKind::Object: return fvtClass;
    case PropKind::Int64: return fvtInt64;
    case PropKind::Variant: return fvtVariant;
  }
  return fvtVariant;
}

}  // namespace

namespace script {
TqsVarType TypeOfName(TqsScript* prog, const std::string& name);
}

// ClassRef may be null, and then only registered members are found. TypeName is set to Name so the
// entry's type is the class itself.
TqsClassVariable::TqsClassVariable(std::string name, std::string ancestor, const ClassInfo* info, TqsScript* prog)
    : TqsCustomVariable(TqsEntryKind::Class, std::move(name), fvtClass, ""),
      ClassRef(info),
      Ancestor(std::move(ancestor)),
      prog_(prog) {
  TypeName = Name;
}
TqsClassVariable::~TqsClassVariable() = default;

// The ancestor is looked up by name on each call. A class naming itself returns null, which ends
// every ancestor walk.
TqsClassVariable* TqsClassVariable::AncestorEntry() const {
  if (Ancestor.empty()) return nullptr;
  TqsClassVariable* a = prog_->FindClass(Ancestor);
  return a == this ? nullptr : a;
}

// Walks this class and its ancestors; it returns true when other is this class too.
bool TqsClassVariable::InheritsFrom(const TqsClassVariable* other) const {
  for (const TqsClassVariable* c = this; c; c = c->AncestorEntry())
    if (c == other) return true;
  return false;
}

TqsCustomVariable* TqsClassVariable::FindOwn(const std::string& lowerName) {
  auto it = byName_.find(lowerName);
  return it == byName_.end() ? nullptr : it->second;
}

// The first pass checks registered and cached members across the whole ancestor chain, so an
// ancestor's registered member beats a descendant's published property. The second pass builds a
// helper from the class description and caches it on the class where it was found, so later
// lookups from any descendant hit the first pass. The guard counter bounds both walks together to
// 512 steps.
TqsCustomVariable* TqsClassVariable::FindMember(const std::string& name) {
  std::string l = Lower(name);
  // Registered members first (this class, then its ancestors), then the class description.
  int guard = 0;
  for (TqsClassVariable* c = this; c && guard < 256; c = c->AncestorEntry(), ++guard)
    if (TqsCustomVariable* m = c->FindOwn(l)) return m;
  for (TqsClassVariable* c = this; c && guard < 512; c = c->AncestorEntry(), ++guard) {
    if (!c->ClassRef) continue;
    if (const PropInfo* p = c->ClassRef->FindProperty(name)) {
      TqsCustomVariable* made;
      // A published event gets an event helper with adapter "TqsNotifyEvent"; its reads and writes
      // go through the PropInfo.
      if (p->Kind() == PropKind::Event) {
        auto e = std::make_unique<TqsEventHelper>(p->Name(), "TqsNotifyEvent");
        e->published = p;
        made = e.get();
        c->members_.push_back(std::move(e));
      } else {
        auto h = std::make_unique<TqsPropertyHelper>(p->Name(), TypeOfKind(*p), p->ObjectClass());
        h->published = p;
        // A published property without a setter is marked read-only.
        h->IsReadOnly = !p->CanWrite();
        made = h.get();
        c->members_.push_back(std::move(h));
      }
      c->byName_[l] = made;
      return made;
    }
    if (const MethodInfo* mi = c->ClassRef->FindMethod(name)) {
      // The parsed declaration supplies the parameter count, defaults and var flags that
      // MemberExpr::Eval checks.
      script::Declaration decl = script::ParseDeclaration(mi->declaration);
      auto call = [mi](Object* inst, TqsClassVariable*, const std::string&, std::vector<Value>& args) -> Value {
        // Calling the method without an instance raises qsNilObject naming the method.
        if (!inst) RaiseScript("qsNilObject", "Object is nil: '" + mi->name + "'");
        return mi->call(*inst, args);
      };
      auto h = std::make_unique<TqsMethodHelper>(decl, call, prog_);
      TqsCustomVariable* made = h.get();
      c->members_.push_back(std::move(h));
      c->byName_[l] = made;
      return made;
    }
  }
  return nullptr;
}

// The helper reports the class as its type, so a constructor call yields an instance of this
// class. members_ owns every helper and byName_ holds raw pointers, so a later registration under
// the same name leaves the earlier helper alive for any cached pointer.
void TqsClassVariable::AddConstructor(const std::string& declaration, TqsCallMethodEvent call) {
  auto m = std::make_unique<TqsMethodHelper>(script::ParseDeclaration(declaration), std::move(call), prog_);
  m->IsConstructor = true;
  m->resultType = fvtClass;
  m->Typ = fvtClass;
  m->TypeName = Name;
  byName_[Lower(m->Name)] = m.get();
  members_.push_back(std::move(m));
}

void TqsClassVariable::AddMethod(const std::string& declaration, TqsCallMethodEvent call) {
  auto m = std::make_unique<TqsMethodHelper>(script::ParseDeclaration(declaration), std::move(call), prog_);
  byName_[Lower(m->Name)] = m.get();
  members_.push_back(std::move(m));
}

void TqsClassVariable::AddProperty(const std::string& name, const std::string& typeName, TqsGetPropEvent get,
                                   TqsSetPropEvent set) {
  auto p = std::make_unique<TqsPropertyHelper>(name, script::TypeOfName(prog_, typeName), typeName);
  p->GetEvent = std::move(get);
  p->SetEvent = std::move(set);
  // The property is read-only exactly when no set handler is given.
  p->IsReadOnly = !p->SetEvent;
  byName_[Lower(name)] = p.get();
  members_.push_back(std::move(p));
}

void TqsClassVariable::AddIndexProperty(const std::string& name, const std::string& indexTypes,
                                        const std::string& typeName, TqsCallMethodEvent call, bool isDefault) {
  auto p = std::make_unique<TqsPropertyHelper>(name, script::TypeOfName(prog_, typeName), typeName);
  p->indexed = true;
  p->CallEvent = std::move(call);
  size_t start = 0;
  // Splits "Integer, String" at commas and trims spaces, giving two types. Pieces that are empty
  // after trimming, like the middle of "a,,b", are skipped. An empty string runs once and adds
  // nothing.
  while (start <= indexTypes.size()) {
    size_t comma = indexTypes.find(',', start);
    std::string t = indexTypes.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
    if (b != std::string::npos) p->indexTypes.push_back(script::TypeOfName(prog_, t.substr(b, e - b + 1)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // A later default property replaces an earlier one.
  if (isDefault) DefProperty = p.get();
  byName_[Lower(name)] = p.get();
  members_.push_back(std::move(p));
}

void TqsClassVariable::AddDefaultProperty(const std::string& name, const std::string& indexTypes,
                                          const std::string& typeName, TqsCallMethodEvent call) {
  AddIndexProperty(name, indexTypes, typeName, std::move(call), true);
}

void TqsClassVariable::AddEvent(const std::string& name, const std::string& adapterClass) {
  auto e = std::make_unique<TqsEventHelper>(name, adapterClass);
  // A published event property keeps its stored procedure name; the registration only sets its adapter.
  if (ClassRef)
    if (const PropInfo* p = ClassRef->FindProperty(name); p && p->Kind() == PropKind::Event) e->published = p;
  byName_[Lower(name)] = e.get();
  members_.push_back(std::move(e));
}

namespace script {

// Looks the class up by the object's runtime class name; an unregistered class raises
// qsUnknownClass.
TqsClassVariable* ClassEntryFor(TqsScript* prog, Object* obj) {
  TqsClassVariable* c = prog->FindClass(std::string(obj->ClassName()));
  if (!c) RaiseScript("qsUnknownClass", "Class '" + std::string(obj->ClassName()) + "' is not registered");
  return c;
}

Value CallIndexedGet(TqsPropertyHelper* p, Object* obj, TqsClassVariable* cls, std::vector<Value>& idx) {
  if (!p->CallEvent) RaiseScript("qsNoHandler", "No handler for '" + p->Name + "'");
  // Index arguments are converted in place to their declared types, except Variant. Arguments
  // beyond the declared types pass unchanged.
  for (size_t i = 0; i < idx.size() && i < p->indexTypes.size(); ++i)
    if (p->indexTypes[i] != fvtVariant) idx[i] = ConvertToType(idx[i], p->indexTypes[i]);
  // The handler gets the uppercased name with ".GET", e.g. "ITEMS.GET"; CallIndexedSet uses
  // ".SET".
  return p->CallEvent(obj, cls, Upper(p->Name) + ".GET", idx);
}

void CallIndexedSet(TqsPropertyHelper* p, Object* obj, TqsClassVariable* cls, std::vector<Value>& idx,
                    const Value& v) {
  if (!p->CallEvent) RaiseScript("qsNoHandler", "No handler for '" + p->Name + "'");
  for (size_t i = 0; i < idx.size() && i < p->indexTypes.size(); ++i)
    if (p->indexTypes[i] != fvtVariant) idx[i] = ConvertToType(idx[i], p->indexTypes[i]);
  // The value goes last, after the indexes, converted unless the property type is Variant or a
  // class.
  idx.push_back(p->Typ == fvtVariant || p->Typ == fvtClass ? v : ConvertToType(v, p->Typ));
  p->CallEvent(obj, cls, Upper(p->Name) + ".SET", idx);
}

namespace {

// Char properties hold code points: 0 gives "", and 65 gives "A" encoded as UTF-8.
Value PublishedGet(const PropInfo& p, Object* obj) {
  Value v = p.Get(*obj);
  if (p.Kind() == PropKind::Char && v.Kind() == ValueKind::Int32)
    return v.GetInt32() == 0 ? Value(std::string()) : Value(Utf8Encode(static_cast<std::uint32_t>(v.GetInt32())));
  return v;
}

// A non-array value is taken as the mask itself. Array elements are enum names or numbers, and
// each ordinal 0..31 sets one bit: [0,2] gives 5. A name Find does not know yields a negative
// ordinal and raises the range error.
Value ToSetMask(const PropInfo& p, const Value& v) {
  if (!v.IsArray()) return Value(static_cast<std::int32_t>(VarToInt64(v)));
  std::uint32_t mask = 0;
  for (const Value& e : v.GetArray()) {
    std::int64_t ord;
    if (e.IsString() && p.Enum()) ord = p.Enum()->Find(e.GetString());
    else ord = VarToInt64(e);
    if (ord < 0 || ord > 31) RaiseScript("qsRangeError", "Set element out of range");
    mask |= std::uint32_t{1} << ord;
  }
  return Value(static_cast<std::int32_t>(mask));
}

void PublishedSet(TqsScript* prog, const PropInfo& p, Object* obj, const Value& v) {
  // Writability is checked before any conversion.
  if (!p.CanWrite()) RaiseScript("qsReadOnlyProp", "Cannot assign to a read-only property: '" + p.Name() + "'");
  Value out;
  switch (p.Kind()) {
    case PropKind::Integer: out = Value(VarToInt32(v)); break;
    case PropKind::Int64: out = Value(VarToInt64(v)); break;
    case PropKind::Char:
      // Text sets the first code point: "Abc" stores 65.
      out = v.IsString() ? Value(static_cast<std::int32_t>(Utf8First(v.GetString()))) : Value(VarToInt32(v));
      break;
    case PropKind::Enum:
      if (p.IsBoolean()) {
        out = Value(VarToBool(v));
      } else if (v.IsString() && p.Enum() && p.Enum()->Find(v.GetString()) >= 0) {
        out = Value(static_cast<std::int32_t>(p.Enum()->Find(v.GetString())));
      } else {
        std::int32_t i = VarToInt32(v);
        if (p.Enum() && (i < 0 || static_cast<size_t>(i) >= p.Enum()->Values().size()))
          RaiseScript("qsRangeError", "Value " + std::to_string(i) + " is out of the range of " + p.Enum()->Name());
        out = Value(i);
      }
      break;
    case PropKind::Set: out = ToSetMask(p, v); break;
    case PropKind::Float: out = Value(VarToDouble(v)); break;
    case PropKind::String: out = Value(VarToText(v)); break;
    case PropKind::Object:
      // Only an object, empty or null is accepted. A reference to a freed object raises
      // qsFreedObject, and the class is checked when ObjectClass is set. Empty and null are stored
      // as a nil reference.
      if (!v.IsObject() && !v.IsEmptyOrNull()) RaiseScript("qsIncompatible", "Incompatible types");
      if (v.IsObject()) {
        Object* o = v.GetObjectRef().Get();
        if (!o && v.GetObjectRef().IsDangling()) RaiseScript("qsFreedObject", "Object was freed");
        if (o && !p.ObjectClass().empty() && !o->InheritsFrom(p.ObjectClass())) RaiseScript("qsIncompatible", "Incompatible types");
      }
      out = v.IsObject() ? v : Value(ObjectRef());
      break;
    case PropKind::Event: {
      std::string name = VarToText(v);
      // "0" or "" clears the handler. Any other name must find a procedure, and its declared
      // spelling is stored: "button1click" becomes "Button1Click".
      if (name == "0") name.clear();
      if (!name.empty()) {
        TqsCustomVariable* e = prog->Find(name);
        if (!e || e->Kind() != TqsEntryKind::Proc) RaiseScript("qsEventProc", "Event handler must be a procedure");
        name = e->Name;
      }
      out = Value(name);
      break;
    }
    case PropKind::Variant: out = v; break;
  }
  p.Set(*obj, out);
}

// Applies a list of trailing indexes. Strings are indexed by code point from 1, arrays by element
// from 0: "héllo"[2] gives "é", and [[1,2],[3]][1][0] gives 3. holder keeps the current element
// alive while b points at it.
Value IndexInto(const Value& base, std::vector<Value>::const_iterator first, std::vector<Value>::const_iterator last) {
  const Value* b = &base;
  Value holder;
  for (auto it = first; it != last; ++it) {
    std::int64_t i = VarToInt64(*it);
    if (b->IsString()) {
      const std::string& s = b->GetString();
      if (i < 1 || i > static_cast<std::int64_t>(Utf8Length(s))) RaiseScript("qsIndexBounds", "Index out of bounds (" + std::to_string(i) + ")");
      holder = Value(Utf8Sub(s, static_cast<size_t>(i - 1), 1));
      b = &holder;
      continue;
    }
    if (!b->IsArray()) RaiseScript("qsArrayRequired", "Array type required");
    const auto& arr = b->GetArray();
    if (i < 0 || i >= static_cast<std::int64_t>(arr.size())) RaiseScript("qsIndexBounds", "Index out of bounds (" + std::to_string(i) + ")");
    holder = arr[static_cast<size_t>(i)];
    b = &holder;
  }
  return *b;
}

}  // namespace

// The cache is keyed by the class-description pointer, or by the class name's data pointer when
// there is none. A hit skips the class lookup. Only successful lookups fill cachedClass,
// cachedEntry and cachedMember; Eval and Assign pass cachedEntry to the host after calling this.
TqsCustomVariable* MemberExpr::Resolve(Object* obj) {
  const void* key = obj->GetClassInfo();
  if (!key) key = obj->ClassName().data();
  if (key == cachedClass && cachedMember) return cachedMember;
  TqsClassVariable* entry = ClassEntryFor(prog, obj);
  TqsCustomVariable* m = entry->FindMember(name);
  if (!m) return nullptr;
  cachedClass = key;
  cachedEntry = entry;
  cachedMember = m;
  return m;
}

// holder keeps the evaluated base alive while the raw Object* is used.
Object* MemberExpr::Target(Value& holder) {
  holder = base->Eval();
  return RequireObject(holder, name);
}

Value MemberExpr::Eval() {
  Value holder;
  Object* obj = Target(holder);
  TqsCustomVariable* m = Resolve(obj);
  std::vector<Value> argv;
  argv.reserve(args.size());
  for (auto& a : args) argv.push_back(a->Eval());
  // With indexAfter, the last indexCount arguments index the result instead of being passed to the
  // call. For example, 3 arguments with indexCount 1 leave 2 call arguments.
  size_t callCount = indexAfter ? argv.size() - indexCount : argv.size();
  // Names not found as members still offer ClassName on every object. Free and Destroy work only
  // on objects the script created.
  if (!m) {
    std::string l = Lower(name);
    if (l == "classname") return Value(std::string(obj->ClassName()));
    if (l == "free" || l == "destroy") {
      if (!ScriptFreeObject(prog->Root(), obj))
        RaiseScript("qsCannotFree", "Cannot free an object that the script did not create");
      return Value::Null();
    }
    RaiseScript("qsUndeclared", "Undeclared identifier: '" + name + "'");
  }
  Value r;
  switch (m->Kind()) {
    case TqsEntryKind::Property: {
      auto* p = static_cast<TqsPropertyHelper*>(m);
      // An indexed property without trailing indexes sends every argument to the handler as an
      // index.
      if (p->indexed && !indexAfter) return CallIndexedGet(p, obj, cachedEntry, argv);
      if (callCount) RaiseScript("qsTooMany", "Too many actual parameters");
      if (p->published) r = PublishedGet(*static_cast<const PropInfo*>(p->published), obj);
      else if (p->GetEvent) r = p->GetEvent(obj, cachedEntry, Upper(p->Name));
      else RaiseScript("qsWriteOnly", "Cannot read property '" + p->Name + "'");
      break;
    }
    case TqsEntryKind::Event: {
      auto* e = static_cast<TqsEventHelper*>(m);
      // Reading an event gives the stored procedure name, or "" when there is no published
      // property.
      r = e->published ? static_cast<const PropInfo*>(e->published)->Get(*obj) : Value(std::string());
      break;
    }
    case TqsEntryKind::Method: {
      auto* mh = static_cast<TqsMethodHelper*>(m);
      std::vector<Value> callArgs(argv.begin(), argv.begin() + static_cast<std::ptrdiff_t>(callCount));
      // Missing trailing arguments are allowed only where the declaration gives defaults.
      if (callArgs.size() > mh->Decl.params.size()) RaiseScript("qsTooMany", "Too many actual parameters");
      for (size_t i = callArgs.size(); i < mh->Decl.params.size(); ++i)
        if (!mh->Decl.params[i].hasDefault) RaiseScript("qsNotEnough", "Not enough actual parameters");
      r = InvokeHost(mh, obj, cachedEntry, callArgs);
      // For var parameters, values the host may have changed are copied back into the assignable
      // argument expressions.
      for (size_t i = 0; i < callCount && i < mh->Decl.params.size(); ++i)
        if (mh->Decl.params[i].isVar && args[i]->Assignable()) args[i]->Assign(callArgs[i]);
      break;
    }
    default: RaiseScript("qsUndeclared", "Undeclared identifier: '" + name + "'");
  }
  // The trailing indexes are applied to the member's result.
  if (indexAfter) return IndexInto(r, argv.end() - static_cast<std::ptrdiff_t>(indexCount), argv.end());
  return r;
}

void MemberExpr::Assign(const Value& v) {
  Value holder;
  Object* obj = Target(holder);
  TqsCustomVariable* m = Resolve(obj);
  if (!m) RaiseScript("qsUndeclared", "Undeclared identifier: '" + name + "'");
  std::vector<Value> argv;
  for (auto& a : args) argv.push_back(a->Eval());
  switch (m->Kind()) {
    case TqsEntryKind::Property: {
      auto* p = static_cast<TqsPropertyHelper*>(m);
      // Here the arguments are the indexes, and the assigned value is appended after them.
      if (p->indexed && !indexAfter) {
        CallIndexedSet(p, obj, cachedEntry, argv, v);
        return;
      }
      // A plain property with trailing indexes cannot be assigned into.
      if (indexAfter) RaiseScript("qsLeftSide", "Left side cannot be assigned to");
      if (p->published) {
        PublishedSet(prog, *static_cast<const PropInfo*>(p->published), obj, v);
      } else {
        if (!p->SetEvent) RaiseScript("qsReadOnlyProp", "Cannot assign to a read-only property: '" + p->Name + "'");
        Value out = v;
        // Bool properties use the truth test. Other typed values are converted, except Variant,
        // class and array values, which pass as they are.
        if (p->Typ == fvtBool) out = Value(VarTruth(v));
        else if (p->Typ != fvtVariant && p->Typ != fvtClass && p->Typ != fvtArray) out = ConvertToType(v, p->Typ);
        p->SetEvent(obj, cachedEntry, Upper(p->Name), out);
      }
      return;
    }
    case TqsEntryKind::Event: {
      auto* e = static_cast<TqsEventHelper*>(m);
      if (!e->published) RaiseScript("qsLeftSide", "Left side cannot be assigned to");
      PublishedSet(prog, *static_cast<const PropInfo*>(e->published), obj, v);
      return;
    }
    default: RaiseScript("qsLeftSide", "Left side cannot be assigned to");
  }
}

// Empty, null and nil pass any cast, and every object matches "TObject". With a class description,
// the object's own description must inherit from it; otherwise the test is by class name.
void CheckClassCast(const Value& v, TqsClassVariable* cls) {
  if (v.IsEmptyOrNull() || (v.IsObject() && v.GetObjectRef().IsNil())) return;
  Object* o = RequireObject(v, cls->Name);
  // Every object is a TObject.
  bool ok = cls->Name == "TObject" ? true
            : cls->ClassRef ? (o->GetClassInfo() && o->GetClassInfo()->InheritsFrom(cls->ClassRef))
                          : o->InheritsFrom(cls->Name);
  if (!ok) RaiseScript("qsInvalidCast", "Invalid class typecast");
}

Value AsExpr::Eval() {
  Value v = object->Eval();
  if (v.IsEmptyOrNull() || (v.IsObject() && v.GetObjectRef().IsNil())) return Value(ObjectRef());
  // A number or text is never an object, whatever class it is cast to.
  if (!v.IsObject()) RaiseScript("qsInvalidCast", "Invalid class typecast");
  CheckClassCast(v, cls);
  return v;
}

// A class call is a cast T(x), a registered constructor call, or default creation from the class
// description.
Value ClassCallExpr::Eval() {
  if (isCast) {
    Value v = args[0]->Eval();
    if (v.IsEmptyOrNull() || (v.IsObject() && v.GetObjectRef().IsNil())) return Value(ObjectRef());
    CheckClassCast(v, cls);
    return v;
  }
  std::vector<Value> argv;
  for (auto& a : args) argv.push_back(a->Eval());
  if (ctor) {
    Value r = InvokeHost(ctor, nullptr, cls, argv);
    // The constructor's var arguments are copied back to every target expression that has an entry
    // in varTargets.
    for (size_t i = 0; i < varTargets.size() && i < argv.size(); ++i)
      if (varTargets[i]) varTargets[i]->Assign(argv[i]);
    return r;
  }
  // Default creation needs a description that can create instances; otherwise it raises
  // qsAbstractClass.
  if (!cls->ClassRef || !cls->ClassRef->CanCreate())
    RaiseScript("qsAbstractClass", "Cannot create an instance of class " + cls->Name);
  std::unique_ptr<Object> obj = cls->ClassRef->Create();
  Object* raw = obj.get();
  // The raw pointer is taken before ownership moves to the script, which lets Free or Destroy on
  // it succeed later.
  ScriptOwnObject(prog, std::move(obj));
  return Value::FromObject(raw);
}

}  // namespace script
}  // namespace qpx
