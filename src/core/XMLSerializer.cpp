/*
 * Converts component trees to XML items whose text is a run of name="value" attributes, and back
 * again. Writing runs WriteRootComponent, then WriteItem once per component, then ObjToXML, which
 * emits only values that differ from an ancestor or default. Reading runs ReadRootComponent,
 * ReadItem, XMLToObj and ApplyAttribute. Object references are queued in fixups_ and bound by
 * ResolveFixups once every object exists, and most attribute faults become entries of a
 * deduplicated error list. Attribute plans cache per-class decisions for a component string read
 * many times. A locked process-wide list of named roots resolves references into other trees.
 */
#include "core/XMLSerializer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "core/Component.h"
#include "core/PropData.h"
#include "meta/Strings.h"
#include "platform/Checksum.h"
#include "platform/Stream.h"
#include "platform/Texts.h"
#include "xml/XML.h"
#include "xml/XMLValue.h"

namespace qpx {

namespace {

// Only these four characters count as separators in the attribute scans.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* BoolText(bool b) { return b ? "True" : "False"; }

std::string FloatText(double v) { return FormatGeneralFloat(v); }

// ---- global roots ----

std::mutex& RootsLock() {
  // Function-local statics are built on first use, so registration from any start-up code finds
  // them ready.
  static std::mutex m;
  return m;
}
std::vector<TqpxComponent*>& Roots() {
  static std::vector<TqpxComponent*> roots;
  return roots;
}

// Names compare case-insensitively; when two roots share a name, the first one registered wins.
TqpxComponent* FindGlobalRoot(std::string_view name) {
  std::lock_guard<std::mutex> lock(RootsLock());
  for (TqpxComponent* r : Roots())
    if (meta::SameText(r->GetName(), name)) return r;
  return nullptr;
}

// The ordinal text of an enumeration value (its name, or the number when out of range).
std::string EnumText(const PropInfo& p, const Value& v) {
  // Booleans are written True/False whatever their ordinal; an ordinal with no name, such as 7 in
  // a three-value type, is written as "7".
  if (p.IsBoolean()) return BoolText(v.ToBoolean());
  std::int64_t ord = v.ToInt64();
  if (p.Enum()) {
    std::string n = p.Enum()->NameOf(ord);
    if (!n.empty()) return n;
  }
  return std::to_string(ord);
}

// The text of a TStrings as templates write it.
std::string StringsText(const Object* o) {
  auto* s = dynamic_cast<const TStrings*>(o);
  // Anything other than a TStrings yields an empty text.
  return s ? s->GetTextNoFinalBreak() : std::string();
}

// Report coordinates are mostly whole numbers: those convert exactly without strtold.
bool ParseAttributeFloat(std::string_view raw, long double& out) {
  std::string_view digits = raw;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  // The fast path takes at most 18 digits, so the value stays below 10^18 and fits int64, and it
  // takes no leading zero. "120" and "-5" convert here, while "0.5", "007" and "1e3" go to the
  // tolerant parser.
  if (!digits.empty() && digits.size() <= 18 && (digits[0] != '0' || digits.size() == 1) &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::int64_t v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    out = static_cast<long double>(v);
    if (negative) out = -out;  // "-0" stays a negative zero, as strtold reads it
    return true;
  }
  // Unescaping runs only when an entity could be present, which saves a copy for plain numbers.
  if (raw.find('&') == std::string_view::npos) return ParseTolerantFloat(raw, out);
  return ParseTolerantFloat(UnescapeXMLValue(raw), out);
}

// Runs f; an exception a setter may throw for a bad value becomes an error line through err.
template <class F, class Err>
void Guarded(F&& f, Err&& err) {
  try {
    f();
  } catch (const Exception& e) {
    err(e.Text());
  } catch (const std::invalid_argument& e) {
    err(e.what());
  } catch (const std::out_of_range& e) {
    err(e.what());
  }
}

// An OldFormat text: the code-page characters the document reader produced are the bytes of UTF-8.
std::string RedecodeOldFormat(const std::string& s) { return Utf8ToCp1252(s); }

// Marks a component as being written for the life of the guard and restores the previous flag
// afterwards. Nested guards on one object, such as ObjToXML inside WriteItem, therefore do not
// clear it early. Non-components are ignored.
class WritingFlag {
public:
  explicit WritingFlag(const Object* o) : c_(dynamic_cast<TqpxComponent*>(const_cast<Object*>(o))) {
    if (c_) {
      old_ = c_->IsWriting();
      c_->SetIsWriting(true);
    }
  }
  ~WritingFlag() {
    if (c_) c_->SetIsWriting(old_);
  }

private:
  TqpxComponent* c_;
  bool old_ = false;
};

}  // namespace

void RegisterGlobalRoot(TqpxComponent* root) {
  // Null and repeated registrations are ignored, so the list holds each root once.
  if (!root) return;
  std::lock_guard<std::mutex> lock(RootsLock());
  if (std::find(Roots().begin(), Roots().end(), root) == Roots().end()) Roots().push_back(root);
}

void UnregisterGlobalRoot(TqpxComponent* root) {
  std::lock_guard<std::mutex> lock(RootsLock());
  // Unregistering a root that was never registered does nothing.
  Roots().erase(std::remove(Roots().begin(), Roots().end(), root), Roots().end());
}

// ---- TqpxXMLSerializer ------------------------------------------------------------------------------

TqpxXMLSerializer::TqpxXMLSerializer(Stream* stream) : stream_(stream) {}
TqpxXMLSerializer::~TqpxXMLSerializer() = default;

void TqpxXMLSerializer::AddError(const std::string& message) {
  // errors_ is kept ordered by lower-case text, so a duplicate that differs only in case is found
  // by binary search and dropped.
  std::string key = meta::LowerAscii(message);
  auto it = std::lower_bound(errors_.begin(), errors_.end(), key, [](const std::string& e, const std::string& k) {
    return meta::LowerAscii(e) < k;
  });
  if (it != errors_.end() && meta::LowerAscii(*it) == key) return;
  // Once MaxErrors entries exist, one note is appended and every later message is discarded.
  if (errors_.size() >= MaxErrors) {
    if (!errorsCapped_) {
      errorsCapped_ = true;
      errors_.push_back(Tr("clTooManyErrors", "Too many errors; the rest were not listed"));
    }
    return;
  }
  errors_.insert(it, message);
}

std::string TqpxXMLSerializer::Location(const TqpxXMLItem* item) const {
  if (!item || item->Line == 0) return {};
  std::string where = " (";
  if (!sourceName_.empty()) where += "\"" + sourceName_ + "\", ";
  return where + "line " + std::to_string(item->Line) + ", column " + std::to_string(item->Column) + ")";
}

void TqpxXMLSerializer::AddErrorAt(const TqpxXMLItem* item, const std::string& message) {
  std::string where = Location(item);
  if (where.empty()) return AddError(message);
  // The same fault in many places is listed once, at its first place.
  if (!locatedErrors_.insert(meta::LowerAscii(message)).second) return;
  AddError(message + where);
}

std::string TqpxXMLSerializer::Where(const Object& obj, std::string_view attr) const {
  std::string who;
  // A named component is identified by its name, anything else by its class, followed by the
  // attribute after a dot.
  if (auto* c = dynamic_cast<const TqpxComponent*>(&obj); c && !c->GetName().empty()) who = c->GetName();
  else who = std::string(obj.ClassName());
  return who + "." + std::string(attr);
}

// ---- writing ----------------------------------------------------------------------------------------

std::string TqpxXMLSerializer::ReferenceName(const TqpxComponent* c) const {
  if (!c) return {};
  const TqpxComponent* root = c->TopParent();
  const TqpxComponent* ownRoot = Owner ? (Owner->TopParent() ? Owner->TopParent() : Owner) : nullptr;
  // A target in another top-level tree than the Owner's is written as "Root.Target". A target in
  // the Owner's own tree, or under an unnamed root, keeps its bare name, which ResolveName finds
  // through Owner first.
  if (root && root != ownRoot && !root->GetName().empty()) return root->GetName() + "." + c->GetName();
  return c->GetName();
}

std::string TqpxXMLSerializer::ObjToXML(const Object& objIn, std::string_view prefix, const Object* ancestorIn) {
  const Object* obj = &objIn;
  const Object* ancestor = ancestorIn;
  auto* comp = dynamic_cast<const TqpxComponent*>(obj);
  // Only a top-level component looks up its own ancestor; embedded objects receive theirs from the
  // caller.
  if (comp && !ancestor && OnGetAncestor && prefix.empty()) ancestor = OnGetAncestor(comp->GetName());
  // With SaveAncestorOnly the roles swap: the ancestor's values are written and compared against
  // the object's.
  if (SaveAncestorOnly && ancestor) std::swap(obj, ancestor);
  // Both objects are flagged as writing while their getters run.
  WritingFlag w1(obj), w2(ancestor);

  const ClassInfo* info = obj->GetClassInfo();
  const ClassInfo* ainfo = ancestor ? ancestor->GetClassInfo() : nullptr;
  std::string out;
  if (!info) return out;
  for (const PropInfo* p : info->Properties()) {
    if (!p->IsPublished() || !p->CanRead()) continue;
    // At the top level the name is left out here because WriteItem writes it, and a root must not
    // carry one.
    if (comp && prefix.empty() && meta::SameText(p->Name(), "Name")) continue;  // the tree writer's job
    if (!p->IsStored(*obj)) continue;
    const PropInfo* ap = ainfo ? ainfo->FindProperty(p->Name()) : nullptr;
    // An ancestor property that cannot be read is treated as absent, so the comparison falls back
    // to the default.
    if (ap && !ap->CanRead()) ap = nullptr;
    Value v = p->Get(*obj);
    auto attr = [&](const std::string& text) {
      out += ' ';
      out += prefix;
      out += p->Name();
      out += "=\"";
      out += text;
      out += '"';
    };
    switch (p->Kind()) {
      case PropKind::Integer:
      case PropKind::Char:
      case PropKind::Set:
      case PropKind::Int64:
      case PropKind::Enum: {
        std::int64_t iv = v.ToInt64();
        // Without an ancestor, integers are compared with the declared default and, with no
        // default, always written; SerializeDefaultValues writes equal values too.
        bool same = ap ? ap->Get(*ancestor).ToInt64() == iv : (p->Default() && p->Default()->ToInt64() == iv);
        if (same && !SerializeDefaultValues) break;
        attr(p->Kind() == PropKind::Enum ? EnumText(*p, v) : std::to_string(iv));
        break;
      }
      case PropKind::Float: {
        long double d = p->GetExtended(*obj);
        // Floats are compared only with an ancestor, within 1e-6, so 10.0000001 against 10 is
        // skipped; without an ancestor the value is always written.
        if (ap && std::fabs(ap->GetExtended(*ancestor) - d) < 1e-6L && !SerializeDefaultValues) break;
        attr(FloatText(static_cast<double>(d)));
        break;
      }
      case PropKind::String:
      case PropKind::Event: {
        std::string sv = v.ToString();
        // Without an ancestor an empty string counts as the default and is left out.
        bool same = ap ? ap->Get(*ancestor).ToString() == sv : sv.empty();
        if (same && !SerializeDefaultValues) break;
        attr(EscapeXMLValue(sv));
        break;
      }
      case PropKind::Variant: {
        // Variants are skipped only when they equal the ancestor's value.
        if (ap && ap->Get(*ancestor) == v && !SerializeDefaultValues) break;
        attr(VariantToXMLValue(v));
        break;
      }
      case PropKind::Object: {
        Object* sub = v.IsObject() ? v.GetObject() : nullptr;
        Object* asub = nullptr;
        if (ap) {
          Value av = ap->Get(*ancestor);
          asub = av.IsObject() ? av.GetObject() : nullptr;
        }
        if (p->IsEmbedded()) {
          if (!sub) break;
          // A string list becomes one attribute, such as Lines.Text, that holds its lines without
          // a final break.
          if (dynamic_cast<const TStrings*>(sub)) {
            std::string text = StringsText(sub);
            if (ap && asub && StringsText(asub) == text) break;
            out += ' ';
            out += prefix;
            out += p->Name();
            out += ".Text=\"";
            out += EscapeXMLValue(text);
            out += '"';
          } else {
            // Other embedded objects recurse with the property name as prefix, so a Font's Size is
            // written as Font.Size.
            std::string sp = std::string(prefix) + p->Name() + ".";
            out += ObjToXML(*sub, sp, asub);
          }
        } else {
          auto* ref = dynamic_cast<TqpxComponent*>(sub);
          auto* aref = dynamic_cast<TqpxComponent*>(asub);
          if (ap) {
            // A reference the ancestor has but the object cleared is written as "nil", which
            // reading turns back into null.
            if (!ref && aref) {
              attr("nil");
              break;
            }
            // Reference names compare case-insensitively, so a target that differs only in case
            // from the ancestor's is not written.
            if (ref && aref && meta::SameText(ref->GetName(), aref->GetName())) break;
            if (!ref && !aref) break;
          }
          if (!ref) break;
          attr(EscapeXMLValue(ReferenceName(ref)));
        }
        break;
      }
    }
  }
  if (comp && comp->IsTextObject()) {
    auto* ac = dynamic_cast<const TqpxComponent*>(ancestor);
    std::string text = comp->GetSerializedText();
    // A single trailing CRLF is dropped on both sides before comparing and writing.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    bool skip = false;
    // With SaveAncestorOnly the comparison is skipped and the text is always written.
    if (ac && !SaveAncestorOnly) {
      std::string at = ac->GetSerializedText();
      if (at.size() >= 2 && at.compare(at.size() - 2, 2, "\r\n") == 0) at.resize(at.size() - 2);
      skip = at == text;
    }
    if (!skip) {
      out += ' ';
      out += prefix;
      out += "Text=\"";
      out += EscapeXMLValue(text);
      out += '"';
    }
  }
  // Components that handle nested properties write their extra data as child items instead, when
  // the serializer allows it.
  if (comp && !(comp->HasStyle(csHandlesNestedProperties) && HandleNestedProperties)) {
    TqpxPropDataWriter w;
    comp->WriteExtraProperties(w);
    if (!w.Empty()) {
      bool skip = false;
      if (auto* ac = dynamic_cast<const TqpxComponent*>(ancestor); ac && !SaveAncestorOnly) {
        TqpxPropDataWriter aw;
        ac->WriteExtraProperties(aw);
        // Blocks are compared by the CRC-32 of their bytes, not byte by byte.
        skip = Crc32(aw.Data()) == Crc32(w.Data());
      }
      if (!skip) {
        out += ' ';
        out += prefix;
        out += "PropData=\"";
        out += BytesToHex(w.Data());
        out += '"';
      }
    }
  }
  return out;
}

void TqpxXMLSerializer::WriteItem(TqpxComponent* c, TqpxXMLItem& item, bool saveChildren, bool isRoot, int depth) {
  WritingFlag flag(c);
  const TqpxComponent* ancestor = nullptr;
  if (OnGetAncestor) ancestor = OnGetAncestor(c->GetName());
  // An object that comes from an ancestor is written as an "inherited" item, which reading matches
  // by name instead of creating a new object.
  item.Name = (c->IsAncestor() && OnGetAncestor) ? "inherited" : std::string(c->ClassName());
  std::string text;
  // The root carries no Name attribute, and IgnoreName drops it everywhere.
  if (!isRoot && !IgnoreName) text = " Name=\"" + EscapeXMLValue(c->GetName()) + "\"";
  text += ObjToXML(*c, {}, ancestor);
  // ObjToXML starts each attribute with a blank; the item text keeps none in front.
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  item.Text = std::move(text);
  if (HandleNestedProperties && c->HasStyle(csHandlesNestedProperties)) c->WriteNestedProperties(item, ancestor);
  if (!saveChildren) return;
  // Writing throws when it reaches depth MaxDepth*4 below the root, while reading skips items
  // beyond MaxDepth.
  if (depth >= MaxDepth * 4) throw Exception("Object tree too deep to write");
  for (TqpxComponent* child : c->Objects().ToVector()) WriteItem(child, *item.Add(), true, false, depth + 1);
}

void TqpxXMLSerializer::WriteRootComponent(TqpxComponent* root, bool saveChildren, TqpxXMLItem* item) {
  if (!root) return;
  if (item) {
    WriteItem(root, *item, saveChildren, true, 0);
    // Custom data always goes last, as a child named QpxCustomData, which ReadItem hands to
    // OnGetCustomData.
    if (OnSaveCustomData) OnSaveCustomData(*item->Add("QpxCustomData"));
    return;
  }
  if (!stream_) throw Exception("TqpxXMLSerializer: no stream to write to");
  TqpxXMLDocument doc;
  doc.AutoIndent = true;
  WriteItem(root, doc.Root(), saveChildren, true, 0);
  if (OnSaveCustomData) OnSaveCustomData(*doc.Root().Add("QpxCustomData"));
  doc.SaveToStream(*stream_);
}

std::string TqpxXMLSerializer::WriteComponentStr(TqpxComponent* c, const TqpxComponent* ancestor) {
  if (!c) return {};
  // The class name followed directly by the attributes, each led by a blank, is the form that
  // ReadComponentStr and CompileComponentStr parse.
  return std::string(c->ClassName()) + ObjToXML(*c, {}, ancestor);
}

void TqpxXMLSerializer::WriteComponent(TqpxComponent* c, const TqpxComponent* ancestor) {
  if (!c || !stream_) return;
  std::string s = "<";
  s += c->ClassName();
  s += ObjToXML(*c, {}, ancestor);
  s += "/>";
  stream_->Write(s);
}

// ---- reading ----------------------------------------------------------------------------------------

void TqpxXMLSerializer::XMLToObj(std::string_view text, Object& obj) {
  TqpxComponent* comp = dynamic_cast<TqpxComponent*>(&obj);
  std::size_t pos = 0;
  const std::size_t n = text.size();
  // Each pair is read as name="value", with the value running to the next double quote. The scan
  // stops at the first pair it cannot complete and drops the rest.
  while (pos < n) {
    while (pos < n && IsBlank(text[pos])) ++pos;
    std::size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos) return;
    std::string_view name = text.substr(pos, eq - pos);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    if (name.empty()) return;
    std::size_t q1 = text.find('"', eq + 1);
    if (q1 == std::string_view::npos) return;
    std::size_t q2 = text.find('"', q1 + 1);
    if (q2 == std::string_view::npos) return;
    std::string_view value = text.substr(q1 + 1, q2 - q1 - 1);
    pos = q2 + 1;
    // The raw value is passed still escaped; each branch of ApplyAttribute unescapes only what it
    // uses.
    ApplyAttribute(obj, comp, name, value);
  }
}

void TqpxXMLSerializer::XMLItemToObj(const TqpxXMLItem& item, Object& obj) {
  // at_ names the item whose attributes are being applied, for error positions. It is restored on
  // both exits, so nested calls leave the outer item in place.
  const TqpxXMLItem* outer = at_;
  at_ = &item;
  try {
    XMLToObj(item.Text, obj);
  } catch (...) {
    at_ = outer;
    throw;
  }
  at_ = outer;
}

void TqpxXMLSerializer::AttributeError(const Object& root, std::string_view name, const std::string& what) {
  AddErrorAt(at_, Where(root, name) + ": " + what);
}

void TqpxXMLSerializer::ApplyAttribute(Object& root, TqpxComponent* rootComp, std::string_view name,
                                       std::string_view rawValue) {
  // Walk a dotted name through the embedded objects.
  Object* current = &root;
  std::string_view last = name;
  // A dotted name such as Font.Size walks published object properties down to the last part; an
  // unknown or null step drops the attribute without an error.
  for (;;) {
    std::size_t dot = last.find('.');
    if (dot == std::string_view::npos) break;
    std::string_view part = last.substr(0, dot);
    const ClassInfo* info = current->GetClassInfo();
    const PropInfo* p = info ? info->FindProperty(part) : nullptr;
    if (!p || !p->IsPublished() || p->Kind() != PropKind::Object) return;
    Object* sub = p->GetObject(*current);
    if (!sub) return;
    current = sub;
    last = last.substr(dot + 1);
  }
  auto* comp = current == &root ? rootComp : dynamic_cast<TqpxComponent*>(current);
  try {
    // Single-letter names are the short forms of bounds (l, t, w, h) and of serialized text (x,
    // u), and apply only to components.
    if (comp && last.size() == 1) {
      char c = last[0];
      if (c == 'l' || c == 't' || c == 'w' || c == 'h') {
        long double v = 0;
        // A bad or infinite number is thrown here and caught below as an error line, so nothing is
        // applied.
        if (!ParseAttributeFloat(rawValue, v) || !std::isfinite(static_cast<double>(v)))
          throw ValueError("SInvalidFloat", TrArg("SInvalidFloat", "'%s' is not a valid floating point value",
                                                  UnescapeXMLValue(rawValue)));
        if (c == 'l') comp->SetLeft(v);
        else if (c == 't') comp->SetTop(v);
        else if (c == 'w') comp->SetWidth(v);
        else comp->SetHeight(v);
        return;
      }
      if (c == 'x' || c == 'u') {
        std::string text = UnescapeXMLValue(rawValue);
        // "u" text from an OldFormat document is re-decoded; "x" text is taken as it is.
        if (c == 'u' && OldFormat) text = RedecodeOldFormat(text);
        // On a component that is not a text object, the short text attributes are dropped.
        if (comp->IsTextObject()) comp->SetSerializedText(text);
        return;
      }
    }
    if (last == "PropData") {
      if (!comp) return;
      std::string bytes;
      // Invalid hex drops the whole block silently; records before a damaged one are kept, because
      // each is applied as soon as it is read.
      if (!HexToBytes(rawValue, bytes)) return;
      try {
        TqpxPropDataReader reader(bytes);
        TqpxPropDataRecord rec;
        while (reader.Next(rec)) comp->ReadExtraProperty(rec);
      } catch (const std::exception&) {
        // A damaged block ends quietly, as the format allows.
      }
      return;
    }
    // Text goes first to a string list, then to a text object; otherwise it falls through to an
    // ordinary property named Text.
    if (last == "Text") {
      if (auto* list = dynamic_cast<TStrings*>(current)) {
        list->SetText(UnescapeXMLValue(rawValue));
        return;
      }
      if (comp && comp->IsTextObject()) {
        std::string text = UnescapeXMLValue(rawValue);
        if (OldFormat) text = RedecodeOldFormat(text);
        comp->SetSerializedText(text);
        return;
      }
    }
    // The report root's own Name is never overwritten from the document.
    if (comp && meta::SameText(last, "Name") && comp->AsReport() && current == &root) return;
    const ClassInfo* info = current->GetClassInfo();
    const PropInfo* p = info ? info->FindProperty(last) : nullptr;
    // Unknown, unpublished or read-only properties are ignored without an error line.
    if (!p || !p->IsPublished() || !p->CanWrite()) return;
    SetPropertyFromText(*current, *p, rawValue);
  } catch (const Exception& e) {
    AttributeError(root, name, e.Text());
  } catch (const std::invalid_argument& e) {
    AttributeError(root, name, e.what());
  } catch (const std::out_of_range& e) {
    AttributeError(root, name, e.what());
  }
}

namespace {

// The value an attribute text gives a property other than an object reference: in `value`, or in
// `real` for a Float property (set at full precision). Throws ValueError for a text that does not fit.
void DecodePropertyValue(const PropInfo& p, std::string_view rawValue, Value& value, long double& real) {
  auto invalid = [&](const std::string& text) {
    return ValueError("SInvalidPropertyValue", Tr("SInvalidPropertyValue", "Invalid property value") + " \"" + text + "\"");
  };
  switch (p.Kind()) {
    case PropKind::Integer:
    case PropKind::Char:
    case PropKind::Set:
    case PropKind::Int64: {
      std::string s = UnescapeXMLValue(rawValue);
      std::int64_t v = 0;
      if (!ParseInteger(s, v))
        throw ValueError("SInvalidInteger", TrArg("SInvalidInteger", "'%s' is not a valid integer value", s));
      if (p.Kind() == PropKind::Int64) value = Value(v);
      else {
        // Non-Int64 integers accept both the signed and the unsigned 32-bit range; 4294967295 is
        // stored as the bit pattern -1.
        if (v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX)) throw invalid(s);
        value = Value(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
      }
      return;
    }
    case PropKind::Enum: {
      std::string s = UnescapeXMLValue(rawValue);
      std::int64_t ord = 0;
      // An enum accepts its ordinal or its name: for a three-value type, "2" or the third name
      // works, while "3" fails the range check.
      if (!ParseInteger(s, ord)) {
        int found = p.IsBoolean() ? BooleanEnum()->Find(s) : (p.Enum() ? p.Enum()->Find(s) : -1);
        if (found < 0) throw invalid(s);
        ord = found;
      } else if (p.Enum() && (ord < 0 || ord >= static_cast<std::int64_t>(p.Enum()->Values().size()))) {
        throw invalid(s);
      }
      // Booleans take any non-zero ordinal as true.
      if (p.IsBoolean()) value = Value(ord != 0);
      else value = Value(static_cast<std::int32_t>(ord));
      return;
    }
    case PropKind::Float: {
      if (!ParseAttributeFloat(rawValue, real) || !std::isfinite(static_cast<double>(real)))
        throw ValueError("SInvalidFloat",
                         TrArg("SInvalidFloat", "'%s' is not a valid floating point value", UnescapeXMLValue(rawValue)));
      return;
    }
    case PropKind::String:
    case PropKind::Event:
    // Strings, events and variants are stored as the unescaped text; a variant is not typed any
    // further here.
    case PropKind::Variant: value = Value(UnescapeXMLValue(rawValue)); return;
    case PropKind::Object: return;
  }
}

}  // namespace

void TqpxXMLSerializer::SetPropertyFromText(Object& obj, const PropInfo& p, std::string_view rawValue) {
  if (p.Kind() == PropKind::Object) {
    // Embedded objects are filled through dotted names, so a bare attribute naming one is ignored.
    if (p.IsEmbedded()) return;
    std::string s = UnescapeXMLValue(rawValue);
    // "nil" or an empty value clears the reference at once; any other name is queued for
    // ResolveFixups, since its target may not exist yet.
    if (s == "nil" || s.empty()) {
      p.Set(obj, Value::FromObject(nullptr));
      return;
    }
    fixups_.push_back(TqpxFixupItem{ObjectRef(&obj), &p, std::move(s)});
    return;
  }
  Value value;
  long double real = 0;
  DecodePropertyValue(p, rawValue, value, real);
  // Floats go through SetExtended so that long double precision survives.
  if (p.Kind() == PropKind::Float) p.SetExtended(obj, real);
  else p.Set(obj, value);
}

// ---- attribute plans ----------------------------------------------------------------------------

// Mirrors ApplyAttribute's choices for an object of the probe's class; whatever depends on more
// than the class and the text (dotted names, references, PropData, errors) stays generic.
TqpxAttributePlan::Step TqpxXMLSerializer::CompileStep(Object& probe, TqpxComponent& probeComp, std::string_view name,
                                                       std::string_view rawValue) const {
  using Kind = TqpxAttributePlan::StepKind;
  TqpxAttributePlan::Step step;
  step.name = std::string(name);
  // Every step keeps its name and raw text, so a step left Generic replays through ApplyAttribute
  // exactly.
  step.raw = std::string(rawValue);
  // Dotted names depend on the sub-objects of the actual instance, so they stay generic.
  if (name.find('.') != std::string_view::npos) return step;
  if (name.size() == 1) {
    const char c = name[0];
    if (c == 'l' || c == 't' || c == 'w' || c == 'h') {
      long double v = 0;
      // An unparsable number stays generic, so each read reports its error line.
      if (!ParseAttributeFloat(rawValue, v) || !std::isfinite(static_cast<double>(v))) return step;
      step.kind = Kind::Bounds;
      step.bound = c;
      step.real = v;
      return step;
    }
    if (c == 'x' || c == 'u') {
      step.kind = Kind::SerializedText;
      step.text = UnescapeXMLValue(rawValue);
      if (c == 'u' && OldFormat) step.text = RedecodeOldFormat(step.text);
      return step;
    }
  }
  if (name == "PropData") return step;
  if (name == "Text") {
    // On a string list, Text stays generic, because ApplyAttribute gives it to SetText.
    if (dynamic_cast<TStrings*>(&probe)) return step;
    step.kind = Kind::TextProperty;
    step.text = UnescapeXMLValue(rawValue);
    if (OldFormat) step.text = RedecodeOldFormat(step.text);
    return step;
  }
  // Name on a report stays generic, and ApplyAttribute then ignores it for the root.
  if (meta::SameText(name, "Name") && probeComp.AsReport()) return step;
  const ClassInfo* info = probe.GetClassInfo();
  const PropInfo* p = info ? info->FindProperty(name) : nullptr;
  if (!p || !p->IsPublished() || !p->CanWrite()) {
    step.kind = Kind::Property;  // ignored, as ApplyAttribute ignores it
    return step;
  }
  // References need the fixup list of the read, so they stay generic.
  if (p->Kind() == PropKind::Object) return step;
  try {
    DecodePropertyValue(*p, rawValue, step.value, step.real);
  } catch (const std::exception&) {
    return step;  // the generic path gives the same error line each time
  }
  step.kind = Kind::Property;
  step.prop = p;
  return step;
}

void TqpxXMLSerializer::ApplyStep(Object& root, TqpxComponent& comp, const TqpxAttributePlan::Step& step) {
  using Kind = TqpxAttributePlan::StepKind;
  // Errors carry the step's full attribute name, as ApplyAttribute's errors do.
  auto err = [&](const std::string& what) { AttributeError(root, step.name, what); };
  switch (step.kind) {
    case Kind::Bounds:
      Guarded(
          [&] {
            if (step.bound == 'l') comp.SetLeft(step.real);
            else if (step.bound == 't') comp.SetTop(step.real);
            else if (step.bound == 'w') comp.SetWidth(step.real);
            else comp.SetHeight(step.real);
          },
          err);
      return;
    case Kind::SerializedText:
      Guarded(
          [&] {
            if (comp.IsTextObject()) comp.SetSerializedText(step.text);
          },
          err);
      return;
    case Kind::TextProperty:
      // On a component that is not a text object, Text replays through ApplyAttribute and may
      // reach a property named Text.
      if (!comp.IsTextObject()) break;
      Guarded([&] { comp.SetSerializedText(step.text); }, err);
      return;
    case Kind::Property:
      // A null prop marks an attribute that ApplyAttribute would ignore.
      if (!step.prop) return;
      Guarded(
          [&] {
            // The prop comes from the probe's class; ReadComponentStr applies steps only when the
            // new object has that same class.
            if (step.prop->Kind() == PropKind::Float) step.prop->SetExtended(root, step.real);
            else step.prop->Set(root, step.value);
          },
          err);
      return;
    case Kind::Generic: break;
  }
  ApplyAttribute(root, &comp, step.name, step.raw);
}

std::shared_ptr<const TqpxAttributePlan> TqpxXMLSerializer::CompileComponentStr(std::string_view s) {
  auto plan = std::make_shared<TqpxAttributePlan>();
  // The plan keeps the whole text and the OldFormat setting it was compiled under, so any fallback
  // reparses the original.
  plan->text_ = std::string(s);
  plan->oldFormat_ = OldFormat;
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  std::size_t j = i;
  while (j < s.size() && !IsBlank(s[j])) ++j;
  plan->className_ = std::string(s.substr(i, j - i));
  plan->attributesAt_ = j;
  plan->class_ = Registry().Find(plan->className_);
  // Without a registered class, or when the class does not create a component of exactly that
  // class, the plan stays unusable and every read falls back to full parsing.
  if (!plan->class_) return plan;
  // The probe is a throwaway instance that only answers class questions; it is destroyed when this
  // function returns.
  std::unique_ptr<Object> probe = plan->class_->Create();
  auto* probeComp = dynamic_cast<TqpxComponent*>(probe.get());
  if (!probeComp || probe->GetClassInfo() != plan->class_) return plan;
  // The attribute scan of XMLToObj; a text it would stop in the middle of is left to it whole.
  const std::string_view text = std::string_view(plan->text_).substr(j);
  const std::size_t n = text.size();
  std::size_t pos = 0;
  for (;;) {
    while (pos < n && IsBlank(text[pos])) ++pos;
    if (pos >= n) break;
    std::size_t eq = text.find('=', pos);
    // A pair the scan cannot complete leaves usable_ false, so reads reparse the whole text.
    if (eq == std::string_view::npos) return plan;
    std::string_view name = text.substr(pos, eq - pos);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
    if (name.empty()) return plan;
    std::size_t q1 = text.find('"', eq + 1);
    if (q1 == std::string_view::npos) return plan;
    std::size_t q2 = text.find('"', q1 + 1);
    if (q2 == std::string_view::npos) return plan;
    plan->steps_.push_back(CompileStep(*probe, *probeComp, name, text.substr(q1 + 1, q2 - q1 - 1)));
    pos = q2 + 1;
  }
  // Only a scan that reached the end marks the plan usable.
  plan->usable_ = true;
  return plan;
}

TqpxComponent* TqpxXMLSerializer::ReadComponentStr(TqpxComponent* root, const TqpxAttributePlan& plan,
                                                   std::string_view more, bool dontFixup) {
  // A plan that is not usable, or was compiled under another OldFormat, is replayed as text:
  // class, a blank, then the extra attributes.
  if (!plan.usable_ || plan.oldFormat_ != OldFormat) {
    std::string whole = plan.text_;
    whole += ' ';
    whole += more;
    return ReadComponentStr(root, whole, dontFixup);
  }
  if (!root) throw Exception("ReadComponentStr needs an owner");
  std::unique_ptr<Object> created = plan.class_->Create();
  auto* comp = dynamic_cast<TqpxComponent*>(created.get());
  if (!comp) {
    AddError(Tr("clCantFindClass", "Cannot find class") + " " + plan.className_);
    return nullptr;
  }
  // The component is released here and handed to root through InsertChild.
  created.release();
  // If no Owner is set, root becomes the Owner for reference lookups.
  if (!Owner) Owner = root;
  TqpxComponent* obj = root->InsertChild(std::unique_ptr<TqpxComponent>(comp));
  obj->SetIsLoading(true);
  // When creation yields another class than the plan's, the stored attributes are reparsed instead
  // of using the compiled steps.
  if (obj->GetClassInfo() == plan.class_) {
    for (const TqpxAttributePlan::Step& step : plan.steps_) ApplyStep(*obj, *obj, step);
    // The extra attributes follow the plan's steps, so they override values the steps set.
    XMLToObj(more, *obj);
  } else {
    std::string whole = plan.text_.substr(plan.attributesAt_);
    whole += ' ';
    whole += more;
    XMLToObj(whole, *obj);
  }
  obj->SetIsLoading(false);
  // dontFixup discards every queued reference instead of binding it.
  if (dontFixup) fixups_.clear();
  else ResolveFixups();
  return obj;
}

TqpxComponent* TqpxXMLSerializer::ResolveName(const std::string& name) const {
  // A name the Owner finds is used before the global roots are tried.
  if (Owner)
    if (TqpxComponent* c = Owner->FindObject(name)) return c;
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return nullptr;
  // "Root.Name" or "Root.Frame.Name" through the registered host roots.
  TqpxComponent* cur = FindGlobalRoot(std::string_view(name).substr(0, dot));
  std::string_view rest = std::string_view(name).substr(dot + 1);
  while (cur && !rest.empty()) {
    std::size_t d = rest.find('.');
    std::string part(rest.substr(0, d));
    // Each later part is looked up inside the object found before it; any miss gives null.
    cur = cur->FindObject(part);
    rest = d == std::string_view::npos ? std::string_view() : rest.substr(d + 1);
  }
  return cur;
}

void TqpxXMLSerializer::ResolveFixups() {
  std::vector<TqpxFixupItem> pending;
  // Swapping empties fixups_ first; entries queued while these are being set wait for the next
  // call.
  pending.swap(fixups_);
  for (const TqpxFixupItem& f : pending) {
    Object* obj = f.Obj.Get();
    if (!obj || !f.Prop) continue;
    TqpxComponent* target = ResolveName(f.Value);
    if (!target) continue;  // not found: the property stays unset
    try {
      // A setter that refuses the target adds an error line, and the remaining references are
      // still bound.
      f.Prop->Set(*obj, Value::FromObject(target));
    } catch (const Exception& e) {
      AddError(Where(*obj, f.Prop->Name()) + ": " + e.Text());
    }
  }
}

void TqpxXMLSerializer::ReadItem(TqpxXMLItem& item, TqpxComponent* parent, TqpxComponent* root, int depth,
                                 std::vector<ObjectRef>& read) {
  // Custom data is routed to OnGetCustomData and is never read as an object.
  if (meta::SameText(item.Name, "QpxCustomData")) {
    if (OnGetCustomData) OnGetCustomData(item);
    return;
  }
  // Items deeper than MaxDepth are skipped together with their whole subtree, with one error line.
  if (depth > MaxDepth) {
    AddErrorAt(&item, Tr("clTooDeep", "Objects nested too deeply; skipped") + " " + item.Name);
    return;
  }
  bool inherited = meta::SameText(item.Name, "inherited");
  const ClassInfo* cls = nullptr;
  if (!inherited) {
    cls = Registry().Find(item.Name);
    if (!cls) {
      AddErrorAt(&item, Tr("clCantFindClass", "Cannot find class") + " " + item.Name);
      return;
    }
  }
  TqpxComponent* obj = nullptr;
  // The top item fills root itself rather than creating a new object.
  if (!parent) {
    obj = root;
  } else {
    if (!IgnoreName) {
      std::string name = item.GetProp("Name");
      // A named child already present under the Owner is reused, which lets a template fill
      // objects that its ancestor created.
      if (!name.empty() && Owner) obj = Owner->FindObject(name);
    }
    if (!obj) {
      // An inherited item whose object no longer exists is dropped with its subtree, without an
      // error.
      if (inherited) return;
      std::unique_ptr<Object> created = cls->Create();
      auto* comp = dynamic_cast<TqpxComponent*>(created.get());
      if (!comp) {
        AddErrorAt(&item, Tr("clCantFindClass", "Cannot find class") + " " + item.Name);
        return;
      }
      created.release();
      obj = parent->InsertChild(std::unique_ptr<TqpxComponent>(comp));
    } else if (inherited && obj->GetParent()) {
      obj->GetParent()->MoveChild(obj, -1);
    }
  }
  // Loading stays on until ReadRootComponent ends; read records the objects for that purpose.
  obj->SetIsLoading(true);
  read.emplace_back(obj);
  XMLItemToObj(item, *obj);
  for (std::size_t i = 0; i < item.Count(); ++i) {
    TqpxXMLItem& child = item[i];
    // A component that handles nested properties may claim a child item, which is then not read as
    // an object.
    if (HandleNestedProperties && obj->HasStyle(csHandlesNestedProperties) && obj->ReadNestedProperty(child)) continue;
    ReadItem(child, obj, root, depth + 1, read);
  }
}

void TqpxXMLSerializer::ReadRootComponent(TqpxComponent* root, TqpxXMLItem* item) {
  if (!root) return;
  std::unique_ptr<TqpxXMLDocument> doc;
  if (!item) {
    if (!stream_) throw Exception("TqpxXMLSerializer: no stream to read from");
    doc = std::make_unique<TqpxXMLDocument>();
    // When the document is loaded here, OldFormat follows the document's version and overrides any
    // earlier value.
    doc->LoadFromStream(*stream_, false, SourceName.empty() ? stream_->Name() : SourceName);
    OldFormat = doc->OldVersion;
    item = &doc->Root();
  }
  // Set before CheckRootElement, whose exception carries it; SourceName wins over the stream's
  // name.
  sourceName_ = !SourceName.empty() ? SourceName : stream_ ? stream_->Name() : std::string();
  CheckRootElement(*root, *item);
  if (!Owner) Owner = root;
  std::vector<ObjectRef> read;
  // The guard clears the loading flag of every object read, even when an exception escapes.
  struct Finish {
    std::vector<ObjectRef>& read;
    ~Finish() {
      for (const ObjectRef& r : read)
        if (auto* c = r.As<TqpxComponent>()) c->SetIsLoading(false);
    }
  } finish{read};
  ReadItem(*item, nullptr, root, 0, read);
  // References are bound while the objects still load; then the flags drop, and only after all
  // flags are off does each non-report object get Loaded.
  ResolveFixups();
  for (const ObjectRef& r : read)
    if (auto* c = r.As<TqpxComponent>()) c->SetIsLoading(false);
  for (const ObjectRef& r : read)
    if (auto* c = r.As<TqpxComponent>(); c && !c->AsReport()) c->Loaded();
}

void TqpxXMLSerializer::CheckRootElement(const TqpxComponent& root, const TqpxXMLItem& item) const {
  // A document with no element, or a foreign one (an SVG picture) read as a report, is not a
  // template with one unknown class: nothing of it could be loaded.
  auto fail = [&](const std::string& detail) {
    throw TqpxInvalidXMLException(sourceName_, -1, item.Line, item.Column, detail);
  };
  // An empty name, or one starting with '/', means the document holds no element.
  if (item.Name.empty() || item.Name[0] == '/') fail(Tr("clNoRootElement", "the document holds no element"));
  // Only a report root checks the element's class; an inherited root is accepted as it is.
  if (!const_cast<TqpxComponent&>(root).AsReport() || meta::SameText(item.Name, "inherited")) return;
  const ClassInfo* cls = Registry().Find(item.Name);
  // The class name in the message is cut to 64 characters.
  if (!cls || !cls->InheritsFrom("TqpxReport"))
    fail(TrArg("clRootNotReport", "the root element <%s> is not a report", item.Name.substr(0, 64)));
}

TqpxComponent* TqpxXMLSerializer::ReadComponentStr(TqpxComponent* root, std::string_view s, bool dontFixup) {
  if (!root) throw Exception("ReadComponentStr needs an owner");
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  std::size_t j = i;
  while (j < s.size() && !IsBlank(s[j])) ++j;
  std::string cls(s.substr(i, j - i));
  const ClassInfo* info = Registry().Find(cls);
  std::unique_ptr<Object> created = info ? info->Create() : nullptr;
  auto* comp = dynamic_cast<TqpxComponent*>(created.get());
  // An unknown class, or one that creates no component, yields null and an error line.
  if (!comp) {
    AddError(Tr("clCantFindClass", "Cannot find class") + " " + cls);
    return nullptr;
  }
  created.release();
  if (!Owner) Owner = root;
  TqpxComponent* obj = root->InsertChild(std::unique_ptr<TqpxComponent>(comp));
  obj->SetIsLoading(true);
  XMLToObj(s.substr(j), *obj);
  obj->SetIsLoading(false);
  if (dontFixup) fixups_.clear();
  else ResolveFixups();
  return obj;
}

TqpxComponent* TqpxXMLSerializer::ReadComponent(TqpxComponent* root) {
  // Returns null without a stream or root, and when the stream holds no root element.
  if (!stream_ || !root) return nullptr;
  TqpxXMLDocument doc;
  TqpxXMLReader reader(*stream_, SourceName.empty() ? stream_->Name() : SourceName);
  if (!reader.ReadRootItem(doc.Root())) return nullptr;
  // The item is rebuilt as "Class attributes" and read like a component string.
  return ReadComponentStr(root, doc.Root().Name + " " + doc.Root().Text);
}

void TqpxXMLSerializer::ReadPersistentStr(TqpxComponent* root, Object& obj, std::string_view s) {
  // obj need not be a component; its references are bound against root's tree when no Owner was
  // set.
  if (!Owner) Owner = root;
  XMLToObj(s, obj);
  ResolveFixups();
}

}  // namespace qpx
