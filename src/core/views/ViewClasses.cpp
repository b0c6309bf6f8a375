// Class descriptions of the visual objects: frames, fills, hyperlinks, the view base and the simple
// kinds. Templates write exactly these published properties when they differ from their defaults.
#include <mutex>

#include "core/CoreClasses.h"
#include "core/data/DataSet.h"
#include "core/pages/Page.h"
#include "core/views/MemoClasses.h"
#include "core/views/GeometryLimits.h"
#include "core/views/View.h"
#include "meta/ClassInfo.h"

namespace qpx {

namespace {

// Wraps a colour as a 32-bit integer Value, the form that the Integer colour properties below use
// for their defaults.
Value ColorDefault(Color c) { return Value(static_cast<std::int32_t>(c)); }

// A float stored only when it differs from its default (templates leave defaults out).
template <class C, class G, class S>
PropInfo& FloatProp(ClassBuilder<C>& b, const char* name, G getter, S setter, long double def) {
  // The stored test casts the object to C, calls the getter and compares the result with def as a
  // long double. For example, a ShadowWidth of 4.5 is written and one of 4 is not. The PropInfo is
  // returned so that callers can pass it through LimitUnits.
  return b.Prop(name, PropKind::Float, getter, setter).StoredBy([getter, name = std::string(name), def](const Object& o) {
    return (meta::Cast<C>(o, name).*getter)() != def;
  });
}

// Registers each enumeration by name. RegisterViewClasses runs this before the frame, fill and
// view registrations, which look these names up with FindEnum and attach them through EnumType.
void RegisterEnums(ClassRegistry& r) {
  r.AddEnum("TqpxShiftMode", {"smDontShift", "smAlways", "smWhenOverlapped"});
  r.AddEnum("TqpxVisibilityType", {"vsPreview", "vsExport", "vsPrint"});
  r.AddEnum("TqpxFillType", {"ftBrush", "ftGradient", "ftGlass"});
  r.AddEnum("TqpxFrameStyle", {"fsSolid", "fsDash", "fsDot", "fsDashDot", "fsDashDotDot", "fsDouble", "fsAltDot", "fsSquare"});
  r.AddEnum("TqpxFrameType", {"ftLeft", "ftRight", "ftTop", "ftBottom"});
  r.AddEnum("TqpxBrushStyle",
            {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"});
  r.AddEnum("TqpxGradientStyle", {"gsHorizontal", "gsVertical", "gsElliptic", "gsRectangle", "gsVertCenter", "gsHorizCenter"});
  r.AddEnum("TqpxFillOrientation", {"foVertical", "foHorizontal", "foVerticalMirror", "foHorizontalMirror"});
  r.AddEnum("TqpxHyperlinkKind", {"hkURL", "hkAnchor", "hkPageNumber", "hkDetailReport", "hkDetailPage", "hkCustom", "hkNone"});
  r.AddEnum("TqpxStretchMode", {"smDontStretch", "smActualHeight", "smMaxHeight"});
  r.AddEnum("TqpxShapeKind",
            {"skRectangle", "skRoundRectangle", "skEllipse", "skTriangle", "skDiamond", "skDiagonal1", "skDiagonal2"});
  r.AddEnum("TqpxProcessAtMode", {"paDefault", "paReportFinished", "paReportPageFinished", "paPageFinished",
                                  "paColumnFinished", "paDataFinished", "paGroupFinished", "paCustom"});
  r.AddEnum("TqpxPictureDrawProp", {"fgdAutoSize", "fgdCenter", "fgdKeepAspectRatio", "fgdStretch", "fgdTransparent",
                                    "fgdClip", "fgdDefaultMaskColor"});
}

void RegisterFrameAndFills(ClassRegistry& r) {
  // Looked up once and shared by the Style property of both TqpxFrameLine and TqpxFrame, so both
  // list the same style names.
  const EnumInfo* frameStyle = r.FindEnum("TqpxFrameStyle");
  {
    auto c = r.Add<TqpxFrameLine>("TqpxFrameLine", "TPersistent");
    // Each value is written only when it differs from the frame's.
    c.Prop("Color", PropKind::Integer, &TqpxFrameLine::GetColor, &TqpxFrameLine::SetColor).StoredBy([](const Object& o) {
      auto& l = static_cast<const TqpxFrameLine&>(o);
      // A line with no frame has nothing to compare with, so all three of its values are written.
      // With a frame, a colour equal to the frame's is left out; setting the frame's colour
      // rewrites the lines anyway.
      return !l.GetFrame() || l.GetColor() != l.GetFrame()->GetColor();
    });
    c.Prop("Style", PropKind::Enum, &TqpxFrameLine::GetStyle, &TqpxFrameLine::SetStyle)
        .EnumType(frameStyle)
        .StoredBy([](const Object& o) {
          auto& l = static_cast<const TqpxFrameLine&>(o);
          return !l.GetFrame() || l.GetStyle() != l.GetFrame()->GetStyle();
        });
    // LimitUnits takes and returns the PropInfo, so the stored test chains onto its result just as
    // Default or EnumType would.
    LimitUnits(c.Prop("Width", PropKind::Float, &TqpxFrameLine::GetWidth, &TqpxFrameLine::SetWidth)).StoredBy([](const Object& o) {
      auto& l = static_cast<const TqpxFrameLine&>(o);
      return !l.GetFrame() || l.GetWidth() != l.GetFrame()->GetWidth();
    });
  }
  {
    auto c = r.Add<TqpxFrame>("TqpxFrame", "TPersistent");
    c.Prop("Color", PropKind::Integer, &TqpxFrame::GetColor, &TqpxFrame::SetColor).Default(ColorDefault(clBlack));
    // Booleans are declared as Enum properties with a bool default, as DropShadow, Hatch and the
    // view flags are.
    c.Prop("DropShadow", PropKind::Enum, &TqpxFrame::GetDropShadow, &TqpxFrame::SetDropShadow).Default(false);
    // ShadowWidth is written only when it is not 4.
    LimitUnits(FloatProp(c, "ShadowWidth", &TqpxFrame::GetShadowWidth, &TqpxFrame::SetShadowWidth, 4));
    c.Prop("ShadowColor", PropKind::Integer, &TqpxFrame::GetShadowColor, &TqpxFrame::SetShadowColor)
        .Default(ColorDefault(clBlack));
    c.Prop("Style", PropKind::Enum, &TqpxFrame::GetStyle, &TqpxFrame::SetStyle)
        .EnumType(frameStyle)
        .Default(std::int32_t{fsSolid});
    // Typ is a set over TqpxFrameType. Its default 0 is the empty set, so Typ is written only when
    // at least one of ftLeft, ftRight, ftTop or ftBottom is chosen.
    c.Prop("Typ", PropKind::Set, &TqpxFrame::GetTyp, &TqpxFrame::SetTyp)
        .EnumType(r.FindEnum("TqpxFrameType"))
        .Default(std::int32_t{0});
    // Width is written when it is not 1. The four lines compare their own widths against this
    // value, not against 1.
    LimitUnits(FloatProp(c, "Width", &TqpxFrame::GetWidth, &TqpxFrame::SetWidth, 1));
    // The lines come after the frame's own values: setting the frame's colour, style or width
    // rewrites all four lines, so a line's own value must be read after it.
    c.Embedded("LeftLine", "TqpxFrameLine", [](const TqpxFrame& f) { return &f.LeftLine(); });
    c.Embedded("TopLine", "TqpxFrameLine", [](const TqpxFrame& f) { return &f.TopLine(); });
    c.Embedded("RightLine", "TqpxFrameLine", [](const TqpxFrame& f) { return &f.RightLine(); });
    c.Embedded("BottomLine", "TqpxFrameLine", [](const TqpxFrame& f) { return &f.BottomLine(); });
  }
  // Registered by name with nullptr as its third argument and no properties. It is the parent of
  // the three fill kinds below and the declared class of a view's Fill.
  r.AddClass("TqpxCustomFill", "TPersistent", nullptr);
  {
    auto c = r.Add<TqpxBrushFill>("TqpxBrushFill", "TqpxCustomFill");
    c.Prop("BackColor", PropKind::Integer, &TqpxBrushFill::GetBackColor, &TqpxBrushFill::SetBackColor)
        .Default(ColorDefault(clTransparent));
    c.Prop("ForeColor", PropKind::Integer, &TqpxBrushFill::GetForeColor, &TqpxBrushFill::SetForeColor)
        .Default(ColorDefault(clBlack));
    c.Prop("Style", PropKind::Enum, &TqpxBrushFill::GetStyle, &TqpxBrushFill::SetStyle)
        .EnumType(r.FindEnum("TqpxBrushStyle"))
        .Default(std::int32_t{bsSolid});
  }
  {
    auto c = r.Add<TqpxGradientFill>("TqpxGradientFill", "TqpxCustomFill");
    c.Prop("StartColor", PropKind::Integer, &TqpxGradientFill::GetStartColor, &TqpxGradientFill::SetStartColor)
        .Default(ColorDefault(clWhite));
    c.Prop("EndColor", PropKind::Integer, &TqpxGradientFill::GetEndColor, &TqpxGradientFill::SetEndColor)
        .Default(ColorDefault(clBlack));
    c.Prop("GradientStyle", PropKind::Enum, &TqpxGradientFill::GetGradientStyle, &TqpxGradientFill::SetGradientStyle)
        .EnumType(r.FindEnum("TqpxGradientStyle"))
        .Default(std::int32_t{gsHorizontal});
  }
  {
    auto c = r.Add<TqpxGlassFill>("TqpxGlassFill", "TqpxCustomFill");
    c.Prop("Color", PropKind::Integer, &TqpxGlassFill::GetColor, &TqpxGlassFill::SetColor)
        .Default(ColorDefault(RGBColor(128, 128, 128)));
    // Blend is written only when it is not 0.5. Unlike the widths, it is not passed through
    // LimitUnits.
    FloatProp(c, "Blend", &TqpxGlassFill::GetBlend, &TqpxGlassFill::SetBlend, 0.5L);
    c.Prop("Hatch", PropKind::Enum, &TqpxGlassFill::GetHatch, &TqpxGlassFill::SetHatch).Default(false);
    c.Prop("Orientation", PropKind::Enum, &TqpxGlassFill::GetOrientation, &TqpxGlassFill::SetOrientation)
        .EnumType(r.FindEnum("TqpxFillOrientation"))
        .Default(std::int32_t{foHorizontal});
  }
  {
    auto c = r.Add<TqpxHyperlink>("TqpxHyperlink", "TPersistent");
    c.Prop("Kind", PropKind::Enum, &TqpxHyperlink::GetKind, &TqpxHyperlink::SetKind)
        .EnumType(r.FindEnum("TqpxHyperlinkKind"))
        .Default(std::int32_t{hkURL});
    // Builds a String property on one string field of the hyperlink: the getter returns the field
    // and the setter assigns v.ToString(). It returns the PropInfo so a caller can chain a stored
    // test, as ValuesSeparator does. The other fields get no default or stored test here.
    auto str = [&c](const char* name, std::string TqpxHyperlink::*m) -> PropInfo& {
      return c.PropFn(name, PropKind::String, [m](const TqpxHyperlink& h) { return h.*m; },
                      [m](TqpxHyperlink& h, const Value& v) { h.*m = v.ToString(); });
    };
    str("DetailReport", &TqpxHyperlink::DetailReport);
    str("DetailPage", &TqpxHyperlink::DetailPage);
    str("Expression", &TqpxHyperlink::Expression);
    str("ReportVariable", &TqpxHyperlink::ReportVariable);
    str("Value", &TqpxHyperlink::Value);
    // ValuesSeparator is written only when it differs from ";". It is the one hyperlink string
    // field with its own stored test.
    str("ValuesSeparator", &TqpxHyperlink::ValuesSeparator).StoredBy([](const Object& o) {
      return static_cast<const TqpxHyperlink&>(o).ValuesSeparator != ";";
    });
    str("TabCaption", &TqpxHyperlink::TabCaption);
  }
}

// Declares an Event property backed by a string field of TqpxView. C must derive from TqpxView for
// o.*m to compile, and the value is kept as the string that ToString yields.
template <class C>
void EventField(ClassBuilder<C>& c, const char* name, std::string TqpxView::*m) {
  c.PropFn(name, PropKind::Event, [m](const C& o) { return o.*m; }, [m](C& o, const Value& v) { o.*m = v.ToString(); });
}

void RegisterViews(ClassRegistry& r) {
  {
    // TqpxView is the parent, directly or through TqpxStretcheable, of every view kind registered
    // below.
    auto c = r.Add<TqpxView>("TqpxView", "TqpxReportComponent");
    // Publish is given only a name, with no getter or default, so these properties must already be
    // known through TqpxReportComponent or another ancestor.
    for (const char* n : {"Anchors", "AllowMirrorMode"}) c.Publish(n);
    c.Prop("Align", PropKind::Enum, &TqpxView::GetAlign, &TqpxView::SetAlign)
        .EnumType(r.FindEnum("TqpxAlign"))
        .Default(std::int32_t{baNone});
    c.Prop("AllowVectorExport", PropKind::Enum, &TqpxView::GetAllowVectorExport, &TqpxView::SetAllowVectorExport)
        .Default(true);
    c.Prop("ShiftMode", PropKind::Enum, &TqpxView::GetShiftMode, &TqpxView::SetShiftMode)
        .EnumType(r.FindEnum("TqpxShiftMode"))
        .Default(std::int32_t{smAlways});
    for (const char* n : {"Left", "Top", "Width", "Height", "GroupIndex", "Editable", "Restrictions", "Visible",
                          "OnAfterData", "OnAfterPrint", "OnBeforePrint", "OnContentChanged"})
      c.Publish(n);
    // The five mouse events are declared here on the view's own string fields, while
    // OnPreviewClick and OnPreviewDblClick are only published.
    EventField(c, "OnMouseEnter", &TqpxView::OnMouseEnter);
    EventField(c, "OnMouseLeave", &TqpxView::OnMouseLeave);
    EventField(c, "OnMouseDown", &TqpxView::OnMouseDown);
    EventField(c, "OnMouseMove", &TqpxView::OnMouseMove);
    EventField(c, "OnMouseUp", &TqpxView::OnMouseUp);
    c.Publish("OnPreviewClick");
    c.Publish("OnPreviewDblClick");
    c.Embedded("Hyperlink", "TqpxHyperlink", [](const TqpxView& v) { return &v.Hyperlink(); });
    // Hint has no default.
    c.Prop("Hint", PropKind::String, &TqpxView::GetHint, &TqpxView::SetHint);
    c.Prop("ShowHint", PropKind::Enum, &TqpxView::GetShowHint, &TqpxView::SetShowHint).Default(false);
    // The default is the mask with all three flags set. A view shown in preview, export and print
    // writes no Visibility; clearing any flag makes it written.
    c.Prop("Visibility", PropKind::Set, &TqpxView::GetVisibility, &TqpxView::SetVisibility)
        .EnumType(r.FindEnum("TqpxVisibilityType"))
        .Default(static_cast<std::int32_t>(TqpxVisibilityTypes{vsPreview, vsExport, vsPrint}.Mask()));
    // Public until a kind publishes them.
    c.Prop("Color", PropKind::Integer, &TqpxView::GetColor, &TqpxView::SetColor).Default(ColorDefault(clTransparent)).Public();
    c.Prop("Cursor", PropKind::Integer, &TqpxView::GetCursor, &TqpxView::SetCursor).Default(std::int32_t{0}).Public();
    c.Prop("DataField", PropKind::String, &TqpxView::GetDataField, &TqpxView::SetDataField).Public();
    // The getter upcasts to Object. The setter keeps the object only when dynamic_cast finds a
    // TqpxDataSet. An empty value, or an object of another class, sets the data set to null.
    c.PropFn(
         "DataSet", PropKind::Object, [](const TqpxView& v) { return static_cast<Object*>(v.GetDataSet()); },
         [](TqpxView& v, const Value& val) {
           v.SetDataSet(val.IsObject() ? dynamic_cast<TqpxDataSet*>(val.GetObject()) : nullptr);
         })
        .ObjectOf("TqpxDataSet", false)
        .Public();
    c.Prop("DataSetName", PropKind::String, &TqpxView::GetDataSetName, &TqpxView::SetDataSetName).Public();
    c.Prop("FillType", PropKind::Enum, &TqpxView::GetFillType, &TqpxView::SetFillType)
        .EnumType(r.FindEnum("TqpxFillType"))
        .Default(std::int32_t{ftBrush})
        .Public();
    // Fill and Frame are embedded objects. Their own properties are written nested under the view,
    // each by that class's defaults and stored tests.
    c.Embedded("Fill", "TqpxCustomFill", [](const TqpxView& v) { return &v.Fill(); }).Public();
    c.Embedded("Frame", "TqpxFrame", [](const TqpxView& v) { return &v.Frame(); }).Public();
    c.Prop("TagStr", PropKind::String, &TqpxView::GetTagStr, &TqpxView::SetTagStr).Public();
    c.Prop("URL", PropKind::String, &TqpxView::GetURL, &TqpxView::SetURL).Public();
    // BrushStyle and Printable have no default.
    c.Prop("BrushStyle", PropKind::Enum, &TqpxView::GetBrushStyle, &TqpxView::SetBrushStyle)
        .EnumType(r.FindEnum("TqpxBrushStyle"))
        .Public();
    c.Prop("Printable", PropKind::Enum, &TqpxView::GetPrintable, &TqpxView::SetPrintable).Public();
    c.Prop("DrawAsMask", PropKind::Enum, &TqpxView::GetDrawAsMask, &TqpxView::SetDrawAsMask).Default(false).Public();
    c.Prop("PlainText", PropKind::Enum, &TqpxView::GetPlainText, &TqpxView::SetPlainText).Default(false).Public();
  }
  {
    // Adds StretchMode, defaulting to smDontStretch, and CanShrink, defaulting to false. Both stay
    // public until a kind publishes them, as TqpxCustomLineView does with StretchMode.
    auto c = r.Add<TqpxStretcheable>("TqpxStretcheable", "TqpxView");
    c.Prop("StretchMode", PropKind::Enum, &TqpxStretcheable::GetStretchMode, &TqpxStretcheable::SetStretchMode)
        .EnumType(r.FindEnum("TqpxStretchMode"))
        .Default(std::int32_t{smDontStretch})
        .Public();
    c.Prop("CanShrink", PropKind::Enum, &TqpxStretcheable::GetCanShrink, &TqpxStretcheable::SetCanShrink)
        .Default(false)
        .Public();
  }
  {
    // Turns public base properties into published ones by name, and adds Curve with default 0 and
    // Shape with default skRectangle.
    auto c = r.Add<TqpxShapeView>("TqpxShapeView", "TqpxView");
    c.Publish("Color");
    c.Publish("Cursor");
    c.Prop("Curve", PropKind::Integer, &TqpxShapeView::GetCurve, &TqpxShapeView::SetCurve).Default(std::int32_t{0});
    c.Publish("FillType");
    c.Publish("Fill");
    c.Publish("Frame");
    c.Prop("Shape", PropKind::Enum, &TqpxShapeView::GetShape, &TqpxShapeView::SetShape)
        .EnumType(r.FindEnum("TqpxShapeKind"))
        .Default(std::int32_t{skRectangle});
    c.Publish("TagStr");
    c.Publish("URL");
  }
  {
    auto c = r.Add<TqpxCustomLineView>("TqpxCustomLineView", "TqpxStretcheable");
    // This Color replaces the base's. Its getter is GetLineColor, its setter calls SetColor with
    // the integer cast to Color, and its default stays clTransparent.
    c.PropFn("Color", PropKind::Integer, [](const TqpxCustomLineView& l) { return l.GetLineColor(); },
             [](TqpxCustomLineView& l, const Value& v) { l.SetColor(static_cast<Color>(v.ToInt64())); })
        .Default(ColorDefault(clTransparent));
    c.Prop("Diagonal", PropKind::Enum, &TqpxCustomLineView::GetDiagonal, &TqpxCustomLineView::SetDiagonal).Default(false);
    c.Prop("ArrowEnd", PropKind::Enum, &TqpxCustomLineView::GetArrowEnd, &TqpxCustomLineView::SetArrowEnd).Default(false);
    // The arrow sizes are unit-limited floats. ArrowLength is written when it is not 20, and
    // ArrowWidth, further down, when it is not 5.
    LimitUnits(FloatProp(c, "ArrowLength", &TqpxCustomLineView::GetArrowLength, &TqpxCustomLineView::SetArrowLength, 20));
    c.Prop("ArrowSolid", PropKind::Enum, &TqpxCustomLineView::GetArrowSolid, &TqpxCustomLineView::SetArrowSolid)
        .Default(false);
    c.Prop("ArrowStart", PropKind::Enum, &TqpxCustomLineView::GetArrowStart, &TqpxCustomLineView::SetArrowStart)
        .Default(false);
    LimitUnits(FloatProp(c, "ArrowWidth", &TqpxCustomLineView::GetArrowWidth, &TqpxCustomLineView::SetArrowWidth, 5));
    c.Publish("Cursor");
    c.Publish("Frame");
    c.Publish("StretchMode");
    c.Publish("TagStr");
  }
  // TqpxLineView registers no properties of its own and carries those of TqpxCustomLineView.
  r.Add<TqpxLineView>("TqpxLineView", "TqpxCustomLineView");
  {
    auto c = r.Add<TqpxPictureView>("TqpxPictureView", "TqpxView");
    c.Publish("Cursor");
    c.Prop("AutoSize", PropKind::Enum, &TqpxPictureView::GetAutoSize, &TqpxPictureView::SetAutoSize).Default(false);
    c.Prop("Center", PropKind::Enum, &TqpxPictureView::GetCenter, &TqpxPictureView::SetCenter).Default(false);
    c.Publish("DataField");
    c.Publish("DataSet");
    c.Publish("DataSetName");
    c.Publish("Frame");
    c.Publish("FillType");
    c.Publish("Fill");
    c.Prop("FileLink", PropKind::String, &TqpxPictureView::GetFileLink, &TqpxPictureView::SetFileLink);
    // ImageIndex has no default. Whether it is written depends only on the object's
    // IsImageIndexStored field.
    c.Prop("ImageIndex", PropKind::Integer, &TqpxPictureView::GetImageIndex, &TqpxPictureView::SetImageIndex)
        .StoredBy([](const Object& o) { return static_cast<const TqpxPictureView&>(o).IsImageIndexStored; });
    c.Prop("KeepAspectRatio", PropKind::Enum, &TqpxPictureView::GetKeepAspectRatio, &TqpxPictureView::SetKeepAspectRatio)
        .Default(true);
    c.Prop("Stretched", PropKind::Enum, &TqpxPictureView::GetStretched, &TqpxPictureView::SetStretched).Default(true);
    c.Publish("TagStr");
    c.Publish("URL");
    c.Prop("HightQuality", PropKind::Enum, &TqpxPictureView::GetHightQuality, &TqpxPictureView::SetHightQuality)
        .Default(false);
    c.Prop("Transparent", PropKind::Enum, &TqpxPictureView::GetTransparent, &TqpxPictureView::SetTransparent)
        .Default(false);
    c.Prop("TransparentColor", PropKind::Integer, &TqpxPictureView::GetTransparentColor,
           &TqpxPictureView::SetTransparentColor)
        .Default(ColorDefault(clWhite));
    // Clip, with default true, is made only public, not published, unlike the other picture flags.
    c.Prop("Clip", PropKind::Enum, &TqpxPictureView::GetClip, &TqpxPictureView::SetClip).Default(true).Public();
  }
}

}  // namespace

// Runs the registration body once per process, and concurrent callers wait for the first to
// finish. If the body throws, a later call runs it again.
void RegisterViewClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Core classes go first because the parents named here, TPersistent and TqpxReportComponent,
    // are not registered in this file. Enumerations must come before the classes that look them
    // up, and memo and page classes follow the views.
    RegisterCoreClasses();
    ClassRegistry& r = Registry();
    RegisterEnums(r);
    RegisterFrameAndFills(r);
    RegisterViews(r);
    RegisterMemoClasses();
    RegisterPageClasses();
  });
}

}  // namespace qpx
