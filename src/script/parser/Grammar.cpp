/*
 * Compiles a language's XML definition into a TqsGrammar, and later pushes its tokenizer settings
 * into a parser. GrammarBuilder works in two passes. The first reads parser settings, types and
 * rule names from the top-level elements. The second reads each rule's attributes and nested
 * items, so a reference may name a rule defined further down. The grammar's items_ owns every
 * item; references, children and program_ are raw pointers into it. Element, rule and error names
 * are matched case-insensitively by lowering them first.
 */
#include "script/parser/Grammar.h"

#include <algorithm>
#include <unordered_map>

#include "platform/AsciiCase.h"
#include "platform/Error.h"
#include "platform/Stream.h"
#include "platform/Texts.h"
#include "script/parser/Tokenizer.h"
#include "xml/XML.h"

namespace qpx::script {

namespace {

std::string Lower(std::string_view s) { return LowerAscii(s); }

// Grammars nest structuring items only a few levels deep; this bounds a hostile one.
constexpr int kMaxGrammarDepth = 200;

}  // namespace

// Every grammar failure ends here: the translated base text, with the reason in parentheses when
// one is given, thrown under the SInvalidLanguage id.
[[noreturn]] static void Invalid(const std::string& why) {
  std::string text = Tr("SInvalidLanguage", "Invalid language definition");
  if (!why.empty()) text += " (" + why + ")";
  throw Exception("SInvalidLanguage", text);
}

class GrammarBuilder {
public:
  explicit GrammarBuilder(TqsGrammar& g) : g_(g) {}

  void Build(TqpxXMLItem& root) {
    if (Lower(root.Name) != "language") Invalid("the root element is not 'language'");
    g_.name_ = root.GetProp("text");
    // Created even without a types element, so Types() has a node to return after a successful
    // build.
    g_.types_ = std::make_unique<SyntaxNode>("types");
    std::vector<std::pair<TqpxXMLItem*, GrammarItem*>> rules;
    for (size_t i = 0; i < root.Count(); ++i) {
      TqpxXMLItem& e = root[i];
      std::string n = Lower(e.Name);
      if (n == "parser") {
        ReadParser(e);
      } else if (n == "types") {
        for (size_t k = 0; k < e.Count(); ++k) {
          auto t = std::make_unique<SyntaxNode>(e[k].Name);
          t->type = e[k].GetProp("type");
          g_.types_->children.push_back(std::move(t));
        }
      } else {
        // Any other element names a rule; duplicates are found after lowering, so 'Expr' and
        // 'expr' clash.
        auto item = std::make_unique<GrammarItem>();
        item->kind = GrammarItem::kRule;
        item->name = n;
        if (rules_.count(n)) Invalid("rule '" + e.Name + "' defined twice");
        rules_[n] = item.get();
        rules.emplace_back(&e, item.get());
        g_.items_.push_back(std::move(item));
      }
    }
    // All rule names are registered now, so references resolve in any order; errorIndex_ is also
    // complete, wherever the parser element stood.
    for (auto& [e, item] : rules) {
      ReadAttributes(*e, *item);
      for (size_t k = 0; k < e->Count(); ++k) item->children.push_back(ReadItem((*e)[k], 1));
    }
    auto p = rules_.find("program");
    if (p == rules_.end()) Invalid("no 'program' rule");
    g_.program_ = p->second;
  }

private:
  void ReadParser(TqpxXMLItem& parser) {
    for (size_t i = 0; i < parser.Count(); ++i) {
      TqpxXMLItem& e = parser[i];
      std::string n = Lower(e.Name);
      if (n == "keywords") {
        for (size_t k = 0; k < e.Count(); ++k) g_.keywords_.push_back(e[k].Name);
      } else if (n == "errors") {
        for (size_t k = 0; k < e.Count(); ++k) {
          // A repeated error name maps to the later index; both texts stay in errors_.
          errorIndex_[Lower(e[k].Name)] = static_cast<int>(g_.errors_.size());
          g_.errors_.push_back(e[k].GetProp("text"));
        }
      } else {
        // Other elements become settings, kept in document order for ApplyTo; two also set grammar
        // flags, and other values leave those flags at their defaults.
        std::string v = e.GetProp("text");
        if (n == "declarevars" && v == "0") g_.needDeclareVars_ = false;
        if (n == "casesensitive" && v == "1") g_.caseSensitive_ = true;
        g_.settings_.emplace_back(n, v);
      }
    }
  }

  void ReadAttributes(const TqpxXMLItem& e, GrammarItem& item) {
    item.node = e.GetProp("node");
    item.add = e.GetProp("add");
    // Tracked apart from addText so an attribute given as empty still replaces the token with
    // empty text.
    item.hasAddText = e.PropExists("addtext");
    item.addText = e.GetProp("addtext");
    item.term = e.GetProp("term") == "1";
    std::string err = e.GetProp("err");
    if (!err.empty()) {
      auto it = errorIndex_.find(Lower(err));
      if (it == errorIndex_.end()) Invalid("no error '" + err + "'");
      item.err = it->second;
    }
  }

  const GrammarItem* ReadItem(const TqpxXMLItem& e, int depth) {
    if (depth > kMaxGrammarDepth) Invalid("items nested too deeply");
    // Built-in kinds are looked up before rules, so a rule named like one, such as 'ident', cannot
    // be referenced.
    static const std::unordered_map<std::string, GrammarItem::Kind> kinds = {
        {"keyword", GrammarItem::kKeyword}, {"char", GrammarItem::kChar},
        {"ident", GrammarItem::kIdent}, {"number", GrammarItem::kNumber},
        {"string", GrammarItem::kString}, {"frstring", GrammarItem::kFRString},
        {"eol", GrammarItem::kEol}, {"sequence", GrammarItem::kSequence},
        {"switch", GrammarItem::kSwitch}, {"optionalswitch", GrammarItem::kOptionalSwitch},
        {"optional", GrammarItem::kOptional}, {"loop", GrammarItem::kLoop},
        {"optionalloop", GrammarItem::kOptionalLoop}};
    auto item = std::make_unique<GrammarItem>();
    GrammarItem* raw = item.get();
    g_.items_.push_back(std::move(item));
    raw->name = Lower(e.Name);
    auto k = kinds.find(raw->name);
    if (k != kinds.end()) {
      raw->kind = k->second;
    } else {
      raw->kind = GrammarItem::kRef;
      auto r = rules_.find(raw->name);
      if (r == rules_.end()) Invalid("no rule '" + e.Name + "'");
      raw->ref = r->second;
    }
    ReadAttributes(e, *raw);
    std::string text = e.GetProp("text");
    std::string skip = e.GetProp("skip");
    // Loops reuse text and skip: the first character of text is the separator and skip="1" turns
    // on forgiving. Other kinds lower text and skip spaces unless skip is "0", e.g. <char text="("
    // skip="0"/>.
    if (raw->kind == GrammarItem::kLoop || raw->kind == GrammarItem::kOptionalLoop) {
      if (!text.empty()) raw->separator = text[0];
      raw->forgive = skip == "1";
    } else {
      raw->text = Lower(text);
      raw->skipSpaces = skip != "0";
    }
    for (size_t i = 0; i < e.Count(); ++i) raw->children.push_back(ReadItem(e[i], depth + 1));
    return raw;
  }

  TqsGrammar& g_;
  std::unordered_map<std::string, GrammarItem*> rules_;
  std::unordered_map<std::string, int> errorIndex_;
};

std::shared_ptr<const TqsGrammar> TqsGrammar::Compile(std::string_view xml) {
  auto g = std::make_shared<TqsGrammar>();
  TqpxXMLDocument doc;
  try {
    MemoryStream in{std::string(xml)};
    doc.LoadFromStream(in, false);
  } catch (const Exception& e) {
    // XML reader errors become an invalid language, with the reader's message as the reason.
    Invalid(e.what());
  }
  GrammarBuilder(*g).Build(doc.Root());
  return g;
}

// Only top-level rules have kind kRule, and the first pass added them ahead of nested items, in
// document order.
std::vector<std::string> TqsGrammar::RuleNames() const {
  std::vector<std::string> names;
  for (const auto& i : items_)
    if (i->kind == GrammarItem::kRule) names.push_back(i->name);
  return names;
}

void TqsGrammar::ApplyTo(TqsParser& p) const {
  // Reset first so a previously applied language leaves nothing behind; a repeated setting lets
  // the last one win, and names without a branch, such as declarevars, are ignored.
  p.ResetSettings();
  for (const auto& [n, v] : settings_) {
    // Empty values fall back: stringquotes to a single quote, skipchar to 0; skipeol stays on
    // unless given as "0".
    if (n == "identchars") p.SetIdentifierCharset(v);
    else if (n == "commentline1") p.CommentLine1 = v;
    else if (n == "commentline2") p.CommentLine2 = v;
    else if (n == "commentblock1") p.CommentBlock1 = v;
    else if (n == "commentblock2") p.CommentBlock2 = v;
    else if (n == "stringquotes") p.StringQuote = v.empty() ? '\'' : v[0];
    else if (n == "hexsequence") p.HexSequence = v;
    else if (n == "specstrchar") p.SpecStrChar = v == "1";
    else if (n == "skipeol") p.SkipEOL = v != "0";
    else if (n == "skipchar") p.SkipChar = v.empty() ? 0 : v[0];
    else if (n == "casesensitive") p.CaseSensitive = v == "1";
  }
  p.SetKeywords(keywords_);
  p.ApplySettings();
}

}  // namespace qpx::script
