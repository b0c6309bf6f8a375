// Class descriptions of the cross-tab kinds and their script members.
#include <mutex>

#include "addins/cross/CrossView.h"
#include "core/views/MemoClasses.h"
#include "meta/ClassInfo.h"
#include "script/interp/Exec.h"
#include "script/interp/Script.h"

namespace qpx {

namespace {

// The float property is written only when its value differs from def; the name is kept for the
// error context of the cast.
template <class C, class G, class S>
PropInfo& FloatProp(ClassBuilder<C>& b, const char* name, G getter, S setter, long double def) {
  return b.Prop(name, PropKind::Float, getter, setter).StoredBy([getter, name = std::string(name), def](const Object& o) {
    return static_cast<long double>((meta::Cast<C>(o, name).*getter)()) != def;
  });
}

template <class C>
void EventField(ClassBuilder<C>& c, const char* name, std::string TqpxCustomCrossView::*m) {
  // Event properties are held as strings; whatever value is assigned is stored as its text.
  c.PropFn(name, PropKind::Event, [m](const C& o) { return o.*m; }, [m](C& o, const Value& v) { o.*m = v.ToString(); });
}

// An instance that is not a cross view raises "qsNilObject" with the member name, so the script
// members below can work on the returned reference.
TqpxCustomCrossView& Cross(Object* inst, const char* what) {
  auto* p = dynamic_cast<TqpxCustomCrossView*>(inst);
  if (!p) script::RaiseScript("qsNilObject", std::string("Object is nil or of another class: '") + what + "'");
  return *p;
}

// Script callers may pass an array, a single value or nothing: an array gives its elements, empty
// or null gives no elements, and anything else gives a list of one.
std::vector<Value> AsList(const Value& v) {
  if (v.IsArray()) return v.GetArray();
  if (v.IsEmptyOrNull()) return {};
  return {v};
}

// A missing argument reads as 0.
int IntArg(const std::vector<Value>& a, std::size_t i) { return i < a.size() ? a[i].ToInt32() : 0; }

void CrossScriptModule(TqsScript& prog) {
  // Each enum is added only if the script does not already define that name.
  if (!prog.FindLocal("TqpxCrossFunction")) prog.AddEnum("TqpxCrossFunction", "cfNone, cfSum, cfMin, cfMax, cfAvg, cfCount");
  if (!prog.FindLocal("TqpxCrossSortOrder"))
    prog.AddEnum("TqpxCrossSortOrder", "soAscending, soDescending, soNone, soGrouping");
  TqsClassVariable* c = prog.FindClass("TqpxCustomCrossView");
  // Without the class in the script, only the enums are added.
  if (!c) return;
  using A = std::vector<Value>;
  // Missing arguments are passed as empty lists.
  c->AddMethod("procedure AddValue(Rows, Columns, Cells: array)", [](Object* i, TqsClassVariable*, const std::string&, A& a) {
    Cross(i, "AddValue").AddValue(AsList(a.size() > 0 ? a[0] : Value()), AsList(a.size() > 1 ? a[1] : Value()),
                                  AsList(a.size() > 2 ? a[2] : Value()));
    return Value();
  });
  c->AddMethod("procedure BeginMatrix", [](Object* i, TqsClassVariable*, const std::string&, A&) {
    Cross(i, "BeginMatrix").BeginMatrix();
    return Value();
  });
  c->AddMethod("function ColCount: Integer", [](Object* i, TqsClassVariable*, const std::string&, A&) {
    return Value(static_cast<std::int32_t>(Cross(i, "ColCount").ColCount()));
  });
  c->AddMethod("function RowCount: Integer", [](Object* i, TqsClassVariable*, const std::string&, A&) {
    return Value(static_cast<std::int32_t>(Cross(i, "RowCount").RowCount()));
  });
  c->AddMethod("function IsGrandTotalColumn(Index: Integer): Boolean", [](Object* i, TqsClassVariable*, const std::string&, A& a) {
    return Value(Cross(i, "IsGrandTotalColumn").IsGrandTotalColumn(IntArg(a, 0)));
  });
  c->AddMethod("function IsGrandTotalRow(Index: Integer): Boolean", [](Object* i, TqsClassVariable*, const std::string&, A& a) {
    return Value(Cross(i, "IsGrandTotalRow").IsGrandTotalRow(IntArg(a, 0)));
  });
  c->AddMethod("function IsTotalColumn(Index: Integer): Boolean", [](Object* i, TqsClassVariable*, const std::string&, A& a) {
    return Value(Cross(i, "IsTotalColumn").IsTotalColumn(IntArg(a, 0)));
  });
  c->AddMethod("function IsTotalRow(Index: Integer): Boolean", [](Object* i, TqsClassVariable*, const std::string&, A& a) {
    return Value(Cross(i, "IsTotalRow").IsTotalRow(IntArg(a, 0)));
  });
  c->AddProperty(
      "ClearBeforePrint", "Boolean",
      [](Object* i, TqsClassVariable*, const std::string&) { return Value(Cross(i, "ClearBeforePrint").ClearBeforePrint); },
      [](Object* i, TqsClassVariable*, const std::string&, const Value& v) {
        Cross(i, "ClearBeforePrint").ClearBeforePrint = v.ToBoolean();
      });
  c->AddIndexProperty("CellFunctions", "Integer", "TqpxCrossFunction",
                      [](Object* i, TqsClassVariable*, const std::string& n, A& a) -> Value {
                        TqpxCustomCrossView& x = Cross(i, "CellFunctions");
                        // The getter and the setter share this callback; a name ending in ".SET"
                        // selects the setter, which takes the index from the first argument and
                        // the value from the last, and does nothing with fewer than two arguments.
                        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".SET") == 0) {
                          if (a.size() >= 2) x.SetCellFunctions(IntArg(a, 0), static_cast<TqpxCrossFunction>(a.back().ToInt32()));
                          return Value();
                        }
                        return Value(static_cast<std::int32_t>(x.GetCellFunctions(IntArg(a, 0))));
                      });
}

}  // namespace

void RegisterCrossClasses() {
  static std::once_flag once;
  // The body runs only on the first call, even when calls come from several threads.
  std::call_once(once, [] {
    // The view classes are registered first, since the cross view is added with "TqpxView" as its
    // base.
    RegisterViewClasses();
    // The template memos are read and written as text objects.
    RegisterMemoClasses();
    ClassRegistry& r = Registry();
    r.AddEnum("TqpxCrossFunction", {"cfNone", "cfSum", "cfMin", "cfMax", "cfAvg", "cfCount"});
    r.AddEnum("TqpxCrossSortOrder", {"soAscending", "soDescending", "soNone", "soGrouping"});
    {
      using V = TqpxCustomCrossView;
      auto c = r.Add<V>("TqpxCustomCrossView", "TqpxView");
      // With a default of 0, these sizes are stored only when nonzero.
      FloatProp(c, "AddHeight", &V::GetAddHeight, &V::SetAddHeight, 0);
      FloatProp(c, "AddWidth", &V::GetAddWidth, &V::SetAddWidth, 0);
      c.Prop("AllowDuplicates", PropKind::Enum, &V::GetAllowDuplicates, &V::SetAllowDuplicates).Default(true);
      c.Prop("AutoSize", PropKind::Enum, &V::GetAutoSize, &V::SetAutoSize).Default(true);
      c.Prop("Border", PropKind::Enum, &V::GetBorder, &V::SetBorder).Default(true);
      c.Prop("CellLevels", PropKind::Integer, &V::GetCellLevels, &V::SetCellLevels).Default(std::int32_t{1});
      c.Prop("ColumnLevels", PropKind::Integer, &V::GetColumnLevels, &V::SetColumnLevels).Default(std::int32_t{1});
      c.Prop("RowLevels", PropKind::Integer, &V::GetRowLevels, &V::SetRowLevels).Default(std::int32_t{1});
      c.Prop("DefHeight", PropKind::Integer, &V::GetDefHeight, &V::SetDefHeight).Default(std::int32_t{0});
      c.Prop("DownThenAcross", PropKind::Enum, &V::GetDownThenAcross, &V::SetDownThenAcross).Default(false);
      c.Prop("GapX", PropKind::Integer, &V::GetGapX, &V::SetGapX).Default(std::int32_t{3});
      c.Prop("GapY", PropKind::Integer, &V::GetGapY, &V::SetGapY).Default(std::int32_t{3});
      c.Prop("JoinEqualCells", PropKind::Enum, &V::GetJoinEqualCells, &V::SetJoinEqualCells).Default(false);
      c.Prop("KeepTogether", PropKind::Enum, &V::GetKeepTogether, &V::SetKeepTogether).Default(false);
      c.Prop("KeepRowsTogether", PropKind::Enum, &V::GetKeepRowsTogether, &V::SetKeepRowsTogether).Default(false);
      c.Prop("MaxWidth", PropKind::Integer, &V::GetMaxWidth, &V::SetMaxWidth).Default(std::int32_t{200});
      c.Prop("MinWidth", PropKind::Integer, &V::GetMinWidth, &V::SetMinWidth).Default(std::int32_t{0});
      // Only another cross view can be linked; a non-object, or an object of another class, clears
      // the link.
      c.PropFn(
           "NextCross", PropKind::Object, [](const V& v) { return static_cast<Object*>(v.GetNextCross()); },
           [](V& v, const Value& val) { v.SetNextCross(val.IsObject() ? dynamic_cast<V*>(val.GetObject()) : nullptr); })
          .ObjectOf("TqpxCustomCrossView", false);
      FloatProp(c, "NextCrossGap", &V::GetNextCrossGap, &V::SetNextCrossGap, 0);
      c.Prop("PlainCells", PropKind::Enum, &V::GetPlainCells, &V::SetPlainCells).Default(false);
      c.Prop("RepeatHeaders", PropKind::Enum, &V::GetRepeatHeaders, &V::SetRepeatHeaders).Default(true);
      c.Prop("ShowColumnHeader", PropKind::Enum, &V::GetShowColumnHeader, &V::SetShowColumnHeader).Default(true);
      c.Prop("ShowColumnTotal", PropKind::Enum, &V::GetShowColumnTotal, &V::SetShowColumnTotal).Default(true);
      c.Prop("ShowCorner", PropKind::Enum, &V::GetShowCorner, &V::SetShowCorner).Default(true);
      c.Prop("ShowCellBreak", PropKind::Enum, &V::GetShowCellBreak, &V::SetShowCellBreak).Default(true);
      c.Prop("ShowRowHeader", PropKind::Enum, &V::GetShowRowHeader, &V::SetShowRowHeader).Default(true);
      c.Prop("ShowRowTotal", PropKind::Enum, &V::GetShowRowTotal, &V::SetShowRowTotal).Default(true);
      c.Prop("ShowTitle", PropKind::Enum, &V::GetShowTitle, &V::SetShowTitle).Default(true);
      c.Prop("SuppressNullRecords", PropKind::Enum, &V::GetSuppressNullRecords, &V::SetSuppressNullRecords).Default(true);
      EventField(c, "OnCalcHeight", &V::OnCalcHeight);
      EventField(c, "OnCalcWidth", &V::OnCalcWidth);
      EventField(c, "OnPrintCell", &V::OnPrintCell);
      EventField(c, "OnPrintColumnHeader", &V::OnPrintColumnHeader);
      EventField(c, "OnPrintRowHeader", &V::OnPrintRowHeader);
      // These inherited properties are made visible on the cross view.
      for (const char* n : {"Color", "Frame", "Fill", "FillType", "Font", "ParentFont"}) c.Publish(n);
    }
    {
      // The plain cross view adds no properties to its base.
      auto c = r.Add<TqpxCrossView>("TqpxCrossView", "TqpxCustomCrossView");
      (void)c;
    }
    {
      using V = TqpxDBCrossView;
      auto c = r.Add<V>("TqpxDBCrossView", "TqpxCustomCrossView");
      c.Publish("DataSet");
      c.Publish("DataSetName");
      // The field lists are exposed as embedded string lists through the non-const accessors.
      c.Embedded("RowFields", "TStrings", [](const V& v) { return &const_cast<V&>(v).RowFields(); });
      c.Embedded("ColumnFields", "TStrings", [](const V& v) { return &const_cast<V&>(v).ColumnFields(); });
      c.Embedded("CellFields", "TStrings", [](const V& v) { return &const_cast<V&>(v).CellFields(); });
    }
    // The script members are registered inside the once-only block, so they are added once.
    RegisterScriptLibrary(&CrossScriptModule);
  });
}

}  // namespace qpx
