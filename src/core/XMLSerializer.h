#pragma once
// The template reader and writer: object trees to XML elements and back, driven only by the class
// descriptions (meta/ClassInfo.h). One element per object named after its class, one attribute per
// published property that differs from its default, child elements for child objects. The same
// reader and writer serve templates, copies of objects (Assign, clipboard, undo) and prepared pages.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "meta/ClassInfo.h"
#include "meta/Object.h"

namespace qpx {

class Stream;
class TqpxComponent;
class TqpxXMLItem;

// "ClassName attributes" parsed once, for creating many objects of one class from the same text
// (a prepared page holds thousands of copies of one template object): values are decoded and
// properties looked up ahead, so applying it to a new object only calls the setters.
class TqpxAttributePlan {
public:
  const std::string& Text() const noexcept { return text_; }

private:
  friend class TqpxXMLSerializer;
  enum class StepKind { Bounds, SerializedText, TextProperty, Property, Generic };
  struct Step {
    StepKind kind = StepKind::Generic;
    std::string name;  // the attribute's name
    std::string raw;   // its escaped value, for the generic path and messages
    const PropInfo* prop = nullptr;
    char bound = 0;    // 'l', 't', 'w' or 'h'
    long double real = 0;
    std::string text;  // decoded text
    Value value;
  };
  std::string text_;
  std::string className_;
  std::size_t attributesAt_ = 0;   // where the attributes start in text_
  const ClassInfo* class_ = nullptr;
  bool usable_ = false;    // the class makes components and the text parsed to its end
  bool oldFormat_ = false;  // OldFormat when it was compiled
  std::vector<Step> steps_;
};

// An object reference read by name, set once the whole tree is read.
struct TqpxFixupItem {
  ObjectRef Obj;
  const PropInfo* Prop = nullptr;
  std::string Value;
};

class TqpxXMLSerializer {
public:
  // `stream` is read or written by the operations that take no XML item; it may be null otherwise.
  explicit TqpxXMLSerializer(Stream* stream = nullptr);
  ~TqpxXMLSerializer();
  TqpxXMLSerializer(const TqpxXMLSerializer&) = delete;
  TqpxXMLSerializer& operator=(const TqpxXMLSerializer&) = delete;

  // Names are resolved against the owner's tree (normally the report).
  TqpxComponent* Owner = nullptr;
  Stream* GetStream() const noexcept { return stream_; }
  // Write every stored property, default or not.
  bool SerializeDefaultValues = false;
  // The document read had an old-style header: text attributes are re-decoded as UTF-8.
  bool OldFormat = false;
  // Objects with csHandlesNestedProperties write and read their own child elements.
  bool HandleNestedProperties = false;
  // Write the ancestor's values instead of the object's.
  bool SaveAncestorOnly = false;
  // Write no Name attributes.
  bool IgnoreName = false;
  // Report inheritance: the ancestor object of a name.
  std::function<TqpxComponent*(const std::string& name)> OnGetAncestor;
  // The `QpxCustomData` element on reading and writing.
  std::function<void(TqpxXMLItem&)> OnGetCustomData;
  std::function<void(TqpxXMLItem&)> OnSaveCustomData;
  // Names the source in messages (the stream's name when empty).
  std::string SourceName;
  // Elements nested deeper than this are skipped with one error line.
  int MaxDepth = 200;
  // Error lines kept at most (one more line says that the rest was dropped).
  std::size_t MaxErrors = 1000;

  // Messages collected while reading: sorted, duplicates (ignoring case) ignored. Faults in an
  // element read from a document end with where its start tag is (file, line, column); the same
  // fault repeated is listed at its first place only.
  const std::vector<std::string>& Errors() const noexcept { return errors_; }
  void AddError(const std::string& message);
  const std::vector<TqpxFixupItem>& Fixups() const noexcept { return fixups_; }
  void CopyFixupList(std::vector<TqpxFixupItem>& list) const { list.insert(list.end(), fixups_.begin(), fixups_.end()); }

  // Writes `root` (with its subtree when saveChildren) into `item`; with no item, into a new
  // document (AutoIndent) saved to the stream.
  void WriteRootComponent(TqpxComponent* root, bool saveChildren = true, TqpxXMLItem* item = nullptr);
  // Reads an element tree into `root`; with no item, loads the stream into a new document first.
  // Malformed XML throws (TqpxInvalidXMLException); everything else becomes error lines.
  void ReadRootComponent(TqpxComponent* root, TqpxXMLItem* item = nullptr);

  // The attribute text of one object, each attribute preceded by a blank.
  std::string ObjToXML(const Object& obj, std::string_view prefix = {}, const Object* ancestor = nullptr);
  // Applies an attribute text to an object (references are collected as fix-ups).
  void XMLToObj(std::string_view text, Object& obj);
  // The same for an element's attributes; error lines say where the element was read.
  void XMLItemToObj(const TqpxXMLItem& item, Object& obj);

  // One object as "ClassName attributes".
  std::string WriteComponentStr(TqpxComponent* c, const TqpxComponent* ancestor = nullptr);
  // Creates an object of the class named in `s` as the last child of `root` and applies the
  // attributes; resolves references unless dontFixup (then they are dropped). Returns nullptr (with
  // an error line) for an unknown class.
  TqpxComponent* ReadComponentStr(TqpxComponent* root, std::string_view s, bool dontFixup = false);
  // The plan of an attribute text in ReadComponentStr's form, for the overload below.
  std::shared_ptr<const TqpxAttributePlan> CompileComponentStr(std::string_view s);
  // The same result as ReadComponentStr(root, plan.Text() + " " + more, dontFixup).
  TqpxComponent* ReadComponentStr(TqpxComponent* root, const TqpxAttributePlan& plan, std::string_view more,
                                  bool dontFixup = false);
  // The same as one self-closed element written to / read from the stream (UTF-8, no header).
  void WriteComponent(TqpxComponent* c, const TqpxComponent* ancestor = nullptr);
  TqpxComponent* ReadComponent(TqpxComponent* root);
  // Applies an attribute text to an existing non-component object, then resolves references.
  void ReadPersistentStr(TqpxComponent* root, Object& obj, std::string_view s);
  // Sets every pending reference that can be found and empties the list.
  void ResolveFixups();

private:
  void WriteItem(TqpxComponent* c, TqpxXMLItem& item, bool saveChildren, bool isRoot, int depth);
  void ReadItem(TqpxXMLItem& item, TqpxComponent* parent, TqpxComponent* root, int depth,
                std::vector<ObjectRef>& read);
  // `rootComp` is `root` as a component (nullptr when it is not one).
  void ApplyAttribute(Object& root, TqpxComponent* rootComp, std::string_view name, std::string_view rawValue);
  void ApplyStep(Object& root, TqpxComponent& comp, const TqpxAttributePlan::Step& step);
  TqpxAttributePlan::Step CompileStep(Object& probe, TqpxComponent& probeComp, std::string_view name,
                                      std::string_view rawValue) const;
  // Records why setting `name` failed as an error line.
  void AttributeError(const Object& root, std::string_view name, const std::string& what);
  void SetPropertyFromText(Object& obj, const PropInfo& prop, std::string_view rawValue);
  std::string ReferenceName(const TqpxComponent* c) const;
  TqpxComponent* ResolveName(const std::string& name) const;
  std::string Where(const Object& obj, std::string_view attr) const;
  // " (\"file\", line L, column C)" where the item's start tag was read; empty when unknown.
  std::string Location(const TqpxXMLItem* item) const;
  void AddErrorAt(const TqpxXMLItem* item, const std::string& message);
  // Throws TqpxInvalidXMLException when the document's element cannot stand for `root`.
  void CheckRootElement(const TqpxComponent& root, const TqpxXMLItem& item) const;

  Stream* stream_;
  const TqpxXMLItem* at_ = nullptr;  // the element whose attributes are being applied
  std::string sourceName_;
  std::unordered_set<std::string> locatedErrors_;
  std::vector<std::string> errors_;
  bool errorsCapped_ = false;
  std::vector<TqpxFixupItem> fixups_;
};

// Host forms and data modules whose components templates may name as "Root.Name": named roots of
// component trees outside the report (for example the data module holding the demo's datasets).
void RegisterGlobalRoot(TqpxComponent* root);
void UnregisterGlobalRoot(TqpxComponent* root);

}  // namespace qpx
