/*
 * Turns script text into a SyntaxTree by walking the compiled grammar over the tokenizer with
 * backtracking. MakeILScript strips a byte-order mark, honours a leading #language line, then
 * starts a Walk at the program rule. Each item records its start position and output size, so a
 * failure can roll both back. Uses clauses are expanded by parsing each unit with a nested
 * TqsILParser that shares the lists of used and open units. Errors rank as a limit abort, a unit
 * error, the first recorded grammar error, then unread text.
 */
#include "script/parser/ILParser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/AsciiCase.h"
#include "platform/Error.h"
#include "platform/FileAccess.h"
#include "platform/Files.h"
#include "platform/Texts.h"
#include "script/parser/Grammar.h"
#include "script/parser/Languages.h"

namespace qpx::script {

namespace {

// lowered is grammar text already lower-cased; only ASCII A-Z in the token is folded, so "BEGIN"
// matches "begin" unless case-sensitive.
bool EqualText(std::string_view token, std::string_view lowered, bool caseSensitive) {
  if (token.size() != lowered.size()) return false;
  if (caseSensitive) return token == lowered;
  for (size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != lowered[i]) return false;
  }
  return true;
}

std::string Format1(std::string text, std::string_view arg) {
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

// Thrown inside the walk when a limit is reached; the parse ends with its message.
struct Abort {
  std::string message;
  size_t offset;
};

// Units are script text: far below the general limit of files read whole.
constexpr std::uintmax_t kMaxUnitBytes = 16u * 1024 * 1024;

// One key per file, whatever relative path reaches it, so cycles and repeats are recognised; on a
// filesystem error the lexically normal path is used.
std::string UnitKey(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path c = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
  return ec ? file.lexically_normal().string() : c.string();
}

}  // namespace

// One walk of the grammar over the text: the error slot, the output and the limits.
class TqsILParser::Walk {
public:
  Walk(TqsILParser& owner, const TqsGrammar& g)
      : p_(owner), g_(g), tok_(owner.tok_), cs_(owner.tok_.CaseSensitive) {
    // The step budget grows with the text; 64 bytes of slack give even an empty text 64 *
    // kStepsPerByte steps.
    stepLimit_ = (tok_.Size() + 64) * kStepsPerByte;
  }

  // Holds the first error only: later failures never overwrite a set slot.
  struct ErrorSlot {
    bool set = false;
    std::string message;
    size_t offset = 0;
    bool term = false;
    TextPos pos;         // set instead of offset for errors of units
    std::string unit;
  };

  ErrorSlot err;
  std::vector<std::unique_ptr<SyntaxNode>> out;
  // Furthest position any successful item reached, used to place the message when the walk fails
  // without recording an error.
  size_t furthest = 0;

  bool Match(const GrammarItem& it) {
    // Depth is restored before throwing so the counter stays balanced; either limit ends the whole
    // parse through Abort.
    if (++depth_ > kMaxNesting) {
      --depth_;
      throw Abort{Tr("SNestingTooDeep", "Script nested too deeply"), tok_.SkipFrom(tok_.Position)};
    }
    if (++steps_ > stepLimit_) {
      --depth_;
      throw Abort{Tr("STooComplex", "Script too complex to parse"), tok_.SkipFrom(tok_.Position)};
    }
    bool ok = MatchInner(it);
    --depth_;
    return ok;
  }

private:
  bool MatchInner(const GrammarItem& it) {
    const size_t start = tok_.Position;
    // start and outStart let any failure below undo the tokens read and the nodes emitted by this
    // item.
    const size_t outStart = out.size();
    bool ok = false;
    std::string_view token;
    std::string owned;
    switch (it.kind) {
      case GrammarItem::kRule:
      case GrammarItem::kSequence:
        ok = MatchChildren(it);
        break;
      case GrammarItem::kRef:
        ok = Match(*it.ref);
        break;
      case GrammarItem::kKeyword:
        token = tok_.GetWord();
        ok = !token.empty() && (it.text.empty() || EqualText(token, it.text, cs_));
        break;
      case GrammarItem::kChar:
        if (it.skipSpaces) tok_.SkipSpaces();
        token = tok_.GetChar();
        ok = !token.empty() && (it.text.empty() || token == it.text);
        break;
      case GrammarItem::kIdent:
        token = tok_.GetIdent();
        ok = !token.empty() && (it.text.empty() || EqualText(token, it.text, cs_));
        break;
      case GrammarItem::kNumber:
        // Kept in owned so token stays valid until add uses it below.
        owned = tok_.GetNumber();
        token = owned;
        ok = !token.empty() && (it.text.empty() || EqualText(token, it.text, cs_));
        break;
      case GrammarItem::kString:
        owned = tok_.GetString();
        token = owned;
        ok = !token.empty() && (it.text.empty() || token == it.text);
        break;
      case GrammarItem::kFRString: {
        std::string_view ref = tok_.GetFRString();
        ok = !ref.empty();
        if (ok) EmitDataReference(ref);
        break;
      }
      case GrammarItem::kEol:
        ok = tok_.GetEOL();
        break;
      case GrammarItem::kSwitch:
      case GrammarItem::kOptionalSwitch:
        // The first matching child wins, so grammar order matters. Switches, options and loops
        // return before the shared tail, so node, add and the rule callback are not applied for
        // them.
        for (const GrammarItem* c : it.children)
          if (Match(*c)) return true;
        if (it.kind == GrammarItem::kOptionalSwitch) return true;
        Fail(it, start, outStart);
        return false;
      case GrammarItem::kOptional:
        if (!MatchChildren(it)) Undo(start, outStart);
        return true;
      case GrammarItem::kLoop:
      case GrammarItem::kOptionalLoop:
        return MatchLoop(it, start, outStart);
    }
    if (!ok) {
      Fail(it, start, outStart);
      return false;
    }
    if (tok_.Position > furthest) furthest = tok_.Position;
    if (it.kind == GrammarItem::kRule && p_.OnRuleMatched) p_.OnRuleMatched(it.name);
    if (!it.node.empty()) Wrap(it.node, start, outStart);
    if (!it.add.empty()) Emit(it.add, it.hasAddText ? std::string_view(it.addText) : token);
    return true;
  }

  bool MatchChildren(const GrammarItem& it) {
    for (const GrammarItem* c : it.children)
      if (!Match(*c)) return false;
    return true;
  }

  // Each repetition is undone on its own, keeping earlier ones. With none, kLoop fails and
  // kOptionalLoop succeeds empty; after one or more, a failing repetition ends the loop
  // successfully.
  bool MatchLoop(const GrammarItem& it, size_t start, size_t outStart) {
    size_t reps = 0;
    for (;;) {
      const size_t repStart = tok_.Position;
      const size_t repOut = out.size();
      const bool slotWasEmpty = !err.set;
      if (!MatchChildren(it)) {
        // A failed repetition leaves nothing behind: no half-read tokens, no stray elements.
        Undo(repStart, repOut);
        if (reps == 0) {
          if (it.kind == GrammarItem::kLoop) {
            Fail(it, start, outStart);
            return false;
          }
          Undo(start, outStart);
          return true;
        }
        // An error from the failed repetition is dropped when the loop forgives or the error is
        // term, but only if the slot was empty before it, so older errors survive.
        if (err.set && slotWasEmpty && (it.forgive || err.term)) err = ErrorSlot{};
        return true;
      }
      ++reps;
      // A repetition that consumed nothing would repeat forever, so it ends the loop.
      if (tok_.Position == repStart) return true;
      // With separator ',' the text "a, b, c" gives three repetitions. A missing separator
      // restores the position and ends the loop; a separator followed by a failed repetition stays
      // consumed, since that repetition starts after it.
      if (it.separator) {
        const size_t before = tok_.Position;
        tok_.SkipSpaces();
        std::string_view c = tok_.GetChar();
        if (c.empty() || c[0] != it.separator) {
          tok_.Position = before;
          return true;
        }
      }
    }
  }

  void Undo(size_t position, size_t outSize) {
    tok_.Position = position;
    if (out.size() > outSize) out.resize(outSize);
  }

  void Fail(const GrammarItem& it, size_t start, size_t outStart) {
    // Rollback comes first; the offset is SkipFrom of the item's start, not where the failure was
    // found.
    Undo(start, outStart);
    if (it.err >= 0 && !err.set) {
      err.set = true;
      err.message = g_.Error(it.err);
      err.offset = tok_.SkipFrom(start);
      err.term = it.term;
    }
  }

  void Emit(std::string_view name, std::string_view text) {
    auto n = std::make_unique<SyntaxNode>(std::string(name));
    n->text.assign(text);
    n->hasText = true;
    // Positioned where the tokenizer stands after reading the token.
    n->pos = tok_.XY(tok_.Position);
    out.push_back(std::move(n));
  }

  void Wrap(const std::string& name, size_t start, size_t outStart) {
    if (name == "uses") {
      ExpandUses(start, outStart);
      return;
    }
    auto n = std::make_unique<SyntaxNode>(name);
    n->pos = tok_.XY(tok_.SkipFrom(start));
    if (name == "expr") n->pos1 = tok_.XY(tok_.Position);
    n->children.reserve(out.size() - outStart);
    // Every node emitted since outStart moves into the new element, which takes their place; only
    // expr elements also get the end position in pos1.
    for (size_t i = outStart; i < out.size(); ++i) n->children.push_back(std::move(out[i]));
    out.resize(outStart);
    out.push_back(std::move(n));
  }

  // <Dataset."Field"> becomes a call of Get with the reference text.
  void EmitDataReference(std::string_view ref) {
    TextPos at = tok_.XY(tok_.Position);
    auto dsgn = std::make_unique<SyntaxNode>("dsgn");
    dsgn->pos = at;
    auto node = std::make_unique<SyntaxNode>("node");
    node->text = "Get";
    node->hasText = true;
    node->pos = at;
    auto expr = std::make_unique<SyntaxNode>("expr");
    expr->pos = expr->pos1 = at;
    auto str = std::make_unique<SyntaxNode>("string");
    // The reference text is wrapped in single quotes, and all four nodes share the current
    // position.
    str->text = "'" + std::string(ref) + "'";
    str->hasText = true;
    str->pos = at;
    expr->children.push_back(std::move(str));
    dsgn->children.push_back(std::move(node));
    dsgn->children.push_back(std::move(expr));
    out.push_back(std::move(dsgn));
  }

  // Every unit named in a uses clause is replaced by the unit's own tree.
  void ExpandUses(size_t start, size_t outStart) {
    std::vector<std::unique_ptr<SyntaxNode>> named;
    // The clause's name nodes leave the output; a unit that fails or was already used adds
    // nothing.
    for (size_t i = outStart; i < out.size(); ++i) named.push_back(std::move(out[i]));
    out.resize(outStart);
    TextPos at = tok_.XY(tok_.SkipFrom(start));
    for (auto& f : named) {
      std::string unit = f->text;
      if (unit.size() >= 2 && unit.front() == '\'' && unit.back() == '\'') unit = unit.substr(1, unit.size() - 2);
      auto tree = ParseUnit(unit, f->pos);
      if (!tree) continue;
      auto u = std::make_unique<SyntaxNode>("uses");
      u->unit = unit;
      u->pos = at;
      for (auto& c : tree->root.children)
        if (!c->Is("types")) u->children.push_back(std::move(c));
      out.push_back(std::move(u));
    }
  }

  std::unique_ptr<SyntaxTree> ParseUnit(const std::string& unit, TextPos namedAt) {
    // Nested parsers share these lists by pointer; a parser given none uses its own.
    std::vector<std::string>& used = p_.UsedUnits ? *p_.UsedUnits : localUsed_;
    std::vector<std::string>& open = p_.OpenUnits ? *p_.OpenUnits : localOpen_;
    std::string text, key = unit, folder;
    bool found = false;
    // A unit source callback is asked first; its text keeps the unit name as key and no folder.
    if (p_.Units && p_.Units->OnGetUnit) found = p_.Units->OnGetUnit(unit, text);
    if (!found) {
      namespace fs = std::filesystem;
      // Beside the text that names it first, then along the include path.
      std::vector<fs::path> candidates;
      // Absolute names are tried as is; others beside the including text's folder, then along the
      // include path, where an empty entry means the working directory. The first existing file is
      // used.
      if (fs::path(unit).is_absolute()) {
        candidates.emplace_back(unit);
      } else {
        if (!p_.Folder.empty()) candidates.push_back(fs::path(p_.Folder) / unit);
        std::vector<std::string> path = p_.Units ? p_.Units->IncludePath : std::vector<std::string>{""};
        for (const std::string& dir : path) candidates.push_back(dir.empty() ? fs::path(unit) : fs::path(dir) / unit);
      }
      const FileAccessPolicy* access = p_.Units ? p_.Units->Access : nullptr;
      for (const fs::path& c : candidates) {
        std::error_code ec;
        if (!fs::exists(c, ec)) continue;
        try {
          if (access) access->CheckUnit(c);
          text = ReadFileText(c, kMaxUnitBytes);
        } catch (const Exception& e) {
          UnitError(e.what(), namedAt, {});
          return nullptr;
        }
        key = UnitKey(c);
        folder = c.parent_path().string();
        found = true;
        break;
      }
    }
    if (!found) {
      UnitError(Format1(Tr("SUnitNotFound", "Unit '%s' not found"), unit), namedAt, {});
      return nullptr;
    }
    // open is the chain of units now being parsed, so meeting a key there again is a cycle.
    if (std::find(open.begin(), open.end(), key) != open.end()) {
      UnitError(Format1(Tr("SCircularUnit", "Circular unit reference: '%s'"), unit), namedAt, {});
      return nullptr;
    }
    // A unit that an earlier clause already brought in is not inserted again.
    if (std::find(used.begin(), used.end(), key) != used.end()) return nullptr;
    // Marked used before the depth check, so a unit refused for depth is not retried by a later
    // clause.
    used.push_back(key);
    if (p_.unitDepth_ + 1 > kMaxUnitDepth) {
      UnitError(Tr("SNestingTooDeep", "Script nested too deeply"), namedAt, {});
      return nullptr;
    }
    TqsILParser sub;
    sub.grammar_ = p_.grammar_;
    sub.language_ = p_.language_;
    // The nested parser shares the grammar but configures its own tokenizer, and takes the unit's
    // folder so names inside resolve beside it.
    sub.grammar_->ApplyTo(sub.tok_);
    sub.Units = p_.Units;
    sub.UsedUnits = &used;
    sub.OpenUnits = &open;
    sub.Folder = folder.empty() ? p_.Folder : folder;
    sub.unitDepth_ = p_.unitDepth_ + 1;
    open.push_back(key);
    bool ok = sub.MakeILScript(text);
    open.pop_back();
    if (!ok) {
      // The innermost failing unit's name is kept, else this unit's.
      UnitError(sub.ErrorMsg(), sub.ErrorPos(), sub.ErrorUnit().empty() ? unit : sub.ErrorUnit());
      return nullptr;
    }
    return sub.TakeILScript();
  }

  // A unit's error wins over anything a loop might forgive later.
  void UnitError(const std::string& message, TextPos pos, const std::string& unit) {
    if (unitErr.set) return;
    unitErr.set = true;
    unitErr.message = message;
    unitErr.pos = pos;
    unitErr.unit = unit;
  }

public:
  // Checked before err, so a unit's failure outranks any grammar error.
  ErrorSlot unitErr;

private:
  TqsILParser& p_;
  const TqsGrammar& g_;
  TqsParser& tok_;
  bool cs_;
  int depth_ = 0;
  size_t steps_ = 0;
  size_t stepLimit_ = 0;
  std::vector<std::string> localUsed_, localOpen_;
};

TqsILParser::TqsILParser() = default;
TqsILParser::~TqsILParser() = default;

void TqsILParser::SelectLanguage(std::string_view name) {
  RegisterStandardLanguages();
  grammar_ = GetGrammar(name);
  language_.assign(name);
  grammar_->ApplyTo(tok_);
}

bool TqsILParser::NeedDeclareVars() const { return grammar_ ? grammar_->NeedDeclareVars() : true; }

bool TqsILParser::MakeILScript(std::string_view text) {
  // Earlier results are cleared; without a selected language the PascalScript grammar is used.
  errorMsg_.clear();
  errorPos_ = {};
  errorUnit_.clear();
  tree_.reset();
  if (!grammar_) SelectLanguage("PascalScript");

  // Editors may start UTF-8 files with a byte-order mark; it is no part of the script.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // "#language NAME" on the first line picks the language.
  size_t begin = 0;
  // Only '#' plus the word language, in any case, selects a language; the name is the rest of the
  // line, trimmed. Other directives are left to the grammar.
  if (!text.empty() && text[0] == '#') {
    size_t i = 1;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    std::string word(text.substr(1, i - 1));
    word = LowerAscii(word);
    if (word == "language") {
      size_t eol = text.find_first_of("\r\n", i);
      std::string_view name = text.substr(i, eol == std::string_view::npos ? std::string_view::npos : eol - i);
      while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
      while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
      try {
        SelectLanguage(name);
      } catch (const Exception& e) {
        errorMsg_ = e.what();
        errorPos_ = TextPos{1, static_cast<int>(name.data() - text.data()) + 1};
        return false;
      }
      // Parsing starts after the line break (CRLF, CR or LF), but the tokenizer keeps the whole
      // text so reported lines match the file.
      begin = eol == std::string_view::npos ? text.size() : eol;
      if (begin < text.size() && text[begin] == '\r') ++begin;
      if (begin < text.size() && text[begin] == '\n') ++begin;
    }
  }

  tok_.SetText(text);
  tok_.Position = begin;
  Walk walk(*this, *grammar_);
  bool ok = false;
  try {
    ok = walk.Match(grammar_->Program());
  } catch (const Abort& a) {
    errorMsg_ = a.message;
    errorPos_ = tok_.XY(a.offset);
    return false;
  }
  if (walk.unitErr.set) {
    errorMsg_ = walk.unitErr.message;
    errorPos_ = walk.unitErr.pos;
    errorUnit_ = walk.unitErr.unit;
    return false;
  }
  if (walk.err.set) {
    errorMsg_ = walk.err.message;
    errorPos_ = tok_.XY(walk.err.offset);
    return false;
  }
  // Whatever the program rule left unread is an error, as is a failure that recorded nothing.
  size_t rest = ok ? tok_.SkipFrom(tok_.Position) : tok_.SkipFrom(std::max(walk.furthest, begin));
  // A failed walk that recorded nothing is reported at the furthest position reached, never before
  // begin; on success, any text left after the program rule is reported likewise.
  if (!ok || rest < tok_.Size()) {
    std::string_view t = tok_.Text();
    std::string what;
    unsigned char c = rest < t.size() ? static_cast<unsigned char>(t[rest]) : 0;
    if (rest >= t.size()) {
      what = Tr("SEndOfText", "end of text");
    } else if (tok_.IsIdentChar(c)) {
      // An identifier is quoted up to 40 identifier characters, then extended over UTF-8
      // continuation bytes so no multibyte character is cut; control characters show as #code.
      size_t e = rest;
      while (e < t.size() && e - rest < 40 && tok_.IsIdentChar(static_cast<unsigned char>(t[e]))) ++e;
      while (e < t.size() && (static_cast<unsigned char>(t[e]) & 0xC0) == 0x80) ++e;
      what = "'" + std::string(t.substr(rest, e - rest)) + "'";
    } else if (c < 32 || c == 127) {
      what = "#" + std::to_string(c);
    } else {
      what = "'" + std::string(1, char(c)) + "'";
    }
    errorMsg_ = Format1(Tr("SUnexpectedText", "Unexpected %s"), what);
    errorPos_ = tok_.XY(rest);
    return false;
  }

  tree_ = std::make_unique<SyntaxTree>();
  tree_->language = language_;
  tree_->needDeclareVars = grammar_->NeedDeclareVars();
  tree_->caseSensitive = grammar_->CaseSensitive();
  // The walk's output becomes the program's children, with a copy of the grammar's types element
  // last.
  tree_->root.children = std::move(walk.out);
  tree_->root.children.push_back(grammar_->Types().Clone());
  return true;
}

ParseResult ParseScript(std::string_view text, std::string_view language, const TqsUnitSource* units) {
  RegisterStandardLanguages();
  TqsILParser p;
  p.SelectLanguage(language);
  p.Units = units;
  std::vector<std::string> open;
  // The main file's key seeds the open list, so a unit that includes the main file is circular,
  // and its folder is searched first for relative unit names.
  if (units && !units->MainFile.empty()) {
    open.push_back(UnitKey(units->MainFile));
    p.Folder = std::filesystem::path(units->MainFile).parent_path().string();
  }
  p.OpenUnits = &open;
  ParseResult r;
  if (p.MakeILScript(text)) {
    r.tree = p.TakeILScript();
  } else {
    r.errorMsg = p.ErrorMsg();
    r.errorPos = p.ErrorPos();
    r.errorUnit = p.ErrorUnit();
  }
  return r;
}

}  // namespace qpx::script
