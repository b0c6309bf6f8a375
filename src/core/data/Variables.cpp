/*
 * Keeps report variables in one ordered vector where a name starting with a blank marks a category
 * header, so category operations scan forward from a header to the next one. Names are matched
 * ignoring case by linear search. Each entry gets a uin from NextUin, which the XML save and load
 * use to tie a child template's entries to its parent's. Saving writes one item per entry as
 * attribute text; loading reads them back, merging into existing entries when inheriting. One
 * process-wide list and a recursive mutex are created on first use.
 */
#include "core/data/Variables.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/data/DataSetUtil.h"
#include "xml/XML.h"

namespace qpx {

namespace {

// The text a variable's value is written as.
std::string ValueText(const Value& v) {
  // These have no text form, so they are saved as an empty Value attribute.
  if (v.IsEmptyOrNull() || v.IsArray() || v.IsObject()) return {};
  if (v.Kind() == ValueKind::Boolean) return v.GetBoolean() ? "True" : "False";
  if (v.Kind() == ValueKind::DateTime) return FormatDateTime(v.GetDateTime());
  return v.ToString();
}

bool IsHeader(const std::string& name) { return !name.empty() && name[0] == ' '; }

}  // namespace

TqpxVariable& TqpxVariables::Items(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("variable index out of range");
  return items_[static_cast<std::size_t>(index)];
}

const TqpxVariable& TqpxVariables::Items(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("variable index out of range");
  return items_[static_cast<std::size_t>(index)];
}

int TqpxVariables::NextUin() const noexcept {
  if (items_.empty()) return 1;
  int lo = items_.front().Uin, hi = lo;
  for (const auto& v : items_) {
    lo = std::min(lo, v.Uin);
    hi = std::max(hi, v.Uin);
  }
  // While 1 is free (every uin is 2 or more) it is taken first, else one past the largest: uins
  // {3,5} give 1, {1,4} give 5; gaps between are not filled.
  return lo >= 2 ? 1 : hi + 1;
}

TqpxVariable& TqpxVariables::Add() {
  int uin = NextUin();
  TqpxVariable& v = items_.emplace_back();
  v.Uin = uin;
  return v;
}

TqpxVariable& TqpxVariables::Insert(int index) {
  if (index < 0) index = 0;
  if (index > Count()) index = Count();
  int uin = NextUin();
  TqpxVariable& v = *items_.emplace(items_.begin() + index);
  v.Uin = uin;
  return v;
}

int TqpxVariables::IndexOfInherited(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (dsutil::SameText(items_[i].InheritedName(), name)) return static_cast<int>(i);
  return -1;
}

void TqpxVariables::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void TqpxVariables::Assign(const TqpxVariables& source) {
  if (this != &source) items_ = source.items_;
}

int TqpxVariables::IndexOf(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (dsutil::SameText(items_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

Value TqpxVariables::Get(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? Value::Null() : items_[static_cast<std::size_t>(i)].Value;
}

void TqpxVariables::Set(std::string_view name, const Value& value) {
  int i = IndexOf(name);
  if (i >= 0) {
    items_[static_cast<std::size_t>(i)].Value = value;
    return;
  }
  TqpxVariable& v = Add();
  v.Name = std::string(name);
  v.Value = value;
}

void TqpxVariables::AddVariable(std::string_view category, std::string_view name, const Value& value) {
  // Headers are stored with a leading blank: category "Totals" is the entry named " Totals".
  int header = IndexOf(" " + std::string(category));
  if (header < 0) return;
  int existing = IndexOf(name);
  if (existing >= 0) {
    items_[static_cast<std::size_t>(existing)].Value = value;
    return;
  }
  // Scans to the next header or the end: with entries [" A", x, " B"], a new name in A goes in at
  // index 2, before " B".
  int pos = header + 1;
  while (pos < Count() && !IsHeader(items_[static_cast<std::size_t>(pos)].Name)) ++pos;
  TqpxVariable& v = Insert(pos);
  v.Name = std::string(name);
  v.Value = value;
}

void TqpxVariables::DeleteVariable(std::string_view name) { Delete(IndexOf(name)); }

void TqpxVariables::DeleteCategory(std::string_view name) {
  int header = IndexOf(" " + std::string(name));
  if (header < 0) return;
  int end = header + 1;
  // An entry with an empty name is a variable, not a header.
  while (end < Count() && !IsHeader(items_[static_cast<std::size_t>(end)].Name)) ++end;
  // Erasing from the header up to end removes the header with its entries: deleting A from [" A",
  // x, y, " B"] leaves [" B"].
  items_.erase(items_.begin() + header, items_.begin() + end);
}

void TqpxVariables::GetCategoriesList(std::vector<std::string>& list, bool clearList) const {
  if (clearList) list.clear();
  for (const auto& v : items_)
    if (IsHeader(v.Name)) list.push_back(v.Name.substr(1));
}

void TqpxVariables::GetVariablesList(std::string_view category, std::vector<std::string>& list) const {
  list.clear();
  std::size_t i = 0;
  // Without a category, listing starts at index 0 and stops at the first header.
  if (!category.empty()) {
    int header = IndexOf(" " + std::string(category));
    if (header < 0) return;
    i = static_cast<std::size_t>(header) + 1;
  }
  for (; i < items_.size() && !IsHeader(items_[i].Name); ++i) list.push_back(items_[i].Name);
}

void TqpxVariables::SaveToXMLItem(TqpxXMLItem& item, const TqpxVariables* ancestor, bool storeUin) const {
  for (const auto& v : items_) {
    TqpxXMLItem* child = item.Add("item");
    std::string text;
    // The attribute is written only for entries whose uin also exists in the ancestor, and on load
    // it is what ties them to the parent's entry.
    if (ancestor && ancestor->IndexOfInherited(v.InheritedName()) >= 0)
      text = "InheritedName=\"" + v.InheritedName() + "\" ";
    text += "Name=\"" + EscapeXMLValue(v.Name) + "\" Value=\"" + EscapeXMLValue(ValueText(v.Value)) + "\"";
    if (storeUin) text += " uin=\"" + std::to_string(v.Uin) + "\"";
    child->Text = std::move(text);
  }
}

void TqpxVariables::LoadFromXMLItem(const TqpxXMLItem& item, bool inheriting) {
  if (!inheriting) Clear();
  // Indexes by name, inherited name and uin keep loading linear in the number of variables.
  std::unordered_map<std::string, std::size_t> byName, byInherited;
  std::unordered_set<int> uins;
  int lo = INT_MAX, hi = INT_MIN;
  auto note = [&](std::size_t at) {
    const TqpxVariable& v = items_[at];
    byName.emplace(dsutil::LowerCase(v.Name), at);
    byInherited.emplace(dsutil::LowerCase(v.InheritedName()), at);
    uins.insert(v.Uin);
    lo = std::min(lo, v.Uin);
    hi = std::max(hi, v.Uin);
  };
  // Existing entries are indexed first so items naming them are merged rather than appended.
  for (std::size_t i = 0; i < items_.size(); ++i) note(i);
  for (std::size_t i = 0; i < item.Count(); ++i) {
    const TqpxXMLItem& child = item[i];
    if (!dsutil::SameText(child.Name, "item")) continue;
    std::string name = child.GetProp("Name");
    if (inheriting) {
      std::string inherited = child.GetProp("InheritedName");
      // An item carrying an InheritedName is looked up by its uin key only; one without is looked
      // up by name.
      const auto& index = !inherited.empty() ? byInherited : byName;
      auto it = index.find(dsutil::LowerCase(!inherited.empty() ? inherited : name));
      // A renamed variable leaves its old name's key behind.
      if (it != index.end() && inherited.empty() && !dsutil::SameText(items_[it->second].Name, name)) it = index.end();
      if (!inherited.empty() && it == index.end()) continue;  // the parent no longer has it
      if (it != index.end()) {
        TqpxVariable& v = items_[it->second];
        v.Name = name;
        // The new name is indexed too, so later items naming it find this entry.
        byName.emplace(dsutil::LowerCase(name), it->second);
        // Values come back as text; an expression stays as given and is evaluated at use.
        v.Value = Value(child.GetProp("Value"));
        v.IsInherited = true;
        continue;
      }
    }
    TqpxVariable& v = items_.emplace_back();
    // Repeats NextUin's rule with the running lo and hi, since the list grows during the loop; the
    // first entry of an empty list gets 1.
    v.Uin = items_.size() == 1 ? 1 : (lo >= 2 ? 1 : hi + 1);
    v.Name = std::move(name);
    v.Value = Value(child.GetProp("Value"));
    std::int64_t uin = 0;
    std::string uinText = child.GetProp("uin");
    // A stored uin wins only when it parses, is positive, fits an int and is not yet taken: items
    // [uin 5, uin 5] into an empty list load as 5, then 1.
    if (!uinText.empty() && dsutil::ParseInt(uinText, uin) && uin > 0 && uin <= INT32_MAX &&
        !uins.count(static_cast<int>(uin)))
      v.Uin = static_cast<int>(uin);
    note(items_.size() - 1);
  }
}

void TqpxVariables::SaveToStream(Stream& stream) const {
  TqpxXMLDocument doc;
  doc.AutoIndent = true;
  doc.Root().Name = "variables";
  SaveToXMLItem(doc.Root());
  doc.SaveToStream(stream);
}

void TqpxVariables::SaveToFile(const std::string& fileName) const {
  WriteFileAtomically(fileName, [&](Stream& s) { SaveToStream(s); });
}

void TqpxVariables::LoadFromStream(Stream& stream, const std::string& fileName) {
  Clear();
  TqpxXMLDocument doc;
  doc.LoadFromStream(stream, false, fileName);
  if (dsutil::SameText(doc.Root().Name, "variables")) LoadFromXMLItem(doc.Root());
}

void TqpxVariables::LoadFromFile(const std::string& fileName) {
  FileStream f(fileName, FileStream::Mode::Read);
  LoadFromStream(f, fileName);
}

TqpxVariables& qpxGlobalVariables() {
  // The language guarantees a single initialisation even when first called from several threads;
  // later use of the list is not guarded here.
  static TqpxVariables globals;
  return globals;
}

std::recursive_mutex& GlobalVariablesMutex() {
  static std::recursive_mutex m;
  return m;
}

}  // namespace qpx
