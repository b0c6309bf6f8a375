#include "core/script/ReportScript.h"

#include <mutex>

#include "core/data/DataSet.h"
#include "core/data/DataSetUtil.h"
#include "core/data/Variables.h"
#include "core/report/Report.h"
#include "platform/Error.h"
#include "platform/Texts.h"
#include "script/interp/Script.h"

namespace qpx {

TqpxReportScript::TqpxReportScript(TqpxReport& report) : report_(report) {}

TqpxReportScript::~TqpxReportScript() = default;

TqsScript& TqpxReportScript::Script() {
  if (!script_) script_ = std::make_unique<TqsScript>();
  return *script_;
}

void TqpxReportScript::Clear() {
  if (script_) script_->Clear();
}

bool TqpxReportScript::LookupValue(const std::string& name, Value& value) {
  TqpxDataSet* ds = nullptr;
  std::string field;
  if (report_.GetDatasetAndField(name, ds, field)) {
    value = ds->GetValue(field);
    return true;
  }
  Value v;
  if (report_.OnGetValue) report_.OnGetValue(name, v);
  if (report_.OnNewGetValue) report_.OnNewGetValue(report_, name, v);
  if (!v.IsEmpty()) {
    value = v;
    return true;
  }
  auto resolveVariable = [&](const TqpxVariables& vars) -> bool {
    int i = vars.IndexOf(name);
    if (i < 0 || vars.Items(i).IsCategory()) return false;
    const Value& stored = vars.Items(i).Value;
    // A text value is an expression, evaluated at each use.
    value = stored.IsString() ? Calc(stored.GetString()) : stored;
    return true;
  };
  if (resolveVariable(report_.Variables())) return true;
  std::lock_guard lock(GlobalVariablesMutex());
  return resolveVariable(qpxGlobalVariables());
}

Value TqpxReportScript::Calc(const std::string& expression, TqsScript* /*program*/) {
  // Variables may name each other; a chain that deep is a loop.
  if (calcDepth_ >= 64)
    throw Exception("clErrorInExp", Tr("clErrorInExp", "Error in Calc expression:") + " " + expression +
                                        ": variables refer to each other in a loop");
  ++calcDepth_;
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{calcDepth_};
  std::string text(dsutil::TrimBlanks(expression));
  if (text.empty()) return Value::Null();
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>') text = text.substr(1, text.size() - 2);
  Value v;
  if (LookupValue(text, v)) return v;
  std::string msg = Tr("clBuildNotAvailable", "Report building is not available in this build") +
                    " (expression evaluation): " + text;
  if (report_.EngineOptions().IgnoreExprError) return Value(expression);
  if (!report_.CurObject.empty()) {
    msg = report_.CurObject + ": " + msg;
    report_.AddError(msg);
  }
  throw Exception("clErrorInExp", msg);
}

}  // namespace qpx
