// The report class library: what every script program of the system knows about reports beyond the
// published properties of their classes.
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/data/DataSet.h"
#include "core/data/Variables.h"
#include "core/pages/Page.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "core/report/Report.h"
#include "core/script/ReportScript.h"
#include "meta/ClassInfo.h"
#include "meta/Strings.h"
#include "platform/Texts.h"
#include "script/interp/DateUtil.h"
#include "script/interp/Exec.h"
#include "script/interp/Script.h"

namespace qpx {

namespace {

// Scripts reach a variables list through this object; the process-wide list is read and written
// under its lock.
class TqpxVariablesObject : public Object {
public:
  // Wraps a list owned elsewhere. A null lock means reads and writes take no lock at all.
  TqpxVariablesObject(TqpxVariables& list, std::recursive_mutex* lock, std::string_view className = "TqpxVariables")
      : list_(list), lock_(lock), className_(className) {}
  // A list of its own (made by a script's constructor).
  explicit TqpxVariablesObject(std::string_view className)
      : own_(std::make_unique<TqpxVariables>()), list_(*own_), lock_(nullptr), className_(className) {}
  // className_ is only a view: every caller passes a string literal, which outlives the object.
  std::string_view ClassName() const override { return className_; }
  Value Read(const std::string& name) {
    // A default unique_lock holds nothing; it takes the mutex only when one was given. The mutex
    // is recursive, so a nested access on the same thread does not deadlock.
    std::unique_lock<std::recursive_mutex> l;
    if (lock_) l = std::unique_lock(*lock_);
    return list_.Get(name);
  }
  void Write(const std::string& name, const Value& v) {
    std::unique_lock<std::recursive_mutex> l;
    if (lock_) l = std::unique_lock(*lock_);
    list_.Set(name, v);
  }

private:
  // Filled only by the script constructor's form, where list_ then refers to it. It is declared
  // before list_, so it is built before list_ binds to it.
  std::unique_ptr<TqpxVariables> own_;
  TqpxVariables& list_;
  std::recursive_mutex* lock_;
  std::string_view className_;
};

// A function-local static built on first use around the process-wide list and its mutex. Every
// program that runs AddVariablesClasses registers this same object.
TqpxVariablesObject& GlobalVariablesObject() {
  static TqpxVariablesObject obj(qpxGlobalVariables(), &GlobalVariablesMutex());
  return obj;
}

template <class T>
T& Self(Object* inst, const char* what) {
  auto* p = dynamic_cast<T*>(inst);
  if (!p) script::RaiseScript("qsNilObject", std::string("Object is nil or of another class: '") + what + "'");
  return *p;
}

// A missing argument reads as an empty string, so a call with fewer arguments than declared still
// reaches the method.
std::string Arg(const std::vector<Value>& a, size_t i) { return i < a.size() ? a[i].ToString() : std::string(); }

// The calendar parts of a date, formatted and read back as the designer's functions define them.
int DatePart(const Value& v, const char* pattern) {
  // The day count is formatted with the pattern and parsed back with stoi. For example, "m"
  // applied to a day in March gives "3", so 3. Output that is not a number makes stoi throw.
  double dt = v.ToDateTime().days;
  return std::stoi(script::FormatDateTimePattern(pattern, dt));
}

// Registered as typed script constants, so script code can use them in arithmetic like any
// Extended or Integer value.
void AddConstants(TqsScript& prog) {
  prog.AddConst("qp01cm", "Extended", Value(3.77953));
  prog.AddConst("qp1cm", "Extended", Value(37.7953));
  prog.AddConst("qp01in", "Extended", Value(9.6));
  prog.AddConst("qp1in", "Extended", Value(96.0));
  prog.AddConst("qp1CharX", "Extended", Value(9.6));
  prog.AddConst("qp1CharY", "Extended", Value(17.0));
  prog.AddConst("clTransparent", "Integer", Value(std::int32_t{0x1FFFFFFF}));
  prog.AddConst("crHand", "Integer", Value(std::int32_t{150}));
  prog.AddConst("crZoom", "Integer", Value(std::int32_t{151}));
  prog.AddConst("crFormat", "Integer", Value(std::int32_t{152}));
}

void AddEnums(TqsScript& prog) {
  struct E {
    const char* type;
    const char* names;
    bool isSet;
  };
  // names holds each type's members in declaration order, separated by commas. isSet marks types
  // whose members are bit flags and combine into sets.
  static const E enums[] = {
      {"TqpxStretchMode", "smDontStretch, smActualHeight, smMaxHeight", false},
      {"TqpxShiftMode", "smDontShift, smAlways, smWhenOverlapped", false},
      {"TqpxDuplexMode", "dmNone, dmVertical, dmHorizontal, dmSimplex", false},
      {"TqpxAlign", "baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient, baHidden", false},
      {"TqpxFrameStyle", "fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble", false},
      {"TqpxFrameTypes", "ftLeft, ftRight, ftTop, ftBottom", true},
      {"TqpxAnchors", "fraLeft, fraTop, fraRight, fraBottom", true},
      {"TqpxHAlign", "haLeft, haRight, haCenter, haBlock", false},
      {"TqpxVAlign", "vaTop, vaBottom, vaCenter", false},
      {"TqpxRestrictions",
       "rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit, rfDontEditInPreview, rfDontCopy", true},
      {"TqpxShapeKind",
       "skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2", false},
      {"TqpxPreviewButtons",
       "pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbOutline, pbPageSetup, pbTools, pbEdit, pbNavigator, "
       "pbExportQuick, pbNoClose, pbNoFullScreen, pbNoEmail, pbCopy, pbPaste, pbSelection, pbInplaceEdit",
       true},
      {"TqpxZoomMode", "zmDefault, zmWholePage, zmPageWidth, zmManyPages", false},
      {"TqpxPrintPages", "ppAll, ppOdd, ppEven", false},
      {"TqpxDMPFontStyles",
       "fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, fsxWide, fsx12cpi, fsx15cpi",
       true},
      {"TqpxRangeBegin", "rbFirst, rbCurrent", false},
      {"TqpxRangeEnd", "reLast, reCurrent, reCount", false},
      {"TqpxFieldType", "fftNumeric, fftString, fftBoolean", false},
      {"TqpxFormatKind", "fkText, fkNumeric, fkDateTime, fkBoolean", false},
      {"TqpxFillType", "ftBrush, ftGradient, ftGlass", false},
      {"TqpxPrintMode", "pmDefault, pmSplit, pmJoin, pmScale", false},
      {"TqpxVisibilityTypes", "vsPreview, vsExport, vsPrint", true},
      {"TqpxUnderlinesTextMode", "ulmNone, ulmUnderlinesAll, ulmUnderlinesText, ulmUnderlinesTextAndEmptyLines", false},
      {"TqpxHyperlinkKind", "hkURL, hkAnchor, hkPageNumber, hkDetailReport, hkDetailPage, hkCustom, hkNone", false},
      {"TqpxProcessAtMode",
       "paDefault, paReportFinished, paReportPageFinished, paPageFinished, paColumnFinished, paDataFinished, "
       "paGroupFinished, paCustom",
       false},
  };
  for (const E& e : enums) {
    // The class descriptions may have registered the type already, with the same members; a set's
    // members are bits, so those entries are added again and found first.
    if (e.isSet) prog.AddEnumSet(e.type, e.names);
    else if (!prog.FindLocal(e.type)) prog.AddEnum(e.type, e.names);
  }
}

void AddComponentMembers(TqsScript& prog) {
  TqsClassVariable* c = prog.FindClass("TqpxComponent");
  // Every member group checks for its class like this. A program without that class description
  // simply gets no extra members, and nothing is raised.
  if (!c) return;
  c->AddMethod("function FindObject(AName: String): TqpxComponent",
               [](Object* i, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
                 return Value::FromObject(Self<TqpxComponent>(i, "FindObject").FindObject(Arg(a, 0)));
               });
  c->AddMethod("procedure Clear", [](Object* i, TqsClassVariable*, const std::string&, std::vector<Value>&) {
    Self<TqpxComponent>(i, "Clear").Clear();
    return Value();
  });
  c->AddMethod("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)",
               [](Object* i, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
                 // Missing arguments become 0. Each value is widened to long double before
                 // SetBounds.
                 auto num = [&](size_t k) { return k < a.size() ? static_cast<long double>(a[k].ToDouble()) : 0.0L; };
                 Self<TqpxComponent>(i, "SetBounds").SetBounds(num(0), num(1), num(2), num(3));
                 return Value();
               });
  c->AddProperty("AbsLeft", "Extended", [](Object* i, TqsClassVariable*, const std::string&) {
    return Value(static_cast<double>(Self<TqpxComponent>(i, "AbsLeft").AbsLeft()));
  });
  c->AddProperty("AbsTop", "Extended", [](Object* i, TqsClassVariable*, const std::string&) {
    return Value(static_cast<double>(Self<TqpxComponent>(i, "AbsTop").AbsTop()));
  });
  c->AddProperty("Page", "TqpxPage", [](Object* i, TqsClassVariable*, const std::string&) {
    return Value::FromObject(Self<TqpxComponent>(i, "Page").Page());
  });
  c->AddProperty("Parent", "TqpxComponent", [](Object* i, TqsClassVariable*, const std::string&) {
    return Value::FromObject(Self<TqpxComponent>(i, "Parent").GetParent());
  });
  // A subreport's Page is the page it prints (nil when none), not the page it lies on.
  if (TqsClassVariable* sub = prog.FindClass("TqpxSubreport")) {
    // Replaces the Page that was just added for every component, with a getter and a setter.
    sub->AddProperty(
        "Page", "TqpxReportPage",
        [](Object* i, TqsClassVariable*, const std::string&) {
          return Value::FromObject(Self<TqpxSubreport>(i, "Page").GetPage());
        },
        [](Object* i, TqsClassVariable*, const std::string&, const Value& v) {
          // Anything that is not a TqpxReportPage object, nil included, sets the subreport's page
          // to null.
          Self<TqpxSubreport>(i, "Page").SetPage(v.IsObject() ? dynamic_cast<TqpxReportPage*>(v.GetObject()) : nullptr);
        });
  }
}

void AddDataSetMembers(TqsScript& prog) {
  TqsClassVariable* c = prog.FindClass("TqpxDataSet");
  if (!c) return;
  using Call = std::function<Value(TqpxDataSet&, std::vector<Value>&)>;
  // Wraps each handler so that the instance is checked once through Self and the handler receives
  // the data set itself. name labels the error raised for a wrong instance.
  auto method = [c](const std::string& decl, const char* name, Call fn) {
    c->AddMethod(decl, [fn, name](Object* i, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
      return fn(Self<TqpxDataSet>(i, name), a);
    });
  };
  method("procedure Open", "Open", [](TqpxDataSet& d, std::vector<Value>&) { d.Open(); return Value(); });
  method("procedure Close", "Close", [](TqpxDataSet& d, std::vector<Value>&) { d.Close(); return Value(); });
  method("procedure First", "First", [](TqpxDataSet& d, std::vector<Value>&) { d.First(); return Value(); });
  method("procedure Next", "Next", [](TqpxDataSet& d, std::vector<Value>&) { d.Next(); return Value(); });
  method("procedure Prior", "Prior", [](TqpxDataSet& d, std::vector<Value>&) { d.Prior(); return Value(); });
  method("function Eof: Boolean", "Eof", [](TqpxDataSet& d, std::vector<Value>&) { return Value(d.Eof()); });
  method("function FieldsCount: Integer", "FieldsCount",
         [](TqpxDataSet& d, std::vector<Value>&) { return Value(static_cast<std::int32_t>(d.FieldsCount())); });
  method("function HasField(fName: String): Boolean", "HasField",
         [](TqpxDataSet& d, std::vector<Value>& a) { return Value(d.HasField(Arg(a, 0))); });
  method("function IsBlobField(fName: String): Boolean", "IsBlobField",
         [](TqpxDataSet& d, std::vector<Value>& a) { return Value(d.IsBlobField(Arg(a, 0))); });
  method("function RecordCount: Integer", "RecordCount",
         [](TqpxDataSet& d, std::vector<Value>&) { return Value(static_cast<std::int32_t>(d.RecordCount())); });
  method("procedure GetFieldList(List: TStrings)", "GetFieldList", [](TqpxDataSet& d, std::vector<Value>& a) {
    // A missing argument, or one that is not a TStrings, raises qsIncompatible. The list is
    // cleared before the field names go in, so anything already in it is lost.
    auto* list = a.empty() ? nullptr : dynamic_cast<TStrings*>(script::RequireObject(a[0], "GetFieldList"));
    if (!list) script::RaiseScript("qsIncompatible", "Incompatible types");
    std::vector<std::string> names;
    d.GetFieldList(names);
    list->Clear();
    for (auto& n : names) list->Add(n);
    return Value();
  });
  // RecNo is added with a getter only, so scripts cannot move the cursor through it.
  c->AddProperty("RecNo", "Integer", [](Object* i, TqsClassVariable*, const std::string&) {
    return Value(static_cast<std::int32_t>(Self<TqpxDataSet>(i, "RecNo").RecNo()));
  });
  // Read-only properties indexed by field name.
  auto indexed = [c](const char* name, const char* type, Call fn) {
    c->AddIndexProperty(name, "String", type,
                        [fn, name](Object* i, TqsClassVariable*, const std::string& n, std::vector<Value>& a) -> Value {
                          // A written index property arrives with ".SET" at the end of its name,
                          // so each of these four raises qsReadOnly on a write.
                          if (n.size() > 4 && n.compare(n.size() - 4, 4, ".SET") == 0)
                            script::RaiseScript("qsReadOnly", std::string("Property '") + name + "' is read-only");
                          return fn(Self<TqpxDataSet>(i, name), a);
                        });
  };
  indexed("DisplayText", "String", [](TqpxDataSet& d, std::vector<Value>& a) { return Value(d.GetDisplayText(Arg(a, 0))); });
  indexed("DisplayWidth", "Integer", [](TqpxDataSet& d, std::vector<Value>& a) {
    return Value(static_cast<std::int32_t>(d.GetDisplayWidth(Arg(a, 0))));
  });
  indexed("FieldType", "TqpxFieldType", [](TqpxDataSet& d, std::vector<Value>& a) {
    return Value(static_cast<std::int32_t>(d.GetFieldType(Arg(a, 0))));
  });
  // The field's value is returned as the data set gives it, with no conversion to the declared
  // Variant.
  indexed("Value", "Variant", [](TqpxDataSet& d, std::vector<Value>& a) { return d.GetValue(Arg(a, 0)); });
}

void AddReportMembers(TqsScript& prog) {
  TqsClassVariable* c = prog.FindClass("TqpxReport");
  if (!c) return;
  using Call = std::function<Value(TqpxReport&, std::vector<Value>&)>;
  auto method = [c](const std::string& decl, const char* name, Call fn) {
    c->AddMethod(decl, [fn, name](Object* i, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
      return fn(Self<TqpxReport>(i, name), a);
    });
  };
  method("function Calc(const Expr: String): Variant", "Calc", [](TqpxReport& r, std::vector<Value>& a) {
    return r.Calc(Arg(a, 0), TqpxReportScript::ScriptCallMarker());
  });
  method("function GetDataset(const Alias: String): TqpxDataSet", "GetDataset",
         [](TqpxReport& r, std::vector<Value>& a) { return Value::FromObject(r.GetDataset(Arg(a, 0))); });
  method("function LoadFromFile(const FileName: String): Boolean", "LoadFromFile", [](TqpxReport& r, std::vector<Value>& a) {
    // The access policy checks the file name first, so a refused name raises even while the script
    // runs.
    r.ScriptAccessPolicy().CheckFile(Arg(a, 0));
    // A report cannot load a new template while its own script is running.
    if (r.ReportScript().Script().IsRunning)
      script::RaiseScript("qsReportBusy", "A report cannot load a template while its own script runs");
    return Value(r.LoadFromFile(Arg(a, 0)));
  });
  method("procedure SaveToFile(const FileName: String)", "SaveToFile", [](TqpxReport& r, std::vector<Value>& a) {
    r.ScriptAccessPolicy().CheckFile(Arg(a, 0));
    // Saving passes the same policy check but, unlike loading, is not refused while the script
    // runs.
    r.SaveToFile(Arg(a, 0));
    return Value();
  });
  // Called from the report's own script these rebuild an open preview instead of starting a new run.
  method("procedure ShowReport(ClearLastReport: Boolean = True)", "ShowReport", [](TqpxReport& r, std::vector<Value>& a) {
    if (r.Preparing()) r.RefreshActivePreviewedReport();
    else r.ShowReport(a.empty() || a[0].ToBoolean());
    return Value();
  });
  method("function PrepareReport(ClearLastReport: Boolean = True): Boolean", "PrepareReport",
         [](TqpxReport& r, std::vector<Value>& a) {
           if (r.Preparing()) {
             // Inside a preparation, PrepareReport refreshes the open preview and reports success
             // without starting a second run.
             r.RefreshActivePreviewedReport();
             return Value(true);
           }
           return Value(r.PrepareReport(a.empty() || a[0].ToBoolean()));
         });
  method("function Print: Boolean", "Print", [](TqpxReport& r, std::vector<Value>&) { return Value(r.Print()); });
  // Reading loads the atomic flag directly, while writing goes through SetTerminated instead of
  // storing into it.
  c->AddProperty(
      "Terminated", "Boolean",
      [](Object* i, TqsClassVariable*, const std::string&) { return Value(Self<TqpxReport>(i, "Terminated").Terminated.load()); },
      [](Object* i, TqsClassVariable*, const std::string&, const Value& v) {
        Self<TqpxReport>(i, "Terminated").SetTerminated(v.ToBoolean());
      });
  // Report.Variables['Name']: null for an absent name; writing appends.
  c->AddIndexProperty("Variables", "String", "Variant",
                      [](Object* i, TqsClassVariable*, const std::string& n, std::vector<Value>& a) -> Value {
                        TqpxReport& r = Self<TqpxReport>(i, "Variables");
                        // A write arrives as the name with ".SET" added. Its first argument is the
                        // variable name and its last is the value. A write with fewer than two
                        // arguments is ignored.
                        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".SET") == 0) {
                          if (a.size() >= 2) r.Variables().Set(Arg(a, 0), a.back());
                          return Value();
                        }
                        // Reading goes straight to the report's own list, without the locking that
                        // TqpxVariablesObject adds.
                        return r.Variables().Get(Arg(a, 0));
                      });
}

// Views, bands and text objects: each only when its class is registered.
void AddViewMembers(TqsScript& prog) {
  // Each class below gets its members only when the program already describes that class.
  if (TqsClassVariable* c = prog.FindClass("TqpxView")) {
    c->AddProperty(
        "TagStr", "String",
        [](Object* i, TqsClassVariable*, const std::string&) { return Value(Self<TqpxView>(i, "TagStr").GetTagStr()); },
        [](Object* i, TqsClassVariable*, const std::string&, const Value& v) {
          Self<TqpxView>(i, "TagStr").SetTagStr(v.ToString());
        });
  }
  if (TqsClassVariable* c = prog.FindClass("TqpxStretcheable")) {
    // The height is converted to double for the script's Extended.
    c->AddMethod("function CalcHeight: Extended", [](Object* i, TqsClassVariable*, const std::string&, std::vector<Value>&) {
      return Value(static_cast<double>(Self<TqpxStretcheable>(i, "CalcHeight").CalcHeight()));
    });
  }
  if (TqsClassVariable* c = prog.FindClass("TqpxCustomMemoView")) {
    c->AddMethod("function CalcWidth: Extended", [](Object* i, TqsClassVariable*, const std::string&, std::vector<Value>&) {
      return Value(static_cast<double>(Self<TqpxCustomMemoView>(i, "CalcWidth").CalcWidth()));
    });
    // Text and AnsiText are the same text under two names: both read GetText and write SetText,
    // with no conversion between them.
    for (const char* name : {"Text", "AnsiText"}) {
      c->AddProperty(
          name, "String",
          [name](Object* i, TqsClassVariable*, const std::string&) {
            return Value(Self<TqpxCustomMemoView>(i, name).GetText());
          },
          [name](Object* i, TqsClassVariable*, const std::string&, const Value& v) {
            Self<TqpxCustomMemoView>(i, name).SetText(v.ToString());
          });
    }
    // Value has a getter only, so a script cannot assign to it.
    c->AddProperty("Value", "Variant", [](Object* i, TqsClassVariable*, const std::string&) {
      return Self<TqpxCustomMemoView>(i, "Value").GetValue();
    });
  }
  if (TqsClassVariable* c = prog.FindClass("TqpxBand")) {
    // Overflow is exposed read-only.
    c->AddProperty("Overflow", "Boolean", [](Object* i, TqsClassVariable*, const std::string&) {
      return Value(Self<TqpxBand>(i, "Overflow").Overflow);
    });
  }
  // Both classes get the same method, which reaches AlignChildren through the TqpxComponent base.
  for (const char* cls : {"TqpxBand", "TqpxReportPage"}) {
    if (TqsClassVariable* c = prog.FindClass(cls)) {
      c->AddMethod("procedure AlignChildren", [](Object* i, TqsClassVariable*, const std::string&, std::vector<Value>&) {
        Self<TqpxComponent>(i, "AlignChildren").AlignChildren();
        return Value();
      });
    }
  }
}

// TqpxVariables (Variables[Name]) and TqpxArray (Variables[Index], any index read as its text): both
// read null for an absent name and append on writing. Scripts may create their own.
void AddVariablesClasses(TqsScript& prog) {
  for (const char* name : {"TqpxVariables", "TqpxArray"}) {
    TqsClassVariable* c = prog.FindClass(name);
    // A class that is not described yet is added under TPersistent, so scripts can still name it
    // and create it.
    if (!c) c = prog.AddClass(name, "TPersistent");
    // TqpxArray's index is declared Variant and TqpxVariables' index String, but both are read
    // through Arg. So, for example, index 3 names the variable "3".
    c->AddDefaultProperty("Variables", std::string(name) == "TqpxArray" ? "Variant" : "String", "Variant",
                          [](Object* i, TqsClassVariable*, const std::string& n, std::vector<Value>& a) -> Value {
                            auto& vars = Self<TqpxVariablesObject>(i, "Variables");
                            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".SET") == 0) {
                              if (a.size() >= 2) vars.Write(Arg(a, 0), a.back());
                              return Value();
                            }
                            return vars.Read(Arg(a, 0));
                          });
    // The constructor captures prog by pointer, so it stays valid only while that program lives.
    TqsScript* owner = &prog;
    // The view refers to one of two literals, so it stays valid in every object the constructor
    // makes later.
    std::string_view className = std::string(name) == "TqpxArray" ? "TqpxArray" : "TqpxVariables";
    c->AddConstructor(std::string("function Create: ") + name, [owner, className](Object*, TqsClassVariable*, const std::string&,
                                                               std::vector<Value>&) -> Value {
      auto obj = std::make_unique<TqpxVariablesObject>(className);
      Object* raw = obj.get();
      // Ownership of the new object goes to the root program through ScriptOwnObject; only a raw
      // pointer goes back to the script.
      script::ScriptOwnObject(owner->Root(), std::move(obj));
      return Value::FromObject(raw);
    });
  }
  // Every program shares the single global object, and its lock serialises access to the global
  // list from all of them.
  prog.AddObject("qpxGlobalVariables", &GlobalVariablesObject());
}

void AddFunctions(TqsScript& prog) {
  auto datePart = [](const char* pattern) {
    return [pattern](Object*, TqsClassVariable*, const std::string&, std::vector<Value>& a) -> Value {
      // An empty or null date gives 0 instead of formatting a zero day count.
      if (a.empty() || a[0].IsEmptyOrNull()) return Value(std::int32_t{0});
      return Value(static_cast<std::int32_t>(DatePart(a[0], pattern)));
    };
  };
  // The three date functions share one handler factory that differs only in the pattern. They are
  // registered under the category ctDate with translated hints.
  prog.AddMethod("function DayOf(Date: TDateTime): Integer", datePart("d"), "ctDate", Tr("DayOf", "Returns day number (1-31) of date passed"));
  prog.AddMethod("function MonthOf(Date: TDateTime): Integer", datePart("m"), "ctDate",
                 Tr("MonthOf", "Returns month number (1-12) of date passed"));
  prog.AddMethod("function YearOf(Date: TDateTime): Integer", datePart("yyyy"), "ctDate",
                 Tr("YearOf", "Returns year of date passed"));
  // Outside a report these evaluate both values; reports replace them with their own forms.
  prog.AddMethod("function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
                 [](Object*, TqsClassVariable*, const std::string&, std::vector<Value>& a) -> Value {
                   // Fewer than three arguments give an empty Value. By the time this runs, both
                   // the true and the false value have already been evaluated.
                   if (a.size() < 3) return Value();
                   return a[0].ToBoolean() ? a[1] : a[2];
                 },
                 "ctOther", Tr("IIF", "Returns TrueValue if Expr is True, otherwise returns FalseValue"));
  // Every aggregate raises clAggNotAvailable and adds name, the function as it was called, so the
  // message says which total was attempted.
  auto total = [](Object*, TqsClassVariable*, const std::string& name, std::vector<Value>&) -> Value {
    throw Exception("clAggNotAvailable",
                    Tr("clAggNotAvailable", "Totals are not available: no band engine is running") + " (" + name + ")");
  };
  const char* desc[] = {"Sum", "Avg", "Min", "Max"};
  const char* names[] = {"SUM", "AVG", "MIN", "MAX"};
  // Registers SUM, AVG, MIN and MAX with one shared handler. Band and Flags default to 0.
  for (int i = 0; i < 4; ++i)
    prog.AddMethod(std::string("function ") + names[i] + "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
                   total, "ctAggregate", Tr(desc[i], desc[i]));
  prog.AddMethod("function COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", total, "ctAggregate",
                 Tr("Count", "Count"));
}

// Adds constants, enums, class members, the variables classes with the global object, and the
// functions, to one program.
void ReportLibraryModule(TqsScript& prog) {
  AddConstants(prog);
  AddEnums(prog);
  AddComponentMembers(prog);
  AddDataSetMembers(prog);
  AddReportMembers(prog);
  AddViewMembers(prog);
  AddVariablesClasses(prog);
  AddFunctions(prog);
}

}  // namespace

void RegisterReportScriptLibrary() {
  // call_once makes repeated or concurrent calls register the module only once.
  static std::once_flag once;
  std::call_once(once, [] { RegisterScriptLibrary(&ReportLibraryModule); });
}

}  // namespace qpx
