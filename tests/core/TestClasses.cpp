/*
 * Registers the four test component kinds with the shared class registry, on top of the core
 * classes, so that templates naming them can be read and written. Each kind is added under
 * TqpxReportComponent. It either publishes an inherited property by name or declares its own
 * property with a getter and a setter that reach the class's public fields. The call_once guard
 * means that only the first call from any test does the work.
 */
#include "TestClasses.h"

#include <mutex>

#include "core/CoreClasses.h"
#include "meta/ClassInfo.h"

namespace qpx::test {

void RegisterTestClasses() {
  static std::once_flag once;
  // Core classes are registered inside the same guard and ahead of the adds below, because those
  // adds name TqpxReportComponent as their parent and look up the TqpxAlign enum.
  std::call_once(once, [] {
    RegisterCoreClasses();
    ClassRegistry& r = Registry();
    auto root = r.Add<TTestRoot>("TTestRoot", "TqpxReportComponent");
    root.Publish("Font");
    root.Embedded("ScriptText", "TStrings", [](const TTestRoot& o) { return o.GetScript(); });
    root.Prop("Flag", PropKind::Enum, &TTestRoot::GetFlag, &TTestRoot::SetFlag);  // no default: always written

    auto box = r.Add<TTestBox>("TTestBox", "TqpxReportComponent");
    for (const char* p : {"Left", "Top", "Width", "Height", "Visible", "Font", "ParentFont"}) box.Publish(p);

    auto band = r.Add<TTestBand>("TTestBand", "TqpxReportComponent");
    for (const char* p : {"Left", "Top", "Width", "Height"}) band.Publish(p);

    // The enum info is fetched once and attached to Align through EnumType, so Align's stored
    // integer is typed as a TqpxAlign.
    const EnumInfo* align = r.FindEnum("TqpxAlign");
    auto memo = r.Add<TTestMemoView>("TTestMemoView", "TqpxReportComponent");
    memo.Publish("Anchors");
    // The setter narrows the incoming Value with ToInt32 and casts it to TqpxAlign, which matches
    // the int32 zero given as the default.
    memo.PropFn(
            "Align", PropKind::Enum, [](const TTestMemoView& o) { return o.align; },
            [](TTestMemoView& o, const Value& v) { o.align = static_cast<TqpxAlign>(v.ToInt32()); })
        .EnumType(align)
        .Default(std::int32_t{0});
    for (const char* p : {"Left", "Top", "Width", "Height", "Restrictions", "Visible", "Font", "ParentFont",
                          "OnBeforePrint"})
      memo.Publish(p);
    memo.PropFn(
        "DataField", PropKind::String, [](const TTestMemoView& o) { return o.dataField; },
        [](TTestMemoView& o, const Value& v) { o.dataField = v.ToString(); });
    memo.PropFn(
        "Ratio", PropKind::Float, [](const TTestMemoView& o) { return o.ratio; },
        [](TTestMemoView& o, const Value& v) { o.ratio = v.ToDouble(); });
    memo.PropFn(
            "Link", PropKind::Object, [](const TTestMemoView& o) { return static_cast<Object*>(o.link); },
            [](TTestMemoView& o, const Value& v) {
              // A Value holding an object that is not a TqpxComponent, or holding no object at
              // all, leaves link null.
              o.link = v.IsObject() ? dynamic_cast<TqpxComponent*>(v.GetObject()) : nullptr;
            })
        .ObjectOf("TqpxComponent", false);
    // The whole Value is stored as it comes, so any variant kind is read back unchanged.
    memo.PropFn(
        "TagValue", PropKind::Variant, [](const TTestMemoView& o) { return o.tagValue; },
        [](TTestMemoView& o, const Value& v) { o.tagValue = v; });
  });
}

}  // namespace qpx::test
