/*
 * Implements the element tree: children are owned through unique_ptr with parent back-links, and
 * moves and insertions refuse to put an item under itself. Destruction and clearing run without
 * recursion. Attribute access searches the raw attribute text. FindKey locates an attribute, and
 * GetRawProp, GetProp, SetProp, PropExists and DeleteProp all build on it, so they agree on what
 * counts as a match. Child names and attribute names compare with ASCII-only case folding.
 */
#include <algorithm>
#include <stdexcept>

#include "xml/XML.h"

namespace qpx {

namespace {

// Only a..z are folded; bytes 0x80 and up, so any non-ASCII UTF-8 text, must match exactly.
inline char AsciiUpper(char c) noexcept { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline bool AsciiIEqual(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// Start of attribute `name` in `text`: preceded by a blank or the start, followed directly by `="`.
std::size_t FindKey(std::string_view text, std::string_view name) noexcept {
  if (name.empty()) return std::string_view::npos;
  const std::size_t n = name.size();
  // Starting the search at n keeps eq - n from going below zero. Example: in `Name="Memo1"
  // Left="10"`, looking for "Left" first finds `="` at 4, where p is 0 and "Name" does not match.
  // It then finds `="` at 17, where p is 13, follows a blank and matches.
  std::size_t from = n;
  while (from < text.size()) {
    std::size_t eq = text.find("=\"", from);
    if (eq == std::string_view::npos) break;
    std::size_t p = eq - n;
    if ((p == 0 || text[p - 1] == ' ') && AsciiIEqual(text.substr(p, n), name)) return p;
    from = eq + 1;
  }
  return std::string_view::npos;
}

}  // namespace

TqpxXMLItem::~TqpxXMLItem() {
  // Frees the subtree with a work list instead of recursion, so any depth is safe.
  if (items_.empty()) return;
  // Leaves (most elements) are freed at once; only items with children wait on the list.
  std::vector<std::unique_ptr<TqpxXMLItem>> work;
  auto take = [&work](std::vector<std::unique_ptr<TqpxXMLItem>>& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      // Leaves are freed at once. An item with children goes to the work list whole; its own
      // destructor later finds items_ empty and returns immediately.
      if ((*it)->items_.empty()) it->reset();
      else work.push_back(std::move(*it));
    }
    list.clear();
  };
  take(items_);
  while (!work.empty()) {
    std::unique_ptr<TqpxXMLItem> item = std::move(work.back());
    work.pop_back();
    take(item->items_);
  }
}

TqpxXMLItem* TqpxXMLItem::Root() noexcept {
  TqpxXMLItem* r = this;
  while (r->parent_) r = r->parent_;
  return r;
}

TqpxXMLItem& TqpxXMLItem::operator[](std::size_t index) const {
  if (index >= items_.size())
    throw std::out_of_range("XML item index " + std::to_string(index) + " out of range (" +
                            std::to_string(items_.size()) + " children)");
  return *items_[index];
}

void TqpxXMLItem::Clear() {
  if (!items_.empty()) {
    std::vector<std::unique_ptr<TqpxXMLItem>> children = std::move(items_);
    items_.clear();
    items_.shrink_to_fit();
    // Destroy first to last; each destructor frees its own subtree without recursion.
    for (auto& c : children) {
      c->parent_ = nullptr;
      c.reset();
    }
  }
  // Clear on an Unloadable item is what marks it unloaded; LoadItem, UnloadItem and the writer
  // rely on this.
  if (Unloadable) Loaded = false;
}

TqpxXMLItem* TqpxXMLItem::Add() { return AddItem(std::make_unique<TqpxXMLItem>()); }

TqpxXMLItem* TqpxXMLItem::Add(std::string name) {
  return AddItem(std::make_unique<TqpxXMLItem>(std::move(name)));
}

TqpxXMLItem* TqpxXMLItem::AddItem(std::unique_ptr<TqpxXMLItem> item) {
  if (!item) throw std::logic_error("TqpxXMLItem::AddItem: no item");
  TqpxXMLItem* raw = item.get();
  raw->parent_ = this;
  items_.push_back(std::move(item));
  return raw;
}

TqpxXMLItem* TqpxXMLItem::AddItem(TqpxXMLItem* item) {
  if (!item) throw std::logic_error("TqpxXMLItem::AddItem: no item");
  if (!item->parent_) throw std::logic_error("TqpxXMLItem::AddItem: the item has no owner to move it from");
  // Walking up from this item catches this item itself and every ancestor, either of which would
  // make a cycle.
  for (TqpxXMLItem* a = this; a; a = a->parent_)
    if (a == item) throw std::logic_error("TqpxXMLItem::AddItem: an item cannot become its own descendant");
  // An item that is already a child of this one is detached and appended again, so it moves to the
  // end.
  return AddItem(item->Detach());
}

TqpxXMLItem* TqpxXMLItem::InsertItem(std::size_t index, std::unique_ptr<TqpxXMLItem> item) {
  TqpxXMLItem* raw = AddItem(std::move(item));
  // AddItem grew the list, so size() - 1 is the new item's index and the clamp limit. E.g. with
  // three children, inserting at 1 rotates the new fourth item into position 1 and shifts the
  // others right.
  index = std::min(index, items_.size() - 1);
  std::rotate(items_.begin() + static_cast<long>(index), items_.end() - 1, items_.end());
  return raw;
}

TqpxXMLItem* TqpxXMLItem::InsertItem(std::size_t index, TqpxXMLItem* item) {
  if (!item || !item->parent_) throw std::logic_error("TqpxXMLItem::InsertItem: the item has no owner");
  for (TqpxXMLItem* a = this; a; a = a->parent_)
    if (a == item) throw std::logic_error("TqpxXMLItem::InsertItem: an item cannot become its own descendant");
  return InsertItem(index, item->Detach());
}

std::unique_ptr<TqpxXMLItem> TqpxXMLItem::Detach() {
  if (!parent_) return nullptr;
  auto& list = parent_->items_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == this) {
      std::unique_ptr<TqpxXMLItem> self = std::move(*it);
      list.erase(it);
      parent_ = nullptr;
      return self;
    }
  }
  parent_ = nullptr;
  return nullptr;
}

void TqpxXMLItem::Delete(std::size_t index) {
  if (index >= items_.size()) throw std::out_of_range("XML item index out of range");
  std::unique_ptr<TqpxXMLItem> doomed = std::move(items_[index]);
  items_.erase(items_.begin() + static_cast<long>(index));
  doomed->parent_ = nullptr;
}

long TqpxXMLItem::Find(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (AsciiIEqual(items_[i]->Name, name)) return static_cast<long>(i);
  return -1;
}

TqpxXMLItem* TqpxXMLItem::FindItem(std::string_view name) {
  long i = Find(name);
  if (i >= 0) return items_[static_cast<std::size_t>(i)].get();
  return Add(std::string(name));
}

long TqpxXMLItem::IndexOf(const TqpxXMLItem* item) const noexcept {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<long>(i);
  return -1;
}

std::string_view TqpxXMLItem::GetRawProp(std::string_view name, bool* found) const noexcept {
  std::size_t p = FindKey(Text, name);
  if (found) *found = p != std::string_view::npos;
  if (p == std::string_view::npos) return {};
  // The value starts after the name and `="`; without a closing quote it runs to the end of Text.
  std::size_t v = p + name.size() + 2;
  std::size_t e = Text.find('"', v);
  if (e == std::string::npos) e = Text.size();
  return std::string_view(Text).substr(v, e - v);
}

std::string TqpxXMLItem::GetProp(std::string_view name) const {
  return UnescapeXMLValue(GetRawProp(name));
}

bool TqpxXMLItem::PropExists(std::string_view name) const noexcept {
  return FindKey(Text, name) != std::string_view::npos;
}

void TqpxXMLItem::SetProp(std::string_view name, std::string_view value) {
  std::size_t at = FindKey(Text, name);
  if (at != std::string_view::npos) {
    std::size_t e = Text.find('"', at + name.size() + 2);
    // The old attribute is removed through its closing quote, and the new one is inserted at the
    // same position.
    Text.erase(at, e == std::string::npos ? std::string::npos : e + 1 - at);
  } else {
    at = Text.size();
  }
  std::string attr;
  std::string escaped = EscapeXMLValue(value);
  attr.reserve(name.size() + escaped.size() + 4);
  // A blank is added only when something other than a blank comes before. E.g. empty Text gives
  // `A="1"`, and adding B then gives `A="1" B="2"`.
  if (at != 0 && Text[at - 1] != ' ') attr += ' ';
  attr.append(name);
  attr += "=\"";
  attr += escaped;
  attr += '"';
  Text.insert(at, attr);
}

void TqpxXMLItem::DeleteProp(std::string_view name) {
  if (!PropExists(name)) return;
  // Emptying the value first leaves exactly `name=""`. Erasing name.size() + 4 bytes removes that
  // and the character after it, the blank before the next attribute when there is one.
  SetProp(name, {});
  std::size_t at = FindKey(Text, name);
  if (at != std::string_view::npos) Text.erase(at, name.size() + 4);
}

void TqpxXMLItem::SetData(std::string name, std::string text, std::string value) {
  Name = std::move(name);
  Text = std::move(text);
  Value = std::move(value);
}

}  // namespace qpx
