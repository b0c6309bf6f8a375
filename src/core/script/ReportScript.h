#pragma once
// The script side of a report: its program, expression evaluation on behalf of its objects and the
// functions reports add for expressions. The report owns one and forwards Calc and lookups to it.
#include <atomic>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "meta/Value.h"
#include "platform/FileAccess.h"

namespace qpx {

class TqpxReport;
class TqsScript;
class TqpxExpressionCache;
class TqpxDataSet;

// What the band engine tells expressions about the run (the system variables).
struct TqpxRunValues {
  double startDate = 0;  // days since 1899-12-30; 0 means "when the script was prepared"
  double startTime = 0;
  int page = 0;            // logical page number
  int curPage = 0;         // physical page index, from 0
  int totalPages = 0;      // logical total
  int engineTotalPages = 0;  // pages of the first pass; 0 during it
  int curLine = 0;
  int curLineThrough = 0;
  int curTableRow = 0;
  int curTableColumn = 0;
};

class TqpxReportScript {
public:
  explicit TqpxReportScript(TqpxReport& report);
  ~TqpxReportScript();
  TqpxReportScript(const TqpxReportScript&) = delete;
  TqpxReportScript& operator=(const TqpxReportScript&) = delete;

  // Passed as the program by scripts that call Report.Calc: errors then raise with their own prefix
  // and stay out of the report's error list.
  static TqsScript* ScriptCallMarker();

  // Evaluates an expression; without a program the report's own script is used.
  Value Calc(const std::string& expression, TqsScript* program = nullptr);
  // The fast path of Calc: a plain name answered without compiling anything.
  bool LookupValue(const std::string& name, Value& value);
  // A text Calc reads as one dataset field (`DS."Field"`, bare or in angle brackets), resolved once
  // for callers that evaluate the same text for every row.
  struct DirectField {
    ObjectRef alive;
    TqpxDataSet* dataSet = nullptr;
    std::string field;
    std::string text;        // the whole expression
    bool bracketed = false;  // `<...>`: names that Calc tries first must still not answer it
  };
  bool ResolveDirectField(const std::string& expression, DirectField& out);
  // The value Calc gives for a resolved field; false when Calc might now answer otherwise (a host
  // callback or a variable of that name appeared, the dataset is gone): the caller calls Calc then.
  bool DirectFieldValue(const DirectField& f, Value& value);
  // Forgets everything the last run prepared (called when the report is cleared).
  void Clear();
  TqsScript& Script();
  TqpxExpressionCache& ExpressionCache();
  // Safe from any thread: asks the program, if one was made, to stop before its next statement.
  void RequestStop();

  // Registers the report's objects, datasets, variables and functions with its program, compiles the
  // template's script and (when asked) runs its main block. Errors go to the report's error list.
  bool PrepareScript(bool runMainBlock = true);
  bool ScriptPrepared() const noexcept { return prepared_; }

  // A host function for scripts and expressions; it survives every preparation. Its calls reach
  // OnUserFunction with the upper-cased name and the arguments as an array (changes written back).
  void AddFunction(const std::string& declaration, const std::string& category = "ctOther",
                   const std::string& description = "");
  std::function<Value(const std::string& methodName, Value& params)> OnUserFunction;

  // Totals: filled by the band engine. (function name, expression text, band, flags) -> value.
  std::function<Value(const std::string& function, const std::string& expression, const Value& band, int flags)>
      OnAggregate;

  bool CaseSensitiveExpressions() const;
  void SetCaseSensitiveExpressions(bool value);

  // The script variables "Value" and "Self".
  void SetLocalValue(const Value& value);
  Value LocalValue();
  void SetSelfValue(const Value& value);

  TqpxRunValues& RunValues() noexcept { return run_; }

  // The functions the report adds to its script (also reachable from C++).
  Value Get(const std::string& name);
  void Set(const std::string& name, const Value& value);
  Value IIF(const std::string& condition, const std::string& trueText, const std::string& falseText);
  Value Total(const std::string& function, const std::string& expression, const Value& band, const Value& flags);

private:
  struct HostFunction {
    std::string declaration, category, description;
  };
  Value Fail(const std::string& expression, const std::string& message, bool scriptCall, bool floatDivByZero);
  Value SysVariable(int index);
  Value EvaluateVariable(const std::string& name, const Value& stored);
  // A dataset field as expressions see it (nulls converted when the options say so).
  Value FieldValue(TqpxDataSet& ds, const std::string& field);
  void AddHostFunction(const HostFunction& f);
  void RegisterReportFunctions();
  // The program a nested evaluation runs in: the running procedure of the report's script, if any.
  TqsScript* RunningProgram();

  TqpxReport& report_;
  std::unique_ptr<TqsScript> script_;
  // The program once it exists, for other threads: script_ itself is made lazily by the running one.
  std::atomic<TqsScript*> published_{nullptr};
  std::unique_ptr<TqpxExpressionCache> cache_;
  std::vector<HostFunction> hostFunctions_;
  // Variables being evaluated right now (lower-case names), to stop a variable that refers to itself.
  std::vector<std::string> evaluating_;
  // Values stored by Set, by lower-case name: read back as they were given, never evaluated.
  std::map<std::string, Value> setValues_;
  // Field references already resolved in this preparation: reference text -> dataset and field.
  struct FieldRef {
    ObjectRef alive;  // the dataset below is valid while this still refers to it
    TqpxDataSet* dataSet;
    std::string field;
  };
  std::unordered_map<std::string, FieldRef> fieldRefs_;
  TqpxRunValues run_;
  double preparedAt_ = 0;
  // What the script's units may be read from, for the last preparation.
  FileAccessPolicy access_;
  bool prepared_ = false;
  bool caseSensitive_ = true;
  int calcDepth_ = 0;
};

// Adds the report class library (constants, enumerations, report class members, the process-wide
// variables and the report functions) to every program that takes the library. Called by the report
// script's constructor; safe to call more than once.
void RegisterReportScriptLibrary();

}  // namespace qpx
