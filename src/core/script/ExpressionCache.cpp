#include "core/script/ExpressionCache.h"

#include <exception>
#include <string_view>
#include <vector>

#include "core/data/DataSetUtil.h"
#include "platform/Texts.h"
#include "script/interp/Exec.h"
#include "script/interp/Script.h"
#include "script/parser/ILParser.h"

namespace qpx {

namespace {

constexpr const char* kPrefix = "qt3f";

bool KindIs(const script::SyntaxNode& n, std::string_view kind) { return n.Is(kind); }

// Statement kinds: a wrapper holds exactly one of them (its assignment or return).
bool IsStatement(const script::SyntaxNode& n) {
  static constexpr std::string_view kinds[] = {"assignstmt", "callstmt", "ifstmt",   "casestmt", "repeatstmt",
                                               "whilestmt",  "forstmt",  "vbforstmt", "cppforstmt", "trystmt",
                                               "with",       "break",    "continue", "return",   "delete",
                                               "var",        "const",    "uses"};
  for (std::string_view k : kinds)
    if (n.Is(k)) return true;
  return false;
}

// The wrapper must come out as one function whose body is the single statement we wrote. Text that
// closes the function early and adds statements or declarations of its own is refused, so an
// expression can never run anything but itself.
bool IsSingleExpression(const script::SyntaxTree& tree) {
  int functions = 0, statements = 0;
  bool resultStatement = false;
  std::vector<const script::SyntaxNode*> work{&tree.root};
  while (!work.empty()) {
    const script::SyntaxNode* n = work.back();
    work.pop_back();
    if (KindIs(*n, "expr") || KindIs(*n, "types")) continue;
    if (KindIs(*n, "function") || KindIs(*n, "procedure")) ++functions;
    if (IsStatement(*n)) {
      ++statements;
      resultStatement = KindIs(*n, "assignstmt") || KindIs(*n, "return");
    }
    for (const auto& c : n->children) work.push_back(c.get());
  }
  return functions == 1 && statements == 1 && resultStatement;
}

// Which divisions a compiled wrapper performs: the runtime raises one error for every division by
// zero, and only the expression's own operators tell a real division from `div` and `mod`.
void FindDivisions(TqsProcVariable* proc, bool& floatDiv, bool& intDiv) {
  using namespace script;
  std::vector<Expr*> work;
  std::vector<Stmt*> stmts{proc->body.get()};
  while (!stmts.empty()) {
    Stmt* st = stmts.back();
    stmts.pop_back();
    if (auto* list = dynamic_cast<StmtList*>(st))
      for (auto& item : list->items) stmts.push_back(item.get());
    if (auto* a = dynamic_cast<AssignStmt*>(st)) work.push_back(a->value.get());
    if (auto* r = dynamic_cast<ReturnStmt*>(st)) work.push_back(r->value.get());
  }
  auto add = [&](const ExprPtr& e) {
    if (e) work.push_back(e.get());
  };
  while (!work.empty()) {
    Expr* e = work.back();
    work.pop_back();
    if (!e) continue;
    if (auto* b = dynamic_cast<BinaryExpr*>(e)) {
      if (b->op == opDivFloat) floatDiv = true;
      if (b->op == opDivInt || b->op == opMod) intDiv = true;
      add(b->left);
      add(b->right);
    } else if (auto* u = dynamic_cast<UnaryExpr*>(e)) {
      add(u->operand);
    } else if (auto* s = dynamic_cast<ShortCircuitExpr*>(e)) {
      add(s->left);
      add(s->right);
    } else if (auto* h = dynamic_cast<HostCallExpr*>(e)) {
      add(h->instance);
      for (auto& x : h->args) add(x);
    } else if (auto* p = dynamic_cast<ProcCallExpr*>(e)) {
      // A script function may divide in any way: its division is not the expression's own.
      intDiv = true;
      for (auto& x : p->args) add(x);
    } else if (auto* m = dynamic_cast<MemberExpr*>(e)) {
      add(m->base);
      for (auto& x : m->args) add(x);
    } else if (auto* i = dynamic_cast<IndexExpr*>(e)) {
      add(i->base);
      for (auto& x : i->indices) add(x);
    } else if (auto* c = dynamic_cast<CastExpr*>(e)) {
      add(c->arg);
    } else if (auto* in = dynamic_cast<InExpr*>(e)) {
      add(in->value);
      add(in->set);
    } else if (auto* cc = dynamic_cast<ClassCallExpr*>(e)) {
      for (auto& x : cc->args) add(x);
    }
  }
}

}  // namespace

bool TqpxExpressionCache::KeyLess::operator()(const std::string& a, const std::string& b) const {
  if (*caseSensitive) return a < b;
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char x = dsutil::LowerAscii(a[i]), y = dsutil::LowerAscii(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

TqpxExpressionCache::TqpxExpressionCache(TqsScript& mainScript)
    : mainScript_(mainScript), entries_(KeyLess{&caseSensitive_}) {}

TqpxExpressionCache::~TqpxExpressionCache() {
  // Entries point into the private program; forget them before it goes.
  entries_.clear();
  script_.reset();
}

void TqpxExpressionCache::Clear() {
  entries_.clear();
  if (script_) {
    script_->Parent = &mainScript_;
    script_->Clear();
  }
  tags_.clear();
}

TqsScript& TqpxExpressionCache::Program() {
  if (!script_) {
    script_ = std::make_unique<TqsScript>(&mainScript_);
    script_->ExtendedCharset = true;
  }
  return *script_;
}

void TqpxExpressionCache::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  std::map<std::string, TqsProcVariable*, KeyLess> old(std::move(entries_));
  caseSensitive_ = value;
  entries_ = std::map<std::string, TqsProcVariable*, KeyLess>(KeyLess{&caseSensitive_});
  for (auto& [key, proc] : old) entries_.emplace(key, proc);
}

std::string TqpxExpressionCache::EntryName(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? std::string() : it->second->Name;
}

std::string TqpxExpressionCache::WrapperText(const std::string& language, const std::string& e, std::size_t n) {
  std::string name = kPrefix + std::to_string(n);
  if (dsutil::SameText(language, "PascalScript")) return "function " + name + ": Variant; begin Result := " + e + " end; begin end.";
  if (dsutil::SameText(language, "C++Script")) return "Variant " + name + "() { return " + e + "; } {}";
  if (dsutil::SameText(language, "BasicScript")) return "function " + name + "\r\nreturn " + e + "\r\nend function";
  if (dsutil::SameText(language, "JScript")) return "function " + name + "() { return " + e + "; }";
  return std::string();
}

TqsProcVariable* TqpxExpressionCache::Compile(const std::string& expression, std::string& errorMessage) {
  std::string language = language_.empty() ? mainScript_.SyntaxType : language_;
  std::size_t n = entries_.size();
  std::string text = WrapperText(language, expression, n);
  auto fail = [&](const std::string& why) -> TqsProcVariable* {
    errorMessage = Tr("clExprError", "Error in expression") + " '" + expression + "': " + why;
    return nullptr;
  };
  if (text.empty()) return fail("unknown script language '" + language + "'");
  ++compiles_;
  script::ParseResult parsed;
  try {
    parsed = script::ParseScript(text, language);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (!parsed.Ok()) return fail(parsed.errorMsg);
  if (!IsSingleExpression(*parsed.tree)) return fail(Tr("clExprNotSingle", "a single expression is expected"));

  tags_.push_back(std::make_unique<char>(0));
  const void* tag = tags_.back().get();
  const void* savedTag = script_->AddedBy;
  script_->AddedBy = tag;
  script_->SyntaxType = language;
  script_->Lines = text;
  script_->ParseILScript(*parsed.tree);
  script_->AddedBy = savedTag;
  std::string compileError = script_->ErrorMsg;
  TqsCustomVariable* entry = script_->FindLocal(kPrefix + std::to_string(n));
  auto* proc = entry && entry->Kind() == TqsEntryKind::Proc ? static_cast<TqsProcVariable*>(entry) : nullptr;
  if (compileError.empty() && (!proc || !proc->body)) compileError = "the expression compiled to nothing";
  if (!compileError.empty()) {
    // Whatever the failed compilation added goes; the number is used again by the next one.
    script_->ClearItems(tag);
    return fail(compileError);
  }
  return proc;
}

Value TqpxExpressionCache::Calc(const std::string& expression, TqsScript* parent, std::string& errorMessage,
                                bool* floatDivByZero) {
  errorMessage.clear();
  if (floatDivByZero) *floatDivByZero = false;
  if (!parent) parent = &mainScript_;
  script::RunState& st = mainScript_.State();
  // Inside a running script procedure the expression sees its locals and gets an entry of its own.
  // The key is the text itself unless a named procedure runs (built only then: this runs per row).
  std::string procKey;
  const std::string* key = &expression;
  TqsScript* running = st.running;
  // A wrapper's own program never becomes the parent: that would make the private program its own
  // ancestor. Expressions evaluated from inside a wrapper see the report's script.
  auto insideWrappers = [this](TqsScript* prog) {
    int guard = 0;
    for (TqsScript* p = prog; p && guard < 4096; p = p->Parent, ++guard)
      if (p == script_.get()) return true;
    return false;
  };
  if (script_ && insideWrappers(parent)) parent = &mainScript_;
  bool inOwnWrapper = script_ && insideWrappers(running);
  if (running && !inOwnWrapper && running != &mainScript_ && running->Root() == mainScript_.Root() &&
      !running->ProgName.empty()) {
    procKey = running->ProgName + "." + expression;
    key = &procKey;
    if (parent == &mainScript_) parent = running;
  }

  TqsProcVariable* proc = nullptr;
  auto it = entries_.find(*key);
  if (it != entries_.end()) {
    proc = it->second;
  } else {
    Program().Parent = parent;
    proc = Compile(expression, errorMessage);
    script_->Parent = &mainScript_;
    if (!proc) return Value::Null();
    entries_.emplace(*key, proc);
  }

  struct MainFlag {
    TqsScript& s;
    std::uint8_t flow;
    script::RunState& st;
    ~MainFlag() {
      s.MainProg = false;
      st.pending |= flow;
    }
  } flag{*script_, static_cast<std::uint8_t>(st.pending & script::RunState::kFlow), st};
  script_->MainProg = true;
  st.pending &= static_cast<std::uint8_t>(~script::RunState::kFlow);
  try {
    return script::InvokeProc(proc, nullptr, 0, st);
  } catch (const std::exception& e) {
    errorMessage = e.what();
    if (errorMessage.empty()) errorMessage = "error";
    auto* se = dynamic_cast<const script::ScriptError*>(&e);
    if (floatDivByZero && se && se->Name() == "qsDivByZero") {
      bool floatDiv = false, intDiv = false;
      FindDivisions(proc, floatDiv, intDiv);
      *floatDivByZero = floatDiv && !intDiv;
    }
  }
  return Value::Null();
}

}  // namespace qpx
