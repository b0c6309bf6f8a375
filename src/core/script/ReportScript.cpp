/*
 * Connects a report to its script interpreter. The object creates one TqsScript program on first
 * use, plus an expression cache over it, and registers the report functions Get, Set, IIF, SUM,
 * AVG, MIN, MAX and COUNT. Calc first tries a plain lookup of the text, then a lookup inside one
 * pair of angle brackets, and only then compiles through the cache; any failure goes through Fail,
 * which applies the engine's ignore options. PrepareScript empties the program, re-adds host
 * functions, report objects, datasets and variable proxies, then compiles and can run the main
 * block. Neither Clear nor PrepareScript frees the program while code in it is running.
 */
#include "core/script/ReportScript.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>

#include "core/data/DataSet.h"
#include "core/data/DataSetUtil.h"
#include "core/data/Variables.h"
#include "core/report/Report.h"
#include "core/script/ExpressionCache.h"
#include "platform/Error.h"
#include "platform/Texts.h"
#include "script/interp/DateUtil.h"
#include "script/interp/Exec.h"
#include "script/interp/Script.h"

namespace qpx {

namespace {

// Owner tags: the report's own registrations (cleared at each preparation) and host functions (kept).
const char kReportOwner[] = "report";
const char kHostFunctionOwner[] = "host function";
// Only the address of this byte matters: ScriptCallMarker hands it out as a program pointer, and
// Calc compares against it to learn that the call came from script code. It is never dereferenced.
char scriptCallMarker = 0;

// Nested evaluations (variables through expressions through variables) stop here.
constexpr int kMaxCalcDepth = 96;
// Field references remembered per preparation (a report names a few hundred at most).
constexpr std::size_t kMaxFieldRefs = 4096;

// Converts ASCII only; every other byte is left as it is. Get uses it so that "sum", "Sum" and
// "SUM" all match the same aggregate name.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Accepts an ASCII letter or underscore first, then letters, digits or underscores. Names such as
// "Memo 1" or "2nd" fail, so they are never registered as script names.
bool IsIdentifier(const std::string& s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Values stored by Set are recognised again only while the variable still holds exactly them.
bool SameValue(const Value& a, const Value& b) {
  if (a.Kind() != b.Kind()) return false;
  if (a.IsString()) return a.GetString() == b.GetString();
  if (a.IsEmptyOrNull()) return true;
  // Objects and arrays never count as the same. Other kinds compare by their text form, so 1 and 1
  // match but 1 and 1.0 do not if their texts differ.
  if (a.IsObject() || a.IsArray()) return false;
  return a.ToString() == b.ToString();
}

}  // namespace

// Only the library registration happens here; Script() creates the program itself on first use.
TqpxReportScript::TqpxReportScript(TqpxReport& report) : report_(report) { RegisterReportScriptLibrary(); }

TqpxReportScript::~TqpxReportScript() {
  // The cache's wrappers point into the report's program.
  cache_.reset();
  // published_ is emptied before the program is destroyed. RequestStop reads only published_, so
  // after this point it no longer finds the program.
  published_.store(nullptr, std::memory_order_release);
  script_.reset();
}

// The pointer only marks a call as coming from a script. Calc swaps it for the real program before
// any use.
TqsScript* TqpxReportScript::ScriptCallMarker() { return reinterpret_cast<TqsScript*>(&scriptCallMarker); }

TqsScript& TqpxReportScript::Script() {
  // The program is created on first demand. The AddedBy tag is saved and restored around the
  // registration, so only the report functions carry the report's owner tag.
  if (!script_) {
    script_ = std::make_unique<TqsScript>();
    script_->AddRTTI();
    // Expressions work before the first preparation too (which registers everything again).
    const void* saved = script_->AddedBy;
    script_->AddedBy = kReportOwner;
    RegisterReportFunctions();
    script_->AddedBy = saved;
    // The pointer is published only after the functions are registered, so RequestStop never sees
    // a half-built program.
    published_.store(script_.get(), std::memory_order_release);
  }
  return *script_;
}

void TqpxReportScript::RequestStop() {
  // Reads the atomic pointer instead of script_, so another thread can ask for a stop without
  // touching the unique_ptr.
  if (TqsScript* s = published_.load(std::memory_order_acquire)) s->Terminate();
}

TqpxExpressionCache& TqpxReportScript::ExpressionCache() {
  if (!cache_) {
    // The cache compiles against the main program and starts with the current case setting. Later
    // changes reach it through SetCaseSensitiveExpressions.
    cache_ = std::make_unique<TqpxExpressionCache>(Script());
    cache_->SetCaseSensitive(caseSensitive_);
  }
  return *cache_;
}

bool TqpxReportScript::CaseSensitiveExpressions() const { return caseSensitive_; }

void TqpxReportScript::SetCaseSensitiveExpressions(bool value) {
  caseSensitive_ = value;
  if (cache_) cache_->SetCaseSensitive(value);
}

void TqpxReportScript::Clear() {
  // A script (or an expression) that clears its own report keeps running on what it was compiled
  // to: nothing is freed under it; the next preparation starts over anyway.
  bool busy = script_ && (script_->IsRunning || script_->State().depth > 0);
  // While the program runs, or is nested inside a call, only the bookkeeping below is reset. The
  // cache and the program stay, so compiled code still in use stays valid.
  if (!busy) {
    if (cache_) cache_->Clear();
    if (script_) {
      script_->Clear();
      const void* saved = script_->AddedBy;
      script_->AddedBy = kReportOwner;
      RegisterReportFunctions();
      script_->AddedBy = saved;
      // Host functions are re-added from hostFunctions_ after the program is cleared, so they
      // survive every Clear.
      for (const HostFunction& f : hostFunctions_) AddHostFunction(f);
    }
  }
  // These maps are reset even while the program is busy. The next lookup simply parses the names
  // again.
  setValues_.clear();
  fieldRefs_.clear();
  prepared_ = false;
}

// Returns the program that is currently running when it shares the main program's root, and the
// main program otherwise. IIF and Total calculate their arguments in it.
TqsScript* TqpxReportScript::RunningProgram() {
  TqsScript& main = Script();
  TqsScript* running = main.State().running;
  if (running && running->Root() == main.Root()) return running;
  return &main;
}

// ---- lookup ------------------------------------------------------------------------------------------

Value TqpxReportScript::SysVariable(int index) {
  // Date and time are taken at preparation time, so every read during one run gives the same
  // instant. Before the first preparation, the current time is used. The index follows the order
  // of report_.SysVariables().
  double now = preparedAt_ != 0 ? preparedAt_ : script::NowValue();
  switch (index) {
    case 0: {
      // Keeps the whole-day part of the date value: 45000.75 gives 45000.
      double d = run_.startDate != 0 ? run_.startDate : now;
      return Value(DateTime{static_cast<double>(static_cast<long long>(d))});
    }
    case 1: {
      double t = run_.startTime != 0 ? run_.startTime : now;
      // Keeps only the fraction, which is the time of day: 45000.75 gives 0.75.
      return Value(DateTime{t - static_cast<double>(static_cast<long long>(t))});
    }
    case 2: return Value(static_cast<std::int32_t>(run_.page));
    // curPage counts from zero; the variable shows it counting from one.
    case 3: return Value(static_cast<std::int32_t>(run_.curPage + 1));
    case 4: return Value(static_cast<std::int32_t>(run_.totalPages));
    case 5: return Value(static_cast<std::int32_t>(run_.engineTotalPages));
    case 6: return Value(static_cast<std::int32_t>(run_.curLine));
    case 7: return Value(static_cast<std::int32_t>(run_.curLineThrough));
    case 8: {
      // The process-wide list is read under its mutex because hosts may fill it from other
      // threads.
      std::lock_guard lock(GlobalVariablesMutex());
      return qpxGlobalVariables().Get("CopyName0");
    }
    case 9: return Value(static_cast<std::int32_t>(run_.curTableRow));
    case 10: return Value(static_cast<std::int32_t>(run_.curTableColumn));
    default: return Value::Null();
  }
}

// Returns a stored value unchanged in four cases: it is not text, it holds a CRLF (multi-line
// text), it is exactly what Set stored, or it is blank (which gives an empty string). Any other
// text is calculated as an expression. evaluating_ keeps the chain of names being calculated. With
// A = "B+1" and B = "A", the second visit to "a" reports "a -> b -> a".
Value TqpxReportScript::EvaluateVariable(const std::string& name, const Value& stored) {
  if (!stored.IsString()) return stored;
  const std::string& text = stored.GetString();
  if (text.find("\r\n") != std::string::npos) return stored;
  auto set = setValues_.find(dsutil::LowerCase(name));
  if (set != setValues_.end() && SameValue(set->second, stored)) return stored;
  if (dsutil::TrimBlanks(text).empty()) return Value(std::string());
  std::string key = dsutil::LowerCase(name);
  if (std::find(evaluating_.begin(), evaluating_.end(), key) != evaluating_.end()) {
    std::string chain;
    for (const std::string& n : evaluating_) chain += n + " -> ";
    // Raised as a report error, not a script-call error, so it is added to Errors unless
    // IgnoreExprError returns the name instead.
    return Fail(name, Tr("clVarRecursive", "Variable refers to itself:") + " " + chain + key, false, false);
  }
  evaluating_.push_back(key);
  struct Pop {
    std::vector<std::string>& v;
    ~Pop() { v.pop_back(); }
  } pop{evaluating_};
  return Calc(text, &Script());
}

Value TqpxReportScript::FieldValue(TqpxDataSet& ds, const std::string& field) {
  Value v = ds.GetValue(field);
  // With ConvertNulls set, a null becomes "" for string fields, false for boolean fields and 0 for
  // every other type.
  if (v.IsNull() && report_.EngineOptions().ConvertNulls) {
    switch (ds.GetFieldType(field)) {
      case fftString: v = Value(std::string()); break;
      case fftBoolean: v = Value(false); break;
      default: v = Value(std::int32_t{0}); break;
    }
  }
  return v;
}

// Prepares a field reference ahead of time so a caller can skip Calc. It refuses anything Calc
// would not read as a field first: blanks at either end, no ." marker, angle brackets or quotes
// inside the brackets, or a bracketed text equal to a system variable. For example,
// <Customers."Name"> resolves with inner text Customers."Name" and bracketed set.
bool TqpxReportScript::ResolveDirectField(const std::string& expression, DirectField& out) {
  out = DirectField{};
  if (expression.empty() || dsutil::TrimBlanks(expression).size() != expression.size()) return false;
  std::string inner = expression;
  const bool bracketed = expression.size() > 2 && expression.front() == '<' && expression.back() == '>';
  if (bracketed) inner = expression.substr(1, expression.size() - 2);
  // Calc reads a field first only in a text without angle brackets (or inside one pair, no quotes).
  if (inner.find_first_of(bracketed ? "<>'" : "<>") != std::string::npos) return false;
  if (inner.find(".\"") == std::string::npos) return false;
  if (bracketed)
    for (const std::string& sys : report_.SysVariables())
      if (dsutil::SameText(sys, expression)) return false;
  TqpxDataSet* ds = nullptr;
  std::string field;
  if (!report_.GetDatasetAndField(inner, ds, field) || !ds || field.empty()) return false;
  // The weak reference lets DirectFieldValue notice that the dataset has been freed since
  // resolution.
  out.alive = ObjectRef(ds);
  out.dataSet = ds;
  out.field = std::move(field);
  out.text = expression;
  out.bracketed = bracketed;
  return true;
}

// Returns false, sending the caller back to Calc, whenever Calc might answer differently: the
// dataset is gone, the depth limit is reached, or, for a bracketed text, a host callback or a
// variable with that exact bracketed name would be asked first.
bool TqpxReportScript::DirectFieldValue(const DirectField& f, Value& value) {
  if (!f.dataSet || !f.alive.Get() || calcDepth_ >= kMaxCalcDepth) return false;
  if (f.bracketed) {
    // What Calc asks before it looks inside the brackets.
    if (report_.OnGetValue || report_.OnNewGetValue) return false;
    if (report_.Variables().IndexOf(f.text) >= 0) return false;
    std::lock_guard lock(GlobalVariablesMutex());
    if (qpxGlobalVariables().IndexOf(f.text) >= 0) return false;
  }
  value = FieldValue(*f.dataSet, f.field);
  return true;
}

// Tries each source in a fixed order, and the first match wins. For example, a system variable
// shadows a report variable of the same name, and a field reference is tried before both.
bool TqpxReportScript::LookupValue(const std::string& name, Value& value) {
  // One pass over the text tells which steps can apply at all.
  bool fieldMarker = false, angle = false, notIdentifier = false;
  for (size_t i = 0; i < name.size(); ++i) {
    switch (name[i]) {
      case '.':
        if (i + 1 < name.size() && name[i + 1] == '"') fieldMarker = true;
        break;
      case '<':
      case '>': angle = notIdentifier = true; break;
      case ' ': case '"': case '\'': case '(': case ')': case '+': case '-': case '*': case '/': case '=': case ',':
      case ';': case '[': case ']': notIdentifier = true; break;
      default: break;
    }
  }
  // 1. A field reference: Dataset."Field".
  if (fieldMarker) {
    TqpxDataSet* ds = nullptr;
    const std::string* field = nullptr;
    std::string parsedField;
    // A name holding an angle bracket is a larger expression, never a dataset's name.
    bool plain = !angle;
    // Only plain names use the cache. An entry whose dataset has died is erased, and the name is
    // parsed again below.
    if (auto it = plain ? fieldRefs_.find(name) : fieldRefs_.end(); it != fieldRefs_.end()) {
      ds = it->second.alive.Get() ? it->second.dataSet : nullptr;
      if (ds) field = &it->second.field;
      else fieldRefs_.erase(it);
    }
    if (!ds && plain && report_.GetDatasetAndField(name, ds, parsedField) && ds && !parsedField.empty()) {
      // When the limit is reached, the whole map is emptied rather than single entries being
      // evicted.
      if (fieldRefs_.size() >= kMaxFieldRefs) fieldRefs_.clear();
      field = &fieldRefs_.emplace(name, FieldRef{ObjectRef(ds), ds, parsedField}).first->second.field;
    }
    if (ds && field) {
      value = FieldValue(*ds, *field);
      return true;
    }
  }
  // 2. A system variable.
  const auto& sys = report_.SysVariables();
  for (size_t i = 0; i < sys.size(); ++i) {
    if (dsutil::SameText(sys[i], name)) {
      value = SysVariable(static_cast<int>(i));
      return true;
    }
  }
  // 3. The host.
  if (report_.OnGetValue || report_.OnNewGetValue) {
    Value v;
    if (report_.OnGetValue) report_.OnGetValue(name, v);
    // When both callbacks are set, both run; the second sees, and may replace, what the first
    // wrote. An empty result means the host gave no answer.
    if (report_.OnNewGetValue) report_.OnNewGetValue(report_, name, v);
    if (!v.IsEmpty()) {
      value = std::move(v);
      return true;
    }
  }
  // 4. A report variable; a text is an expression.
  {
    const TqpxVariables& vars = report_.Variables();
    int i = vars.IndexOf(name);
    // Category entries only group variables and hold no value.
    if (i >= 0 && !vars.Items(i).IsCategory()) {
      Value stored = vars.Items(i).Value;
      value = EvaluateVariable(name, stored);
      return true;
    }
  }
  // 5. A process-wide variable, as it stands (hosts may fill the list from other threads).
  {
    std::lock_guard lock(GlobalVariablesMutex());
    const TqpxVariables& vars = qpxGlobalVariables();
    int i = vars.IndexOf(name);
    if (i >= 0 && !vars.Items(i).IsCategory()) {
      // Unlike report variables, global values are returned as stored and never calculated as
      // expressions.
      value = vars.Items(i).Value;
      return true;
    }
  }
  // 6. An entry of the report's script: a registered object, a script variable or constant. Texts
  // with operators or blanks cannot name one.
  if (script_ && !notIdentifier) {
    if (TqsCustomVariable* e = script_->FindLocal(name)) {
      switch (e->Kind()) {
        case TqsEntryKind::Proc:
        case TqsEntryKind::Method:
        case TqsEntryKind::Class:
        // Procedures, methods, classes and types are not values, so the lookup falls through to a
        // miss.
        case TqsEntryKind::Type: break;
        default: value = e->GetValue(); return true;
      }
    }
  }
  return false;
}

// ---- Calc --------------------------------------------------------------------------------------------

Value TqpxReportScript::Fail(const std::string& expression, const std::string& message, bool scriptCall,
                             bool floatDivByZero) {
  // IgnoreDevByZero covers only float division by zero and yields null. IgnoreExprError yields the
  // expression text itself. A failure from a script call throws without being added to the
  // report's errors; any other failure is prefixed with the current object, added to Errors and
  // thrown.
  const TqpxEngineOptions& opts = report_.EngineOptions();
  if (floatDivByZero && opts.IgnoreDevByZero) return Value::Null();
  if (opts.IgnoreExprError) return Value(expression);
  if (scriptCall) throw Exception("clErrorInExp", Tr("clErrorInExp", "Error in Calc expression:") + message);
  std::string msg = report_.CurObject.empty() ? message : report_.CurObject + ": " + message;
  report_.AddError(msg);
  throw Exception("clErrorInExp", msg);
}

Value TqpxReportScript::Calc(const std::string& expression, TqsScript* program) {
  // A null program or the marker means the main program; the marker also switches Fail to
  // script-call mode.
  bool scriptCall = program == ScriptCallMarker();
  if (scriptCall || !program) program = &Script();
  // Nothing to evaluate (an empty bracket pair in a text): no value, and no error either.
  if (dsutil::TrimBlanks(expression).empty()) return Value::Null();
  if (calcDepth_ >= kMaxCalcDepth)
    return Fail(expression, Tr("clCalcTooDeep", "Expressions nested too deeply (variables that refer to each other?)"),
                scriptCall, false);
  ++calcDepth_;
  // The guard decrements the depth on every return and throw, so the counter stays balanced across
  // failed calculations.
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{calcDepth_};

  Value v;
  // Plain names, fields and variables are answered without compiling.
  if (LookupValue(expression, v)) return v;
  // A whole text in angle brackets is a call of Get: answer it without the compiler when the name is known.
  if (expression.size() > 2 && expression.front() == '<' && expression.back() == '>') {
    std::string inner = expression.substr(1, expression.size() - 2);
    bool simple = std::none_of(inner.begin(), inner.end(), [](char c) { return c == '<' || c == '>' || c == '\''; });
    // Inner text holding quotes or more brackets is left to the compiler.
    if (simple && LookupValue(inner, v)) return v;
  }
  std::string message;
  bool floatDiv = false;
  TqpxExpressionCache& cache = ExpressionCache();
  // The language is set only when the cache has none yet; PrepareScript sets it again each time it
  // runs.
  if (cache.ScriptLanguage().empty()) cache.SetScriptLanguage(report_.ScriptLanguage);
  v = cache.Calc(expression, program, message, &floatDiv);
  // An empty message means success; any text in it is an error.
  if (message.empty()) return v;
  return Fail(expression, message, scriptCall, floatDiv);
}

// ---- report functions --------------------------------------------------------------------------------

Value TqpxReportScript::Get(const std::string& name) {
  // A miss is tried as an aggregate call before counting as unknown. Unknown names never throw
  // here: with IgnoreExprError the name is returned, otherwise an error line is added and the
  // result is null.
  Value v;
  if (LookupValue(name, v)) return v;
  auto paren = name.find('(');
  if (paren != std::string::npos) {
    // Takes the text before the first parenthesis, trimmed and uppercased: " sum (X)" gives "SUM".
    std::string fn = UpperAscii(std::string(dsutil::TrimBlanks(std::string_view(name).substr(0, paren))));
    if (fn == "SUM" || fn == "MIN" || fn == "MAX" || fn == "AVG" || fn == "COUNT") return Calc(name, &Script());
  }
  if (report_.EngineOptions().IgnoreExprError) return Value(name);
  report_.AddError(Tr("clUnknownVar", "Unknown variable or datafield:") + " " + name);
  return Value::Null();
}

void TqpxReportScript::Set(const std::string& name, const Value& value) {
  report_.Variables().Set(name, value);
  // Stored texts are remembered so EvaluateVariable returns them literally. For example,
  // Set('Title', 'A+B') keeps 'A+B' as text until the variable is changed by other means. A value
  // that is not text removes the entry.
  if (value.IsString()) setValues_[dsutil::LowerCase(name)] = value;
  else setValues_.erase(dsutil::LowerCase(name));
}

// A boolean condition is used as it is. A number goes through ToBoolean, and false if that fails.
// Any other kind, including text and null, counts as false. Only the chosen branch is calculated.
Value TqpxReportScript::IIF(const std::string& condition, const std::string& trueText, const std::string& falseText) {
  TqsScript* prog = RunningProgram();
  try {
    Value c = Calc(condition, prog);
    bool yes = false;
    if (c.IsBoolean()) {
      yes = c.GetBoolean();
    } else if (c.IsNumber()) {
      try {
        yes = c.ToBoolean();
      } catch (const std::exception&) {
        yes = false;
      }
    }
    return Calc(yes ? trueText : falseText, prog);
  } catch (const std::exception&) {
    // The error line is in Errors already (unless ignored): the run goes on with an empty value.
    return Value();
  }
}

Value TqpxReportScript::Total(const std::string& function, const std::string& expression, const Value& band,
                              const Value& flags) {
  TqsScript* prog = RunningProgram();
  // Values that are not text pass through unchanged. Blank text counts as 0. Other text is
  // calculated in the running program.
  auto argument = [&](const Value& a) -> Value {
    if (!a.IsString()) return a;
    std::string text(dsutil::TrimBlanks(a.GetString()));
    if (text.empty()) return Value(std::int32_t{0});
    return Calc(text, prog);
  };
  Value b;
  const std::string bandText = band.IsString() ? std::string(dsutil::TrimBlanks(band.GetString())) : std::string();
  // A band looks like a name when it holds only letters, digits or underscores and does not start
  // with a digit. Such a name is looked up as a value first, then as a report object, for example
  // "MasterData1". Anything else is calculated.
  const bool bandName = !bandText.empty() && std::all_of(bandText.begin(), bandText.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_';
  }) && !std::isdigit(static_cast<unsigned char>(bandText[0]));
  // A band is named, not computed: an unknown name is an error of the call, not of the script.
  if (bandName && !LookupValue(bandText, b)) {
    TqpxComponent* c = report_.FindObject(bandText);
    if (!c)
      throw Exception("clAggBand", Tr("clAggBand", "Unknown band") + " \"" + bandText + "\" in " + function + " of \"" +
                                       report_.CurObject + "\"");
    b = Value::FromObject(c);
  } else if (!bandName) {
    b = argument(band);
  }
  Value f = argument(flags);
  int flagBits = 0;
  try {
    // Empty or null flags mean 0; any other value has to convert to an integer.
    flagBits = f.IsEmptyOrNull() ? 0 : static_cast<int>(f.ToInt64());
  } catch (const std::exception&) {
    throw Exception("clAggFlags", Tr("clAggFlags", "Invalid flags of") + " " + function + ": " + f.ToString());
  }
  if (!OnAggregate)
    throw Exception("clAggNotAvailable",
                    Tr("clAggNotAvailable", "Totals are not available: no band engine is running") + " (" + function + ")");
  // The expression goes on as text; the aggregate callback decides when and how to calculate it.
  return OnAggregate(function, expression, b, flagBits);
}

void TqpxReportScript::AddHostFunction(const HostFunction& f) {
  TqsScript& s = Script();
  const void* saved = s.AddedBy;
  // The host-function tag is restored on every exit, including a throw from AddMethod.
  s.AddedBy = kHostFunctionOwner;
  try {
    s.AddMethod(
        f.declaration,
        [this](Object*, TqsClassVariable*, const std::string& name, std::vector<Value>& args) -> Value {
          if (!OnUserFunction) return Value();
          // Arguments are handed to the host as an array. Afterwards, the elements it left are
          // copied back into args, up to the shorter length, so the host can write var parameters.
          // Without a handler the call returns an empty value.
          Value params{Value::ArrayType(args.begin(), args.end())};
          Value r = OnUserFunction(name, params);
          if (params.IsArray()) {
            const auto& back = params.GetArray();
            for (size_t i = 0; i < args.size() && i < back.size(); ++i) args[i] = back[i];
          }
          return r;
        },
        f.category, f.description);
  } catch (...) {
    s.AddedBy = saved;
    throw;
  }
  s.AddedBy = saved;
}

void TqpxReportScript::AddFunction(const std::string& declaration, const std::string& category,
                                   const std::string& description) {
  // Registered before being remembered: if AddMethod throws, the function is not stored and is not
  // re-added after later clears.
  HostFunction f{declaration, category, description};
  AddHostFunction(f);
  hostFunctions_.push_back(std::move(f));
}

void TqpxReportScript::SetLocalValue(const Value& value) {
  // Does nothing until PrepareScript has added the "Value" variable, or when the name is bound to
  // something other than a variable.
  if (TqsCustomVariable* e = Script().FindLocal("Value"); e && e->Kind() == TqsEntryKind::Variable) e->SetValue(value);
}

Value TqpxReportScript::LocalValue() {
  if (TqsCustomVariable* e = Script().FindLocal("Value"); e && e->Kind() == TqsEntryKind::Variable) return e->GetValue();
  return Value::Null();
}

void TqpxReportScript::SetSelfValue(const Value& value) {
  if (TqsCustomVariable* e = Script().FindLocal("Self"); e && e->Kind() == TqsEntryKind::Variable) e->SetValue(value);
}

void TqpxReportScript::RegisterReportFunctions() {
  TqsScript& s = Script();
  s.AddMethod("function Get(Name: String): Variant",
              [this](Object*, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
                // A text argument goes to Get directly; any other value is converted to text, and
                // a call with no argument asks for "".
                if (!a.empty() && a[0].IsString()) return Get(a[0].GetString());
                return Get(a.empty() ? std::string() : a[0].ToString());
              });
  s.AddMethod("procedure Set(Name: String; Value: Variant)",
              [this](Object*, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
                // Calls with fewer than two arguments are ignored.
                if (a.size() >= 2) Set(a[0].ToString(), a[1]);
                return Value();
              });
  // Macro functions receive source texts: their parameters take the text whatever type they declare.
  auto textParams = [](TqsMethodHelper* m) { m->paramTypes.assign(m->paramTypes.size(), fvtVariant); };
  textParams(s.AddMethod("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
              [this](Object*, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
                return IIF(a.size() > 0 ? a[0].ToString() : std::string(), a.size() > 1 ? a[1].ToString() : std::string(),
                           a.size() > 2 ? a[2].ToString() : std::string());
              }));
  // The lambda keeps a pointer to the literal name, which stays valid for the whole program.
  for (const char* fn : {"SUM", "AVG", "MIN", "MAX"}) {
    textParams(s.AddMethod(std::string("macrofunction ") + fn + "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
                [this, fn](Object*, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
                  return Total(fn, a.size() > 0 ? a[0].ToString() : std::string(), a.size() > 1 ? a[1] : Value(),
                               a.size() > 2 ? a[2] : Value());
                }));
  }
  textParams(s.AddMethod("macrofunction COUNT(Band: Variant = 0; Flags: Integer = 0): Variant",
              [this](Object*, TqsClassVariable*, const std::string&, std::vector<Value>& a) {
                // COUNT has no expression, so its band and flags move up one position.
                return Total("COUNT", std::string(), a.size() > 0 ? a[0] : Value(), a.size() > 1 ? a[1] : Value());
              }));
}

// ---- preparation -------------------------------------------------------------------------------------

bool TqpxReportScript::PrepareScript(bool runMainBlock) {
  TqsScript& s = Script();
  prepared_ = false;
  // The program cannot be rebuilt under running code; the preparation fails with an error line,
  // and prepared_ stays false.
  if (s.IsRunning || s.State().depth > 0) {
    report_.AddError(Tr("clScrRunning", "The report's script is running and cannot be prepared again"));
    return false;
  }
  // Fixes the time that the date and time system variables read during this run.
  preparedAt_ = script::NowValue();
  fieldRefs_.clear();
  ExpressionCache().Clear();
  ExpressionCache().SetScriptLanguage(report_.ScriptLanguage);
  // Everything of the last preparation goes (its compiled code too); host functions come back.
  s.Clear();
  for (const HostFunction& f : hostFunctions_) AddHostFunction(f);

  const void* saved = s.AddedBy;
  s.AddedBy = kReportOwner;
  // Restores the previous AddedBy tag on every return below.
  struct Restore {
    TqsScript& s;
    const void* tag;
    ~Restore() { s.AddedBy = tag; }
  } restore{s, saved};

  for (TqpxComponent* c : report_.AllObjectsList()) {
    // Every object is told the report is starting, but only objects with identifier names become
    // script names.
    c->BeforeStartReport();
    if (!c->GetName().empty() && IsIdentifier(c->GetName())) s.AddObject(c->GetName(), c);
  }
  s.AddObject("Report", &report_);
  s.AddVariable("Value", "Variant", Value::Null());
  s.AddVariable("Self", "TqpxView", Value(ObjectRef()));
  RegisterReportFunctions();
  // Datasets by user name, where the name can be written in a script.
  for (int i = 0; i < report_.DataSets().Count(); ++i) {
    TqpxDataSet* ds = report_.DataSets().Items(i).GetDataSet();
    if (ds && IsIdentifier(ds->GetUserName())) s.AddObject(ds->GetUserName(), ds);
  }
  // Report variables by name for expressions, read live through Get. They live in the expression
  // program, so a script declaring a name of its own never clashes with them.
  TqsScript& exprProgram = ExpressionCache().Program();
  for (int i = 0; i < report_.Variables().Count(); ++i) {
    const TqpxVariable& v = report_.Variables().Items(i);
    // Skips categories, names that cannot be written in a script, and names the expression program
    // already holds.
    if (v.IsCategory() || !IsIdentifier(v.Name) || exprProgram.FindLocal(v.Name)) continue;
    auto entry = std::make_unique<TqsVariable>(v.Name, fvtVariant, "Variant");
    // A null answer falls back to the entry's own value, which therefore stays null.
    entry->value = Value::Null();
    // Each read calls Get, so expressions always see the variable's current value.
    entry->OnGetVarValue = [this](const std::string& name, TqsVarType, const Value&) { return Get(name); };
    exprProgram.Add(std::move(entry));
  }

  std::string lines;
  // Script lines are joined with "\n" and no trailing newline.
  for (int i = 0; i < report_.ScriptText().Count(); ++i) {
    if (i) lines += "\n";
    lines += report_.ScriptText()[static_cast<size_t>(i)];
  }
  s.Lines = lines;
  s.SyntaxType = report_.ScriptLanguage;
  // Units resolve beside the template; the host's limits hold for this whole preparation.
  s.SourceFile = report_.FileName;
  access_ = report_.ScriptAccessPolicy();
  // The program keeps a pointer to the member copy, so the policy lasts as long as this object.
  s.FileAccess = &access_;
  s.SetRunLimits(report_.ScriptTimeLimit);
  s.SetStopFlag(&report_.Terminated);
  // A template without script text has nothing to compile.
  bool ok = dsutil::TrimBlanks(lines).empty() || s.Compile();
  if (!ok) {
    std::string msg = s.ErrorMsg.empty() ? std::string("compile error") : s.ErrorMsg;
    // The inner FormatS fills in the position, the outer one the message.
    report_.AddError(dsutil::FormatS(dsutil::FormatS(Tr("clScrError", "Script error at %s: %s"), s.ErrorPos), msg));
    return false;
  }
  // Set before the main block runs, so a failing main block still leaves the script marked as
  // prepared.
  prepared_ = true;
  if (report_.OnAfterScriptCompile) report_.OnAfterScriptCompile(report_);
  if (runMainBlock && !s.Execute()) {
    report_.AddError(s.ErrorMsg + (s.ErrorPos.empty() ? std::string() : " " + s.ErrorPos));
    return false;
  }
  return true;
}

}  // namespace qpx
