/*
 * Keeps named style items in sets and sets in a sheet, and moves both to and from XML documents.
 * An item's owner set is what SetName checks names against and what gives new items their name and
 * uin; the set's report is what Apply walks. In XML a set is one "item" element per style, whose
 * text is Name, the ObjectToAttributes string and optionally InheritedName and uin.
 * LoadFromXMLItem reads that back, either replacing the items or merging them into a parent
 * template's items.
 */
#include "core/report/Styles.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/data/DataSetUtil.h"
#include "core/report/Report.h"
#include "core/report/SerializerBridge.h"
#include "meta/ClassInfo.h"
#include "platform/Texts.h"
#include "xml/XML.h"

namespace qpx {

TqpxStyleItem::TqpxStyleItem() : fill_(CreateFill(ftBrush)) {}

void TqpxStyleItem::SetFillType(TqpxFillType kind) {
  if (kind != fill_->Kind()) fill_ = CreateFill(kind);
}

Color TqpxStyleItem::GetColor() const noexcept {
  if (fill_->Kind() == ftBrush || fill_->Kind() == ftGradient) return fill_->GetColor();
  return clTransparent;
}

void TqpxStyleItem::SetColor(Color v) {
  if (auto* brush = dynamic_cast<TqpxBrushFill*>(fill_.get())) brush->SetBackColor(v);
}

// A name equal to the current one ignoring case only changes its case, with no duplicate check.
void TqpxStyleItem::SetName(const std::string& value) {
  if (dsutil::SameText(value, name_)) {
    name_ = value;
    return;
  }
  // An item outside any set has nothing to clash with, so it takes any name.
  if (owner_)
    if (TqpxStyleItem* other = owner_->Find(value); other && other != this)
      throw Exception("clDupName", Tr("clDupName", "Duplicate name"));
  name_ = value;
}

// Name and Uin are copied directly, without SetName's check, and the fill is cloned so the two
// items never share one; owner_ is left for the caller to set, as Styles::Assign does.
void TqpxStyleItem::Assign(const TqpxStyleItem& source) {
  name_ = source.name_;
  font_.Assign(source.font_.Data());
  frame_.Assign(source.frame_);
  fill_ = source.fill_->Clone();
  applyFont_ = source.applyFont_;
  applyFill_ = source.applyFill_;
  applyFrame_ = source.applyFrame_;
  IsInherited = source.IsInherited;
  Uin = source.Uin;
}

// ---- a style set ----------------------------------------------------------------------------------

TqpxStyleItem& TqpxStyles::Items(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("style index out of range");
  return *items_[static_cast<std::size_t>(index)];
}

const TqpxStyleItem& TqpxStyles::Items(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("style index out of range");
  return *items_[static_cast<std::size_t>(index)];
}

// Returns 1 when the smallest uin is 2 or more (so 1 is free), and otherwise one past the largest;
// gaps in between are never reused. Examples: uins {1, 4, 2} give 5, uins {3, 5} give 1, and an
// empty set gives 1.
int TqpxStyles::NextUin() const noexcept {
  if (items_.empty()) return 1;
  int lo = items_.front()->Uin, hi = lo;
  for (const auto& item : items_) {
    lo = std::min(lo, item->Uin);
    hi = std::max(hi, item->Uin);
  }
  return lo >= 2 ? 1 : hi + 1;
}

TqpxStyleItem* TqpxStyles::FindInherited(const std::string& inheritedName) {
  for (auto& item : items_)
    if (dsutil::SameText(item->InheritedName(), inheritedName)) return item.get();
  return nullptr;
}

TqpxStyleItem& TqpxStyles::Add() {
  auto item = std::make_unique<TqpxStyleItem>();
  // The name and uin are taken before the item joins items_, so neither check sees the new item
  // itself.
  item->name_ = CreateUniqueName();
  item->owner_ = this;
  item->Uin = NextUin();
  return *items_.emplace_back(std::move(item));
}

void TqpxStyles::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void TqpxStyles::Assign(const TqpxStyles& source) {
  // Without this guard, items_.clear() would destroy the source's items before they are copied.
  if (this == &source) return;
  Name = source.Name;
  items_.clear();
  for (const auto& s : source.items_) {
    auto item = std::make_unique<TqpxStyleItem>();
    item->Assign(*s);
    // Each copy keeps its source's name and Uin but belongs to this set; report_ stays as
    // constructed.
    item->owner_ = this;
    items_.push_back(std::move(item));
  }
}

TqpxStyleItem* TqpxStyles::Find(const std::string& name) {
  for (auto& item : items_)
    if (dsutil::SameText(item->GetName(), name)) return item.get();
  return nullptr;
}

std::string TqpxStyles::CreateUniqueName() const {
  // Tries Style1, Style2 and so on, returning the first that no item uses ignoring case: with
  // Style1 and Style3 present it returns Style2.
  for (int n = 1;; ++n) {
    std::string name = "Style" + std::to_string(n);
    bool used = false;
    for (const auto& item : items_) used = used || dsutil::SameText(item->GetName(), name);
    if (!used) return name;
  }
}

void TqpxStyles::Apply() {
  // A set without a report, such as every set a sheet's Add creates, does nothing here.
  if (!report_) return;
  for (TqpxComponent* obj : report_->AllObjectsList()) {
    const ClassInfo* info = obj->GetClassInfo();
    const PropInfo* style = info ? info->FindProperty("Style") : nullptr;
    if (!style || !style->CanRead() || !style->CanWrite()) continue;
    std::string name = style->Get(*obj).ToString();
    TqpxStyleItem* item = name.empty() ? nullptr : Find(name);
    // Writing back the item's own name normalises the case ("header" becomes "Header"); an empty
    // name, or one that matches no item, becomes empty.
    style->Set(*obj, Value(item ? item->GetName() : std::string()));
  }
}

void TqpxStyles::SaveToXMLItem(TqpxXMLItem& parent, const TqpxStyles* ancestor, bool storeUin) const {
  for (const auto& item : items_) {
    std::string text;
    // InheritedName is written only when the parent's set still has an item with the same uin. The
    // const_cast is needed because FindInherited is not const, although it only searches.
    if (ancestor && const_cast<TqpxStyles*>(ancestor)->FindInherited(item->InheritedName()))
      text = "InheritedName=\"" + item->InheritedName() + "\" ";
    text += "Name=\"" + EscapeXMLValue(item->GetName()) + "\"" + ObjectToAttributes(*item);
    if (storeUin) text += " uin=\"" + std::to_string(item->Uin) + "\"";
    parent.Add("item")->Text = text;
  }
}

void TqpxStyles::LoadFromXMLItem(const TqpxXMLItem& parent, std::vector<std::string>* errors, bool inheriting) {
  // Without inheriting, the set's items are replaced; with it, the parent's items stay and are
  // indexed below.
  if (!inheriting) items_.clear();
  // Indexes by name, inherited name and uin, so that loading stays linear in the number of styles.
  std::unordered_map<std::string, TqpxStyleItem*> byName, byInherited;
  std::unordered_set<int> uins;
  int lo = INT_MAX, hi = INT_MIN;
  // note must run only once an item's name and Uin are final, because the indexes are keyed by
  // them; emplace keeps the first item when a key is already present.
  auto note = [&](TqpxStyleItem* item) {
    byName.emplace(dsutil::LowerCase(item->GetName()), item);
    byInherited.emplace(dsutil::LowerCase(item->InheritedName()), item);
    uins.insert(item->Uin);
    lo = std::min(lo, item->Uin);
    hi = std::max(hi, item->Uin);
  };
  for (const auto& item : items_) note(item.get());
  auto find = [&](const std::unordered_map<std::string, TqpxStyleItem*>& index, const std::string& key) {
    auto it = index.find(dsutil::LowerCase(key));
    if (it == index.end()) return static_cast<TqpxStyleItem*>(nullptr);
    // A renamed item leaves its old name's key behind.
    if (&index == &byName && !dsutil::SameText(it->second->GetName(), key)) return static_cast<TqpxStyleItem*>(nullptr);
    return it->second;
  };
  int uniqueFrom = 1;
  // Each call resumes where the previous one stopped, so one load never rescans from Style1; the
  // name it returns is free but not always the lowest free one.
  auto uniqueName = [&] {
    for (;; ++uniqueFrom) {
      std::string name = "Style" + std::to_string(uniqueFrom);
      if (!find(byName, name)) return name;
    }
  };
  for (std::size_t i = 0; i < parent.Count(); ++i) {
    const TqpxXMLItem& child = parent[i];
    if (!dsutil::SameText(child.Name, "item")) continue;
    std::string name = child.GetProp("Name");
    if (inheriting) {
      std::string inherited = child.GetProp("InheritedName");
      TqpxStyleItem* existing =
          !inherited.empty() ? find(byInherited, inherited) : (name.empty() ? nullptr : find(byName, name));
      if (!inherited.empty() && !existing) continue;  // the parent no longer has it
      if (existing) {
        AttributesToObject(child, *existing, errors);
        // The existing item takes the element's Name only when no other item holds it, and
        // otherwise keeps its current name; its uin stays as the parent gave it.
        TqpxStyleItem* holder = name.empty() ? nullptr : find(byName, name);
        if (!name.empty() && (!holder || holder == existing)) {
          existing->name_ = name;
          byName[dsutil::LowerCase(name)] = existing;
        }
        existing->IsInherited = true;
        continue;
      }
    }
    auto item = std::make_unique<TqpxStyleItem>();
    item->owner_ = this;
    // This provisional uin follows NextUin's rule, using the tracked lo and hi instead of a
    // rescan; both branches give a value not yet in uins.
    item->Uin = items_.empty() ? 1 : (lo >= 2 ? 1 : hi + 1);
    AttributesToObject(child, *item, errors);
    // An empty or already used name is replaced by a generated one, so names stay unique within
    // the set.
    if (name.empty() || find(byName, name)) name = uniqueName();
    item->name_ = name;
    std::int64_t uin = 0;
    std::string uinText = child.GetProp("uin");
    // The stored uin is used only if it is a positive int not yet used. With uins {1, 2}, uin="2"
    // keeps the provisional 3, while uin="7" gives 7.
    if (!uinText.empty() && dsutil::ParseInt(uinText, uin) && uin > 0 && uin <= INT32_MAX &&
        !uins.count(static_cast<int>(uin)))
      item->Uin = static_cast<int>(uin);
    note(items_.emplace_back(std::move(item)).get());
  }
}

void TqpxStyles::SaveToStream(Stream& stream) const {
  TqpxXMLDocument doc;
  doc.AutoIndent = true;
  doc.Root().Name = "style";
  doc.Root().SetProp("Name", Name);
  SaveToXMLItem(doc.Root());
  doc.SaveToStream(stream);
}

void TqpxStyles::LoadFromStream(Stream& stream, const std::string& fileName) {
  TqpxXMLDocument doc;
  doc.LoadFromStream(stream, false, fileName);
  // The root is checked before LoadFromXMLItem clears the items, so a document of another kind
  // leaves the set unchanged. No error list is passed here, so lines about bad values are not
  // collected.
  if (!dsutil::SameText(doc.Root().Name, "style"))
    throw FormatError("Invalid file format: " + (fileName.empty() ? std::string("stream") : fileName) +
                      ": the root element is \"" + doc.Root().Name + "\", not \"style\"");
  Name = doc.Root().GetProp("Name");
  LoadFromXMLItem(doc.Root());
}

void TqpxStyles::SaveToFile(const std::string& fileName) const {
  WriteFileAtomically(fileName, [&](Stream& s) { SaveToStream(s); });
}

void TqpxStyles::LoadFromFile(const std::string& fileName) {
  FileStream f(fileName, FileStream::Mode::Read);
  LoadFromStream(f, fileName);
}

// ---- style sheet ----------------------------------------------------------------------------------

TqpxStyles& TqpxStyleSheet::Items(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("style set index out of range");
  return *items_[static_cast<std::size_t>(index)];
}

TqpxStyles& TqpxStyleSheet::Add() { return *items_.emplace_back(std::make_unique<TqpxStyles>()); }

void TqpxStyleSheet::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

TqpxStyles* TqpxStyleSheet::Find(const std::string& name) {
  for (auto& s : items_)
    if (dsutil::SameText(s->Name, name)) return s.get();
  return nullptr;
}

void TqpxStyleSheet::GetList(std::vector<std::string>& list) const {
  list.clear();
  for (const auto& s : items_) list.push_back(s->Name);
}

void TqpxStyleSheet::SaveToStream(Stream& stream) const {
  TqpxXMLDocument doc;
  doc.AutoIndent = true;
  doc.Root().Name = "stylesheet";
  for (const auto& s : items_) {
    TqpxXMLItem* item = doc.Root().Add("style");
    item->SetProp("Name", s->Name);
    s->SaveToXMLItem(*item);
  }
  doc.SaveToStream(stream);
}

void TqpxStyleSheet::LoadFromStream(Stream& stream, const std::string& fileName) {
  TqpxXMLDocument doc;
  doc.LoadFromStream(stream, false, fileName);
  // As with a single set, the root is checked before Clear, so a wrong document leaves the sheet
  // as it was.
  if (!dsutil::SameText(doc.Root().Name, "stylesheet"))
    throw FormatError("Invalid file format: " + (fileName.empty() ? std::string("stream") : fileName) +
                      ": the root element is \"" + doc.Root().Name + "\", not \"stylesheet\"");
  Clear();
  for (std::size_t i = 0; i < doc.Root().Count(); ++i) {
    const TqpxXMLItem& child = doc.Root()[i];
    if (!dsutil::SameText(child.Name, "style")) continue;
    TqpxStyles& s = Add();
    s.Name = child.GetProp("Name");
    s.LoadFromXMLItem(child);
  }
}

void TqpxStyleSheet::SaveToFile(const std::string& fileName) const {
  WriteFileAtomically(fileName, [&](Stream& s) { SaveToStream(s); });
}

void TqpxStyleSheet::LoadFromFile(const std::string& fileName) {
  FileStream f(fileName, FileStream::Mode::Read);
  LoadFromStream(f, fileName);
}

}  // namespace qpx
