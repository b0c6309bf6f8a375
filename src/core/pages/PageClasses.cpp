// Class descriptions of pages and bands, in the order templates write their properties.
#include "core/data/DataSet.h"
#include "core/pages/Page.h"
#include "core/views/GeometryLimits.h"
#include "meta/ClassInfo.h"
#include "meta/FieldProps.h"

namespace qpx {

namespace {

using meta::BoolField;
using meta::EnumField;
using meta::IntField;
using meta::StringField;

template <class C>
PropInfo& MmProp(ClassBuilder<C>& c, const char* name, long double (TqpxReportPage::*g)() const noexcept,
                 void (TqpxReportPage::*s)(long double)) {
  return LimitUnits(c.PropFn(name, PropKind::Float, [g](const C& p) { return static_cast<double>((p.*g)()); },
                             [s](C& p, const Value& v) { (p.*s)(static_cast<long double>(v.ToDouble())); })
                        .ExtendedAccessors([g](const Object& o) { return (static_cast<const C&>(o).*g)(); },
                                           [s](Object& o, long double v) { (static_cast<C&>(o).*s)(v); }),
                    qp01cm);
}

// Registers the page classes, each under its parent's name. Inside each block, properties are
// listed in the order in which they are written.
void RegisterPages(ClassRegistry& r) {
  {
    auto c = r.Add<TqpxPage>("TqpxPage", "TqpxComponent");
    c.Publish("Font");
    c.Publish("Visible");
    // The lambda returns the address of the guide list the page holds, so the property refers to
    // the page's own object.
    c.Embedded("HGuides", "TStrings", [](const TqpxPage& p) { return &p.HGuides(); });
    c.Embedded("VGuides", "TStrings", [](const TqpxPage& p) { return &p.VGuides(); });
  }
  {
    using P = TqpxReportPage;
    auto c = r.Add<P>("TqpxReportPage", "TqpxPage");
    // The cast makes the default an Integer-sized Value that matches the property kind.
    c.Prop("Color", PropKind::Integer, &P::GetColor, &P::SetColor).Default(Value(static_cast<std::int32_t>(clTransparent)));
    c.Embedded("Frame", "TqpxFrame", [](const P& p) { return &p.BackPictureView().Frame(); });
    IntField(c, "Bin", &P::Bin, 7);
    IntField(c, "BinOtherPages", &P::BinOtherPages, 7);
    // Each margin and paper dimension goes through MmProp, so all of them share the same double
    // and long double accessors and the same LimitUnits treatment.
    MmProp(c, "BottomMargin", &P::GetBottomMargin, &P::SetBottomMargin);
    c.Prop("Columns", PropKind::Integer, &P::GetColumns, &P::SetColumns).Default(std::int32_t{0});
    // A zero column width is left out of the stored output; a width of 50 is stored. The test
    // compares the long double getter result with 0.
    MmProp(c, "ColumnWidth", &P::GetColumnWidth, &P::SetColumnWidth).StoredBy([](const Object& o) {
      return static_cast<const P&>(o).GetColumnWidth() != 0;
    });
    c.Embedded("ColumnPositions", "TStrings", [](const P& p) { return &p.ColumnPositions(); });
    // A Value that is not an object, or whose object is not a TqpxDataSet (so the dynamic_cast
    // fails), sets the page's data set to nullptr.
    c.PropFn(
         "DataSet", PropKind::Object, [](const P& p) { return static_cast<Object*>(p.GetDataSet()); },
         [](P& p, const Value& v) { p.SetDataSet(v.IsObject() ? dynamic_cast<TqpxDataSet*>(v.GetObject()) : nullptr); })
        .ObjectOf("TqpxDataSet", false);
    c.Prop("DataSetName", PropKind::String, &P::GetDataSetName, &P::SetDataSetName);
    // FindEnum has to find TqpxDuplexMode here, which works only because RegisterPageClasses adds
    // the enums before it calls RegisterPages.
    EnumField(c, "Duplex", &P::Duplex, r.FindEnum("TqpxDuplexMode"), dmNone);
    BoolField(c, "EndlessHeight", &P::EndlessHeight, false);
    BoolField(c, "EndlessWidth", &P::EndlessWidth, false);
    BoolField(c, "LargeDesignHeight", &P::LargeDesignHeight, false);
    MmProp(c, "LeftMargin", &P::GetLeftMargin, &P::SetLeftMargin);
    BoolField(c, "MirrorMargins", &P::MirrorMargins, false);
    c.Prop("Orientation", PropKind::Enum, &P::GetOrientation, &P::SetOrientation)
        .EnumType(r.FindEnum("TqpxPrinterOrientation"))
        .Default(std::int32_t{poPortrait});
    StringField(c, "OutlineText", &P::OutlineText);
    BoolField(c, "PrintIfEmpty", &P::PrintIfEmpty, true);
    BoolField(c, "PrintOnPreviousPage", &P::PrintOnPreviousPage, false);
    BoolField(c, "ResetPageNumbers", &P::ResetPageNumbers, false);
    MmProp(c, "RightMargin", &P::GetRightMargin, &P::SetRightMargin);
    BoolField(c, "TitleBeforeHeader", &P::TitleBeforeHeader, true);
    MmProp(c, "TopMargin", &P::GetTopMargin, &P::SetTopMargin);
    StringField(c, "OnAfterPrint", &P::OnAfterPrint, PropKind::Event);
    StringField(c, "OnBeforePrint", &P::OnBeforePrint, PropKind::Event);
    StringField(c, "OnManualBuild", &P::OnManualBuild, PropKind::Event);
    BoolField(c, "BackPictureVisible", &P::BackPictureVisible, true);
    BoolField(c, "BackPicturePrintable", &P::BackPicturePrintable, true);
    BoolField(c, "BackPictureStretched", &P::BackPictureStretched, true);
    c.Prop("PageCount", PropKind::Integer, &P::GetPageCount, &P::SetPageCount).Default(std::int32_t{1});
    BoolField(c, "ShowTitleOnPreviousPage", &P::ShowTitleOnPreviousPage, true);
    // The setter reads the Value as a 64-bit integer and truncates it to a 32-bit mask before
    // FromMask, so bits above 31 are dropped. The default of 0 is the empty set.
    c.PropFn("MirrorMode", PropKind::Set, [](const P& p) { return p.MirrorMode; },
             [](P& p, const Value& v) { p.MirrorMode = TqpxMirrorControlModes::FromMask(static_cast<std::uint32_t>(v.ToInt64())); })
        .EnumType(r.FindEnum("TqpxMirrorControlMode"))
        .Default(std::int32_t{0});
    MmProp(c, "PaperHeight", &P::GetPaperHeight, &P::SetPaperHeight);
    MmProp(c, "PaperWidth", &P::GetPaperWidth, &P::SetPaperWidth);
    // PaperSize comes after PaperHeight and PaperWidth, so a reader that applies properties in
    // list order sets it after the two dimensions.
    c.Prop("PaperSize", PropKind::Integer, &P::GetPaperSize, &P::SetPaperSize).Default(std::int32_t{kDefaultPaperSize});
  }
  {
    auto c = r.Add<TqpxDataPage>("TqpxDataPage", "TqpxPage");
    // Publishes the four inherited position properties, in this order, for data pages.
    for (const char* n : {"Left", "Top", "Width", "Height"}) c.Publish(n);
  }
  {
    auto c = r.Add<TqpxDialogPage>("TqpxDialogPage", "TqpxPage");
    StringField(c, "Caption", &TqpxDialogPage::Caption);
    // The publishes are split around Position so the dialog page lists Caption, Height, Left,
    // Position, Top, Width in alphabetical order.
    for (const char* n : {"Height", "Left"}) c.Publish(n);
    IntField(c, "Position", &TqpxDialogPage::Position, 4);
    for (const char* n : {"Top", "Width"}) c.Publish(n);
  }
}

// Registers every band class and the subreport view. The switch properties are declared once on
// TqpxBand, and each band kind then publishes the ones it uses.
void RegisterBands(ClassRegistry& r) {
  // The lookup is done once and reused by the ShiftEngine field below. It relies on the enum added
  // in RegisterPageClasses.
  const EnumInfo* shiftEngine = r.FindEnum("TqpxShiftEngine");
  {
    using B = TqpxBand;
    {
      // The gap holder is registered as its own class, with four integer sides that default to 0,
      // ahead of the band that embeds it as FillGap.
      auto g = r.Add<TqpxBand::FillGaps>("TqpxFillGaps", "TPersistent");
      IntField(g, "Top", &TqpxBand::FillGaps::Top, 0);
      IntField(g, "Left", &TqpxBand::FillGaps::Left, 0);
      IntField(g, "Bottom", &TqpxBand::FillGaps::Bottom, 0);
      IntField(g, "Right", &TqpxBand::FillGaps::Right, 0);
    }
    auto c = r.Add<B>("TqpxBand", "TqpxReportComponent");
    for (const char* n : {"Left", "Top", "Width", "Height", "Font", "ParentFont", "Restrictions", "Visible"})
      c.Publish(n);
    // Vertical is an Enum-kind property whose default is given as false.
    c.Prop("Vertical", PropKind::Enum, &B::GetVertical, &B::SetVertical).Default(false);
    c.Publish("AllowMirrorMode");
    // The kind first: setting it replaces the fill, so the fill's values must be read after it.
    c.Prop("FillType", PropKind::Enum, &B::GetFillType, &B::SetFillType)
        .EnumType(r.FindEnum("TqpxFillType"))
        .Default(std::int32_t{ftBrush});
    c.Embedded("Fill", "TqpxCustomFill", [](const B& b) { return &b.Fill(); });
    c.Embedded("FillGap", "TqpxFillGaps", [](const B& b) { return &b.FillGap(); });
    c.Embedded("Frame", "TqpxFrame", [](const B& b) { return &b.Frame(); });
    StringField(c, "OnAfterCalcHeight", &B::OnAfterCalcHeight, PropKind::Event);
    c.Publish("OnBeforePrint");
    c.Publish("OnAfterPrint");
    // The switches each kind publishes.
    BoolField(c, "AllowSplit", &B::AllowSplit, false).Public();
    // The same dynamic_cast pattern as DataSet: anything that is not a TqpxChild object sets the
    // child to nullptr.
    c.PropFn(
         "Child", PropKind::Object, [](const B& b) { return static_cast<Object*>(b.GetChild()); },
         [](B& b, const Value& v) { b.SetChild(v.IsObject() ? dynamic_cast<TqpxChild*>(v.GetObject()) : nullptr); })
        .ObjectOf("TqpxChild", false)
        .Public();
    BoolField(c, "KeepChild", &B::KeepChild, false).Public();
    StringField(c, "OutlineText", &B::OutlineText).Public();
    BoolField(c, "PrintChildIfInvisible", &B::PrintChildIfInvisible, false).Public();
    BoolField(c, "StartNewPage", &B::StartNewPage, false).Public();
    BoolField(c, "Stretched", &B::Stretched, false).Public();
    EnumField(c, "ShiftEngine", &B::ShiftEngine, shiftEngine, seTree).Public();
    // The setter passes the double straight to SetBandDesignHeader. LimitUnits is called here
    // without a unit argument.
    LimitUnits(c.PropFn("BandDesignHeader", PropKind::Float, [](const B& b) { return static_cast<double>(b.GetBandDesignHeader()); },
             [](B& b, const Value& v) { b.SetBandDesignHeader(v.ToDouble()); }))
        .Public();
  }
  // The generic lambda works with every ClassBuilder type. It publishes the names in the order
  // given.
  auto publish = [](auto& c, std::initializer_list<const char*> names) {
    for (const char* n : names) c.Publish(n);
  };
  // Seven switches. Title, summary, header, group header, group footer and child bands publish the
  // whole set.
  const std::initializer_list<const char*> full = {"AllowSplit", "Child", "KeepChild", "PrintChildIfInvisible",
                                                   "StartNewPage", "Stretched", "ShiftEngine"};
  {
    auto c = r.Add<TqpxReportTitle>("TqpxReportTitle", "TqpxBand");
    publish(c, full);
  }
  {
    auto c = r.Add<TqpxReportSummary>("TqpxReportSummary", "TqpxBand");
    publish(c, full);
    BoolField(c, "PrintAtBottom", &TqpxReportSummary::PrintAtBottom, false);
  }
  {
    auto c = r.Add<TqpxPageHeader>("TqpxPageHeader", "TqpxBand");
    // Page headers leave out AllowSplit, KeepChild and StartNewPage.
    publish(c, {"Child", "PrintChildIfInvisible", "Stretched", "ShiftEngine"});
    BoolField(c, "PrintOnFirstPage", &TqpxPageHeader::PrintOnFirstPage, true);
  }
  {
    // Page footers publish none of the band switches, only their own three flags.
    auto c = r.Add<TqpxPageFooter>("TqpxPageFooter", "TqpxBand");
    BoolField(c, "PrintOnFirstPage", &TqpxPageFooter::PrintOnFirstPage, true);
    BoolField(c, "PrintOnLastPage", &TqpxPageFooter::PrintOnLastPage, true);
    BoolField(c, "PrintOnSinglePage", &TqpxPageFooter::PrintOnSinglePage, false);
  }
  {
    auto c = r.Add<TqpxHeader>("TqpxHeader", "TqpxBand");
    publish(c, full);
    BoolField(c, "ReprintOnNewPage", &TqpxHeader::ReprintOnNewPage, false);
  }
  {
    auto c = r.Add<TqpxFooter>("TqpxFooter", "TqpxBand");
    // Footers publish the full set except StartNewPage.
    publish(c, {"AllowSplit", "Child", "KeepChild", "PrintChildIfInvisible", "Stretched", "ShiftEngine"});
  }
  {
    using D = TqpxDataBand;
    auto c = r.Add<D>("TqpxDataBand", "TqpxBand");
    // The data band publishes its switches in four pieces so that each one falls in place among
    // the band's own properties in the written order.
    publish(c, {"AllowSplit", "Child"});
    IntField(c, "Columns", &D::Columns, 0);
    // Column width and column gap are each stored only when nonzero, so the default layout writes
    // neither of them.
    LimitUnits(c.PropFn("ColumnWidth", PropKind::Float, [](const D& d) { return static_cast<double>(d.ColumnWidth); },
             [](D& d, const Value& v) { d.ColumnWidth = v.ToDouble(); }))
        .StoredBy([](const Object& o) { return static_cast<const D&>(o).ColumnWidth != 0; });
    LimitUnits(c.PropFn("ColumnGap", PropKind::Float, [](const D& d) { return static_cast<double>(d.ColumnGap); },
             [](D& d, const Value& v) { d.ColumnGap = v.ToDouble(); }))
        .StoredBy([](const Object& o) { return static_cast<const D&>(o).ColumnGap != 0; });
    c.PropFn(
         "DataSet", PropKind::Object, [](const D& d) { return static_cast<Object*>(d.GetDataSet()); },
         [](D& d, const Value& v) { d.SetDataSet(v.IsObject() ? dynamic_cast<TqpxDataSet*>(v.GetObject()) : nullptr); })
        .ObjectOf("TqpxDataSet", false);
    c.Prop("DataSetName", PropKind::String, &D::GetDataSetName, &D::SetDataSetName);
    BoolField(c, "FooterAfterEach", &D::FooterAfterEach, false);
    StringField(c, "Filter", &D::Filter);
    publish(c, {"KeepChild"});
    BoolField(c, "KeepFooter", &D::KeepFooter, false);
    BoolField(c, "KeepHeader", &D::KeepHeader, false);
    BoolField(c, "KeepTogether", &D::KeepTogether, false);
    publish(c, {"OutlineText", "PrintChildIfInvisible"});
    BoolField(c, "PrintIfDetailEmpty", &D::PrintIfDetailEmpty, false);
    c.Prop("RowCount", PropKind::Integer, &D::GetRowCount, &D::SetRowCount).Default(std::int32_t{0});
    publish(c, {"StartNewPage", "Stretched", "ShiftEngine"});
    StringField(c, "OnMasterDetail", &D::OnMasterDetail, PropKind::Event);
  }
  // These data band kinds add no properties of their own and carry the TqpxDataBand list
  // unchanged.
  r.Add<TqpxMasterData>("TqpxMasterData", "TqpxDataBand");
  r.Add<TqpxDetailData>("TqpxDetailData", "TqpxDataBand");
  r.Add<TqpxSubdetailData>("TqpxSubdetailData", "TqpxDataBand");
  r.Add<TqpxDataBand4>("TqpxDataBand4", "TqpxDataBand");
  r.Add<TqpxDataBand5>("TqpxDataBand5", "TqpxDataBand");
  r.Add<TqpxDataBand6>("TqpxDataBand6", "TqpxDataBand");
  {
    using G = TqpxGroupHeader;
    auto c = r.Add<G>("TqpxGroupHeader", "TqpxBand");
    publish(c, full);
    StringField(c, "Condition", &G::Condition);
    BoolField(c, "DrillDown", &G::DrillDown, false);
    BoolField(c, "ExpandDrillDown", &G::ExpandDrillDown, false);
    BoolField(c, "ShowFooterIfDrillDown", &G::ShowFooterIfDrillDown, false);
    BoolField(c, "ShowChildIfDrillDown", &G::ShowChildIfDrillDown, false);
    StringField(c, "DrillName", &G::DrillName);
    BoolField(c, "KeepTogether", &G::KeepTogether, false);
    BoolField(c, "ReprintOnNewPage", &G::ReprintOnNewPage, false);
    BoolField(c, "ResetPageNumbers", &G::ResetPageNumbers, false);
    publish(c, {"OutlineText"});
  }
  {
    auto c = r.Add<TqpxGroupFooter>("TqpxGroupFooter", "TqpxBand");
    publish(c, full);
    BoolField(c, "HideIfSingleDataRecord", &TqpxGroupFooter::HideIfSingleDataRecord, false);
  }
  {
    auto c = r.Add<TqpxChild>("TqpxChild", "TqpxBand");
    publish(c, full);
    IntField(c, "ToNRows", &TqpxChild::ToNRows, 0);
    // The default row mode is rmCount, taken from the TqpxToNRowsMode enum registered before the
    // bands.
    EnumField(c, "ToNRowsMode", &TqpxChild::ToNRowsMode, r.FindEnum("TqpxToNRowsMode"), rmCount);
  }
  {
    auto c = r.Add<TqpxColumnHeader>("TqpxColumnHeader", "TqpxBand");
    // Column headers publish only Child, Stretched and ShiftEngine.
    publish(c, {"Child", "Stretched", "ShiftEngine"});
  }
  r.Add<TqpxColumnFooter>("TqpxColumnFooter", "TqpxBand");
  {
    auto c = r.Add<TqpxOverlay>("TqpxOverlay", "TqpxBand");
    BoolField(c, "PrintOnTop", &TqpxOverlay::PrintOnTop, false);
  }
  r.Add<TqpxNullBand>("TqpxNullBand", "TqpxBand");
  {
    // The subreport derives from TqpxView, not TqpxBand, so it has none of the band switches. Its
    // Page setter accepts only a TqpxReportPage and sets nullptr for anything else.
    auto c = r.Add<TqpxSubreport>("TqpxSubreport", "TqpxView");
    c.Publish("Frame");
    c.PropFn(
         "Page", PropKind::Object, [](const TqpxSubreport& s) { return static_cast<Object*>(s.GetPage()); },
         [](TqpxSubreport& s, const Value& v) {
           s.SetPage(v.IsObject() ? dynamic_cast<TqpxReportPage*>(v.GetObject()) : nullptr);
         })
        .ObjectOf("TqpxReportPage", false);
    BoolField(c, "PrintOnParent", &TqpxSubreport::PrintOnParent, false);
  }
}

}  // namespace

// Enums are added first because RegisterPages and RegisterBands look them up with FindEnum while
// they build their properties. Pages are registered before bands.
void RegisterPageClasses() {
  ClassRegistry& r = Registry();
  r.AddEnum("TqpxPrinterOrientation", {"poPortrait", "poLandscape"});
  r.AddEnum("TqpxDuplexMode", {"dmNone", "dmVertical", "dmHorizontal", "dmSimplex"});
  r.AddEnum("TqpxShiftEngine", {"seLinear", "seTree", "seDontShift"});
  r.AddEnum("TqpxToNRowsMode", {"rmCount", "rmAddToCount", "rmTillPageEnds"});
  RegisterPages(r);
  RegisterBands(r);
}

}  // namespace qpx
