// Class descriptions of the barcode object and its encoder.
#include <mutex>

#include "addins/barcode/BarCodeView.h"
#include "meta/ClassInfo.h"

namespace qpx {

namespace {

// Registers a float property that is written only when its value differs from `def`: the getter's
// result is widened to long double before the comparison, so a double property with default 2
// matches a stored 2.0 exactly.
template <class C, class G, class S>
PropInfo& FloatProp(ClassBuilder<C>& b, const char* name, G getter, S setter, long double def) {
  return b.Prop(name, PropKind::Float, getter, setter).StoredBy([getter, name = std::string(name), def](const Object& o) {
    return static_cast<long double>((meta::Cast<C>(o, name).*getter)()) != def;
  });
}

// Defaults of the color properties are int32 values, matching their Integer property kind.
Value ColorDefault(Color c) { return Value(static_cast<std::int32_t>(c)); }

}  // namespace

// Registration runs once however often this is called; a later call returns without adding classes
// or enums again.
void RegisterBarcodeClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // View classes come first, because the barcode view derives from "TqpxView" and its HAlign
    // property looks up the "THAlign" enum by name.
    RegisterViewClasses();
    ClassRegistry& r = Registry();
    std::vector<std::string> names;
    // Names are collected in enumeration order, so enum index i maps to the name of type i;
    // kBarcodeTypeCount must equal the number of enumerators.
    for (int i = 0; i < kBarcodeTypeCount; ++i) names.emplace_back(BarcodeTypeName(static_cast<TqpxBarcodeType>(i)));
    const EnumInfo* types = r.AddEnum("TqpxBarcodeType", names);
    const EnumInfo* methods = r.AddEnum("TqpxCheckSumMethod", {"csmNone", "csmModulo10"});
    {
      using B = TqpxBarcode;
      auto c = r.Add<B>("TqpxBarcode", "TPersistent");
      c.Prop("Text", PropKind::String, &B::GetText, &B::SetText);
      c.Prop("Modul", PropKind::Integer, &B::GetModul, &B::SetModul).Default(std::int32_t{1});
      FloatProp(c, "Ratio", &B::GetRatio, &B::SetRatio, 2);
      // Setting Typ through SetTyp throws for a number outside the enumeration, and it also resets
      // Modul (3 for Intelligent Mail, 1 otherwise).
      c.Prop("Typ", PropKind::Enum, &B::GetTyp, &B::SetTyp).EnumType(types).Default(std::int32_t{bcCodeEAN13});
      c.Prop("Checksum", PropKind::Enum, &B::GetChecksum, &B::SetChecksum).Default(false);
      c.Prop("CheckSumMethod", PropKind::Enum, &B::GetCheckSumMethod, &B::SetCheckSumMethod)
          .EnumType(methods)
          .Default(std::int32_t{csmModulo10});
      FloatProp(c, "Angle", &B::GetAngle, &B::SetAngle, 0);
      // Width is computed by encoding the current settings and is read-only; an encoding failure
      // shows as 0 instead of throwing out of the property read.
      c.PropFn("Width", PropKind::Integer, [](const B& b) {
        try {
          // The const_cast is needed because Width encodes, which refreshes the encoder's cache
          // and module widths.
          return static_cast<std::int32_t>(const_cast<B&>(b).Width());
        } catch (const EBarcodeError&) {
          return std::int32_t{0};
        }
      }).StoredConst(false);
      c.Prop("Height", PropKind::Integer, &B::GetHeight, &B::SetHeight).Default(std::int32_t{0});
      c.Prop("Color", PropKind::Integer, &B::GetColor, &B::SetColor).Default(ColorDefault(clWhite));
      c.Prop("ColorBar", PropKind::Integer, &B::GetColorBar, &B::SetColorBar).Default(ColorDefault(clBlack));
    }
    {
      using V = TqpxBarCodeView;
      auto c = r.Add<V>("TqpxBarCodeView", "TqpxView");
      c.Prop("BarType", PropKind::Enum, &V::GetBarType, &V::SetBarType).EnumType(types).Default(std::int32_t{bcCode39});
      // Text is stored only when it differs from "12345678", the initial text of a new view.
      c.Prop("Text", PropKind::String, &V::GetText, &V::SetText).StoredBy([](const Object& o) {
        return static_cast<const V&>(o).GetText() != "12345678";
      });
      c.Prop("Expression", PropKind::String, &V::GetExpression, &V::SetExpression);
      c.Prop("CalcCheckSum", PropKind::Enum, &V::GetCalcCheckSum, &V::SetCalcCheckSum).Default(false);
      FloatProp(c, "WideBarRatio", &V::GetWideBarRatio, &V::SetWideBarRatio, 2);
      FloatProp(c, "Zoom", &V::GetZoom, &V::SetZoom, 1);
      c.Prop("AutoSize", PropKind::Enum, &V::GetAutoSize, &V::SetAutoSize).Default(true);
      c.Prop("Rotation", PropKind::Integer, &V::GetRotation, &V::SetRotation).Default(std::int32_t{0});
      c.Prop("HAlign", PropKind::Enum, &V::GetHAlign, &V::SetHAlign)
          .EnumType(r.FindEnum("THAlign"))
          .Default(std::int32_t{haLeft});
      c.Prop("ShowText", PropKind::Enum, &V::GetShowText, &V::SetShowText).Default(true);
      c.Prop("TestLine", PropKind::Enum, &V::GetTestLine, &V::SetTestLine).Default(false);
      c.Prop("ColorBar", PropKind::Integer, &V::GetColorBar, &V::SetColorBar).Default(ColorDefault(clBlack));
      // These inherited view properties are published on the barcode view.
      for (const char* n : {"Color", "Cursor", "DataField", "DataSet", "DataSetName", "FillType", "Fill", "Frame", "Font",
                            "ParentFont", "TagStr", "URL"})
        c.Publish(n);
      c.Embedded("Processing", "TqpxObjectProcessing", [](const V& v) { return &const_cast<V&>(v).Processing(); });
      // The embedded encoder is reachable from scripts but not stored; the view's own properties
      // carry the settings that are saved.
      c.Embedded("BarCode", "TqpxBarcode", [](const V& v) { return &const_cast<V&>(v).BarCode(); })
          .StoredConst(false)
          .Public();
    }
  });
}

}  // namespace qpx
