#pragma once
// The script side of a report: its program, expression evaluation on behalf of its objects and the
// functions reports add for expressions. The report owns one and forwards Calc and lookups to it.
#include <memory>
#include <string>

#include "meta/Value.h"

namespace qpx {

class TqpxReport;
class TqsScript;

class TqpxReportScript {
public:
  explicit TqpxReportScript(TqpxReport& report);
  ~TqpxReportScript();
  TqpxReportScript(const TqpxReportScript&) = delete;
  TqpxReportScript& operator=(const TqpxReportScript&) = delete;

  // Evaluates an expression; without a program the report's own script is used.
  Value Calc(const std::string& expression, TqsScript* program = nullptr);
  // The fast path of Calc: a plain name answered without compiling anything.
  bool LookupValue(const std::string& name, Value& value);
  // Forgets everything the last run prepared (called when the report is cleared).
  void Clear();
  TqsScript& Script();

private:
  TqpxReport& report_;
  std::unique_ptr<TqsScript> script_;
  int calcDepth_ = 0;
};

}  // namespace qpx
