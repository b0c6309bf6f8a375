// The published properties of the report, its option groups, style items and datasets, in the order
// templates write them.
#include <mutex>

#include "core/CoreClasses.h"
#include "core/data/DBDataSet.h"
#include "core/data/DataSet.h"
#include "core/data/DialogComponent.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "meta/ClassInfo.h"
#include "meta/FieldProps.h"

namespace qpx {

namespace {

using meta::BoolField;
using meta::EnumField;
using meta::IntField;

// Option and report strings are left out of templates while empty.
template <class C, class B>
PropInfo& StringField(ClassBuilder<C>& b, const char* name, std::string B::*m) {
  return meta::StringField(b, name, m).Default(Value(std::string()));
}

// On both paths the value passes through double: the getter widens or narrows the member to double
// and the setter casts back to F. Unlike StringField, no Default is attached.
template <class C, class B, class F>
PropInfo& FloatField(ClassBuilder<C>& b, const char* name, F B::*m) {
  return b.PropFn(name, PropKind::Float, [m](const C& o) { return static_cast<double>(o.*m); },
                  [m](C& o, const Value& v) { o.*m = static_cast<F>(v.ToDouble()); });
}

// The enum types are registered first, because the EnumField and EnumType calls below take the
// EnumInfo pointers they return. Each name's place in its list is its ordinal, so simMessageBoxes
// is 0 and simReThrow is 2.
void RegisterOptions() {
  ClassRegistry& r = Registry();
  const EnumInfo* silent = r.AddEnum("TqpxSilentMode", {"simMessageBoxes", "simSilent", "simReThrow"});
  // Buttons is a set over these 19 names. The setter below masks with 0x7FFFF, which is 2^19 − 1,
  // so only bits 0 to 18 survive. A stored 0x80001 keeps only bit 0, pbPrint.
  const EnumInfo* buttons = r.AddEnum(
      "TqpxPreviewButton", {"pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFind", "pbOutline", "pbPageSetup",
                            "pbTools", "pbEdit", "pbNavigator", "pbExportQuick", "pbNoClose", "pbNoFullScreen",
                            "pbNoEmail", "pbCopy", "pbPaste", "pbSelection", "pbInplaceEdit"});
  const EnumInfo* zoom = r.AddEnum("TqpxZoomMode", {"zmDefault", "zmWholePage", "zmPageWidth", "zmManyPages"});
  const EnumInfo* printMode = r.AddEnum("TqpxPrintMode", {"pmDefault", "pmSplit", "pmJoin", "pmScale"});
  const EnumInfo* printPages = r.AddEnum("TqpxPrintPages", {"ppAll", "ppOdd", "ppEven"});
  const EnumInfo* duplex = r.AddEnum("TqpxDuplexMode", {"dmNone", "dmVertical", "dmHorizontal", "dmSimplex"});

  {
    // Each Add takes the class name and the registered name of its parent class. The field calls
    // that follow run in the order of the published properties.
    auto c = r.Add<TqpxEngineOptions>("TqpxEngineOptions", "TPersistent");
    using O = TqpxEngineOptions;
    BoolField(c, "ConvertNulls", &O::ConvertNulls, true);
    BoolField(c, "DestroyForms", &O::DestroyForms, true).Public();
    BoolField(c, "DoublePass", &O::DoublePass, false);
    IntField(c, "MaxMemSize", &O::MaxMemSize, 10);
    BoolField(c, "PrintIfEmpty", &O::PrintIfEmpty, true);
    BoolField(c, "EnableThreadSafe", &O::EnableThreadSafe, false).Public();
    // SilentMode is only a boolean view through GetSilentMode and SetSilentMode. The three-way
    // NewSilentMode below is the value that TqpxReport::ReportErrors switches on.
    c.PropFn("SilentMode", PropKind::Enum, [](const O& o) { return o.GetSilentMode(); },
             [](O& o, const Value& v) { o.SetSilentMode(v.ToBoolean()); })
        .EnumType(BooleanEnum())
        .Public();
    EnumField(c, "NewSilentMode", &O::NewSilentMode, silent, simMessageBoxes);
    StringField(c, "TempDir", &O::TempDir);
    BoolField(c, "UseFileCache", &O::UseFileCache, false);
    BoolField(c, "UseGlobalDataSetList", &O::UseGlobalDataSetList, true).Public();
    BoolField(c, "IgnoreDevByZero", &O::IgnoreDevByZero, false);
    BoolField(c, "IgnoreExprError", &O::IgnoreExprError, false);
    FloatField(c, "ZeroPrecisionValue", &O::ZeroPrecisionValue).Public();
  }
  {
    auto c = r.Add<TqpxPreviewOptions>("TqpxPreviewOptions", "TPersistent");
    using O = TqpxPreviewOptions;
    BoolField(c, "AllowEdit", &O::AllowEdit, true);
    BoolField(c, "AllowPreviewEdit", &O::AllowPreviewEdit, true);
    // The getter hands back the set unchanged. The declared default is the mask of DefaultButtons,
    // so a template that keeps the standard buttons is compared against that mask.
    c.PropFn("Buttons", PropKind::Set, [](const O& o) { return o.Buttons; },
             [](O& o, const Value& v) { o.Buttons = TqpxPreviewButtons::FromMask(static_cast<std::uint32_t>(v.ToInt64()) & 0x7FFFF); })
        .EnumType(buttons)
        .Default(Value(static_cast<std::int32_t>(TqpxPreviewOptions::DefaultButtons().Mask())));
    BoolField(c, "DoubleBuffered", &O::DoubleBuffered, true);
    BoolField(c, "Maximized", &O::Maximized, true);
    BoolField(c, "MDIChild", &O::MDIChild, false);
    BoolField(c, "Modal", &O::Modal, true);
    BoolField(c, "OutlineExpand", &O::OutlineExpand, true);
    BoolField(c, "OutlineVisible", &O::OutlineVisible, false);
    IntField(c, "OutlineWidth", &O::OutlineWidth, 120);
    IntField(c, "PagesInCache", &O::PagesInCache, 50);
    BoolField(c, "ThumbnailVisible", &O::ThumbnailVisible, false);
    BoolField(c, "ShowCaptions", &O::ShowCaptions, false);
    // Zoom is a FloatField, so no default is declared for it.
    FloatField(c, "Zoom", &O::Zoom);
    EnumField(c, "ZoomMode", &O::ZoomMode, zoom, zmDefault);
    BoolField(c, "PictureCacheInFile", &O::PictureCacheInFile, false);
    BoolField(c, "RTLPreview", &O::RTLPreview, false).Public();
  }
  {
    auto c = r.Add<TqpxPrintOptions>("TqpxPrintOptions", "TPersistent");
    using O = TqpxPrintOptions;
    IntField(c, "Copies", &O::Copies, 1);
    BoolField(c, "Collate", &O::Collate, true);
    StringField(c, "PageNumbers", &O::PageNumbers);
    IntField(c, "PagesOnSheet", &O::PagesOnSheet, 0);
    StringField(c, "Printer", &O::Printer);
    EnumField(c, "PrintMode", &O::PrintMode, printMode, pmDefault);
    IntField(c, "PrintOnSheet", &O::PrintOnSheet, 0);
    EnumField(c, "PrintPages", &O::PrintPages, printPages, ppAll);
    BoolField(c, "Reverse", &O::Reverse, false);
    BoolField(c, "ShowDialog", &O::ShowDialog, true);
    BoolField(c, "SwapPageSize", &O::SwapPageSize, false).StoredConst(false);
    StringField(c, "PrnOutFileName", &O::PrnOutFileName);
    EnumField(c, "Duplex", &O::Duplex, duplex, dmNone);
    IntField(c, "SplicingLine", &O::SplicingLine, 3);
  }
  // Only its binary block is written; templates cannot create one as an object of their tree.
  r.AddClass("TqpxReportPicture", "TPersistent", nullptr);
  {
    // Report options are read into the report's own TqpxReportOptions, reached through the
    // Embedded getter in RegisterReport.
    auto c = r.Add<TqpxReportOptions>("TqpxReportOptions", "TPersistent");
    using O = TqpxReportOptions;
    StringField(c, "Author", &O::Author);
    BoolField(c, "Compressed", &O::Compressed, false);
    // ConnectionName is read through SetConnectionName rather than by assigning the field, while
    // the getter reads the field directly.
    c.PropFn("ConnectionName", PropKind::String, [](const O& o) { return o.ConnectionName; },
             [](O& o, const Value& v) { o.SetConnectionName(v.ToString()); })
        .Default(Value(std::string()));
    // CreateDate and LastChange go through FloatField as doubles and have no declared default.
    FloatField(c, "CreateDate", &O::CreateDate);
    // Description is registered as an embedded TStrings object, written as a nested object instead
    // of a single value.
    c.Embedded("Description", "TStrings", [](const O& o) { return &o.Description; });
    StringField(c, "InitString", &O::InitString);
    StringField(c, "Name", &O::Name);
    FloatField(c, "LastChange", &O::LastChange);
    // Never the plain text: a salted hash (or nothing).
    c.PropFn("Password", PropKind::String, [](const O& o) { return o.StoredPasswordForm(); },
             [](O& o, const Value& v) { o.LoadStoredPasswordForm(v.ToString()); })
        .Default(Value(std::string()));
    // This is the TqpxReportPicture class registered just above with no factory, so the getter
    // hands the reader the report's existing picture to fill.
    c.Embedded("Picture", "TqpxReportPicture", [](const O& o) { return &o.Picture(); });
    StringField(c, "VersionBuild", &O::VersionBuild);
    StringField(c, "VersionMajor", &O::VersionMajor);
    StringField(c, "VersionMinor", &O::VersionMinor);
    StringField(c, "VersionRelease", &O::VersionRelease);
    BoolField(c, "Info", &O::Info, false).Public();
  }
}

void RegisterReport() {
  auto c = Registry().Add<TqpxReport>("TqpxReport", "TqpxReportComponent");
  using R = TqpxReport;
  // Version is read and written only through GetVersion and SetVersion.
  c.PropFn("Version", PropKind::String, [](const R& r) { return r.GetVersion(); },
           [](R& r, const Value& v) { r.SetVersion(v.ToString()); })
      .Default(Value(std::string()));
  // Reading ParentReport from a template calls SetParentReport. That call resolves and loads the
  // named parent template while the child template is still being read.
  c.PropFn("ParentReport", PropKind::String, [](const R& r) { return r.GetParentReport(); },
           [](R& r, const Value& v) { r.SetParentReport(v.ToString()); })
      .Default(Value(std::string()));
  // The dataset is looked up at the moment the name is set. When none is found yet, GetDataSetName
  // still returns the stored name, so the name survives a write.
  c.PropFn("DataSetName", PropKind::String, [](const R& r) { return r.GetDataSetName(); },
           [](R& r, const Value& v) { r.SetDataSetName(v.ToString()); })
      .Default(Value(std::string()));
  // No declared default: always written.
  c.PropFn("DotMatrixReport", PropKind::Enum, [](const R& r) { return r.DotMatrixReport; },
           [](R& r, const Value& v) { r.DotMatrixReport = v.ToBoolean(); })
      .EnumType(BooleanEnum());
  // Each option group's getter returns the address of the report's own object, so a reader fills
  // the existing options in place.
  c.Embedded("EngineOptions", "TqpxEngineOptions", [](const R& r) { return &r.EngineOptions(); });
  // The declared default is this registry-style path, so a report that keeps it does not differ
  // from the default.
  c.PropFn("IniFile", PropKind::String, [](const R& r) { return r.IniFile; },
           [](R& r, const Value& v) { r.IniFile = v.ToString(); })
      .Default(Value(std::string("\\Software\\Quillworks")));
  BoolField(c, "OldStyleProgress", &R::OldStyleProgress, false);
  c.Embedded("PreviewOptions", "TqpxPreviewOptions", [](const R& r) { return &r.PreviewOptions(); });
  c.Embedded("PrintOptions", "TqpxPrintOptions", [](const R& r) { return &r.PrintOptions(); });
  c.Embedded("ReportOptions", "TqpxReportOptions", [](const R& r) { return &r.ReportOptions(); });
  StringField(c, "ScriptLanguage", &R::ScriptLanguage);
  c.Embedded("ScriptText", "TStrings", [](const R& r) { return &r.ScriptText(); });
  BoolField(c, "ShowProgress", &R::ShowProgress, true);
  BoolField(c, "StoreInDFM", &R::StoreInDFM, true);
  // One loop registers the four event properties. The name is picked by comparing member pointers,
  // and OnStopReport is the fall-through for the last one.
  for (auto member : {&R::OnReportPrint, &R::OnRunDialogs, &R::OnStartReport, &R::OnStopReport}) {
    const char* name = member == &R::OnReportPrint ? "OnReportPrint"
                       : member == &R::OnRunDialogs ? "OnRunDialogs"
                       : member == &R::OnStartReport ? "OnStartReport"
                                                     : "OnStopReport";
    // Events are held as strings, the names of the handlers, and are registered with an
    // empty-string default.
    c.PropFn(name, PropKind::Event, [member](const R& r) { return r.*member; },
             [member](R& r, const Value& v) { r.*member = v.ToString(); })
        .Default(Value(std::string()));
  }
}

void RegisterStyleItem() {
  auto c = Registry().Add<TqpxStyleItem>("TqpxStyleItem", "TPersistent");
  using S = TqpxStyleItem;
  // Font and Frame are embedded objects returned by address, so they are filled in place.
  c.Embedded("Font", "TFont", [](const S& s) { return &s.Font(); });
  c.Embedded("Frame", "TqpxFrame", [](const S& s) { return &s.Frame(); });
  // Before Fill, so that a reader makes the fill of the right kind before setting its parts.
  c.PropFn("FillType", PropKind::Enum, [](const S& s) { return static_cast<std::int32_t>(s.GetFillType()); },
           [](S& s, const Value& v) {
             // The setter converts the value to an ordinal first and then checks its range.
             int kind = v.ToInt32();
             // A template ordinal outside ftBrush..ftGlass raises ValueError, so SetFillType never
             // sees a value outside the enum.
             if (kind < ftBrush || kind > ftGlass) throw ValueError("SInvalidPropertyValue", "Invalid property value");
             s.SetFillType(static_cast<TqpxFillType>(kind));
           })
      .EnumType(Registry().FindEnum("TqpxFillType"))
      .Default(Value(static_cast<std::int32_t>(ftBrush)));
  // The embedded Fill is whatever object the most recent SetFillType left in place, which is why
  // FillType has to be registered before it.
  c.Embedded("Fill", "TqpxCustomFill", [](const S& s) { return &s.Fill(); });
  // ApplyFont, ApplyFill and ApplyFrame are booleans shown as BooleanEnum values, each with a
  // declared default of true.
  c.PropFn("ApplyFont", PropKind::Enum, [](const S& s) { return s.GetApplyFont(); },
           [](S& s, const Value& v) { s.SetApplyFont(v.ToBoolean()); })
      .EnumType(BooleanEnum())
      .Default(Value(true));
  c.PropFn("ApplyFill", PropKind::Enum, [](const S& s) { return s.GetApplyFill(); },
           [](S& s, const Value& v) { s.SetApplyFill(v.ToBoolean()); })
      .EnumType(BooleanEnum())
      .Default(Value(true));
  c.PropFn("ApplyFrame", PropKind::Enum, [](const S& s) { return s.GetApplyFrame(); },
           [](S& s, const Value& v) { s.SetApplyFrame(v.ToBoolean()); })
      .EnumType(BooleanEnum())
      .Default(Value(true));
  // Color is published as a 64-bit integer and cast back to Color on read.
  c.PropFn("Color", PropKind::Integer, [](const S& s) { return static_cast<std::int64_t>(s.GetColor()); },
           [](S& s, const Value& v) { s.SetColor(static_cast<Color>(v.ToInt64())); })
      .Public();
}

// The dataset enums are registered before the classes that use them, because their setters capture
// the EnumInfo pointers.
void RegisterDataSets() {
  ClassRegistry& r = Registry();
  // RangeBegin has 2 values and RangeEnd has 3. The setters below check ordinals against these
  // lists.
  const EnumInfo* rb = r.AddEnum("TqpxRangeBegin", {"rbFirst", "rbCurrent"});
  const EnumInfo* re = r.AddEnum("TqpxRangeEnd", {"reLast", "reCurrent", "reCount"});
  {
    // Non-visual components keep their place on the data page.
    auto c = r.Add<TqpxDialogComponent>("TqpxDialogComponent", "TqpxReportComponent");
    using D = TqpxDialogComponent;
    // Left and Top go through GetLeft/SetLeft and GetTop/SetTop as doubles, with no default.
    c.PropFn("Left", PropKind::Float, [](const D& d) { return static_cast<double>(d.GetLeft()); },
             [](D& d, const Value& v) { d.SetLeft(v.ToDouble()); });
    c.PropFn("Top", PropKind::Float, [](const D& d) { return static_cast<double>(d.GetTop()); },
             [](D& d, const Value& v) { d.SetTop(v.ToDouble()); });
  }
  {
    // TqpxDataSet derives from TqpxDialogComponent, so it inherits Left and Top.
    auto c = r.Add<TqpxDataSet>("TqpxDataSet", "TqpxDialogComponent");
    using D = TqpxDataSet;
    c.PropFn("Enabled", PropKind::Enum, [](const D& d) { return d.GetEnabled(); },
             [](D& d, const Value& v) { d.SetEnabled(v.ToBoolean()); })
        .EnumType(BooleanEnum())
        .Default(Value(true));
    c.PropFn("RangeBegin", PropKind::Enum, [](const D& d) { return d.GetRangeBegin(); },
             [rb](D& d, const Value& v) {
               int i = v.ToInt32();
               // The check uses the captured enum's size. For RangeEnd, ordinals 0 to 2 are
               // accepted and 3 throws ValueError before SetRangeEnd runs.
               if (i < 0 || i >= static_cast<int>(rb->Values().size()))
                 throw ValueError("SInvalidPropertyValue", "Invalid property value");
               d.SetRangeBegin(static_cast<TqpxRangeBegin>(i));
             })
        .EnumType(rb)
        .Default(Value(static_cast<std::int32_t>(rbFirst)));
    c.PropFn("RangeEnd", PropKind::Enum, [](const D& d) { return d.GetRangeEnd(); },
             [re](D& d, const Value& v) {
               int i = v.ToInt32();
               if (i < 0 || i >= static_cast<int>(re->Values().size()))
                 throw ValueError("SInvalidPropertyValue", "Invalid property value");
               d.SetRangeEnd(static_cast<TqpxRangeEnd>(i));
             })
        .EnumType(re)
        .Default(Value(static_cast<std::int32_t>(reLast)));
    // RangeEndCount is a plain integer with a declared default of 0.
    c.PropFn("RangeEndCount", PropKind::Integer, [](const D& d) { return d.GetRangeEndCount(); },
             [](D& d, const Value& v) { d.SetRangeEndCount(v.ToInt32()); })
        .Default(Value(0));
    c.PropFn("UserName", PropKind::String, [](const D& d) { return d.GetUserName(); },
             [](D& d, const Value& v) { d.SetUserName(v.ToString()); })
        .Default(Value(std::string()));
  }
  {
    // Fields is an embedded TStrings of the user dataset, filled in place.
    auto c = r.Add<TqpxUserDataSet>("TqpxUserDataSet", "TqpxDataSet");
    c.Embedded("Fields", "TStrings", [](const TqpxUserDataSet& d) { return &d.Fields(); });
  }
  // This class declares no properties of its own. Registering it gives TqpxDBDataset a registered
  // parent name to derive from.
  r.Add<TqpxCustomDBDataSet>("TqpxCustomDBDataSet", "TqpxDataSet");
  {
    auto c = r.Add<TqpxDBDataset>("TqpxDBDataset", "TqpxCustomDBDataSet");
    using D = TqpxDBDataset;
    BoolField(c, "CloseDataSource", &D::CloseDataSource, false);
    c.Embedded("FieldAliases", "TStrings", [](const D& d) { return &d.FieldAliases(); });
    BoolField(c, "OpenDataSource", &D::OpenDataSource, true);
    // BCDToCurrency is a boolean shown as BooleanEnum, with a declared default of false.
    c.PropFn("BCDToCurrency", PropKind::Enum, [](const D& d) { return d.GetBCDToCurrency(); },
             [](D& d, const Value& v) { d.SetBCDToCurrency(v.ToBoolean()); })
        .EnumType(BooleanEnum())
        .Default(Value(false));
  }
}

}  // namespace

// call_once runs the body once per process. Concurrent callers wait until it finishes, and if the
// body throws, the next call runs it again.
void RegisterReportClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The order matters. The style item's FillType registration looks up the TqpxFillType enum and
    // so needs the view classes registered first, and the report's embedded option groups name
    // classes registered by RegisterOptions.
    RegisterCoreClasses();
    // Templates hold pages, bands and views: a report without them reads nothing useful. Style
    // items use the views' frame and fills.
    RegisterViewClasses();
    RegisterOptions();
    RegisterStyleItem();
    RegisterDataSets();
    RegisterReport();
    RegisterReportEventAdapters();
  });
}

}  // namespace qpx
