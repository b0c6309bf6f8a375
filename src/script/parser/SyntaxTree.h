#pragma once
// The syntax tree of a script: what the parser produces from source text (or reads back from IL
// code) and what the interpreter compiles. The same element kinds come out of all four languages.
//
// Every node is an element with a name (its kind), an optional `text`, a position and children.
// Structural nodes (made by a grammar `node`) carry `pos` = the start of the construct; token
// nodes (made by a grammar `add`) have no children and carry `text` = the token and `pos` = the
// position just after the token. Positions are 1-based "line:column", columns count characters.
//
// Root: `program`, holding the program's elements in source order, then `types` as last child.
//
// Statements and declarations
//   compoundstmt   a statement list (also: a whole JScript/BasicScript program, a C for's parts)
//   assignstmt     [dsgn target] [modificator?] [expr value]; modificator text "+","-","*","/"
//                  makes it `+=`, `-=`, `*=`, `/=`
//   callstmt       [dsgn] [modificator?]; modificator "+" / "-" is `x++` / `x--`
//   ifstmt         [expr] [thenstmt] [elsestmt?]; thenstmt/elsestmt hold one statement each, or
//                  (BasicScript) a compoundstmt, or elsestmt holds a nested ifstmt (ElseIf)
//   casestmt       [expr selector] [caseselector...] [else: one statement or compoundstmt, the
//                  elements after the last caseselector]; caseselector = [set] [statement...]
//   repeatstmt     [body statements...] [expr]; ends when expr is true; with a child `inverse`
//                  (C do-while, BasicScript Loop While) it ends when expr is false. The expr is
//                  the last `expr` child.
//   whilestmt      [expr] [statement]
//   forstmt        [ident text=counter] [expr from] [downto?] [expr to] [statement]   (Pascal)
//   vbforstmt      [ident] [expr from] [expr to] [expr step?] [compoundstmt body?]    (Basic)
//   cppforstmt     [compoundstmt init] [expr cond] [compoundstmt step] [statement]    (C, JScript)
//                  (JScript: init and step are single statements or `empty`)
//   trystmt        [statements...] then [finallystmt] or [exceptstmt] holding statements
//   with           [dsgn...] [statement]   (BasicScript: [dsgn] [compoundstmt])
//   break, continue, exit       no children
//   return         [expr?]
//   delete         [dsgn]
//   empty          an empty statement (does nothing)
//   var            a variable declaration (or a C/JScript formal parameter): children
//                  ident (one per name), type?, array?, init?, varparam?
//   const          [ident] [expr]; a constant declaration
//   array          [dim...]; a dimension is dim = [expr] or [expr] [expr] (range low..high)
//   init           [expr]; an initial value
//   procedure      [name] [parameters?] [declarations and statements...]; BasicScript adds
//                  an `exit` after the body (its "End Sub")
//   function       like procedure, with `type` (result type name, if the language has one);
//                  C-like: [type] [name] [parameters] [compoundstmt]
//   parameters     [var...]; in PascalScript and BasicScript an empty `varparams` element
//                  comes just before the var group it makes by-reference (`var`, ByRef);
//                  in C++Script and JScript a by-reference var holds a `varparam` child
//   uses unit="N"  the program elements of unit N, inserted where the unit was named
//
// Expressions
//   expr           pos1 = position just after the expression. Children are a flat infix
//                  sequence of operands and `op` elements; the interpreter builds the tree by
//                  operator priority. Operands: dsgn, number, string, set, new.
//                  In C++Script, JScript and BasicScript the grammar wraps every operand of
//                  the logical operators (&&, ||, And, Or, Xor) in op "(" ... op ")" (so
//                  every expr there starts with "(", after BasicScript's leading Nots): with
//                  the usual priorities comparisons then bind tighter than the logical
//                  operators, as those languages define. The brackets are zero-width tokens.
//   op             text: + - * / div mod and or xor not shl shr unminus strcat in is
//                  = <> < > <= >=  and the brackets ( )
//   number         text: the number as written; hexadecimal is written "$1F"
//   string         text: the value enclosed in single quotes, inner quotes not doubled
//                  ('it's'); control characters and UTF-8 appear as they are
//   set            a set constructor: [expr] or [expr] [range] [expr], repeated
//   new            [dsgn]: C++/JScript/BasicScript `new` expression
//   dsgn           a designator: addr? then node elements: the first node is a name, each
//                  following node is `.member` (text = member name), `[` (text "[", followed by
//                  the index exprs up to the next node) or a call's argument exprs (exprs that
//                  follow a node directly). A `<Dataset."Field">` reference arrives as dsgn
//                  [node text="Get"] [expr [string text="'Dataset."Field"'"]].
//
// Types: children of `types` are named by a language type name and carry `type` (an engine type
// name such as "Integer"); the interpreter maps declared type names through them first.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qpx::script {

// A 1-based line and character column; 0:0 when unknown.
struct TextPos {
  int line = 0;
  int column = 0;
  bool Valid() const { return line > 0; }
  std::string ToString() const;                  // "line:column", empty when unknown
  static TextPos Parse(std::string_view s);      // "line:column" -> TextPos (0:0 when malformed)
  friend bool operator==(const TextPos&, const TextPos&) = default;
};

struct SyntaxNode {
  std::string name;       // element kind (see above); compare without regard to case
  std::string text;       // the `text` attribute, decoded; empty when absent
  bool hasText = false;   // whether `text` was present (an `inverse` carries text="")
  TextPos pos;            // `pos`
  TextPos pos1;           // `pos1` (expr only)
  std::string unit;       // `unit` (uses only)
  std::string type;       // `type` (children of types only)
  std::vector<std::unique_ptr<SyntaxNode>> children;

  SyntaxNode() = default;
  explicit SyntaxNode(std::string n) : name(std::move(n)) {}
  ~SyntaxNode();  // iterative: deep trees never overflow the stack
  SyntaxNode(const SyntaxNode&) = delete;
  SyntaxNode& operator=(const SyntaxNode&) = delete;

  // Case-insensitive kind test.
  bool Is(std::string_view kind) const;
  // First child of that kind, or nullptr.
  const SyntaxNode* Find(std::string_view kind) const;
  size_t Count() const { return children.size(); }
  const SyntaxNode& operator[](size_t i) const { return *children[i]; }
  std::unique_ptr<SyntaxNode> Clone() const;
};

// The result of a parse: the tree plus what the language says about it.
struct SyntaxTree {
  SyntaxNode root{"program"};
  std::string language;         // language the text was parsed in (after any #language line)
  bool needDeclareVars = true;  // false for languages whose unknown names declare variables
  bool caseSensitive = false;   // whether names compare with case in this language

  // The `types` child of the root (nullptr when absent), and the engine type for a language type
  // name ("" when the language does not map it).
  const SyntaxNode* Types() const;
  std::string MapType(std::string_view languageType) const;
};

}  // namespace qpx::script
