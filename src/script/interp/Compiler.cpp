// Turns a syntax tree into executable objects bound to the program's entries.
#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/AsciiCase.h"
#include "script/interp/Exec.h"
#include "script/interp/Utf8.h"
#include "script/parser/SyntaxTree.h"

namespace qpx::script {

// A compile error: the message and where it was found.
struct CompileError {
  // Identifier of the error kind, such as qsRedeclared; ParseILScript copies only message, pos and
  // unit into the script.
  std::string name;
  std::string message;
  TextPos pos;
  std::string unit;
};

namespace {

// Every case-insensitive match in this file goes through this helper: operators, element kinds,
// type names, `void`, `create`, a function's own name and with-members.
std::string Lower(const std::string& s) { return LowerAscii(s); }

// Keeps only line and column; the runtime nodes carry Pos, the syntax tree carries TextPos.
Pos ToPos(const TextPos& p) { return Pos{p.line, p.column}; }

// Token elements carry the position after the token; messages point at its first character.
TextPos Start(const SyntaxNode& token) {
  // Example: token "begin" whose stored column is 12 (just past it) gives column 7; the length is
  // in characters, not bytes. A column no larger than the length is left as it is.
  TextPos p = token.pos;
  int len = static_cast<int>(Utf8Length(token.text));
  if (p.column > len) p.column -= len;
  return p;
}

// Enum counts as numeric, so enum values pass the numeric assignment and operator checks; char
// counts as text below.
bool IsNumeric(TqsVarType t) { return t == fvtInt || t == fvtFloat || t == fvtInt64 || t == fvtEnum; }
bool IsText(TqsVarType t) { return t == fvtString || t == fvtChar; }

TqsOperatorType OpFromText(const std::string& text) {
  // Searched linearly after lower-casing, so "DIV" and "div" both map to opDivInt; text not in the
  // table gives opNone, which PeekOp reports as "no operator".
  static const std::pair<const char*, TqsOperatorType> table[] = {
      {"+", opPlus},     {"-", opMinus},       {"*", opMul},    {"/", opDivFloat}, {"div", opDivInt},
      {"mod", opMod},    {"and", opAnd},       {"or", opOr},    {"xor", opXor},    {"not", opNot},
      {"shl", opShl},    {"shr", opShr},       {"unminus", opUnMinus},               {"strcat", opStrCat},
      {"in", opIn},      {"is", opIs},         {"as", opAs},    {"=", opEq},       {"<>", opNonEq},
      {"<", opLess},     {">", opGreat},       {"<=", opLessEq}, {">=", opGreatEq}, {"(", opLeftBracket},
      {")", opRightBracket},
  };
  std::string t = Lower(text);
  for (const auto& [s, op] : table)
    if (t == s) return op;
  return opNone;
}

// Smaller numbers bind tighter: 2 is multiplicative, 3 additive, 4 comparison. Unary and bracket
// operators return 0, so no level of ParseLevel ever consumes them; only ParseUnary handles them.
// Example: `a + b * c` gives a at level 3, then its right side from level 2 takes `b * c` whole.
int Priority(TqsOperatorType op) {
  switch (op) {
    case opMul:
    case opDivFloat:
    case opDivInt:
    case opMod:
    case opAnd:
    case opShl:
    case opShr:
    case opAs: return 2;
    case opPlus:
    case opMinus:
    case opOr:
    case opXor:
    case opStrCat: return 3;
    case opEq:
    case opNonEq:
    case opLess:
    case opGreat:
    case opLessEq:
    case opGreatEq:
    case opIn:
    case opIs: return 4;
    default: return 0;
  }
}

// Includes `in` and `is`, so both produce a Boolean result in MakeBinary.
bool IsComparison(TqsOperatorType op) { return Priority(op) == 4; }

}  // namespace

// Walks one syntax tree into statement and expression objects, declaring names in the script
// entries as it goes; the first error throws CompileError and ends the whole compile.
// CompileProgram is the only entry point, and a Compiler is used for one compile only.
class Compiler {
public:
  Compiler(TqsScript* main, const SyntaxTree& tree, const std::string& source)
      : main_(main), tree_(tree), cur_(main), st_(&main->State()) {
    needDeclare_ = tree.needDeclareVars;
    // The tree's language wins over the script's SyntaxType; only CompileCase reads cLike_.
    std::string lang = Lower(tree.language.empty() ? main->SyntaxType : tree.language);
    cLike_ = lang == "c++script" || lang == "jscript";
    // Byte offset of each line's first byte, e.g. "ab\ncd" gives {0, 3}; SourceOf maps 1-based
    // line numbers through it.
    lineStarts_.push_back(0);
    for (size_t i = 0; i < source.size(); ++i)
      if (source[i] == '\n') lineStarts_.push_back(i + 1);
    // Only the pointer is kept, so the source string must outlive the Compiler; ParseILScript
    // keeps it alive for the whole compile.
    source_ = &source;
    // Characters before every kMark-th byte: a column becomes a byte offset without walking the
    // whole line (a long one-line script would make that quadratic).
    size_t chars = 0;
    // Runs through i == size so that a mark exists even for an offset equal to the source size;
    // charMarks_[k] is the count of characters in bytes [0, k*kMark).
    for (size_t i = 0; i <= source.size(); ++i) {
      if (i % kMark == 0) charMarks_.push_back(chars);
      // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), that is, one per
      // character.
      if (i < source.size() && (static_cast<unsigned char>(source[i]) & 0xC0) != 0x80) ++chars;
    }
  }

  std::unique_ptr<StmtList> CompileProgram() {
    // The program list carries the root's position; every compiled top-level statement goes into
    // it.
    auto list = NewList(tree_.root.pos);
    // Procedures are declared before any statement compiles, so main code can call a procedure
    // defined further down the source.
    DeclareProcs(tree_.root, main_);
    // After this, the loop below indexes pendingBodies_ by position rather than by iterator,
    // because each CompileBody declares its nested procedures and appends them while the loop
    // runs; each appended body is compiled in turn.
    CompileElements(tree_.root, *list);
    // Bodies come last so that every global the main block declares is known inside them.
    for (size_t i = 0; i < pendingBodies_.size(); ++i) CompileBody(pendingBodies_[i].first, *pendingBodies_[i].second);
    return list;
  }

private:
  // hidden is the variable that holds the with-object at run time; cls is its class when the
  // object's type is known at compile time, and null for a variant object.
  struct WithScope {
    TqsVariable* hidden;
    TqsClassVariable* cls;
  };
  // One segment of a designator: a name, or an index step whose name is "[", with the argument or
  // index expressions that follow it.
  struct Step {
    bool index = false;
    std::string name;
    TextPos pos;
    std::vector<const SyntaxNode*> exprs;
  };

  TqsScript* main_;
  const SyntaxTree& tree_;
  // The scope that names are looked up and declared in; switched to a procedure's own Prog while
  // its header or body is compiled, and restored afterwards.
  TqsScript* cur_;
  RunState* st_;
  bool needDeclare_ = true;
  bool cLike_ = false;
  std::string unit_;
  // Null at main level; otherwise the procedure whose header or body is being compiled.
  TqsProcVariable* curProc_ = nullptr;
  // Innermost with last; CompileDesignator searches it from the back.
  std::vector<WithScope> withs_;
  // Procedures whose bodies still wait to be compiled, with their syntax nodes.
  std::vector<std::pair<TqsProcVariable*, const SyntaxNode*>> pendingBodies_;
  std::vector<size_t> lineStarts_;
  static constexpr size_t kMark = 256;
  std::vector<size_t> charMarks_;
  const std::string* source_;

  // True for any byte that starts a character rather than continues one.
  bool Lead(size_t i) const { return (static_cast<unsigned char>((*source_)[i]) & 0xC0) != 0x80; }
  // Example: offset 600 starts from charMarks_[2], the characters before byte 512, and adds one
  // per lead byte in bytes 512..599.
  size_t CharsBefore(size_t offset) const {
    size_t n = charMarks_[offset / kMark];
    for (size_t i = offset / kMark * kMark; i < offset; ++i) n += Lead(i);
    return n;
  }
  // The byte offset of character number `index` of the source (its size past the end).
  size_t OffsetOfChar(size_t index) const {
    // upper_bound finds the first mark above index; since charMarks_[0] is 0, the mark before it
    // always exists, and block k is the last one starting with no more than index characters
    // before it.
    auto it = std::upper_bound(charMarks_.begin(), charMarks_.end(), index);
    size_t k = static_cast<size_t>(it - charMarks_.begin()) - 1;
    size_t i = k * kMark, n = charMarks_[k];
    while (i < source_->size() && (n < index || !Lead(i))) n += Lead(i++) ? 1 : 0;
    return std::min(i, source_->size());
  }
  // Numbers the hidden with-variables; each with gets its own __withN name.
  int hiddenCount_ = 0;

  // Records unit_ as it stands at the failure, so errors inside a `uses` element name that unit.
  [[noreturn]] void Fail(const TextPos& pos, const char* name, const std::string& text) {
    throw CompileError{name, text, pos, unit_};
  }
  [[noreturn]] void FailNamed(const TextPos& pos, const char* name, const std::string& text, const std::string& id) {
    // Example message: "Unknown type: 'TFoo'".
    Fail(pos, name, text + "'" + id + "'");
  }

  template <class T>
  T* Init(T* s, const TextPos& pos) {
    // Every statement gets its position, the scope it was compiled in, the shared run state and
    // the current unit here.
    s->pos = ToPos(pos);
    s->prog = cur_;
    s->st = st_;
    s->unit = unit_;
    return s;
  }
  std::unique_ptr<StmtList> NewList(const TextPos& pos) {
    auto l = std::make_unique<StmtList>();
    Init(l.get(), pos);
    return l;
  }

  // ---- declarations ------------------------------------------------------------------------------

  TqsVarType ResolveType(const std::string& typeName, const TextPos& pos, std::string* resolvedName = nullptr) {
    // An empty type name means an untyped declaration and gives a variant.
    if (typeName.empty()) return fvtVariant;
    std::string name = typeName;
    std::string mapped = tree_.MapType(typeName);
    // A name the tree maps to another is looked up by its mapped name, and that mapped name is
    // what resolvedName returns as the type name.
    if (!mapped.empty()) name = mapped;
    if (resolvedName) *resolvedName = name;
    TqsCustomVariable* e = cur_->Find(name);
    if (e && e->Kind() == TqsEntryKind::Type) return e->Typ;
    if (e && e->Kind() == TqsEntryKind::Class) return fvtClass;
    // `void` is checked only after the lookup, so an entry actually named void would take
    // precedence.
    if (Lower(name) == "void") return fvtVariant;
    // The message shows the name as written, not the mapped one.
    FailNamed(pos, "qsUnknownType", "Unknown type: ", typeName);
  }

  TqsVariable* DeclareVar(TqsScript* prog, const std::string& name, TqsVarType typ, const std::string& typeName,
                          const TextPos& pos) {
    // Only the target scope is checked for duplicates, so a local may share a name with an outer
    // entry.
    if (TqsCustomVariable* old = prog->FindLocal(name)) {
      // Without required declarations, declaring an existing variable again returns it; e.g. an
      // auto-declared for-counter reused by a later loop. Any other clash, and every clash when
      // declarations are required, is an error.
      if (!needDeclare_ && old->Kind() == TqsEntryKind::Variable) return static_cast<TqsVariable*>(old);
      FailNamed(pos, "qsRedeclared", "Identifier redeclared: ", name);
    }
    auto v = std::make_unique<TqsVariable>(name, typ, typeName);
    v->SourcePos = pos.ToString();
    v->SourceUnit = unit_;
    // Typed scalars start at their zero value; variants, classes and arrays keep whatever
    // TqsVariable's constructor gives them.
    switch (typ) {
      case fvtInt:
      case fvtEnum: v->value = Value(std::int32_t{0}); break;
      case fvtInt64: v->value = Value(std::int64_t{0}); break;
      case fvtFloat: v->value = Value(0.0); break;
      case fvtBool: v->value = Value(false); break;
      case fvtString:
      case fvtChar: v->value = Value(std::string()); break;
      default: break;
    }
    TqsVariable* raw = v.get();
    prog->Add(std::move(v));
    // Locals are recorded on the procedure only when declared straight into its own scope.
    if (curProc_ && prog == curProc_->Prog.get()) curProc_->locals.push_back(raw);
    return raw;
  }

  // Declares the names of a `var` element; initial values and arrays become statements in `list`.
  void CompileVar(const SyntaxNode& var, StmtList* list, std::vector<TqsVariable*>* out = nullptr,
                  bool* byRef = nullptr) {
    // C-like declarations start with the type, as in `int a = 1, b[3];`, and each array or init
    // belongs to the ident just before it; otherwise, as in `a, b: Integer = 0`, they are shared
    // by all idents.
    bool cStyle = var.Count() > 0 && var[0].Is("type");
    std::string typeName;
    const SyntaxNode* typeNode = nullptr;
    // If more than one type child exists, the last one wins.
    for (const auto& c : var.children)
      if (c->Is("type")) {
        typeName = c->text;
        typeNode = c.get();
      }
    struct Decl {
      const SyntaxNode* ident;
      const SyntaxNode* array = nullptr;
      const SyntaxNode* init = nullptr;
    };
    std::vector<Decl> decls;
    const SyntaxNode* sharedArray = nullptr;
    const SyntaxNode* sharedInit = nullptr;
    for (const auto& c : var.children) {
      if (c->Is("ident")) {
        decls.push_back({c.get()});
      } else if (c->Is("array")) {
        if (cStyle && !decls.empty()) decls.back().array = c.get();
        else sharedArray = c.get();
      } else if (c->Is("init")) {
        if (cStyle && !decls.empty()) decls.back().init = c.get();
        else sharedInit = c.get();
      } else if (c->Is("varparam") && byRef) {
        *byRef = true;
      }
    }
    for (Decl& d : decls) {
      const SyntaxNode* arr = d.array ? d.array : sharedArray;
      const SyntaxNode* init = d.init ? d.init : sharedInit;
      std::string resolved;
      // Resolved once per name; the error points at the type node when there is one.
      TqsVarType t = ResolveType(typeName, typeNode ? Start(*typeNode) : Start(*d.ident), &resolved);
      // An array is declared with type fvtArray and type name "Array"; the resolved type is kept
      // only as its element type.
      TqsVariable* v = DeclareVar(cur_, d.ident->text, arr ? fvtArray : t, arr ? "Array" : resolved, Start(*d.ident));
      if (arr) {
        v->elemType = t;
        // Parameters pass a null list, so a parameter array gets no creating statement.
        if (list) list->items.push_back(MakeArrayInit(v, *arr, t));
      }
      // For ordinary declarations the initial value becomes an assignment run in order with the
      // other statements; a wrapped init uses its last child as the expression.
      if (init && list && !out) {
        auto s = std::make_unique<AssignStmt>();
        Init(s.get(), init->pos);
        s->target = std::make_unique<VarExpr>(v);
        s->value = CompileExpr(init->Count() ? init->children.back().get() : init, init->pos);
        list->items.push_back(std::move(s));
      }
      // Parameters: a default makes the parameter optional and is evaluated once now, so it must
      // be computable at compile time; any exception it throws becomes qsBadDefault.
      if (out) {
        if (init) {
          v->IsOptional = true;
          ExprPtr e = CompileExpr(init->children.back().get(), init->pos);
          try {
            v->DefValue = e->Eval();
          } catch (const std::exception& ex) {
            Fail(init->pos, "qsBadDefault", ex.what());
          }
        }
        out->push_back(v);
      }
    }
  }

  // Creates a fixed array (zero-filled) or an empty dynamic one when the declaration runs.
  StmtPtr MakeArrayInit(TqsVariable* v, const SyntaxNode& arr, TqsVarType elem) {
    // The statement that gives an array variable its value each time its declaration runs.
    struct ArrayInit : Stmt {
      TqsVariable* var;
      // (low, high) is the `[lo..hi]` form; (count, nullptr) is the `[n]` form with low bound 0.
      std::vector<std::pair<ExprPtr, ExprPtr>> dims;  // (low, high) or (count, nullptr)
      TqsVarType elem;
      Value Zero() const {
        switch (elem) {
          case fvtInt:
          case fvtEnum: return Value(std::int32_t{0});
          case fvtInt64: return Value(std::int64_t{0});
          case fvtFloat: return Value(0.0);
          case fvtBool: return Value(false);
          case fvtString:
          case fvtChar: return Value(std::string());
          default: return Value();
        }
      }
      // Builds nested arrays: sizes {2, 3} give an outer array of 2 whose items are arrays of 3
      // zero values; inner placeholders are replaced by the recursion.
      Value Make(size_t k, const std::vector<std::int64_t>& sizes) const {
        Value::ArrayType a(static_cast<size_t>(sizes[k]), k + 1 == sizes.size() ? Zero() : Value());
        if (k + 1 < sizes.size())
          for (auto& e : a) e = Make(k + 1, sizes);
        return Value(std::move(a));
      }
      void Exec() override {
        std::vector<std::int64_t> sizes;
        std::int64_t total = 1;
        // Low bounds are rebuilt from the runtime values, replacing the ones guessed at compile
        // time.
        var->lowBounds.clear();
        for (auto& [a, b] : dims) {
          std::int64_t lo = 0, n;
          if (b) {
            lo = VarToInt64(a->Eval());
            std::int64_t hi = VarToInt64(b->Eval());
            // hi == lo - 1 is allowed and gives an empty dimension; e.g. [1..10] gives n = 10 with
            // low bound 1.
            if (hi < lo - 1 || hi - lo >= kMaxLength) RaiseScript("qsArraySize", "Invalid array size");
            n = hi - lo + 1;
          } else {
            n = VarToInt64(a->Eval());
          }
          if (n < 0 || n > kMaxLength) RaiseScript("qsArraySize", "Invalid array size");
          // An empty dimension multiplies by 1, so it does not hide the size of the others; the
          // product is checked after each dimension.
          total *= std::max<std::int64_t>(n, 1);
          if (total > kMaxLength) RaiseScript("qsArraySize", "Invalid array size");
          sizes.push_back(n);
          var->lowBounds.push_back(lo);
        }
        // The memory estimate is checked before any element is built.
        CheckScriptAllocation(static_cast<std::uint64_t>(total) * sizeof(Value),
                              "the array '" + var->Name + "' of " + std::to_string(total) + " elements");
        // A declaration with no dimensions gets an empty array.
        var->value = sizes.empty() ? Value(Value::ArrayType{}) : Make(0, sizes);
      }
    };
    auto s = std::make_unique<ArrayInit>();
    Init(s.get(), arr.pos);
    s->var = v;
    s->elem = elem;
    for (const auto& dim : arr.children) {
      // A dimension comes either as a `dim` node holding its expressions or as a bare expression.
      if (!dim->Is("dim") && !dim->Is("expr")) continue;
      std::vector<const SyntaxNode*> exprs;
      if (dim->Is("expr")) exprs.push_back(dim.get());
      else
        for (const auto& e : dim->children)
          if (e->Is("expr")) exprs.push_back(e.get());
      if (exprs.size() == 2) s->dims.emplace_back(CompileExpr(exprs[0], dim->pos), CompileExpr(exprs[1], dim->pos));
      else if (exprs.size() == 1) s->dims.emplace_back(CompileExpr(exprs[0], dim->pos), nullptr);
    }
    // Fixed bounds are known now, so indexing can use them before the first run too.
    for (auto& [a, b] : s->dims) {
      // Count form: low bound 0 from the start.
      if (!b) {
        v->lowBounds.push_back(0);
        continue;
      }
      // The range form's low bound is taken now when it can be evaluated at compile time; if it
      // depends on something known only at run time, 0 stands until Exec replaces it.
      try {
        v->lowBounds.push_back(VarToInt64(a->Eval()));
      } catch (const std::exception&) {
        v->lowBounds.push_back(0);
      }
    }
    return s;
  }

  void CompileConst(const SyntaxNode& c) {
    // Constants add no statement: their value is computed here, once.
    const SyntaxNode* ident = c.Find("ident");
    const SyntaxNode* expr = c.Find("expr");
    if (!ident || !expr) Fail(c.pos, "qsBadConst", "Invalid constant declaration");
    // Only the current scope is checked for a clash.
    if (cur_->FindLocal(ident->text)) FailNamed(Start(*ident), "qsRedeclared", "Identifier redeclared: ", ident->text);
    ExprPtr e = CompileExpr(expr, expr->pos);
    Value v;
    try {
      v = e->Eval();
    } catch (const std::exception& ex) {
      Fail(expr->pos, "qsBadConst", ex.what());
    }
    // The constant takes the expression's static type and type name, and is read-only, so
    // CompileTarget and CounterVar refuse it.
    auto var = std::make_unique<TqsVariable>(ident->text, e->type, e->typeName);
    var->value = v;
    var->IsReadOnly = true;
    var->SourcePos = ident->pos.ToString();
    cur_->Add(std::move(var));
  }

  // Looks inside compound and uses nodes but never inside another procedure: nested procedures are
  // declared when their parent's body compiles.
  static void CollectProcs(const SyntaxNode& n, std::vector<const SyntaxNode*>& out) {
    for (const auto& c : n.children) {
      if (c->Is("procedure") || c->Is("function")) out.push_back(c.get());
      else if (c->Is("compoundstmt") || c->Is("uses")) CollectProcs(*c, out);
    }
  }

  void DeclareProcs(const SyntaxNode& scope, TqsScript* prog) {
    std::vector<const SyntaxNode*> found;
    CollectProcs(scope, found);
    for (const SyntaxNode* p : found) DeclareProc(*p, prog);
  }

  // Adds the procedure and its parameters and Result now; the body is queued and compiled later by
  // CompileBody.
  void DeclareProc(const SyntaxNode& n, TqsScript* prog) {
    const SyntaxNode* nameNode = n.Find("name");
    if (!nameNode) Fail(n.pos, "qsIdentExpected", "Identifier expected");
    const SyntaxNode* typeNode = n.Find("type");
    bool isFunc = n.Is("function");
    // A C-like `void f()` is treated as a procedure even if parsed as a function.
    if (typeNode && Lower(typeNode->text) == "void") isFunc = false;
    // Two procedures of the same name in one scope are an error.
    if (prog->FindLocal(nameNode->text))
      FailNamed(Start(*nameNode), "qsRedeclared", "Identifier redeclared: ", nameNode->text);
    auto proc = std::make_unique<TqsProcVariable>(nameNode->text, isFunc, prog);
    proc->SourcePos = n.pos.ToString();
    proc->SourceUnit = unit_;
    TqsProcVariable* raw = proc.get();
    prog->Add(std::move(proc));
    prog->procs.push_back(raw);

    TqsScript* saved = cur_;
    TqsProcVariable* savedProc = curProc_;
    // Parameters and Result are declared in the procedure's own scope, not the caller's.
    cur_ = raw->Prog.get();
    curProc_ = raw;
    if (const SyntaxNode* params = n.Find("parameters")) {
      bool nextByRef = false;
      for (const auto& c : params->children) {
        // An empty varparams node marks only the next var group as by-reference; a varparams node
        // with children makes every var inside it by-reference.
        if (c->Is("varparams")) {
          if (c->Count() == 0) {
            nextByRef = true;
            continue;
          }
          for (const auto& v : c->children)
            if (v->Is("var")) AddParams(*raw, *v, true);
          continue;
        }
        if (c->Is("var")) {
          AddParams(*raw, *c, nextByRef);
          nextByRef = false;
        }
      }
    }
    if (isFunc) {
      std::string resolved;
      // A function without a type returns a variant.
      TqsVarType t = typeNode ? ResolveType(typeNode->text, Start(*typeNode), &resolved) : fvtVariant;
      raw->Typ = t;
      raw->TypeName = resolved;
      // Result is a local of the function; the function's name as an assignment target is
      // redirected to it by CompileTarget.
      raw->result = DeclareVar(cur_, "Result", t, resolved, n.pos);
      raw->RefItem = raw->result;
    }
    cur_ = saved;
    curProc_ = savedProc;
    // Queued after the header so that every name in the whole program is declared before any body
    // compiles.
    pendingBodies_.emplace_back(raw, &n);
  }

  void AddParams(TqsProcVariable& proc, const SyntaxNode& var, bool byRef) {
    std::vector<TqsVariable*> made;
    bool ref = byRef;
    // CompileVar can also set ref, when the var node carries its own varparam child.
    CompileVar(var, nullptr, &made, &ref);
    for (TqsVariable* v : made) {
      v->IsVarParam = ref;
      proc.params.push_back(v);
    }
  }

  void CompileBody(TqsProcVariable* proc, const SyntaxNode& n) {
    TqsScript* saved = cur_;
    TqsProcVariable* savedProc = curProc_;
    // The enclosing with scopes are moved out and cleared, so no with of the surrounding code
    // applies inside a body; they are put back at the end.
    auto savedWiths = std::move(withs_);
    withs_.clear();
    cur_ = proc->Prog.get();
    curProc_ = proc;
    // Nested procedures are declared before the body compiles, so the body can call them; their
    // own bodies are queued.
    DeclareProcs(n, cur_);
    auto body = NewList(n.pos);
    for (const auto& c : n.children) {
      // Header children were handled by DeclareProc.
      if (c->Is("name") || c->Is("parameters") || c->Is("type")) continue;
      CompileElement(*c, *body);
    }
    proc->body = std::move(body);
    // Set only after the body is fully compiled; an error before this leaves it unset.
    proc->bodyCompiled = true;
    cur_ = saved;
    curProc_ = savedProc;
    withs_ = std::move(savedWiths);
  }

  // ---- statements --------------------------------------------------------------------------------

  void CompileElements(const SyntaxNode& parent, StmtList& list) {
    for (const auto& c : parent.children) CompileElement(*c, list);
  }

  std::unique_ptr<StmtList> CompileBlock(const SyntaxNode& parent, size_t from = 0) {
    auto l = NewList(parent.pos);
    // Starts at `from`, so callers can skip a loop's header children.
    for (size_t i = from; i < parent.Count(); ++i) CompileElement(parent[i], *l);
    // A body that is one compound statement needs no list around it.
    if (l->items.size() == 1)
      if (auto* inner = dynamic_cast<StmtList*>(l->items[0].get())) {
        // Ownership is taken from the slot before it is released, so the inner list survives when
        // l is destroyed. Example: `then begin x := 1 end` yields the begin's own list instead of
        // a list holding it.
        std::unique_ptr<StmtList> only(inner);
        l->items[0].release();
        return only;
      }
    return l;
  }

  std::unique_ptr<StmtList> CompileOne(const SyntaxNode* n) {
    // A missing node yields a null list rather than an error.
    if (!n) return nullptr;
    auto l = NewList(n->pos);
    CompileElement(*n, *l);
    return l;
  }

  void CompileElement(const SyntaxNode& n, StmtList& list) {
    // Element kinds are compared lowercased.
    const std::string k = Lower(n.name);
    // Types and procedures are declared elsewhere; name and parameters belong to procedure
    // headers.
    if (k == "types" || k == "procedure" || k == "function" || k == "name" || k == "parameters") return;
    // A var element can add array-creation and initial-value statements to the list; a const
    // element adds none.
    if (k == "var") return CompileVar(n, &list);
    if (k == "const") return CompileConst(n);
    if (k == "uses") {
      std::string savedUnit = unit_;
      // Elements of a used unit are stamped with that unit's name; unit_ is restored afterwards
      // even though the elements stay in the same list.
      if (!n.unit.empty()) unit_ = n.unit;
      CompileElements(n, list);
      unit_ = savedUnit;
      return;
    }
    // Each block kind keeps its own nested list, so it stays one statement in its parent.
    if (k == "compoundstmt" || k == "thenstmt" || k == "elsestmt" || k == "finallystmt" || k == "exceptstmt") {
      auto inner = NewList(n.pos);
      CompileElements(n, *inner);
      list.items.push_back(std::move(inner));
      return;
    }
    list.items.push_back(CompileStatement(n, k));
  }

  StmtPtr CompileStatement(const SyntaxNode& n, const std::string& k) {
    if (k == "assignstmt") return CompileAssign(n);
    if (k == "callstmt") return CompileCall(n);
    if (k == "ifstmt") {
      auto s = std::make_unique<IfStmt>();
      Init(s.get(), n.pos);
      const SyntaxNode* e = n.Find("expr");
      if (!e) Fail(n.pos, "qsExprExpected", "Expression expected");
      // The if needs an expression; either branch may be missing.
      s->cond = CompileExpr(e, e->pos);
      if (const SyntaxNode* t = n.Find("thenstmt")) s->thenPart = CompileBlock(*t);
      if (const SyntaxNode* el = n.Find("elsestmt")) s->elsePart = CompileBlock(*el);
      return s;
    }
    if (k == "casestmt") return CompileCase(n);
    if (k == "whilestmt") {
      auto s = std::make_unique<WhileStmt>();
      Init(s.get(), n.pos);
      // The condition is the first expression child; every child after it is the body.
      size_t i = IndexOf(n, "expr");
      s->cond = CompileExpr(&n[i], n[i].pos);
      s->body = CompileBlock(n, i + 1);
      return s;
    }
    if (k == "repeatstmt") {
      auto s = std::make_unique<RepeatStmt>();
      Init(s.get(), n.pos);
      size_t last = n.Count();
      // The condition is the last expression child; everything before it forms the body, so a bare
      // expression statement inside the body is not mistaken for the condition.
      for (size_t i = 0; i < n.Count(); ++i)
        if (n[i].Is("expr")) last = i;
      if (last == n.Count()) Fail(n.pos, "qsExprExpected", "Expression expected");
      s->body = NewList(n.pos);
      for (size_t i = 0; i < last; ++i) CompileElement(n[i], *s->body);
      s->cond = CompileExpr(&n[last], n[last].pos);
      // Only the presence of an `inverse` child matters; the element itself compiles to an empty
      // statement.
      s->inverse = n.Find("inverse") != nullptr;
      return s;
    }
    if (k == "forstmt") return CompileFor(n);
    if (k == "vbforstmt") return CompileVbFor(n);
    if (k == "cppforstmt") return CompileCppFor(n);
    if (k == "trystmt") {
      auto s = std::make_unique<TryStmt>();
      Init(s.get(), n.pos);
      s->body = NewList(n.pos);
      // Every child except the handler goes into the protected body; if both a finally and an
      // except child exist, the later one is kept.
      for (const auto& c : n.children) {
        if (c->Is("finallystmt") || c->Is("exceptstmt")) {
          s->isFinally = c->Is("finallystmt");
          s->handler = CompileBlock(*c);
        } else {
          CompileElement(*c, *s->body);
        }
      }
      // Null when these names are not declared as variables in the visible scope.
      s->excClass = FindVariable("ExceptionClassName");
      s->excMessage = FindVariable("ExceptionMessage");
      return s;
    }
    // Flow statements only set a pending flag in the run state; the enclosing loop or procedure
    // acts on it.
    if (k == "break") return MakeFlow(n, RunState::kBreak);
    if (k == "continue") return MakeFlow(n, RunState::kContinue);
    if (k == "exit") return MakeFlow(n, RunState::kExit);
    if (k == "return") {
      auto s = std::make_unique<ReturnStmt>();
      Init(s.get(), n.pos);
      if (const SyntaxNode* e = n.Find("expr")) s->value = CompileExpr(e, e->pos);
      // Null at main level; `return x` there has no Result to receive the value.
      s->result = curProc_ ? curProc_->result : nullptr;
      return s;
    }
    if (k == "with") return CompileWith(n);
    if (k == "delete") {
      auto s = std::make_unique<DeleteStmt>();
      Init(s.get(), n.pos);
      const SyntaxNode* d = n.Find("dsgn");
      if (!d) Fail(n.pos, "qsExprExpected", "Expression expected");
      s->object = CompileDesignator(*d, false);
      // The delete statement is given the root script.
      s->root = main_->Root();
      return s;
    }
    // `inverse` reaches here when it is not inside a repeat body handled above, and compiles to
    // nothing.
    if (k == "empty" || k == "inverse") {
      auto s = std::make_unique<EmptyStmt>();
      Init(s.get(), n.pos);
      return s;
    }
    if (k == "expr") {
      // A bare expression (C-style `x;`).
      auto s = std::make_unique<CallStmt>();
      Init(s.get(), n.pos);
      s->call = CompileExpr(&n, n.pos);
      return s;
    }
    // Any element kind not listed above is an error.
    FailNamed(n.pos, "qsUnknownElement", "Unknown syntax element: ", n.name);
  }

  StmtPtr MakeFlow(const SyntaxNode& n, std::uint8_t flag) {
    auto s = std::make_unique<FlowStmt>(flag);
    Init(s.get(), n.pos);
    return s;
  }

  // Only ever asked for expressions, hence the fixed message.
  size_t IndexOf(const SyntaxNode& n, const char* kind) {
    for (size_t i = 0; i < n.Count(); ++i)
      if (n[i].Is(kind)) return i;
    Fail(n.pos, "qsExprExpected", "Expression expected");
  }

  TqsVariable* FindVariable(const std::string& name) {
    TqsCustomVariable* e = cur_->Find(name);
    // Entries of any other kind, such as procedures, count as not found.
    return e && e->Kind() == TqsEntryKind::Variable ? static_cast<TqsVariable*>(e) : nullptr;
  }

  StmtPtr CompileAssign(const SyntaxNode& n) {
    auto s = std::make_unique<AssignStmt>();
    Init(s.get(), n.pos);
    const SyntaxNode* d = n.Find("dsgn");
    const SyntaxNode* e = n.Find("expr");
    if (!d || !e) Fail(n.pos, "qsExprExpected", "Expression expected");
    // The target is compiled before the value, so a function's own name is read as its Result only
    // on the left side.
    s->target = CompileTarget(*d);
    s->value = CompileExpr(e, e->pos);
    // `direct` marks a plain, writable variable of Integer or Variant type.
    if (TqsVariable* v = s->target->AsVariable())
      if ((v->Typ == fvtInt || v->Typ == fvtVariant) && !v->IsReadOnly && dynamic_cast<VarExpr*>(s->target.get()))
        s->direct = v;
    if (const SyntaxNode* m = n.Find("modificator")) {
      // `+=`, `-=`, `*=`; any other modifier text is taken as `/=`. Compound assignments skip the
      // static type check.
      s->modifier = m->text == "+" ? opPlus : m->text == "-" ? opMinus : m->text == "*" ? opMul : opDivFloat;
    } else {
      CheckAssignTypes(s->target->type, s->value->type, e->pos);
    }
    MarkAppend(*s);
    // A plain assignment to a direct target becomes a DirectAssignStmt chosen from the value
    // expression; assignments that append or use a modifier stay AssignStmts.
    if (s->direct && s->modifier == opNone && !s->appendTo) {
      std::unique_ptr<DirectAssignStmt> d = MakeDirectAssign(s->value.get());
      Init(d.get(), n.pos);
      d->target = std::move(s->target);
      d->value = std::move(s->value);
      d->direct = s->direct;
      return StmtPtr(std::move(d));
    }
    return s;
  }

  // `s := s + t` (or `&`, or `s += t`) on a text variable can grow the text in place, when reading t
  // cannot change s.
  void MarkAppend(AssignStmt& s) {
    // Only a plain, writable variable target can append.
    auto* target = dynamic_cast<VarExpr*>(s.target.get());
    if (!target || target->var->IsReadOnly) return;
    TqsVariable* v = target->var;
    if (v->Typ != fvtString && v->Typ != fvtVariant) return;
    Expr* added = nullptr;
    // `s += t`: the whole value is what is added.
    if (s.modifier == opPlus) {
      added = s.value.get();
    } else if (s.modifier == opNone) {
      // `s := s + t` or `s := s & t` qualifies; `s := t + s` does not, because the target must be
      // the left operand.
      auto* b = dynamic_cast<BinaryExpr*>(s.value.get());
      if (!b || (b->op != opPlus && b->op != opStrCat)) return;
      auto* left = dynamic_cast<VarExpr*>(b->left.get());
      if (!left || left->var != v) return;
      added = b->right.get();
    }
    // Other modifiers (-=, *=, /=) leave added null. appendValue points into s.value, which s
    // keeps owning.
    if (!added || !added->pure) return;
    s.appendTo = v;
    s.appendValue = added;
  }

  void CheckAssignTypes(TqsVarType to, TqsVarType from, const TextPos& pos) {
    // Any variant side is accepted here and checked when it runs.
    if (to == fvtVariant || from == fvtVariant) return;
    // Examples: Integer := Float and Float := Int64 pass as numeric; String := Char passes as
    // text; String := Integer and Boolean := Integer fail.
    bool ok = (IsNumeric(to) && IsNumeric(from)) || (IsText(to) && IsText(from)) || to == from ||
              (to == fvtFloat && from == fvtInt64) || (IsText(to) && from == fvtChar);
    if (to == fvtClass && from != fvtClass) ok = false;
    if (!ok) Fail(pos, "qsIncompatible", "Incompatible types");
  }

  // An assignment target: a function's own name stands for its Result.
  ExprPtr CompileTarget(const SyntaxNode& d) {
    // Example: inside function Sum, `sum := 5` assigns Sum's Result; only a one-step designator
    // matches, compared case-insensitively.
    if (curProc_ && curProc_->result && d.Count() == 1 && d[0].Is("node") &&
        Lower(d[0].text) == Lower(curProc_->Name)) {
      return std::make_unique<VarExpr>(curProc_->result);
    }
    ExprPtr t = CompileDesignator(d, false);
    // Calls, constants and read-only values are refused.
    if (!t->Assignable()) Fail(d.pos, "qsLeftSide", "Left side cannot be assigned to");
    return t;
  }

  StmtPtr CompileCall(const SyntaxNode& n) {
    auto s = std::make_unique<CallStmt>();
    Init(s.get(), n.pos);
    const SyntaxNode* d = n.Find("dsgn");
    if (!d) Fail(n.pos, "qsExprExpected", "Expression expected");
    if (const SyntaxNode* m = n.Find("modificator")) {
      // `x++` / `x--`: the designator must be assignable, and incDec gives the step, -1 for "-"
      // and +1 otherwise.
      s->call = CompileTarget(*d);
      s->incDec = m->text == "-" ? -1 : 1;
    } else {
      // The call-statement flag is ignored by CompileDesignator.
      s->call = CompileDesignator(*d, true);
    }
    return s;
  }

  StmtPtr CompileCase(const SyntaxNode& n) {
    struct CCase : CaseStmt {
      bool swallowBreak = false;
      // In C-like languages a `break` ending a branch leaves only the case; the flag is cleared
      // after the case runs, so an enclosing loop does not also stop.
      void Exec() override {
        CaseStmt::Exec();
        if (swallowBreak) st->pending &= static_cast<std::uint8_t>(~RunState::kBreak);
      }
    };
    auto s = std::make_unique<CCase>();
    Init(s.get(), n.pos);
    s->swallowBreak = cLike_;
    // The selector is the first expression child.
    size_t i = IndexOf(n, "expr");
    s->selector = CompileExpr(&n[i], n[i].pos);
    size_t lastSel = i;
    for (size_t j = i + 1; j < n.Count(); ++j) {
      if (!n[j].Is("caseselector")) continue;
      lastSel = j;
      const SyntaxNode& sel = n[j];
      const SyntaxNode* set = sel.Find("set");
      if (!set) Fail(sel.pos, "qsExprExpected", "Expression expected");
      auto setExpr = CompileSet(*set);
      auto body = NewList(sel.pos);
      // Every child of a selector except its set is a statement of that branch.
      for (const auto& c : sel.children)
        if (c.get() != set) CompileElement(*c, *body);
      s->branches.emplace_back(std::move(setExpr), std::move(body));
    }
    // Children after the last selector form the else part; with no selectors at all, everything
    // after the selector expression does.
    if (lastSel + 1 < n.Count()) s->elsePart = CompileBlock(n, lastSel + 1);
    return s;
  }

  TqsVariable* CounterVar(const SyntaxNode& ident) {
    TqsCustomVariable* e = cur_->Find(ident.text);
    // Without required declarations an unknown counter is declared on the spot as a variant.
    if (!e && !needDeclare_) e = DeclareVar(cur_, ident.text, fvtVariant, "Variant", Start(ident));
    if (!e) FailNamed(Start(ident), "qsUndeclared", "Undeclared identifier: ", ident.text);
    // The counter must be a writable variable of numeric or variant type; a constant or a string
    // fails.
    if (e->Kind() != TqsEntryKind::Variable || e->IsReadOnly ||
        !(IsNumeric(e->Typ) || e->Typ == fvtVariant))
      Fail(Start(ident), "qsForVar", "For loop variable must be numeric variable");
    return static_cast<TqsVariable*>(e);
  }

  StmtPtr CompileFor(const SyntaxNode& n) {
    auto s = std::make_unique<ForStmt>();
    Init(s.get(), n.pos);
    const SyntaxNode* ident = n.Find("ident");
    if (!ident) Fail(n.pos, "qsIdentExpected", "Identifier expected");
    s->counter = CounterVar(*ident);
    std::vector<size_t> exprs;
    size_t bodyFrom = n.Count();
    for (size_t i = 0; i < n.Count(); ++i) {
      // Only the first two expressions are bounds. Example: `for i := 1 to 10 do S` has children
      // ident, expr, expr, S, so the body starts at S.
      if (n[i].Is("expr") && exprs.size() < 2) {
        exprs.push_back(i);
        if (exprs.size() == 2) bodyFrom = i + 1;
      } else if (n[i].Is("downto")) {
        // A downto child anywhere counts the loop downward.
        s->down = true;
      }
    }
    if (exprs.size() < 2) Fail(n.pos, "qsExprExpected", "Expression expected");
    s->from = CompileExpr(&n[exprs[0]], n[exprs[0]].pos);
    s->to = CompileExpr(&n[exprs[1]], n[exprs[1]].pos);
    s->body = CompileBlock(n, bodyFrom);
    return s;
  }

  StmtPtr CompileVbFor(const SyntaxNode& n) {
    auto s = std::make_unique<VbForStmt>();
    Init(s.get(), n.pos);
    const SyntaxNode* ident = n.Find("ident");
    if (!ident) Fail(n.pos, "qsIdentExpected", "Identifier expected");
    s->counter = CounterVar(*ident);
    std::vector<const SyntaxNode*> exprs;
    auto body = NewList(n.pos);
    for (const auto& c : n.children) {
      if (c->Is("ident")) continue;
      // Up to three expressions (from, to, step) are taken until the first body statement appears;
      // an expression after that is a body statement.
      if (c->Is("expr") && exprs.size() < 3 && body->items.empty()) exprs.push_back(c.get());
      else CompileElement(*c, *body);
    }
    if (exprs.size() < 2) Fail(n.pos, "qsExprExpected", "Expression expected");
    s->from = CompileExpr(exprs[0], exprs[0]->pos);
    s->to = CompileExpr(exprs[1], exprs[1]->pos);
    // Without a step expression, s->step stays unset.
    if (exprs.size() > 2) s->step = CompileExpr(exprs[2], exprs[2]->pos);
    s->body = std::move(body);
    return s;
  }

  StmtPtr CompileCppFor(const SyntaxNode& n) {
    auto s = std::make_unique<CppForStmt>();
    Init(s.get(), n.pos);
    // The condition is the first expression child and is required. Example: `for (i = 0; i < n;
    // i++) x;` gives init [i = 0], cond i < n, step [i++] and body x.
    size_t e = IndexOf(n, "expr");
    s->init = NewList(n.pos);
    for (size_t i = 0; i < e; ++i) CompileElement(n[i], *s->init);
    s->cond = CompileExpr(&n[e], n[e].pos);
    s->step = NewList(n.pos);
    // Exactly one element after the condition is the step.
    if (e + 1 < n.Count()) CompileElement(n[e + 1], *s->step);
    // The body starts two children after the condition, so it assumes a step element is present.
    s->body = CompileBlock(n, e + 2);
    return s;
  }

  StmtPtr CompileWith(const SyntaxNode& n) {
    std::vector<const SyntaxNode*> objs;
    size_t i = 0;
    // Leading designator children are the with-objects; the rest is the body.
    for (; i < n.Count() && n[i].Is("dsgn"); ++i) objs.push_back(&n[i]);
    if (objs.empty()) Fail(n.pos, "qsExprExpected", "Expression expected");
    size_t pushed = 0;
    std::vector<std::unique_ptr<WithStmt>> chain;
    for (const SyntaxNode* d : objs) {
      auto w = std::make_unique<WithStmt>();
      Init(w.get(), d->pos);
      w->object = CompileDesignator(*d, false);
      TqsVarType t = w->object->type;
      // The object must be a class or a variant; a variant one gives a null cls, so its members
      // are looked up only at run time.
      if (t != fvtClass && t != fvtVariant) Fail(d->pos, "qsClassRequired", "Class type required");
      TqsClassVariable* cls = t == fvtClass ? cur_->FindClass(w->object->typeName) : nullptr;
      // The hidden variable is declared in the current scope so the body can read the object
      // without evaluating its designator again.
      w->hidden = DeclareVar(cur_, "__with" + std::to_string(++hiddenCount_), fvtVariant, "Variant", d->pos);
      // Scopes are pushed before the body compiles, so names inside it resolve against these
      // objects, and popped right after.
      withs_.push_back({w->hidden, cls});
      ++pushed;
      chain.push_back(std::move(w));
    }
    auto body = CompileBlock(n, i);
    withs_.resize(withs_.size() - pushed);
    // Nest: the last with holds the body, each earlier one holds the next.
    for (size_t k = chain.size(); k-- > 0;) {
      // Example: `with a, b do S` becomes With(a){ With(b){ S } }; the last with takes the body
      // and each earlier one gets a list holding the next.
      chain[k]->body = std::move(body);
      body = NewList(n.pos);
      if (k > 0) body->items.push_back(std::move(chain[k]));
    }
    return std::move(chain[0]);
  }

  // ---- expressions -------------------------------------------------------------------------------

  std::string SourceOf(const SyntaxNode& e) {
    // Needs both the start and the end position of the node; otherwise no text is given.
    if (!e.pos.Valid() || !e.pos1.Valid()) return std::string();
    auto offset = [&](const TextPos& p) -> size_t {
      // Lines and columns are 1-based, columns in characters; a line past the last gives the end
      // of the source.
      size_t line = static_cast<size_t>(p.line - 1);
      if (line >= lineStarts_.size()) return source_->size();
      size_t start = lineStarts_[line];
      return OffsetOfChar(CharsBefore(start) + static_cast<size_t>(std::max(0, p.column - 1)));
    };
    size_t a = offset(e.pos), b = offset(e.pos1);
    if (b <= a) return std::string();
    // Used as an expression's source text and as a macro method's argument.
    std::string s = source_->substr(a, b - a);
    size_t f = s.find_first_not_of(" \t\r\n"), l = s.find_last_not_of(" \t\r\n");
    return f == std::string::npos ? std::string() : s.substr(f, l - f + 1);
  }

  ExprPtr CompileExpr(const SyntaxNode* e, const TextPos& pos) {
    // Parsing treats a bare operand as a one-item expression starting at the lowest-binding level.
    if (!e->Is("expr")) {
      // A single operand given without its expression wrapper.
      std::vector<const SyntaxNode*> one{e};
      size_t i = 0;
      return ParseLevel(one, i, 4, pos);
    }
    // The parser gives an expression as a flat run of operands and operator tokens; precedence is
    // applied here, starting at level 4, the loosest.
    std::vector<const SyntaxNode*> items;
    for (const auto& c : e->children) items.push_back(c.get());
    if (items.empty()) Fail(pos, "qsExprExpected", "Expression expected");
    size_t i = 0;
    ExprPtr r = ParseLevel(items, i, 4, e->pos);
    // Items left after a full parse, such as a stray operand, are an error at that item.
    if (i != items.size()) Fail(items[i]->pos, "qsExprExpected", "Expression expected");
    r->source = SourceOf(*e);
    return r;
  }

  TqsOperatorType PeekOp(const std::vector<const SyntaxNode*>& items, size_t i) {
    // Anything that is not an operator token ends the current level.
    if (i >= items.size() || !items[i]->Is("op")) return opNone;
    return OpFromText(items[i]->text);
  }

  // Operators of one level nest this deep as a tree; longer runs become a ChainExpr, so that
  // neither running nor freeing the expression recurses once per operator.
  static constexpr int kChainAfter = 16;

  // Builds left-associative trees one level at a time, from level 4 (comparisons) down to level 2
  // (multiplicative), then unary operands.
  ExprPtr ParseLevel(const std::vector<const SyntaxNode*>& items, size_t& i, int level, const TextPos& pos) {
    if (level < 2) return ParseUnary(items, i, pos);
    ExprPtr left = ParseLevel(items, i, level - 1, pos);
    std::unique_ptr<ChainExpr> chain;
    int run = 0;
    for (;;) {
      TqsOperatorType op = PeekOp(items, i);
      // An operator of another level ends this one; the caller at its own level picks it up.
      if (op == opNone || Priority(op) != level) break;
      TextPos opPos = Start(*items[i]);
      ++i;
      ExprPtr input;
      // From the 17th operator at one level on, each finished left side is moved into the chain
      // and replaced by a ChainInput reading a new slot; slot k stands for the value before step
      // k. Example: with 18 pluses, first is the 16-operator tree, then two steps follow.
      if (++run > kChainAfter) {
        if (!chain) {
          chain = std::make_unique<ChainExpr>();
          chain->st = st_;
          chain->pure = left->pure;
          chain->pos = left->pos;
          chain->first = std::move(left);
        } else {
          chain->steps.push_back(std::move(left));
        }
        chain->slots.push_back(std::make_unique<Value>());
        input = std::make_unique<ChainInput>(chain->slots.back().get());
        const Expr& prev = chain->steps.empty() ? *chain->first : *chain->steps.back();
        // The input takes the static type of the expression it stands for, so MakeBinary checks
        // types as it would have without the chain.
        input->type = prev.type;
        input->typeName = prev.typeName;
      } else {
        input = std::move(left);
      }
      // `is` and `as` take a class name, not an expression, as their right side.
      if (op == opIs || op == opAs) {
        left = MakeIs(std::move(input), items, i, opPos, op == opAs);
        continue;
      }
      ExprPtr right = ParseLevel(items, i, level - 1, pos);
      // The chain is pure only while every right operand is.
      if (chain) chain->pure = chain->pure && right->pure;
      left = MakeBinary(op, std::move(input), std::move(right), opPos);
    }
    if (!chain) return left;
    chain->type = left->type;
    chain->typeName = left->typeName;
    chain->steps.push_back(std::move(left));
    return chain;
  }

  ExprPtr ParseUnary(const std::vector<const SyntaxNode*>& items, size_t& i, const TextPos& pos) {
    if (i >= items.size()) Fail(pos, "qsExprExpected", "Expression expected");
    TqsOperatorType op = PeekOp(items, i);
    // Prefix operators recurse, so `not not x` works, and bind tighter than any binary level: `-a
    // * b` negates only a.
    if (op == opNot || op == opUnMinus) {
      TextPos p = Start(*items[i]);
      ++i;
      ExprPtr operand = ParseUnary(items, i, pos);
      // `not` takes Boolean, numeric or variant; unary minus takes numeric or variant.
      if (op == opNot && operand->type != fvtVariant && operand->type != fvtBool && !IsNumeric(operand->type))
        Fail(p, "qsIncompatible", "Incompatible types");
      if (op == opUnMinus && operand->type != fvtVariant && !IsNumeric(operand->type))
        Fail(p, "qsIncompatible", "Incompatible types");
      auto u = std::make_unique<UnaryExpr>();
      u->op = op;
      u->pure = operand->pure;
      u->type = operand->type;
      u->typeName = operand->typeName;
      u->pos = ToPos(p);
      u->operand = std::move(operand);
      return u;
    }
    // A bracket restarts at level 4 and must be closed before the outer level goes on.
    if (op == opLeftBracket) {
      ++i;
      ExprPtr inner = ParseLevel(items, i, 4, pos);
      if (PeekOp(items, i) != opRightBracket) Fail(pos, "qsBracket", "')' expected");
      ++i;
      return inner;
    }
    // An operator where an operand belongs, such as a second `*`, is an error.
    if (items[i]->Is("op")) Fail(items[i]->pos, "qsExprExpected", "Expression expected");
    return CompileOperand(*items[i++]);
  }

  // `x is TFoo` and the checked cast `x as TFoo`: the right operand must name a class.
  ExprPtr MakeIs(ExprPtr left, const std::vector<const SyntaxNode*>& items, size_t& i, const TextPos& pos,
                 bool isAs) {
    // The right side must be a one-name designator naming a class.
    if (i >= items.size() || !items[i]->Is("dsgn") || items[i]->Count() != 1)
      Fail(pos, "qsClassRequired", "Class type required");
    const SyntaxNode& d = *items[i++];
    TqsClassVariable* cls = cur_->FindClass(d[0].text);
    // A known name that is not a class gives "Class type required"; an unknown one gives
    // "Undeclared identifier".
    if (!cls && cur_->Find(d[0].text)) Fail(d.pos, "qsClassRequired", "Class type required");
    if (!cls) FailNamed(d.pos, "qsUndeclared", "Undeclared identifier: ", d[0].text);
    // Only a class or a variant can be tested or cast.
    if (left->type != fvtVariant && left->type != fvtClass) Fail(pos, "qsIncompatible", "Incompatible types");
    if (isAs) {
      auto c = std::make_unique<AsExpr>();
      c->object = std::move(left);
      c->cls = cls;
      // The result of `as` has the named class as its static type.
      c->type = fvtClass;
      c->typeName = cls->Name;
      c->pos = ToPos(pos);
      return c;
    }
    auto e = std::make_unique<IsExpr>();
    e->object = std::move(left);
    e->cls = cls;
    e->type = fvtBool;
    e->pos = ToPos(pos);
    return e;
  }

  // Checks the operand types first, then works out the result type. Examples: Integer + Float
  // gives Float; Integer / Integer gives Float; Integer + Int64 gives Int64; Int64 + Integer keeps
  // the left type; Enum + Integer gives Integer.
  ExprPtr MakeBinary(TqsOperatorType op, ExprPtr left, ExprPtr right, const TextPos& pos) {
    TqsVarType lt = left->type, rt = right->type;
    CheckTypes(op, lt, rt, pos);
    TqsVarType result = lt;
    if (IsComparison(op)) result = fvtBool;
    else if (op == opDivFloat) result = fvtFloat;
    else if (lt == fvtVariant || rt == fvtVariant) result = fvtVariant;
    else if ((lt == fvtInt || lt == fvtInt64 || lt == fvtEnum) && rt == fvtFloat) result = fvtFloat;
    else if (lt == fvtInt && rt == fvtInt64) result = fvtInt64;
    else if (lt == fvtEnum) result = fvtInt;
    else if (op == opStrCat) result = fvtString;
    if (op == opIn) {
      auto in = std::make_unique<InExpr>();
      // A literal set on the right is remembered as well as owned.
      if (auto* set = dynamic_cast<SetExpr*>(right.get())) in->literal = set;
      in->value = std::move(left);
      in->set = std::move(right);
      in->type = fvtBool;
      in->pos = ToPos(pos);
      return in;
    }
    // `and` and `or` on two Booleans short-circuit; on any other types they go through MakeBinOp.
    if ((op == opAnd || op == opOr) && lt == fvtBool && rt == fvtBool) {
      auto sc = std::make_unique<ShortCircuitExpr>();
      sc->isAnd = op == opAnd;
      sc->left = std::move(left);
      sc->right = std::move(right);
      sc->type = fvtBool;
      sc->pos = ToPos(pos);
      return sc;
    }
    auto b = MakeBinOp(op, left.get(), right.get());
    // A binary expression is pure only if both operands are.
    b->pure = left->pure && right->pure;
    b->left = std::move(left);
    b->right = std::move(right);
    b->type = result;
    b->pos = ToPos(pos);
    return b;
  }

  void CheckTypes(TqsOperatorType op, TqsVarType lt, TqsVarType rt, const TextPos& pos) {
    // Languages without declarations work on variants throughout: "a" + 1 is text there.
    if (!needDeclare_) return;
    // `in`, and any variant operand, are left for run time.
    if (op == opIn || lt == fvtVariant || rt == fvtVariant) return;
    bool ok = true;
    bool cmp = IsComparison(op);
    // Boolean operands allow only logic and comparisons, and only with another Boolean.
    if (lt == fvtBool) {
      ok = (op == opEq || op == opNonEq || op == opOr || op == opXor || op == opAnd || cmp) && rt == fvtBool;
    } else if (IsText(lt)) {
      // Text allows comparisons and + with text; strcat takes any right side. Example: 'a' - 'b'
      // fails.
      ok = (cmp || op == opPlus || op == opStrCat) && (IsText(rt) || op == opStrCat);
    } else if (lt == fvtClass || lt == fvtArray) {
      // Classes and arrays allow only = and <> with a class or array.
      ok = (op == opEq || op == opNonEq) && (rt == fvtClass || rt == fvtArray);
    } else if (IsNumeric(lt)) {
      ok = IsNumeric(rt) || (op == opStrCat);
      // Float refuses integer-only operators: div, mod, shifts and bitwise logic.
      if (ok && lt == fvtFloat && (op == opDivInt || op == opMod || op == opShl || op == opShr || op == opAnd ||
                                   op == opOr || op == opXor))
        ok = false;
    }
    if (!ok) Fail(pos, "qsIncompatible", "Incompatible types");
  }

  std::unique_ptr<SetExpr> CompileSet(const SyntaxNode& set) {
    auto s = std::make_unique<SetExpr>();
    s->pos = ToPos(set.pos);
    s->type = fvtArray;
    for (size_t i = 0; i < set.Count(); ++i) {
      const SyntaxNode& c = set[i];
      if (c.Is("range")) {
        // A range must follow an item that has no upper bound yet and must be followed by one.
        // Example: `[1, 3..5]` gives items {1, none} and {3, 5}.
        if (s->items.empty() || s->items.back().hi || i + 1 >= set.Count())
          Fail(c.pos, "qsExprExpected", "Expression expected");
        ++i;
        s->items.back().hi = CompileExpr(&set[i], set[i].pos);
        continue;
      }
      s->items.push_back({CompileExpr(&c, c.pos), nullptr});
    }
    // Set expressions are typed as arrays.
    return s;
  }

  ExprPtr CompileOperand(const SyntaxNode& n) {
    if (n.Is("number")) return Number(n);
    if (n.Is("string")) {
      std::string t = n.text;
      // Surrounding single quotes are stripped; nothing else in the text changes.
      if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
      auto c = std::make_unique<ConstExpr>(Value(std::move(t)));
      c->type = fvtString;
      c->pos = ToPos(n.pos);
      return c;
    }
    if (n.Is("dsgn")) return CompileDesignator(n, false);
    if (n.Is("set")) return CompileSet(n);
    if (n.Is("expr")) return CompileExpr(&n, n.pos);
    if (n.Is("new")) {
      const SyntaxNode* d = n.Find("dsgn");
      if (!d || d->Count() == 0) Fail(n.pos, "qsExprExpected", "Expression expected");
      TqsClassVariable* cls = cur_->FindClass((*d)[0].text);
      if (!cls) FailNamed(d->pos, "qsUndeclared", "Undeclared identifier: ", (*d)[0].text);
      // Only the first step's arguments are used, and the class is built with no constructor
      // method.
      auto steps = Steps(*d);
      return MakeConstructor(cls, nullptr, steps[0], d->pos);
    }
    FailNamed(n.pos, "qsUnknownElement", "Unknown syntax element: ", n.name);
  }

  ExprPtr Number(const SyntaxNode& n) {
    const std::string& t = n.text;
    Value v;
    std::int64_t i;
    // Text without '.', 'e' or 'E' is tried as an integer first.
    bool isInt = !t.empty() && t.find_first_of(".eE") == std::string::npos;
    // A leading '$' forces the integer path even when the text contains an 'e' or 'E'.
    if (!t.empty() && t[0] == '$') isInt = true;
    if (isInt && ParseInteger(t, i)) {
      v = Value::FromInteger(i);
    } else if (isInt && t[0] != '$') {
      double d;
      if (!ParseTolerantFloat(t, d)) Fail(n.pos, "qsBadNumber", "Invalid number '" + t + "'");
      v = Value(d);
    } else {
      double d;
      if (!ParseTolerantFloat(t, d)) Fail(n.pos, "qsBadNumber", "Invalid number '" + t + "'");
      v = Value(d);
    }
    auto c = std::make_unique<ConstExpr>(v);
    // The static type follows the kind of value produced: Double gives Float, Int64 gives Int64,
    // anything else Integer.
    c->type = v.Kind() == ValueKind::Double ? fvtFloat : v.Kind() == ValueKind::Int64 ? fvtInt64 : fvtInt;
    c->pos = ToPos(n.pos);
    return c;
  }

  std::vector<Step> Steps(const SyntaxNode& d) {
    std::vector<Step> steps;
    for (const auto& c : d.children) {
      if (c->Is("node")) {
        Step s;
        // An index step is a node whose text is "[".
        s.index = c->text == "[";
        s.name = c->text;
        s.pos = Start(*c);
        steps.push_back(std::move(s));
      } else if (c->Is("expr")) {
        if (steps.empty()) Fail(c->pos, "qsIdentExpected", "Identifier expected");
        // Expressions attach to the step before them, as arguments or indexes. Example: `a.b[i,
        // j].c(x)` gives steps a, b, [ (i, j), c (x).
        steps.back().exprs.push_back(c.get());
      }
    }
    // A designator must begin with a name, not an index.
    if (steps.empty() || steps[0].index) Fail(d.pos, "qsIdentExpected", "Identifier expected");
    return steps;
  }

  // Arguments for a call of an entry with the given parameters; fills defaults, checks `var`.
  template <class ParamAt>
  void CompileArgs(const Step& step, size_t count, ParamAt paramAt, bool isMacro, std::vector<ExprPtr>& args,
                   std::vector<Expr*>& varTargets) {
    // More arguments than parameters fail before anything compiles.
    if (step.exprs.size() > count) Fail(step.pos, "qsTooMany", "Too many actual parameters");
    // One slot per parameter; slots stay null except for by-reference ones.
    varTargets.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
      bool isVar;
      bool hasDefault;
      Value def;
      paramAt(i, isVar, hasDefault, def);
      if (i >= step.exprs.size()) {
        // Missing trailing arguments are filled from defaults; a missing one without a default
        // fails.
        if (!hasDefault) Fail(step.pos, "qsNotEnough", "Not enough actual parameters");
        args.push_back(std::make_unique<ConstExpr>(def));
        continue;
      }
      const SyntaxNode* e = step.exprs[i];
      if (isMacro) {
        // Macro methods receive each argument's source text as a string instead of a compiled
        // expression.
        auto c = std::make_unique<ConstExpr>(Value(SourceOf(*e)));
        c->type = fvtString;
        args.push_back(std::move(c));
        continue;
      }
      ExprPtr a = CompileExpr(e, e->pos);
      if (isVar) {
        // A by-reference argument must be assignable, and its expression is kept so it can be
        // written back.
        if (!a->Assignable()) Fail(e->pos, "qsVariableRequired", "Variable required");
        varTargets[i] = a.get();
      }
      args.push_back(std::move(a));
    }
  }

  ExprPtr MakeProcCall(TqsProcVariable* proc, const Step& step) {
    auto c = std::make_unique<ProcCallExpr>();
    c->proc = proc;
    c->pos = ToPos(step.pos);
    // A procedure call has variant type.
    c->type = proc->IsFunc ? proc->Typ : fvtVariant;
    c->typeName = proc->TypeName;
    CompileArgs(
        step, proc->params.size(),
        [&](size_t i, bool& isVar, bool& hasDefault, Value& def) {
          isVar = proc->params[i]->IsVarParam;
          hasDefault = proc->params[i]->IsOptional;
          def = proc->params[i]->DefValue;
        },
        false, c->args, c->varTargets);
    return c;
  }

  ExprPtr MakeHostCall(TqsMethodHelper* m, ExprPtr instance, TqsClassVariable* cls, const Step& step) {
    std::unique_ptr<HostCallExpr> c;
    // The length intrinsic gets its own node only when called without an instance.
    if (m->isLengthIntrinsic && !instance) c = std::make_unique<LengthExpr>();
    else c = std::make_unique<HostCallExpr>();
    c->method = m;
    c->instance = std::move(instance);
    c->cls = cls;
    c->pos = ToPos(step.pos);
    c->type = m->resultType;
    c->typeName = m->Decl.resultType;
    CompileArgs(
        step, m->Decl.params.size(),
        [&](size_t i, bool& isVar, bool& hasDefault, Value& def) {
          isVar = m->Decl.params[i].isVar;
          hasDefault = m->Decl.params[i].hasDefault;
          def = m->defaults[i];
        },
        m->IsMacro, c->args, c->varTargets);
    return c;
  }

  ExprPtr MakeConstructor(TqsClassVariable* cls, TqsMethodHelper* ctor, const Step& args, const TextPos& pos) {
    auto c = std::make_unique<ClassCallExpr>();
    c->cls = cls;
    c->ctor = ctor;
    // Objects are built against the root script.
    c->prog = main_->Root();
    c->pos = ToPos(pos);
    c->type = fvtClass;
    c->typeName = cls->Name;
    if (ctor) {
      CompileArgs(
          args, ctor->Decl.params.size(),
          [&](size_t i, bool& isVar, bool& hasDefault, Value& def) {
            isVar = ctor->Decl.params[i].isVar;
            hasDefault = ctor->Decl.params[i].hasDefault;
            def = ctor->defaults[i];
          },
          false, c->args, c->varTargets);
    } else {
      // Components take their owner; other classes take nothing.
      for (const SyntaxNode* e : args.exprs) c->args.push_back(CompileExpr(e, e->pos));
    }
    return c;
  }

  ExprPtr FromEntry(TqsCustomVariable* e, const Step& step, std::vector<Step>& steps, size_t& next) {
    // Turns the first step's entry into an expression; `next` is advanced only when a following
    // step is consumed.
    switch (e->Kind()) {
      case TqsEntryKind::Variable:
      case TqsEntryKind::Param: {
        // A variable or parameter cannot take arguments.
        if (!step.exprs.empty()) Fail(step.pos, "qsTooMany", "Too many actual parameters");
        auto v = std::make_unique<VarExpr>(static_cast<TqsVariable*>(e));
        v->pos = ToPos(step.pos);
        return v;
      }
      case TqsEntryKind::Proc: return MakeProcCall(static_cast<TqsProcVariable*>(e), step);
      case TqsEntryKind::Method: return MakeHostCall(static_cast<TqsMethodHelper*>(e), nullptr, nullptr, step);
      case TqsEntryKind::Class: {
        auto* cls = static_cast<TqsClassVariable*>(e);
        // A class name with exactly one argument and no following index is a cast, as in
        // `TFoo(x)`.
        if (step.exprs.size() == 1 && (next >= steps.size() || steps[next].index || true)) {
          if (next >= steps.size() || !steps[next].index) {
            auto c = std::make_unique<ClassCallExpr>();
            c->cls = cls;
            c->isCast = true;
            c->prog = main_->Root();
            c->args.push_back(CompileExpr(step.exprs[0], step.exprs[0]->pos));
            c->pos = ToPos(step.pos);
            c->type = fvtClass;
            c->typeName = cls->Name;
            return c;
          }
        }
        // `TFoo.Create(...)`: a constructor method, or any member named create, builds an object;
        // another method is called on the class itself; an unknown member fails.
        if (next < steps.size() && !steps[next].index) {
          const Step& member = steps[next++];
          TqsCustomVariable* m = cls->FindMember(member.name);
          auto* ctor = m && m->Kind() == TqsEntryKind::Method && static_cast<TqsMethodHelper*>(m)->IsConstructor
                           ? static_cast<TqsMethodHelper*>(m)
                           : nullptr;
          if (ctor || Lower(member.name) == "create") return MakeConstructor(cls, ctor, member, member.pos);
          if (m && m->Kind() == TqsEntryKind::Method)
            return MakeHostCall(static_cast<TqsMethodHelper*>(m), nullptr, cls, member);
          FailNamed(member.pos, "qsUndeclared", "Undeclared identifier: ", member.name);
        }
        // A class name with no cast argument and no member is an error.
        Fail(step.pos, "qsClassRequired", "Class type required");
      }
      case TqsEntryKind::Type: {
        // A type cast such as `Integer(x)` takes exactly one argument.
        if (step.exprs.size() != 1) Fail(step.pos, "qsTypeCast", "Invalid type cast");
        auto c = std::make_unique<CastExpr>();
        c->arg = CompileExpr(step.exprs[0], step.exprs[0]->pos);
        c->to = e->Typ;
        c->type = e->Typ;
        c->pos = ToPos(step.pos);
        return c;
      }
      default: break;
    }
    FailNamed(step.pos, "qsUndeclared", "Undeclared identifier: ", step.name);
  }

  ExprPtr MakeMember(ExprPtr base, const Step& step, std::vector<Step>& steps, size_t& next) {
    TqsVarType bt = base->type;
    // Text values have no members.
    if (IsText(bt)) Fail(step.pos, "qsStringMembers", "Strings do not have properties or methods");
    if (bt != fvtClass && bt != fvtVariant) Fail(step.pos, "qsClassRequired", "Class type required");
    TqsCustomVariable* known = nullptr;
    // With a statically known class, members are checked now, except free, destroy and classname;
    // a variant base is resolved only at run time.
    if (bt == fvtClass) {
      if (TqsClassVariable* cls = cur_->FindClass(base->typeName)) {
        known = cls->FindMember(step.name);
        std::string l = Lower(step.name);
        if (!known && l != "free" && l != "destroy" && l != "classname")
          FailNamed(step.pos, "qsUndeclared", "Undeclared identifier: ", step.name);
      }
    }
    auto m = std::make_unique<MemberExpr>();
    m->base = std::move(base);
    m->name = step.name;
    m->prog = cur_;
    m->pos = ToPos(step.pos);
    m->hasArgs = !step.exprs.empty();
    for (const SyntaxNode* e : step.exprs) m->args.push_back(CompileExpr(e, e->pos));
    // `Obj.Items[i]`: the index goes to an indexed property, or indexes the property's value.
    if (next < steps.size() && steps[next].index) {
      const Step& idx = steps[next++];
      m->hasArgs = true;
      for (const SyntaxNode* e : idx.exprs) m->args.push_back(CompileExpr(e, e->pos));
      m->indexAfter = !(known && known->Kind() == TqsEntryKind::Property &&
                        static_cast<TqsPropertyHelper*>(known)->indexed);
      m->indexCount = idx.exprs.size();
    }
    // Fields and properties give their declared type, but indexing their value makes the result a
    // variant.
    if (known && known->Kind() != TqsEntryKind::Method) {
      m->type = known->Typ;
      m->typeName = known->TypeName;
      if (m->indexAfter) m->type = fvtVariant;
    } else if (known) {
      // A method gives its declared result type.
      auto* mh = static_cast<TqsMethodHelper*>(known);
      m->type = mh->resultType;
      m->typeName = mh->Decl.resultType;
    }
    return m;
  }

  ExprPtr CompileDesignator(const SyntaxNode& d, bool isCallStmt) {
    (void)isCallStmt;
    std::vector<Step> steps = Steps(d);
    // `@Proc` yields only the procedure's name as a string.
    bool addr = d.Find("addr") != nullptr;
    const Step& first = steps[0];
    if (addr) {
      // `@Proc`: the procedure's name, for event properties.
      TqsCustomVariable* e = cur_->Find(first.name);
      if (!e || e->Kind() != TqsEntryKind::Proc)
        Fail(first.pos, "qsEventProc", "Event handler must be a procedure");
      auto c = std::make_unique<ConstExpr>(Value(e->Name));
      c->type = fvtString;
      return c;
    }
    ExprPtr cur;
    size_t next = 1;
    // With-scopes of a known class are tried first, innermost first, and only when that class has
    // the name as a member.
    for (auto it = withs_.rbegin(); it != withs_.rend() && !cur; ++it) {
      if (!it->cls) continue;
      if (TqsCustomVariable* m = it->cls->FindMember(first.name)) {
        (void)m;
        auto base = std::make_unique<VarExpr>(it->hidden);
        base->type = fvtClass;
        base->typeName = it->cls->Name;
        size_t n = 1;
        std::vector<Step> one{first};
        // A following index is passed along with the member so that MakeMember can apply it; next
        // then skips it.
        if (steps.size() > 1 && steps[1].index) {
          one.push_back(steps[1]);
          next = 2;
        }
        size_t k = 1;
        cur = MakeMember(std::move(base), first, one, k);
        (void)n;
      }
    }
    if (!cur) {
      // Ordinary lookup comes next; a name it finds is never taken as a member of a variant
      // with-object.
      TqsCustomVariable* e = cur_->Find(first.name);
      if (!e) {
        // An unknown name goes to the innermost variant with-object and is resolved at run time.
        for (auto it = withs_.rbegin(); it != withs_.rend(); ++it) {
          if (it->cls) continue;
          auto base = std::make_unique<VarExpr>(it->hidden);
          cur = MakeMember(std::move(base), first, steps, next);
          break;
        }
      }
      if (!cur) {
        // Without required declarations an unknown name without arguments is declared as a
        // variant; otherwise it fails as undeclared.
        if (!e && !needDeclare_ && first.exprs.empty()) e = DeclareVar(cur_, first.name, fvtVariant, "Variant", first.pos);
        if (!e) FailNamed(first.pos, "qsUndeclared", "Undeclared identifier: ", first.name);
        cur = FromEntry(e, first, steps, next);
      }
    }
    while (next < steps.size()) {
      const Step& s = steps[next++];
      if (s.index) {
        // Variants, arrays, text and classes can be indexed.
        if (cur->type != fvtVariant && cur->type != fvtArray && !IsText(cur->type) && cur->type != fvtClass)
          Fail(s.pos, "qsArrayRequired", "Array type required");
        if (s.exprs.empty()) Fail(s.pos, "qsIndexRequired", "Index required");
        auto ix = std::make_unique<IndexExpr>();
        ix->pos = ToPos(s.pos);
        ix->prog = cur_;
        // A variable base supplies low bounds and element type; the element type becomes the
        // static type only when all dimensions are indexed, so `a[1]` on a 2-D array keeps the
        // default type.
        if (TqsVariable* v = cur->AsVariable()) {
          ix->lowBounds = v->lowBounds;
          ix->elemType = v->elemType;
          if (v->Typ == fvtArray && s.exprs.size() == v->lowBounds.size()) ix->type = v->elemType;
        }
        // Indexing text gives a string.
        if (IsText(cur->type)) ix->type = fvtString;
        for (const SyntaxNode* e : s.exprs) ix->indices.push_back(CompileExpr(e, e->pos));
        ix->base = std::move(cur);
        cur = std::move(ix);
        continue;
      }
      // Any other step is a member access on the value so far.
      cur = MakeMember(std::move(cur), s, steps, next);
    }
    // The whole designator reports the first name's position.
    cur->pos = ToPos(first.pos);
    return cur;
  }
};

}  // namespace qpx::script

namespace qpx {

void TqsScript::ParseILScript(const script::SyntaxTree& tree) {
  // Errors of an earlier compile are cleared first, so empty fields afterwards mean success.
  ErrorMsg.clear();
  ErrorPos.clear();
  ErrorUnit.clear();
  try {
    script::Compiler c(this, tree, Lines);
    // Each successful compile appends one statement list; when CompileError is thrown nothing is
    // appended.
    statements_.push_back(c.CompileProgram());
  } catch (const script::CompileError& e) {
    // Only CompileError is caught here; any other exception passes to the caller.
    ErrorMsg = e.message;
    ErrorPos = e.pos.ToString();
    ErrorUnit = e.unit;
  }
}

}  // namespace qpx
