// Class descriptions of the component base: TComponent, TqpxComponent, TqpxReportComponent, TFont.
// The base declares most of its properties public; each kind of object publishes the ones its
// templates carry (a published redeclaration takes the publishing class's place in the order).
#include "core/Component.h"
#include "core/CoreClasses.h"
#include "meta/ClassInfo.h"

namespace qpx {

// Registers, once per process, the class descriptions for fonts, base components and report
// components in the shared registry. Meta classes are registered first, then the enums whose
// descriptors the set properties point to, then each class after the parent it names: TFont and
// TComponent on TPersistent, TqpxComponent on TComponent, TqpxReportComponent on TqpxComponent.
// Each property binds a getter and setter, or lambdas, and may carry a default, a stored-test, an
// enum type or a public mark that decides how it is written and shown.
void RegisterComponentClasses() {
  // The function-local once_flag turns repeat calls into no-ops, and concurrent first callers wait
  // until the one running body finishes.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterMetaClasses();
    ClassRegistry& r = Registry();
    // Only enums that a property here refers to keep their pointer; the others are added by name
    // alone.
    const EnumInfo* restrictions = r.AddEnum(
        "TqpxRestrictionFlag",
        {"rfDontModify", "rfDontSize", "rfDontMove", "rfDontDelete", "rfDontEdit", "rfDontEditInPreview", "rfDontCopy"});
    const EnumInfo* editable = r.AddEnum("TqpxEditableFlag", {"ferAllowInPreview", "ferAllowInExport"});
    const EnumInfo* anchors = r.AddEnum("TqpxAnchorsKind", {"fraLeft", "fraTop", "fraRight", "fraBottom"});
    r.AddEnum("TqpxComponentStyleFlag", {"csContainer", "csPreviewVisible", "csDefaultDiff", "csHandlesNestedProperties",
                                         "csContained", "csAcceptsQpxComponents", "csObjectsContainer"});
    r.AddEnum("TqpxMirrorControlMode",
              {"mcmRTLBands", "mcmRTLObjects", "mcmRTLAppearance", "mcmRTLContent", "mcmRTLSpecial", "mcmBTTBands",
               "mcmBTTObjects", "mcmBTTAppearance", "mcmBTTContent", "mcmBTTSpecial", "mcmOnlyAllowed"});
    r.AddEnum("TqpxAlign", {"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom", "baClient", "baHidden"});
    const EnumInfo* printOn =
        r.AddEnum("TqpxPrintOnType", {"ptFirstPage", "ptLastPage", "ptOddPages", "ptEvenPages", "ptRepeatedBand"});
    const EnumInfo* fontStyle = r.AddEnum("TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});

    // No defaults: a stored font writes all its parts, since a reader starts from the parent's font.
    auto font = r.Add<TqpxFont>("TFont", "TPersistent");
    font.Prop("Name", PropKind::String, &TqpxFont::GetName, &TqpxFont::SetName);
    font.Prop("Size", PropKind::Integer, &TqpxFont::GetSize, &TqpxFont::SetSize);
    font.Prop("Color", PropKind::Integer, &TqpxFont::GetColor, &TqpxFont::SetColor);
    font.Prop("Style", PropKind::Set, &TqpxFont::GetStyle, &TqpxFont::SetStyle).EnumType(fontStyle);
    font.Prop("Charset", PropKind::Integer, &TqpxFont::GetCharset, &TqpxFont::SetCharset);
    // Height is the one font property marked public, so it is described without being published
    // like Name, Size and the rest.
    font.Prop("Height", PropKind::Integer, &TqpxFont::GetHeight, &TqpxFont::SetHeight).Public();

    // TComponent's description is filled through a ClassBuilder over TqpxComponent, so its Name
    // and Tag accessors are TqpxComponent members.
    ClassInfo& tc = r.AddClass("TComponent", "TPersistent", nullptr);
    ClassBuilder<TqpxComponent> tcb(tc);
    tcb.Prop("Name", PropKind::String, &TqpxComponent::GetName, &TqpxComponent::SetName);
    tcb.Prop("Tag", PropKind::Integer, &TqpxComponent::GetTag, &TqpxComponent::SetTag).Default(std::int32_t{0});

    auto c = r.Add<TqpxComponent>("TqpxComponent", "TComponent");
    // The font is an embedded object reached by address, and it is stored only when ParentFont is
    // false, that is, when the component keeps its own font.
    c.Embedded("Font", "TFont", [](const TqpxComponent& o) { return &o.Font(); })
        .Public()
        .StoredBy([](const Object& o) { return !static_cast<const TqpxComponent&>(o).GetParentFont(); });
    // Left, Top, Width and Height have no default; each is written only when the component's own
    // Is...Stored test says so.
    c.Prop("Left", PropKind::Float, &TqpxComponent::GetLeft, &TqpxComponent::SetLeft)
        .Public()
        .StoredBy([](const Object& o) { return static_cast<const TqpxComponent&>(o).IsLeftStored(); });
    c.Prop("Top", PropKind::Float, &TqpxComponent::GetTop, &TqpxComponent::SetTop)
        .Public()
        .StoredBy([](const Object& o) { return static_cast<const TqpxComponent&>(o).IsTopStored(); });
    c.Prop("Width", PropKind::Float, &TqpxComponent::GetWidth, &TqpxComponent::SetWidth)
        .Public()
        .StoredBy([](const Object& o) { return static_cast<const TqpxComponent&>(o).IsWidthStored(); });
    c.Prop("Height", PropKind::Float, &TqpxComponent::GetHeight, &TqpxComponent::SetHeight)
        .Public()
        .StoredBy([](const Object& o) { return static_cast<const TqpxComponent&>(o).IsHeightStored(); });
    // ParentFont is an enum-kind property backed by a bool, with true as its default.
    c.Prop("ParentFont", PropKind::Enum, &TqpxComponent::GetParentFont, &TqpxComponent::SetParentFont)
        .Default(true)
        .Public();
    c.Prop("GroupIndex", PropKind::Integer, &TqpxComponent::GetGroupIndex, &TqpxComponent::SetGroupIndex)
        .Default(std::int32_t{0})
        .Public();
    c.Prop("Restrictions", PropKind::Set, &TqpxComponent::GetRestrictions, &TqpxComponent::SetRestrictions)
        .EnumType(restrictions)
        .Default(std::int32_t{0})
        .Public();
    c.Prop("Editable", PropKind::Set, &TqpxComponent::GetEditable, &TqpxComponent::SetEditable)
        .EnumType(editable)
        .Default(std::int32_t{0})
        .Public();
    c.Prop("Visible", PropKind::Enum, &TqpxComponent::GetVisible, &TqpxComponent::SetVisible).Default(true).Public();
    c.Prop("Description", PropKind::String, &TqpxComponent::GetDescription, &TqpxComponent::SetDescription);
    c.Prop("IndexTag", PropKind::Integer, &TqpxComponent::GetIndexTag, &TqpxComponent::SetIndexTag)
        .StoredBy([](const Object& o) { return static_cast<const TqpxComponent&>(o).GetIndexTag() > 0; });
    c.Prop("Anchors", PropKind::Set, &TqpxComponent::GetAnchors, &TqpxComponent::SetAnchors)
        .EnumType(anchors)
        .Default(static_cast<std::int32_t>(TqpxAnchors{fraLeft, fraTop}.Mask()))
        .Public();
    c.Prop("AllowMirrorMode", PropKind::Enum, &TqpxComponent::GetAllowMirrorMode, &TqpxComponent::SetAllowMirrorMode)
        .Default(false)
        .Public();
    c.PropFn(
         "Parent", PropKind::Object, [](const TqpxComponent& o) { return static_cast<Object*>(o.GetParent()); },
         [](TqpxComponent& o, const Value& v) {
           // A value that is not an object, or an object that is not a TqpxComponent, reaches
           // SetParent as nullptr.
           auto* p = v.IsObject() ? dynamic_cast<TqpxComponent*>(v.GetObject()) : nullptr;
           o.SetParent(p);
         })
        .ObjectOf("TqpxComponent", false)
        .Public();
    // Registered with a getter only, so AbsLeft and AbsTop have no setter.
    c.PropFn("AbsLeft", PropKind::Float, [](const TqpxComponent& o) { return o.AbsLeft(); }).Public();
    c.PropFn("AbsTop", PropKind::Float, [](const TqpxComponent& o) { return o.AbsTop(); }).Public();
    // Clear ignores any arguments and returns an empty Value.
    c.Method("Clear", "procedure Clear", [](TqpxComponent& o, std::vector<Value>&) {
      o.Clear();
      return Value();
    });
    c.Method("FindObject", "function FindObject(AName: String): TqpxComponent",
             [](TqpxComponent& o, std::vector<Value>& a) {
               // With no argument the lookup is made with an empty name; the found component, if
               // any, is wrapped with Value::FromObject.
               return Value::FromObject(o.FindObject(a.empty() ? std::string() : a[0].ToString()));
             });
    c.Method("SetBounds", "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)",
             [](TqpxComponent& o, std::vector<Value>& a) {
               if (a.size() < 4) throw Exception("Not enough actual parameters");
               o.SetBounds(a[0].ToDouble(), a[1].ToDouble(), a[2].ToDouble(), a[3].ToDouble());
               return Value();
             });

    auto rc = r.Add<TqpxReportComponent>("TqpxReportComponent", "TqpxComponent");
    // Each event property binds a string member by pointer-to-member: the getter returns the field
    // and the setter stores the value's ToString. For example, event("OnBeforePrint",
    // &TqpxReportComponent::OnBeforePrint) adds a public Event property that reads and writes that
    // one string. The rc reference captured here is only used while this registration body runs.
    auto event = [&rc](const char* name, std::string TqpxReportComponent::*field) {
      rc.PropFn(
            name, PropKind::Event, [field](const TqpxReportComponent& o) { return o.*field; },
            [field](TqpxReportComponent& o, const Value& v) { o.*field = v.ToString(); })
          .Public();
    };
    event("OnAfterData", &TqpxReportComponent::OnAfterData);
    event("OnAfterPrint", &TqpxReportComponent::OnAfterPrint);
    event("OnBeforePrint", &TqpxReportComponent::OnBeforePrint);
    event("OnPreviewClick", &TqpxReportComponent::OnPreviewClick);
    event("OnPreviewDblClick", &TqpxReportComponent::OnPreviewDblClick);
    event("OnContentChanged", &TqpxReportComponent::OnContentChanged);
    // PrintOn is a set over TqpxPrintOnType with 0, no flag set, as its default.
    rc.Prop("PrintOn", PropKind::Set, &TqpxReportComponent::GetPrintOn, &TqpxReportComponent::SetPrintOn)
        .EnumType(printOn)
        .Default(std::int32_t{0})
        .Public();
  });
}

}  // namespace qpx
