/*
 * Turns a PascalScript-style header into a Declaration. It strips trailing semicolons and an
 * optional macro prefix and requires function or procedure. It then splits the parenthesised list
 * into ';' groups, and each group into names, type and default. Quotes are tracked while
 * splitting, so a quoted default may hold ';', ',' or '='. Every failure goes through Bad, which
 * throws with the whole original text.
 */
#include "script/interp/Declaration.h"

#include <cctype>

#include "platform/AsciiCase.h"
#include "platform/Error.h"

namespace qpx::script {
namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string_view s) { return LowerAscii(s); }

bool StartsWithWord(const std::string& s, const std::string& word) {
  if (s.size() < word.size() || Lower(s.substr(0, word.size())) != word) return false;
  // The match is case-insensitive and must end at a non-alphanumeric character, so "variant" does
  // not count as "var".
  return s.size() == word.size() || !std::isalnum(static_cast<unsigned char>(s[word.size()]));
}

[[noreturn]] void Bad(const std::string& text, const std::string& why) {
  throw Exception("qsBadDeclaration", "Invalid declaration \"" + text + "\": " + why);
}

bool IsIdent(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Splits at `sep` outside quotes.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false;
  for (char c : s) {
    // The quote itself stays in the piece, and each quote flips the state, so a doubled quote
    // inside a string leaves it unchanged.
    if (c == '\'') quoted = !quoted;
    if (c == sep && !quoted) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

}  // namespace

Declaration ParseDeclaration(const std::string& text) {
  Declaration d;
  std::string s = Trim(text);
  while (!s.empty() && s.back() == ';') s = Trim(s.substr(0, s.size() - 1));
  if (Lower(s.substr(0, 5)) == "macro") {
    d.isMacro = true;
    s = Trim(s.substr(5));
  }
  if (StartsWithWord(s, "function")) {
    d.isFunction = true;
    s = Trim(s.substr(8));
  } else if (StartsWithWord(s, "procedure")) {
    s = Trim(s.substr(9));
  } else {
    Bad(text, "'function' or 'procedure' expected");
  }
  size_t open = s.find('(');
  // The last ')' closes the list, so anything after it, such as ": Integer", becomes the tail that
  // is searched for the result type.
  size_t close = s.rfind(')');
  std::string head = s;
  std::string tail;
  if (open != std::string::npos) {
    if (close == std::string::npos || close < open) Bad(text, "')' expected");
    head = s.substr(0, open);
    std::string inner = s.substr(open + 1, close - open - 1);
    tail = s.substr(close + 1);
    if (!Trim(inner).empty()) {
      for (const std::string& rawGroup : Split(inner, ';')) {
        std::string group = Trim(rawGroup);
        if (group.empty()) continue;
        bool isVar = false, isConst = false;
        if (StartsWithWord(group, "var")) {
          isVar = true;
          group = Trim(group.substr(3));
        } else if (StartsWithWord(group, "const")) {
          isConst = true;
          group = Trim(group.substr(5));
        } else if (StartsWithWord(group, "out")) {
          isVar = true;
          group = Trim(group.substr(3));
        }
        std::string names = group, type, def;
        bool hasDefault = false;
        size_t eq = std::string::npos;
        bool quoted = false;
        // Only the first unquoted '=' splits off the default, which keeps its quotes as written.
        for (size_t i = 0; i < group.size(); ++i) {
          if (group[i] == '\'') quoted = !quoted;
          if (group[i] == '=' && !quoted) {
            eq = i;
            break;
          }
        }
        if (eq != std::string::npos) {
          hasDefault = true;
          def = Trim(group.substr(eq + 1));
          if (def.empty()) Bad(text, "default value expected");
          names = group.substr(0, eq);
        }
        size_t colon = names.find(':');
        if (colon != std::string::npos) {
          type = Trim(names.substr(colon + 1));
          names = names.substr(0, colon);
        }
        // Every name in the group shares its type, modifier and default: "var a, b: Integer"
        // yields two var parameters of type Integer.
        for (const std::string& rawName : Split(names, ',')) {
          DeclaredParam p;
          p.name = Trim(rawName);
          if (!IsIdent(p.name)) Bad(text, "parameter name expected");
          p.typeName = type;
          p.isVar = isVar;
          p.isConst = isConst;
          p.hasDefault = hasDefault;
          p.defaultText = def;
          d.params.push_back(std::move(p));
        }
      }
    }
  } else {
    // Without parentheses the tail keeps its ':', so the function check below can find it.
    size_t colon = s.find(':');
    head = colon == std::string::npos ? s : s.substr(0, colon);
    tail = colon == std::string::npos ? "" : s.substr(colon);
  }
  d.name = Trim(head);
  if (!IsIdent(d.name)) Bad(text, "name expected");
  tail = Trim(tail);
  if (d.isFunction) {
    // Procedures ignore the tail; for functions, everything after the last ':' is the result type.
    size_t colon = tail.rfind(':');
    if (colon == std::string::npos) Bad(text, "':' expected");
    d.resultType = Trim(tail.substr(colon + 1));
    if (d.resultType.empty()) Bad(text, "result type expected");
  }
  return d;
}

}  // namespace qpx::script
