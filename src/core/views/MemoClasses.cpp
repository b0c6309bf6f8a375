// Class descriptions of the text objects, their display formats and highlights. The text object
// writes only what a template needs: gaps and spacings away from their defaults, one format or
// highlight as attributes, several as child elements (written by the object itself).
#include <mutex>

#include "core/views/GeometryLimits.h"
#include "core/views/Memo.h"
#include "meta/ClassInfo.h"
#include "meta/FieldProps.h"

namespace qpx {

namespace {

// Registers a long double property that a template gets only when its value differs from `def`.
// Example: GapX registered with 2 is left out at 2 and written at 3.
template <class C, class G, class S>
PropInfo& FloatProp(ClassBuilder<C>& b, const char* name, G getter, S setter, long double def) {
  return b.Prop(name, PropKind::Float, getter, setter).StoredBy([getter, name = std::string(name), def](const Object& o) {
    // Exact comparison, so a value that differs from the default by any amount (2.0001 against 2)
    // is written.
    return (meta::Cast<C>(o, name).*getter)() != def;
  });
}

// Enum types come first because the class registrations here and in the later register functions
// look them up by name through FindEnum.
void RegisterEnumsAndItems(ClassRegistry& r) {
  r.AddEnum("THAlign", {"haLeft", "haRight", "haCenter", "haBlock"});
  r.AddEnum("TqpxVAlign", {"vaTop", "vaBottom", "vaCenter"});
  r.AddEnum("TqpxUnderlinesTextMode", {"ulmNone", "ulmUnderlinesAll", "ulmUnderlinesText", "ulmUnderlinesTextAndEmptyLines"});
  // Names are listed in the declaration order of TqpxDuplicateMerge in Memo.h (dmShow, dmHide,
  // dmClear, dmMerge).
  r.AddEnum("TqpxDuplicateMerge", {"dmShow", "dmHide", "dmClear", "dmMerge"});
  r.AddEnum("TqpxFormatKind", {"fkText", "fkNumeric", "fkDateTime", "fkBoolean"});
  r.AddEnum("TqpxInteractiveHighlightEvent", {"ihNone", "ihClick", "ihEnter", "ieLeave"});
  {
    // Display format of a text object. Kind defaults to fkText; the separators and format string
    // carry no default.
    auto c = r.Add<TqpxFormat>("TqpxFormat", "TPersistent");
    c.Prop("DecimalSeparator", PropKind::String, &TqpxFormat::GetDecimalSeparator, &TqpxFormat::SetDecimalSeparator);
    c.Prop("ThousandSeparator", PropKind::String, &TqpxFormat::GetThousandSeparator, &TqpxFormat::SetThousandSeparator);
    c.Prop("FormatStr", PropKind::String, &TqpxFormat::GetFormatStr, &TqpxFormat::SetFormatStr);
    c.Prop("Kind", PropKind::Enum, &TqpxFormat::GetKind, &TqpxFormat::SetKind)
        .EnumType(r.FindEnum("TqpxFormatKind"))
        .Default(std::int32_t{fkText});
  }
  {
    auto c = r.Add<TqpxHighlight>("TqpxHighlight", "TPersistent");
    // Active is never written to a template, whatever its value.
    c.Prop("Active", PropKind::Enum, &TqpxHighlight::GetActive, &TqpxHighlight::SetActive).Default(false).StoredConst(false);
    c.Prop("ApplyFont", PropKind::Enum, &TqpxHighlight::GetApplyFont, &TqpxHighlight::SetApplyFont).Default(true);
    c.Prop("ApplyFill", PropKind::Enum, &TqpxHighlight::GetApplyFill, &TqpxHighlight::SetApplyFill).Default(true);
    c.Prop("ApplyFrame", PropKind::Enum, &TqpxHighlight::GetApplyFrame, &TqpxHighlight::SetApplyFrame).Default(false);
    c.Embedded("Font", "TFont", [](const TqpxHighlight& h) { return &h.Font(); });
    // Color is never written to a template.
    c.Prop("Color", PropKind::Integer, &TqpxHighlight::GetColor, &TqpxHighlight::SetColor).StoredConst(false);
    c.Prop("Condition", PropKind::String, &TqpxHighlight::GetCondition, &TqpxHighlight::SetCondition);
    c.Prop("InteractiveType", PropKind::Enum, &TqpxHighlight::GetInteractiveType, &TqpxHighlight::SetInteractiveType)
        .EnumType(r.FindEnum("TqpxInteractiveHighlightEvent"))
        .Default(std::int32_t{ihNone});
    c.Prop("FillType", PropKind::Enum, &TqpxHighlight::GetFillType, &TqpxHighlight::SetFillType)
        .EnumType(r.FindEnum("TqpxFillType"))
        .Default(std::int32_t{ftBrush});
    c.Embedded("Fill", "TqpxCustomFill", [](const TqpxHighlight& h) { return &h.Fill(); });
    c.Embedded("Frame", "TqpxFrame", [](const TqpxHighlight& h) { return &h.Frame(); });
    c.Prop("Visible", PropKind::Enum, &TqpxHighlight::GetVisible, &TqpxHighlight::SetVisible).Default(true);
  }
  // Skipped when a class of this name is already in the registry, so this registration does not
  // collide with another one of the same name.
  if (!r.Find("TqpxObjectProcessing")) {
    // The getters of TqpxMemoProcessing fall back to paDefault and 0 when it has no view, which
    // are the defaults registered here.
    auto c = r.Add<TqpxMemoProcessing>("TqpxObjectProcessing", "TPersistent");
    c.Prop("ProcessAt", PropKind::Enum, &TqpxMemoProcessing::GetProcessAt, &TqpxMemoProcessing::SetProcessAt)
        .EnumType(r.FindEnum("TqpxProcessAtMode"))
        .Default(std::int32_t{paDefault});
    c.Prop("GroupLevel", PropKind::Integer, &TqpxMemoProcessing::GetGroupLevel, &TqpxMemoProcessing::SetGroupLevel)
        .Default(std::int32_t{0});
  }
}

// Base text class: every property is registered here and marked public; TqpxMemoView and
// TqpxSysMemoView each choose which of them to publish.
void RegisterCustomMemo(ClassRegistry& r) {
  using M = TqpxCustomMemoView;
  auto c = r.Add<M>("TqpxCustomMemoView", "TqpxStretcheable");
  // Registers a bool as an enum-kind property with its default and returns the PropInfo so a
  // caller can chain further settings.
  auto boolProp = [&c](const char* name, bool (M::*get)() const noexcept, void (M::*set)(bool), bool def) -> PropInfo& {
    return c.Prop(name, PropKind::Enum, get, set).Default(def).Public();
  };
  boolProp("AutoWidth", &M::GetAutoWidth, &M::SetAutoWidth, false);
  boolProp("AllowExpressions", &M::GetAllowExpressions, &M::SetAllowExpressions, true);
  boolProp("AllowHTMLTags", &M::GetAllowHTMLTags, &M::SetAllowHTMLTags, false);
  LimitUnits(FloatProp(c, "CharSpacing", &M::GetCharSpacing, &M::SetCharSpacing, 0)).Public();
  boolProp("Clipped", &M::GetClipped, &M::SetClipped, true);
  // The getter goes through DisplayFormat(), which creates a format when there is none. The single
  // attribute is written only when there is exactly one format; with none nothing is written, and
  // with several the object writes child elements itself.
  c.Embedded("DisplayFormat", "TqpxFormat", [](const M& m) { return &const_cast<M&>(m).DisplayFormat(); })
      .StoredBy([](const Object& o) { return static_cast<const M&>(o).Formats().Count() == 1; })
      .Public();
  // Written only when different from "[,]"; an empty or malformed setting still reads back as "["
  // and "]" through Delimiters().
  c.Prop("ExpressionDelimiters", PropKind::String, &M::GetExpressionDelimiters, &M::SetExpressionDelimiters)
      .Default(Value("[,]"))
      .StoredBy([](const Object& o) { return static_cast<const M&>(o).GetExpressionDelimiters() != "[,]"; })
      .Public();
  // The setter keeps only objects that are TqpxCustomMemoView; any other value, object or not,
  // clears the link by passing nullptr.
  c.PropFn(
       "FlowTo", PropKind::Object, [](const M& m) { return static_cast<Object*>(m.GetFlowTo()); },
       [](M& m, const Value& v) { m.SetFlowTo(v.IsObject() ? dynamic_cast<M*>(v.GetObject()) : nullptr); })
      .ObjectOf("TqpxCustomMemoView", false)
      .Public();
  LimitUnits(FloatProp(c, "GapX", &M::GetGapX, &M::SetGapX, 2)).Public();
  LimitUnits(FloatProp(c, "GapY", &M::GetGapY, &M::SetGapY, 1)).Public();
  c.Prop("HAlign", PropKind::Enum, &M::GetHAlign, &M::SetHAlign)
      .EnumType(r.FindEnum("THAlign"))
      .Default(std::int32_t{haLeft})
      .Public();
  boolProp("HideZeros", &M::GetHideZeros, &M::SetHideZeros, false);
  // Written as attributes only when there is exactly one highlight and its condition has a
  // character other than space, tab, CR or LF. Example: a condition of "  \t" is left out, "Value
  // > 0" is written.
  c.Embedded("Highlight", "TqpxHighlight", [](const M& m) { return &const_cast<M&>(m).Highlight(); })
      .StoredBy([](const Object& o) {
        auto& m = static_cast<const M&>(o);
        // Zero highlights or two or more are not written through this property.
        if (m.Highlights().Count() != 1) return false;
        const std::string& cond = m.Highlights().Items(0).GetCondition();
        return cond.find_first_not_of(" \t\r\n") != std::string::npos;
      })
      .Public();
  LimitUnits(FloatProp(c, "LineSpacing", &M::GetLineSpacing, &M::SetLineSpacing, 2)).Public();
  // The text goes to templates as the Text attribute, never as a list property.
  c.Embedded("Memo", "TStrings", [](const M& m) { return &m.Memo(); }).StoredConst(false).Public();
  // Lines is a second name for the same TStrings as Memo.
  c.Embedded("Lines", "TStrings", [](const M& m) { return &m.Memo(); }).StoredConst(false).Public();
  // Text reads and writes the whole text through the line list; it is not written as a property,
  // since the object's serialized text carries it.
  c.PropFn("Text", PropKind::String, [](const M& m) { return m.GetText(); },
           [](M& m, const Value& v) { m.SetText(v.ToString()); })
      .StoredConst(false)
      .Public();
  // Same accessors as Text, so both names read and change one text.
  c.PropFn("AnsiText", PropKind::String, [](const M& m) { return m.GetText(); },
           [](M& m, const Value& v) { m.SetText(v.ToString()); })
      .StoredConst(false)
      .Public();
  LimitUnits(FloatProp(c, "ParagraphGap", &M::GetParagraphGap, &M::SetParagraphGap, 0)).Public();
  c.Embedded("Processing", "TqpxObjectProcessing", [](const M& m) { return &m.Processing(); }).Public();
  // The setter keeps the remainder with its sign: 450 becomes 90, -450 becomes -90.
  c.Prop("Rotation", PropKind::Integer, &M::GetRotation, &M::SetRotation).Default(std::int32_t{0}).Public();
  boolProp("RTLReading", &M::GetRTLReading, &M::SetRTLReading, false);
  c.Prop("Style", PropKind::String, &M::GetStyle, &M::SetStyle).Public();
  boolProp("SuppressRepeated", &M::GetSuppressRepeated, &M::SetSuppressRepeated, false);
  c.Prop("Duplicates", PropKind::Enum, &M::GetDuplicates, &M::SetDuplicates)
      .EnumType(r.FindEnum("TqpxDuplicateMerge"))
      .Default(std::int32_t{dmShow})
      .Public();
  // Derived from UnderlinesTextMode: false means ulmNone, and true sets ulmUnderlinesAll only when
  // the mode was ulmNone, so both properties describe one field.
  boolProp("Underlines", &M::GetUnderlines, &M::SetUnderlines, false);
  c.Prop("UnderlinesTextMode", PropKind::Enum, &M::GetUnderlinesTextMode, &M::SetUnderlinesTextMode)
      .EnumType(r.FindEnum("TqpxUnderlinesTextMode"))
      .Default(std::int32_t{ulmNone})
      .Public();
  boolProp("UseDefaultCharset", &M::GetUseDefaultCharset, &M::SetUseDefaultCharset, false);
  boolProp("WordBreak", &M::GetWordBreak, &M::SetWordBreak, false);
  boolProp("WordWrap", &M::GetWordWrap, &M::SetWordWrap, true);
  boolProp("Wysiwyg", &M::GetWysiwyg, &M::SetWysiwyg, true);
  c.Prop("VAlign", PropKind::Enum, &M::GetVAlign, &M::SetVAlign)
      .EnumType(r.FindEnum("TqpxVAlign"))
      .Default(std::int32_t{vaTop})
      .Public();
  // The current value is run-time data and is never written to a template.
  c.PropFn("Value", PropKind::Variant, [](const M& m) { return m.GetValue(); },
           [](M& m, const Value& v) { m.SetValue(v); })
      .StoredConst(false)
      .Public();
  // Published by every text object.
  c.Prop("FirstParaBreak", PropKind::Enum, &M::GetFirstParaBreak, &M::SetFirstParaBreak).Default(false);
  c.Prop("LastParaBreak", PropKind::Enum, &M::GetLastParaBreak, &M::SetLastParaBreak).Default(false);
  // Publishes properties registered on an ancestor class; URL is never written.
  c.Publish("Cursor");
  c.Publish("TagStr");
  c.Publish("URL").StoredConst(false);
}

// Template text object: publishes the full property set of the base class plus inherited data,
// font, frame and fill properties.
void RegisterMemoView(ClassRegistry& r) {
  auto c = r.Add<TqpxMemoView>("TqpxMemoView", "TqpxCustomMemoView");
  for (const char* n : {"AutoWidth", "AllowExpressions", "AllowHTMLTags"}) c.Publish(n);
  // They act on the fill, which is written itself.
  c.Publish("BrushStyle").StoredConst(false);
  c.Publish("Color").StoredConst(false);
  // Only names listed here are published on this class; a property registered on the base but left
  // out of this list stays unpublished here.
  for (const char* n : {"CanShrink", "CharSpacing", "Clipped", "DataField", "DataSet", "DataSetName", "DisplayFormat",
                        "ExpressionDelimiters", "FlowTo", "Font", "Frame", "FillType", "Fill", "GapX", "GapY",
                        "HAlign", "HideZeros", "Highlight", "LineSpacing", "Memo", "ParagraphGap", "ParentFont",
                        "Processing", "Rotation", "RTLReading", "Style", "StretchMode", "SuppressRepeated", "Duplicates",
                        "Underlines", "UnderlinesTextMode", "UseDefaultCharset", "WordBreak", "WordWrap", "Wysiwyg",
                        "VAlign"})
    c.Publish(n);
}

// System-value text object: its list leaves out data binding, FlowTo, expression and HTML
// settings, clipping, line and paragraph spacing, word break, underlines and Wysiwyg.
void RegisterSysMemoView(ClassRegistry& r) {
  auto c = r.Add<TqpxSysMemoView>("TqpxSysMemoView", "TqpxCustomMemoView");
  c.Publish("AutoWidth");
  c.Publish("CharSpacing");
  c.Publish("Color");
  for (const char* n : {"DisplayFormat", "Font", "Frame", "FillType", "Fill", "GapX", "GapY", "HAlign", "HideZeros",
                        "Highlight", "Memo", "ParentFont", "Processing", "Rotation", "RTLReading", "Style",
                        "SuppressRepeated", "Duplicates", "VAlign", "WordWrap"})
    c.Publish(n);
}

}  // namespace

// call_once makes repeated or concurrent calls register everything just once.
void RegisterMemoClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    ClassRegistry& r = Registry();
    // The order matters: enums before the classes that look them up, and TqpxCustomMemoView before
    // the two classes that name it as parent and publish its properties.
    RegisterEnumsAndItems(r);
    RegisterCustomMemo(r);
    RegisterMemoView(r);
    RegisterSysMemoView(r);
  });
}

}  // namespace qpx
