// qpx classes [CLASS] [--all]: the registered classes, or one class's published properties in the
// order templates write them, with kind, default and stored rule.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "Command.h"
#include "core/report/Report.h"
#include "meta/ClassInfo.h"

namespace qpx::cli {

namespace {

// Text for a property's default. It is "-" when there is none and True or False for a boolean
// enum. An enum value prints as its name, or as the bare number when NameOf gives an empty name. A
// set prints as its set text, and strings and events are quoted. An array or object value has no
// one-line form and prints as "?".
std::string DefaultText(const PropInfo& p) {
  if (!p.Default()) return "-";
  const Value& d = *p.Default();
  switch (p.Kind()) {
    case PropKind::Enum:
      if (p.IsBoolean()) return d.ToBoolean() ? "True" : "False";
      if (p.Enum()) {
        std::string n = p.Enum()->NameOf(d.ToInt64());
        if (!n.empty()) return n;
      }
      return std::to_string(d.ToInt64());
    case PropKind::Set:
      return p.Enum() ? p.Enum()->SetText(static_cast<std::uint32_t>(d.ToInt64())) : std::to_string(d.ToInt64());
    case PropKind::String:
    case PropKind::Event: return "'" + d.ToString() + "'";
    default: return d.IsArray() || d.IsObject() ? "?" : d.ToString();
  }
}

// The kind name, followed by the enum's name for enums and sets, and for object properties by the
// class they hold, marked "(reference)" when the object is not embedded.
std::string KindText(const PropInfo& p) {
  std::string k = PropKindName(p.Kind());
  if ((p.Kind() == PropKind::Enum || p.Kind() == PropKind::Set) && p.Enum()) k += " " + p.Enum()->Name();
  if (p.Kind() == PropKind::Object && !p.ObjectClass().empty())
    k += std::string(" ") + p.ObjectClass() + (p.IsEmbedded() ? "" : " (reference)");
  return k;
}

std::string StoredText(const PropInfo& p) {
  // Constant storage adds nothing to the notes column; the return after the switch covers a value
  // outside the three listed kinds.
  switch (p.Stored()) {
    case StoredKind::Constant: return "";
    case StoredKind::Flag: return "stored by flag";
    case StoredKind::Method: return "stored by method";
  }
  return "";
}

// Each column is as wide as its longest cell, and every cell but a row's last is padded to that
// width plus two spaces. With a first-column width of 5, the cells "ab" and "cd" print as "  ab
// cd". Spaces left at the end by an empty last cell are trimmed.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& r : rows)
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], r[i].size());
    }
  for (const auto& r : rows) {
    std::string line = "  ";
    for (std::size_t i = 0; i < r.size(); ++i) {
      line += r[i];
      if (i + 1 < r.size()) line += std::string(width[i] - r[i].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

}  // namespace

int RunClasses(Args& args, std::ostream& out, std::ostream& err) {
  bool all = args.Flag("all");
  std::vector<std::string> words = args.Positional();
  if (words.size() > 1) throw UsageError{"at most one class name"};
  RegisterReportClasses();

  // Without a class name, one row per registered class: its name, its base's name or nothing, and
  // "abstract" when it cannot be created.
  if (words.empty()) {
    std::vector<std::vector<std::string>> rows;
    for (const ClassInfo* c : Registry().Classes())
      rows.push_back({c->Name(), c->Base() ? c->Base()->Name() : "", c->CanCreate() ? "" : "abstract"});
    PrintTable(out, rows);
    return kOk;
  }

  const ClassInfo* c = Registry().Find(words[0]);
  if (!c) {
    err << "qpx classes: unknown class \"" << words[0] << "\"\n";
    return kFailed;
  }
  // The inheritance chain from the class up to its root, printed as "Class < Base < ...".
  std::string chain = c->Name();
  for (const ClassInfo* b = c->Base(); b; b = b->Base()) chain += " < " + b->Name();
  out << chain << "\n";
  std::vector<std::vector<std::string>> rows;
  // Only published properties are listed unless --all is given, which adds the public ones with a
  // "public" note. Notes join with ", ", as in "stored by flag, read-only".
  for (const PropInfo* p : c->Properties()) {
    if (!p->IsPublished() && !all) continue;
    std::vector<std::string> row{p->Name(), KindText(*p), DefaultText(*p)};
    std::string notes = StoredText(*p);
    if (!p->IsPublished()) notes += std::string(notes.empty() ? "" : ", ") + "public";
    if (!p->CanWrite()) notes += std::string(notes.empty() ? "" : ", ") + "read-only";
    row.push_back(notes);
    rows.push_back(std::move(row));
  }
  PrintTable(out, rows);
  // Methods appear only with --all, the root class's own first and the named class's last, so the
  // chain is collected upward and printed in reverse.
  if (all) {
    std::vector<const ClassInfo*> chainList;
    for (const ClassInfo* b = c; b; b = b->Base()) chainList.push_back(b);
    for (auto it = chainList.rbegin(); it != chainList.rend(); ++it)
      for (const MethodInfo& m : (*it)->OwnMethods()) out << "  " << m.declaration << "\n";
  }
  return kOk;
}

}  // namespace qpx::cli
