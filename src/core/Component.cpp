/*
 * Components form a tree in which each one owns its children through a list that reports every
 * add, extract and delete. A single lowercase name index, kept at the root and built on first use,
 * follows those reports. InsertChild and SetParent refuse cycles, and in trees that keep names
 * unique they also refuse duplicate names, before any ownership moves; Detach hands the object
 * back to the caller. Width and height changes reach children through their anchors, inherited
 * fonts flow down from the parent, and copying goes through an XML stream written and read back.
 * Selection lists and components hold links to each other that either side clears when it goes,
 * and input events try the editors manager, then the object's own handler, then optionally the
 * parent.
 */
#include "core/Component.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/XMLSerializer.h"
#include "core/data/DataSetList.h"
#include "core/report/Report.h"
#include "meta/ClassInfo.h"
#include "platform/Canvas.h"
#include "platform/Stream.h"
#include "platform/Texts.h"
#include "xml/XML.h"

namespace qpx {

namespace {

// Index keys are lowercased, so names match without regard to ASCII case.
std::string Lower(std::string_view s) { return meta::LowerAscii(s); }

// An identifier is a letter or underscore, followed by letters, digits or underscores. Only ASCII
// is accepted, and an empty string is not an identifier.
bool IsIdentifier(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// The class name without the first "Tqpx" and then without the first "View".
std::string MakeBaseName(std::string_view className) {
  // For example, "TqpxMemoView" becomes "MemoView" and then "Memo".
  std::string s(className);
  if (auto p = s.find("Tqpx"); p != std::string::npos) s.erase(p, 4);
  if (auto p = s.find("View"); p != std::string::npos) s.erase(p, 4);
  return s;
}

// The value passes through double, so long double digits beyond double precision do not appear in
// the text.
std::string FloatText(long double v) { return FormatGeneralFloat(static_cast<double>(v)); }

const char* BoolText(bool b) { return b ? "True" : "False"; }

}  // namespace

// ---- TqpxObjectsNotifyList ---------------------------------------------------------------------------

long TqpxObjectsNotifyList::IndexOf(const TqpxComponent* item) const noexcept {
  // This is a linear scan by pointer, returning -1 when the item is absent.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<long>(i);
  return -1;
}

std::vector<TqpxComponent*> TqpxObjectsNotifyList::ToVector() const {
  std::vector<TqpxComponent*> out;
  out.reserve(items_.size());
  for (const auto& p : items_) out.push_back(p.get());
  return out;
}

void TqpxObjectsNotifyList::Insert(std::size_t index, std::unique_ptr<TqpxComponent> item) {
  TqpxComponent* raw = item.get();
  // An index past the end appends. The callback runs after the insertion, so the item is already
  // in the list when it is notified.
  index = std::min(index, items_.size());
  items_.insert(items_.begin() + static_cast<long>(index), std::move(item));
  if (OnNotifyList) OnNotifyList(raw, lnAdded);
}

std::unique_ptr<TqpxComponent> TqpxObjectsNotifyList::Extract(std::size_t index) {
  // at() throws for a bad index. The callback sees the object after it has left the list but while
  // it is still alive, and the caller then owns it.
  std::unique_ptr<TqpxComponent> item = std::move(items_.at(index));
  items_.erase(items_.begin() + static_cast<long>(index));
  if (OnNotifyList) OnNotifyList(item.get(), lnExtracted);
  return item;
}

void TqpxObjectsNotifyList::Delete(std::size_t index) {
  // The callback sees the whole object before it goes.
  if (OnNotifyList) OnNotifyList(items_.at(index).get(), lnDeleted);
  std::unique_ptr<TqpxComponent> item = std::move(items_.at(index));
  items_.erase(items_.begin() + static_cast<long>(index));
  // The object is destroyed only after it has left the list, so its destructor never finds itself
  // among the children.
  item.reset();
}

// A source out of range is ignored and the target is clamped to the last slot. For example, with
// three items, Move(0, 5) puts the item last. No callback fires, because names do not change.
void TqpxObjectsNotifyList::Move(std::size_t from, std::size_t to) {
  if (from >= items_.size()) return;
  to = std::min(to, items_.size() - 1);
  std::unique_ptr<TqpxComponent> item = std::move(items_[from]);
  items_.erase(items_.begin() + static_cast<long>(from));
  items_.insert(items_.begin() + static_cast<long>(to), std::move(item));
}

// ---- TqpxComponent: life -----------------------------------------------------------------------------

TqpxComponent::TqpxComponent() {
  // The child list reports every change to this object, which keeps the name index in step with
  // the tree.
  objects_.OnNotifyList = [this](TqpxComponent* item, TqpxListNotification action) {
    HandleChildListChange(item, action);
  };
  font_.OnChange = [this] { HandleFontChange(); };
}

// The editors manager and name index go first, then the object leaves any selection list so the
// list is left without a pointer to it.
TqpxComponent::~TqpxComponent() {
  editorsManager_.reset();
  nameIndex_.reset();
  if (selectionList_) selectionList_->Forget(this);
  selectionList_ = nullptr;
  // Free the subtree without recursing on its depth: every object of the subtree in pre-order, then
  // each one's children freed from the last object backwards, so each destructor meets no children.
  std::vector<TqpxComponent*> all;
  CollectAll(all);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    TqpxComponent* c = *it;
    // With callbacks unhooked, teardown does not touch the name index.
    c->objects_.OnNotifyList = nullptr;
    while (!c->objects_.items_.empty()) c->objects_.items_.pop_back();
  }
  objects_.OnNotifyList = nullptr;
  while (!objects_.items_.empty()) objects_.items_.pop_back();
}

// Descendants are appended after whatever out already holds. This object itself is not added.
void TqpxComponent::CollectAll(std::vector<TqpxComponent*>& out) const {
  // Depth-first pre-order with an explicit stack.
  std::vector<std::pair<const TqpxComponent*, std::size_t>> stack;
  stack.emplace_back(this, 0);
  while (!stack.empty()) {
    // node and next refer into the stack, so they are only used before the push at the end of the
    // iteration, which may move the stack.
    auto& [node, next] = stack.back();
    if (next >= node->objects_.Count()) {
      stack.pop_back();
      continue;
    }
    TqpxComponent* child = node->objects_.items_[next++].get();
    out.push_back(child);
    if (!child->objects_.Empty()) stack.emplace_back(child, 0);
  }
}

// The list is rebuilt on every call. The returned reference is overwritten by the next call on the
// same object, so callers that call again while iterating copy it first.
const std::vector<TqpxComponent*>& TqpxComponent::AllObjects() {
  allObjects_.clear();
  CollectAll(allObjects_);
  return allObjects_;
}

bool TqpxComponent::IsAncestorOf(const TqpxComponent* other) const noexcept {
  // The walk starts at other itself, so an object counts as its own ancestor.
  for (const TqpxComponent* c = other; c; c = c->parent_)
    if (c == this) return true;
  return false;
}

// ---- tree -------------------------------------------------------------------------------------------

TqpxComponent* TqpxComponent::InsertChild(std::unique_ptr<TqpxComponent>&& child, long index) {
  // All checks run before ownership moves, so a refused child is still held by the caller's
  // pointer.
  if (!child) throw Exception("InsertChild: no object");
  TqpxComponent* raw = child.get();
  if (raw->parent_) throw Exception("InsertChild: the object already has a parent");
  if (raw->IsAncestorOf(this))
    throw Exception(Tr("clParentCycle", "An object cannot become a child of itself or of its own descendant"));
  // In a report, names stay unique: refuse a subtree whose names are taken.
  TqpxComponent* root = this;
  while (root->parent_) root = root->parent_;
  // Null entries are reserved names and do not block an insert, and an entry that already points
  // at the same object is not a clash.
  if (root->KeepsUniqueNames()) {
    NameIndex& index = RootIndex();
    std::vector<TqpxComponent*> subtree{raw};
    raw->CollectAll(subtree);
    for (TqpxComponent* c : subtree) {
      if (c->name_.empty()) continue;
      auto it = index.find(Lower(c->name_));
      if (it != index.end() && it->second && it->second != c)
        throw EDuplicateName("prDupl", Tr("prDupl", "Duplicate name") + " " + c->name_);
    }
  }
  // A negative index appends. The list clamps any index that is too large.
  std::size_t pos = index < 0 ? objects_.Count() : static_cast<std::size_t>(index);
  raw->parent_ = this;
  objects_.Insert(pos, std::move(child));
  // An inheriting font follows the new parent.
  raw->SetParentFont(raw->parentFont_);
  return raw;
}

std::unique_ptr<TqpxComponent> TqpxComponent::Detach() {
  // A parentless object returns null. The extract notification removes the subtree's names from
  // the old root's index.
  if (!parent_) return nullptr;
  TqpxComponent* p = parent_;
  long i = p->objects_.IndexOf(this);
  std::unique_ptr<TqpxComponent> self = p->objects_.Extract(static_cast<std::size_t>(i));
  parent_ = nullptr;
  return self;
}

void TqpxComponent::DeleteChild(TqpxComponent* child) {
  long i = objects_.IndexOf(child);
  // An object that is not a child is ignored. A child found here is destroyed.
  if (i < 0) return;
  objects_.Delete(static_cast<std::size_t>(i));
}

void TqpxComponent::MoveChild(TqpxComponent* child, long newIndex) {
  long i = objects_.IndexOf(child);
  if (i < 0) return;
  // A negative index means the last position.
  std::size_t to = newIndex < 0 ? objects_.Count() - 1 : static_cast<std::size_t>(newIndex);
  objects_.Move(static_cast<std::size_t>(i), to);
}

void TqpxComponent::SetParent(TqpxComponent* value) {
  if (value == parent_) return;
  // SetParent only moves an object between two parents. Leaving a parent uses Detach, and joining
  // one from outside uses InsertChild.
  if (!value) throw Exception("SetParent: an object leaves its parent through Detach");
  if (!parent_) throw Exception("SetParent: a free object joins a parent through InsertChild");
  if (IsAncestorOf(value))
    throw Exception(Tr("clParentCycle", "An object cannot become a child of itself or of its own descendant"));
  TqpxComponent* old = parent_;
  long oldIndex = old->objects_.IndexOf(this);
  std::unique_ptr<TqpxComponent> self = Detach();
  try {
    value->InsertChild(std::move(self));
  } catch (...) {
    // A refused insertion leaves the object with us: put it back where it was.
    if (self) old->InsertChild(std::move(self), oldIndex);
    throw;
  }
}

TqpxReport* TqpxComponent::Report() const noexcept {
  // The walk starts at this object itself, so a report returns itself.
  for (TqpxComponent* c = const_cast<TqpxComponent*>(this); c; c = c->parent_)
    if (TqpxReport* r = c->AsReport()) return r;
  return nullptr;
}

TqpxPage* TqpxComponent::Page() const noexcept {
  for (TqpxComponent* c = const_cast<TqpxComponent*>(this); c; c = c->parent_)
    if (TqpxPage* p = c->AsPage()) return p;
  return nullptr;
}

TqpxComponent* TqpxComponent::TopParent() const noexcept {
  // For a root this is null, unlike the root walks elsewhere, which stop at this object.
  TqpxComponent* top = parent_;
  while (top && top->parent_) top = top->parent_;
  return top;
}

TqpxReport* TqpxComponent::GetGlobalReport() const noexcept {
  // Objects outside a report fall back to the report their page names.
  if (TqpxReport* r = Report()) return r;
  for (TqpxComponent* c = const_cast<TqpxComponent*>(this); c; c = c->parent_)
    if (TqpxReport* r = c->GetPageReport()) return r;
  return nullptr;
}

TqpxDataSet* TqpxComponent::FindDataSet(TqpxDataSet* current, const std::string& name) const {
  if (TqpxReport* report = Report()) return report->FindDataSet(current, name);
  // Without a report, the lookup uses the global data set list.
  return qpxDataSets().Find(name, nullptr);
}

TqpxTemplateHost* TqpxComponent::GetTemplateHost() const noexcept {
  for (TqpxComponent* c = const_cast<TqpxComponent*>(this); c; c = c->parent_)
    if (TqpxTemplateHost* h = c->AsTemplateHost()) return h;
  return nullptr;
}

// ---- names -------------------------------------------------------------------------------------------

TqpxComponent::NameIndex* TqpxComponent::ExistingRootIndex() const {
  const TqpxComponent* root = this;
  while (root->parent_) root = root->parent_;
  return root->nameIndex_.get();
}

// The index is filled from the root's descendants only. The root's own name is never an entry.
TqpxComponent::NameIndex& TqpxComponent::RootIndex() {
  TqpxComponent* root = this;
  while (root->parent_) root = root->parent_;
  if (!root->nameIndex_) {
    root->nameIndex_ = std::make_unique<NameIndex>();
    std::vector<TqpxComponent*> all;
    root->CollectAll(all);
    for (TqpxComponent* c : all)
      if (!c->name_.empty()) root->nameIndex_->emplace(Lower(c->name_), c);
  }
  return *root->nameIndex_;
}

void TqpxComponent::AddSubtreeNames(NameIndex& index) {
  std::vector<TqpxComponent*> subtree{this};
  CollectAll(subtree);
  for (TqpxComponent* c : subtree) {
    if (c->name_.empty()) continue;
    // An existing entry for another object is kept. Only a reserved, null entry takes this object.
    auto [it, inserted] = index.emplace(Lower(c->name_), c);
    if (!inserted && !it->second) it->second = c;  // a reserved name now has its object
  }
}

void TqpxComponent::RemoveSubtreeNames(NameIndex& index) {
  std::vector<TqpxComponent*> subtree{this};
  CollectAll(subtree);
  for (TqpxComponent* c : subtree) {
    if (c->name_.empty()) continue;
    auto it = index.find(Lower(c->name_));
    // Only entries that point at these very objects are erased, so another object's entry under
    // the same name stays.
    if (it != index.end() && it->second == c) index.erase(it);
  }
}

void TqpxComponent::HandleChildListChange(TqpxComponent* child, TqpxListNotification action) {
  if (!child) return;
  switch (action) {
    case lnAdded:
      // The child's subtree joins this tree's index (an index not built yet will find it when it
      // is); an index it held as a root is dropped.
      child->nameIndex_.reset();
      if (NameIndex* index = ExistingRootIndex()) child->AddSubtreeNames(*index);
      break;
    case lnExtracted:
    case lnDeleted:
      // Every name of the subtree leaves the index, named container or not, so that no entry
      // outlives its object.
      if (NameIndex* index = ExistingRootIndex()) child->RemoveSubtreeNames(*index);
      break;
  }
}

void TqpxComponent::SetName(const std::string& value) {
  // The comparison ignores case, so a change of case alone is not applied.
  if (meta::SameText(value, name_)) return;
  if (!value.empty() && !IsIdentifier(value))
    throw Exception("SInvalidName", "'" + value + "' " + Tr("SInvalidName", "is not a valid component name"));
  // A free object without an index just stores its name. Otherwise the index is built if needed
  // and kept current.
  bool inTree = parent_ || nameIndex_;
  const TqpxComponent* root = this;
  while (root->parent_) root = root->parent_;
  bool unique = root->KeepsUniqueNames();
  if (inTree) {
    NameIndex& index = RootIndex();
    if (!value.empty() && unique) {
      auto it = index.find(Lower(value));
      // The duplicate check applies only in trees that keep names unique, but the index is updated
      // in every tree.
      if (it != index.end() && it->second != this)
        throw EDuplicateName("prDupl", Tr("prDupl", "Duplicate name"));
    }
    if (IsAncestor()) {
      std::string text = Tr("clCantRen", "Could not rename %s, it was introduced in the ancestor report");
      if (auto p = text.find("%s"); p != std::string::npos) text.replace(p, 2, name_);
      throw Exception("clCantRen", text);
    }
    // The old entry is removed only if it points here, so a reservation or another object's entry
    // survives.
    if (!name_.empty()) {
      auto it = index.find(Lower(name_));
      if (it != index.end() && it->second == this) index.erase(it);
    }
    if (!value.empty()) {
      auto [it, inserted] = index.emplace(Lower(value), this);
      if (!inserted && !it->second) it->second = this;
    }
  }
  name_ = value;
}

// Names are counted from 1 on the class-based stem. With a default report given, the name must be
// free in both trees.
void TqpxComponent::CreateUniqueName(TqpxComponent* defaultReport) {
  if (baseName_.empty()) baseName_ = MakeBaseName(ClassName());
  NameIndex& own = RootIndex();
  NameIndex& L = defaultReport ? defaultReport->RootIndex() : own;
  bool foreign = &L != &own;
  // Names this object's tree has but L lacks join L for the duration, as do the two sentinels.
  std::vector<std::string> added;
  // Only keys that this call added are recorded, so Cleanup, which runs even when an exception is
  // thrown, removes exactly those that are still null.
  auto addTemp = [&](const std::string& key) {
    if (L.emplace(key, nullptr).second) added.push_back(key);
  };
  struct Cleanup {
    NameIndex& index;
    std::vector<std::string>& keys;
    ~Cleanup() {
      for (const std::string& k : keys) {
        auto it = index.find(k);
        if (it != index.end() && !it->second) index.erase(it);
      }
    }
  } cleanup{L, added};
  if (foreign)
    for (const auto& [key, obj] : own) addTemp(key);

  std::string stem = Lower(baseName_);
  long n = 1;
  // With the two sentinels added, the entries from stem+"0" up to stem+"a" in the index's order
  // give a first guess. For example, memo0, memo1, memo2, memo3 give 4 - 1 = 3.
  if (L.size() >= 4) {
    addTemp(stem + "0");
    addTemp(stem + "a");
    auto lo = L.find(stem + "0");
    auto hi = L.find(stem + "a");
    n = static_cast<long>(std::distance(lo, hi)) - 1;
    while (n > 0 && !L.count(stem + std::to_string(n))) --n;
  }
  while (L.count(stem + std::to_string(n))) ++n;
  std::string newName = baseName_ + std::to_string(n);
  SetName(newName);
  // The reserved key is dropped from added so that Cleanup leaves it in the other index.
  if (foreign) {
    // Reserve the name in the other report too (without a pointer: this object is not in its tree).
    L.emplace(Lower(newName), nullptr);
    auto it = std::find(added.begin(), added.end(), Lower(newName));
    if (it != added.end()) added.erase(it);
  }
}

TqpxComponent* TqpxComponent::FindObject(std::string_view name) {
  if (name.empty()) return nullptr;
  TqpxComponent* root = this;
  while (root->parent_) root = root->parent_;
  NameIndex& index = RootIndex();
  auto it = index.find(Lower(name));
  // An index hit counts only if it lies below this object and is not this object itself.
  if (it != index.end() && it->second && it->second != this && IsAncestorOf(it->second)) return it->second;
  if (root->KeepsUniqueNames()) return nullptr;
  // Trees that may repeat names (prepared pages) are searched in order.
  for (TqpxComponent* c : AllObjects())
    if (meta::SameText(c->name_, name)) return c;
  return nullptr;
}

// ---- geometry ---------------------------------------------------------------------------------------

void TqpxComponent::SetLeft(long double v) {
  // The design-time restrictions apply only while isDesigning_ is set.
  if (isDesigning_ && GetRestrictions().Contains(rfDontMove)) return;
  left_ = v;
}

void TqpxComponent::SetTop(long double v) {
  if (isDesigning_ && GetRestrictions().Contains(rfDontMove)) return;
  top_ = v;
}

void TqpxComponent::SetWidth(long double v) {
  if (isDesigning_ && GetRestrictions().Contains(rfDontSize)) return;
  // Children are adjusted before width_ changes, so ApplyAnchors receives the difference. Objects
  // without children, and changes of 0.01 or less, skip this step.
  if (!objects_.Empty() && std::fabs(v - width_) > 0.01L) ApplyAnchors(v - width_, 0);
  width_ = v;
}

void TqpxComponent::SetHeight(long double v) {
  if (isDesigning_ && GetRestrictions().Contains(rfDontSize)) return;
  if (!objects_.Empty() && std::fabs(v - height_) > 0.01L) ApplyAnchors(0, v - height_);
  height_ = v;
}

void TqpxComponent::SetBounds(long double left, long double top, long double width, long double height) {
  SetLeft(left);
  SetTop(top);
  SetWidth(width);
  SetHeight(height);
}

long double TqpxComponent::AbsLeft() const noexcept {
  long double x = 0;
  for (const TqpxComponent* c = this; c; c = c->parent_) {
    x += c->left_;
    // The sum stops below a dialog page, so a dialog's controls are measured from the dialog
    // itself.
    if (!c->parent_ || c->parent_->IsDialogPage()) break;
  }
  return x;
}

long double TqpxComponent::AbsTop() const noexcept {
  long double y = 0;
  for (const TqpxComponent* c = this; c; c = c->parent_) {
    y += c->top_;
    if (!c->parent_ || c->parent_->IsDialogPage()) break;
  }
  return y;
}

void TqpxComponent::ApplyAnchors(long double dx, long double dy) {
  // The flag ignores nested calls on the same object until this one returns, and Reset clears it
  // even if an exception is thrown.
  if (anchorsUpdating_) return;
  anchorsUpdating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{anchorsUpdating_};
  // The change is divided by 1.18 and rounded to a whole number. For example, 11.8 gives 10.
  auto third = [](long double d) { return static_cast<long double>(std::nearbyint(static_cast<double>(d / 1.18L))); };
  for (TqpxComponent* c : objects_.ToVector()) {
    TqpxAnchors a = c->anchors_;
    if (dx != 0) {
      // Anchored on both sides, a child stretches. Anchored on the far side only, it moves.
      // Anchored on neither, it moves by the scaled change. Anchored on the near side only, it
      // stays put.
      if (a.Contains(fraRight) && a.Contains(fraLeft)) c->SetWidth(c->width_ + dx);
      else if (a.Contains(fraRight)) c->SetLeft(c->left_ + dx);
      else if (!a.Contains(fraLeft)) c->SetLeft(c->left_ + third(dx));
    }
    if (dy != 0) {
      if (a.Contains(fraBottom) && a.Contains(fraTop)) c->SetHeight(c->height_ + dy);
      else if (a.Contains(fraBottom)) c->SetTop(c->top_ + dy);
      else if (!a.Contains(fraTop)) c->SetTop(c->top_ + third(dy));
    }
  }
}

// ---- font -------------------------------------------------------------------------------------------

void TqpxComponent::SetFont(const FontData& value) {
  font_.Assign(value);
  // An explicit font ends inheritance from the parent.
  parentFont_ = false;
}

void TqpxComponent::SetParentFont(bool value) {
  if (value && parent_) font_.Assign(parent_->font_.Data());
  // The flag is set after Assign, because the font's change callback clears it.
  parentFont_ = value;
}

void TqpxComponent::HandleFontChange() {
  // Any change to this font ends this object's own inheritance. Children that inherit copy it
  // again, which cascades down the tree.
  parentFont_ = false;
  for (TqpxComponent* c : objects_.ToVector())
    if (c->parentFont_) c->SetParentFont(true);
}

// ---- selection --------------------------------------------------------------------------------------

void TqpxComponent::SetIsSelected(bool value, TqpxSelectedObjectsList* list) {
  if (value) {
    if (list) selectionList_ = list;
    return;
  }
  TqpxSelectedObjectsList* old = selectionList_;
  // The link is cleared before Remove, so Remove's own call back into this method finds nothing to
  // do.
  selectionList_ = nullptr;
  if (old && old->IndexOf(this) >= 0) old->Remove(this);
}

// ---- behaviour --------------------------------------------------------------------------------------

void TqpxComponent::Clear() {
  // Children in an ancestor state are emptied but kept, and all others are deleted. The index is
  // dropped and rebuilt on next use.
  nameIndex_.reset();
  for (TqpxComponent* c : objects_.ToVector()) {
    if (c->HasAncestorState()) c->Clear();
    else DeleteChild(c);
  }
}

void TqpxComponent::MirrorPosition(TqpxMirrorControlModes modes) {
  if (modes.Contains(mcmOnlyAllowed) && !IsSelected() && !allowMirrorMode_) return;
  MirrorContent(modes);
  if (!parent_) return;
  bool leaf = objects_.Empty();
  if ((modes.Contains(mcmRTLObjects) && leaf) || (modes.Contains(mcmRTLBands) && IsBand()))
    SetLeft(parent_->width_ - (left_ + width_));
  if ((modes.Contains(mcmBTTObjects) && leaf) || (modes.Contains(mcmBTTBands) && IsBand()))
    SetTop(parent_->height_ - (top_ + height_));
}

void TqpxComponent::AlignChildren(bool ignoreInvisible, TqpxMirrorControlModes mirrorModes) {
  // Objects with negative Left first (nearest to 0 first), then by increasing Left; the text key
  // keeps objects that format alike in child order.
  std::vector<std::pair<std::string, TqpxComponent*>> list;
  for (TqpxComponent* c : objects_.ToVector()) {
    if (!c->IsView() || c->GetAlign() == baHidden) continue;
    if (ignoreInvisible && !c->visible_) continue;
    c->MirrorPosition(mirrorModes);
    char key[64];
    // The fixed-width key sorts by its text. For example, left 5 gives "1     5.00" and left -3
    // gives "0     3.00", so negatives come first, ordered by size.
    if (c->left_ >= 0) std::snprintf(key, sizeof key, "1%9.2Lf", c->left_);
    else std::snprintf(key, sizeof key, "0%9.2Lf", -c->left_);
    list.emplace_back(key, c);
  }
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  TqpxRect client = GetClientArea();
  auto overlapsVertically = [](const TqpxComponent* a, const TqpxComponent* b) {
    return a->top_ < b->top_ + b->height_ - 0.0001L && b->top_ < a->top_ + a->height_ - 0.0001L;
  };
  const long count = static_cast<long>(list.size());
  for (long i = 0; i < count; ++i) {
    TqpxComponent* c = list[static_cast<size_t>(i)].second;
    TqpxAlign al = c->GetAlign();
    if (al != baLeft && al != baWidth) continue;
    TqpxComponent* neighbour = nullptr;
    for (long j = i - 1; j >= 0; --j) {
      TqpxComponent* o = list[static_cast<size_t>(j)].second;
      if (!overlapsVertically(c, o)) continue;
      // A child with width alignment only takes a neighbour that starts at or left of its own left
      // edge.
      if (al == baWidth && !(o->left_ <= c->left_)) continue;
      neighbour = o;
      break;
    }
    // Without a neighbour, the child moves to the left of the client area.
    c->SetLeft(neighbour ? neighbour->left_ + neighbour->width_ : client.Left);
  }
  for (long i = count - 1; i >= 0; --i) {
    TqpxComponent* c = list[static_cast<size_t>(i)].second;
    TqpxAlign al = c->GetAlign();
    if (al != baRight && al != baWidth) continue;
    TqpxComponent* neighbour = nullptr;
    for (long j = i + 1; j < count; ++j) {
      TqpxComponent* o = list[static_cast<size_t>(j)].second;
      if (!overlapsVertically(c, o)) continue;
      if (al == baWidth && !(o->left_ + o->width_ >= c->left_ + c->width_)) continue;
      neighbour = o;
      break;
    }
    long double edge = neighbour ? neighbour->left_ : client.Right;
    // Right alignment moves the child, while width alignment stretches it up to the edge.
    if (al == baRight) c->SetLeft(edge - c->width_);
    else c->SetWidth(edge - c->left_);
  }
  for (TqpxComponent* c : objects_.ToVector()) {
    auto it = std::find_if(list.begin(), list.end(), [c](const auto& e) { return e.second == c; });
    if (it == list.end()) continue;
    switch (c->GetAlign()) {
      // The loop follows child order. baClient passes client.Right and Bottom as the width and
      // height.
      case baCenter: c->SetLeft((client.Right - c->width_) / 2); break;
      case baBottom: c->SetTop(client.Bottom - c->height_); break;
      case baClient:
        c->SetLeft(client.Left);
        c->SetTop(client.Top);
        c->SetWidth(client.Right);
        c->SetHeight(client.Bottom);
        break;
      default: break;
    }
    // Each aligned child then aligns its own children.
    c->AlignChildren(ignoreInvisible, mirrorModes);
  }
}

// ---- hit tests --------------------------------------------------------------------------------------

bool TqpxComponent::IsContain(long double x, long double y) {
  long double tolX = 0, tolY = 0;
  // A zero-width object gets 4 units of slack sideways. Otherwise a zero-height object gets the
  // slack vertically.
  if (width_ == 0) tolX = 4;
  else if (height_ == 0) tolY = 4;
  long double l = AbsLeft(), t = AbsTop();
  bool inside = l - tolX <= x && x <= l + width_ + tolX && t - tolY <= y && y <= t + height_ + tolY;
  // Outside the box, a point can still hit an editor handle.
  if (!inside && editorsManager_) return editorsManager_->IsOnHandle(x, y);
  return inside;
}

bool TqpxComponent::IsInRect(const TqpxRect& rect) const {
  long double l = AbsLeft(), t = AbsTop();
  long double r = l + width_, b = t + height_;
  // Negative sizes are normalised, and rectangles that only touch count as overlapping.
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return l <= rect.Right && r >= rect.Left && t <= rect.Bottom && b >= rect.Top;
}

TqpxComponent* TqpxComponent::GetContainedComponent(long double x, long double y, TqpxComponent* candidate) {
  TqpxComponent* result = nullptr;
  bool contains = IsContain(x, y);
  if (contains || !objects_.Empty()) {
    result = (objects_.Empty() || contains) ? this : nullptr;
    auto children = objects_.ToVector();
    // Children are searched last first, so the topmost one drawn wins. Null bands are passed over.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      TqpxComponent* found = (*it)->GetContainedComponent(x, y, candidate);
      if (found && !found->IsNullBand()) {
        result = found;
        break;
      }
    }
  }
  // When a drop candidate is given, an object that cannot take the candidate is not returned as
  // the drop target.
  if (result == this && candidate && (candidate == this || !IsAcceptControl(candidate))) result = nullptr;
  return result;
}

void TqpxComponent::GetContainedComponents(const TqpxRect& rect, std::string_view className, bool forceAdd,
                                           std::vector<TqpxComponent*>& list) {
  bool overlaps = IsInRect(rect);
  if (!overlaps && objects_.Empty()) return;
  // Containers with csObjectsContainer are skipped unless forceAdd is set. Their children are
  // always visited, with forceAdd off.
  bool skipSelf = !forceAdd && HasStyle(csObjectsContainer);
  if (!skipSelf && std::find(list.begin(), list.end(), this) == list.end() && (objects_.Empty() || overlaps) &&
      (className.empty() || InheritsFrom(className)))
    list.push_back(this);
  for (TqpxComponent* c : objects_.ToVector()) c->GetContainedComponents(rect, className, false, list);
}

bool TqpxComponent::IsAcceptControl(TqpxComponent* child) {
  // A null child is accepted.
  if (!child) return true;
  return IsAcceptControls() && child != this && child->IsAcceptAsChild(this) && !child->HasStyle(csContained);
}

// ---- persistence ------------------------------------------------------------------------------------

std::mutex& TemplateReadLock() {
  // One mutex, shared by the whole process, is created on first use.
  static std::mutex lock;
  return lock;
}

void TqpxComponent::LoadFromStream(Stream& stream) {
  // An ancestor-only load keeps the existing children.
  if (!ancestorOnlyStream_) Clear();
  TqpxXMLSerializer s(&stream);
  s.HandleNestedProperties = true;
  TqpxTemplateHost* host = GetTemplateHost();
  TqpxComponent* owner = this;
  // The owner is the nearest template host on the way up, or the root if there is none.
  for (TqpxComponent* c = this; c; c = c->parent_) {
    owner = c;
    if (c->AsTemplateHost()) break;
  }
  s.Owner = owner;
  if (host) s.OnGetCustomData = [host](TqpxXMLItem& item) { host->ReadCustomData(item); };
  // Finish is declared after s, so it runs while s still exists. It unhooks the serializer and
  // passes on its errors, and an exception thrown there is swallowed.
  struct Finish {
    TqpxTemplateHost* host;
    TqpxXMLSerializer& s;
    ~Finish() {
      if (!host) return;
      host->SetActiveSerializer(nullptr);
      try {
        host->AddLoadErrors(s.Errors());
      } catch (...) {
      }
    }
  } finish{host, s};
  if (host) host->SetActiveSerializer(&s);
  std::unique_lock<std::mutex> lock(TemplateReadLock(), std::defer_lock);
  // The lock is taken only when the host asks for it.
  if (host && host->LoadsThreadSafe()) lock.lock();
  s.ReadRootComponent(this);
}

void TqpxComponent::SaveToStream(Stream& stream, bool saveChildren, bool saveDefaultValues,
                                 bool streaming) {
  TqpxXMLSerializer s(&stream);
  s.HandleNestedProperties = true;
  s.SaveAncestorOnly = ancestorOnlyStream_;
  TqpxComponent* owner = this;
  for (TqpxComponent* c = this; c; c = c->parent_) {
    owner = c;
    if (c->AsTemplateHost()) break;
  }
  s.Owner = owner;
  s.SerializeDefaultValues = saveDefaultValues;
  s.IgnoreName = GetOriginalComponent() && HasStyle(csObjectsContainer);
  TqpxTemplateHost* host = GetTemplateHost();
  // Custom data and ancestor lookups are wired only for reports, template hosts and ancestor-only
  // streams.
  if (host && (AsReport() || AsTemplateHost() || ancestorOnlyStream_)) {
    if (!ancestorOnlyStream_ && host->HasCustomDataWriter())
      s.OnSaveCustomData = [host](TqpxXMLItem& item) { host->WriteCustomData(item); };
    if (!streaming && host->HasAncestorReport())
      s.OnGetAncestor = [host](const std::string& name) { return host->FindAncestor(name); };
  }
  s.WriteRootComponent(this, saveChildren);
}

// The copy goes through XML with default values written, so every stored property is overwritten.
// Children are left out, and loading clears the target's own children first unless the stream is
// ancestor-only.
void TqpxComponent::Assign(const TqpxComponent& source) {
  if (&source == this) return;
  MemoryStream m;
  const_cast<TqpxComponent&>(source).SaveToStream(m, false, true, true);
  m.SetPosition(0);
  LoadFromStream(m);
}

void TqpxComponent::AssignAll(const TqpxComponent& source, bool streaming) {
  if (&source == this) return;
  MemoryStream m;
  const_cast<TqpxComponent&>(source).SaveToStream(m, true, true, streaming);
  m.SetPosition(0);
  LoadFromStream(m);
}

void TqpxComponent::AssignAllWithOriginals(const TqpxComponent& source, bool streaming) {
  AssignAll(source, streaming);
  // Objects are paired by child index up to the shorter list, and the two fields are copied
  // directly.
  std::vector<std::pair<TqpxComponent*, const TqpxComponent*>> stack{{this, &source}};
  while (!stack.empty()) {
    auto [dst, src] = stack.back();
    stack.pop_back();
    dst->aliasName_ = src->aliasName_;
    dst->originalComponent_ = src->originalComponent_;
    std::size_t n = std::min(dst->objects_.Count(), src->objects_.Count());
    for (std::size_t i = 0; i < n; ++i) stack.emplace_back(dst->objects_[i], src->objects_[i]);
  }
}

// The result lists the attributes that differ by more than 0.0001. A band always lists its top,
// and font fields appear only when the font is not inherited.
std::string TqpxComponent::Diff(const TqpxComponent& other) const {
  std::string s;
  auto differs = [](long double a, long double b) { return std::fabs(a - b) > 0.0001L; };
  if (IsLeftStored() && differs(left_, other.left_)) s += " l=\"" + FloatText(left_) + "\"";
  if (IsTopStored() && (IsBand() || differs(top_, other.top_))) s += " t=\"" + FloatText(top_) + "\"";
  if (IsWidthStored() && !IsAutoWidth() && differs(width_, other.width_)) s += " w=\"" + FloatText(width_) + "\"";
  if (IsHeightStored() && differs(height_, other.height_)) s += " h=\"" + FloatText(height_) + "\"";
  if (visible_ != other.visible_) s += std::string(" Visible=\"") + BoolText(visible_) + "\"";
  if (!parentFont_) {
    const FontData& a = font_.Data();
    const FontData& b = other.font_.Data();
    if (a.name != b.name) s += " Font.Name=\"" + EscapeXMLValue(a.name) + "\"";
    if (a.size != b.size) s += " Font.Size=\"" + std::to_string(a.size) + "\"";
    if (a.color != b.color) s += " Font.Color=\"" + std::to_string(static_cast<std::int32_t>(a.color)) + "\"";
    if (a.style != b.style) s += " Font.Style=\"" + std::to_string(a.style.Mask()) + "\"";
    if (a.charset != b.charset) s += " Font.Charset=\"" + std::to_string(a.charset) + "\"";
  }
  if (parentFont_ != other.parentFont_) s += std::string(" ParentFont=\"") + BoolText(parentFont_) + "\"";
  if (tag_ != other.tag_) s += " Tag=\"" + std::to_string(tag_) + "\"";
  if (allowMirrorMode_ != other.allowMirrorMode_)
    s += std::string(" AllowMirrorMode=\"") + BoolText(allowMirrorMode_) + "\"";
  return s;
}

std::string TqpxComponent::AllDiff(const TqpxComponent* other) const {
  TqpxXMLSerializer s;
  std::string out = s.ObjToXML(*this);
  if (other) out += Diff(*other);
  // Null bands always get their position appended.
  if (IsNullBand()) out += " l=\"" + FloatText(left_) + "\" t=\"" + FloatText(top_) + "\"";
  return out;
}

// ---- interactive events -----------------------------------------------------------------------------

bool TqpxComponent::PrepareEvent(TqpxInteractiveEventsParams& params) {
  // Preview events need ferAllowInPreview and no edit restriction. The manager is created on first
  // use and rebound to this object and its view on every event.
  if (params.EventSender == esPreview && (!editable_.Contains(ferAllowInPreview) || params.EditRestricted))
    return false;
  if (params.EditorsList) {
    if (!editorsManager_) editorsManager_ = params.EditorsList->CreateManager(*this);
    if (editorsManager_) {
      editorsManager_->SetComponent(this);
      editorsManager_->SetViewParams(params);
    }
  }
  return true;
}

bool TqpxComponent::MouseDown(long double x, long double y, TqpxMouseButton button, TqpxShiftState shift,
                              TqpxInteractiveEventsParams& params) {
  if (!PrepareEvent(params)) return false;
  bool handled = editorsManager_ && editorsManager_->MouseDown(x, y, button, shift, params);
  if (!handled) handled = DoMouseDown(x, y, button, shift, params);
  // FireParentEvent is cleared before the call, so the event climbs only one level. The result is
  // true if any step handled it.
  if (params.FireParentEvent && parent_ && parent_->IsContain(x, y)) {
    params.FireParentEvent = false;
    handled = parent_->MouseDown(x, y, button, shift, params) || handled;
  }
  return handled;
}

bool TqpxComponent::MouseUp(long double x, long double y, TqpxMouseButton button, TqpxShiftState shift,
                            TqpxInteractiveEventsParams& params) {
  if (!PrepareEvent(params)) return false;
  bool handled = editorsManager_ && editorsManager_->MouseUp(x, y, button, shift, params);
  if (!handled) handled = DoMouseUp(x, y, button, shift, params);
  if (params.FireParentEvent && parent_ && parent_->IsContain(x, y)) {
    params.FireParentEvent = false;
    handled = parent_->MouseUp(x, y, button, shift, params) || handled;
  }
  return handled;
}

bool TqpxComponent::MouseMove(long double x, long double y, TqpxShiftState shift, TqpxInteractiveEventsParams& params) {
  if (!PrepareEvent(params)) return false;
  bool handled = editorsManager_ && editorsManager_->MouseMove(x, y, shift, params);
  if (!handled) handled = DoMouseMove(x, y, shift, params);
  if (params.FireParentEvent && parent_ && parent_->IsContain(x, y)) {
    params.FireParentEvent = false;
    handled = parent_->MouseMove(x, y, shift, params) || handled;
  }
  return handled;
}

void TqpxComponent::MouseEnter(TqpxComponent* previous, TqpxInteractiveEventsParams& params) {
  if (!PrepareEvent(params)) return;
  // Ancestors not yet entered are entered first, outermost first.
  if (parent_ && !parent_->mouseInView_) parent_->MouseEnter(previous, params);
  mouseInView_ = true;
  if (editorsManager_) editorsManager_->BeginUI();
  DoMouseEnter(previous, params);
}

void TqpxComponent::MouseLeave(long double x, long double y, TqpxComponent* next, TqpxInteractiveEventsParams& params) {
  if (!PrepareEvent(params)) return;
  mouseInView_ = false;
  if (editorsManager_) editorsManager_->EndUI();
  DoMouseLeave(next, params);
  // The parent is left too once the pointer is outside it.
  if (parent_ && parent_->mouseInView_ && !parent_->IsContain(x, y)) parent_->MouseLeave(x, y, next, params);
}

void TqpxComponent::MouseClick(bool isDouble, TqpxInteractiveEventsParams& params) {
  if (!PrepareEvent(params)) return;
  DoClick(isDouble, params);
}

bool TqpxComponent::MouseWheel(TqpxShiftState shift, int wheelDelta, long double x, long double y,
                               TqpxInteractiveEventsParams& params) {
  if (!PrepareEvent(params)) return false;
  bool handled = editorsManager_ && editorsManager_->MouseWheel(shift, wheelDelta, x, y, params);
  if (!handled) handled = DoMouseWheel(shift, wheelDelta, x, y, params);
  if (params.FireParentEvent && parent_ && parent_->IsContain(x, y)) {
    params.FireParentEvent = false;
    handled = parent_->MouseWheel(shift, wheelDelta, x, y, params) || handled;
  }
  return handled;
}

bool TqpxComponent::DragOver(Object* source, long double x, long double y, TqpxDragState state, bool& accept,
                             TqpxInteractiveEventsParams& params) {
  if (!PrepareEvent(params)) return false;
  bool handled = editorsManager_ && editorsManager_->DragOver(source, x, y, state, accept, params);
  if (!handled) handled = DoDragOver(source, x, y, state, accept, params);
  if (params.FireParentEvent && parent_ && parent_->IsContain(x, y)) {
    params.FireParentEvent = false;
    handled = parent_->DragOver(source, x, y, state, accept, params) || handled;
  }
  return handled;
}

bool TqpxComponent::DragDrop(Object* source, long double x, long double y, TqpxInteractiveEventsParams& params) {
  if (!PrepareEvent(params)) return false;
  bool handled = editorsManager_ && editorsManager_->DragDrop(source, x, y, params);
  if (!handled) handled = DoDragDrop(source, x, y, params);
  if (params.FireParentEvent && parent_ && parent_->IsContain(x, y)) {
    params.FireParentEvent = false;
    handled = parent_->DragDrop(source, x, y, params) || handled;
  }
  return handled;
}

// ---- TqpxReportComponent ----------------------------------------------------------------------------

TqpxReportComponent::TqpxReportComponent() = default;

TqpxReportComponent::~TqpxReportComponent() {
  // The shift node is told that this component is going away.
  if (shiftNode_) shiftNode_->ComponentDestroyed(this);
}

void TqpxReportComponent::DrawSelectionMarkers(Canvas& canvas, bool force, long double scale) {
  if (!force && !(IsSelected() && IsDesigning())) return;
  // The marker side depends on scale. At scale 1 it is 5, so each marker is rows -2 to 2, with
  // lines from cx - 2 to cx + 3.
  int side = scale < 0.7L ? 3 : scale <= 1.7L ? 5 : 7;
  canvas.Save();
  Pen pen;
  pen.color = clWhite;
  pen.width = 1;
  canvas.SetPen(pen);
  auto marker = [&](long double x, long double y) {
    double cx = std::nearbyint(static_cast<double>(x * scale));
    double cy = std::nearbyint(static_cast<double>(y * scale));
    int half = side / 2;
    for (int row = -half; row <= half; ++row)
      canvas.Line(PointD{cx - half, cy + row}, PointD{cx + half + 1, cy + row});
  };
  long double l = AbsLeft(), t = AbsTop(), r = l + GetWidth(), b = t + GetHeight();
  marker(l, t);
  marker(r, b);
  // Lines get markers at their two ends only. Midpoints appear when forced or when this object is
  // the only one selected.
  bool line = IsLine();
  if (!line) {
    marker(r, t);
    marker(l, b);
  }
  bool single = GetSelectionList() && GetSelectionList()->Count() == 1;
  if ((force || single) && !line) {
    marker((l + r) / 2, t);
    marker((l + r) / 2, b);
    marker(l, (t + b) / 2);
    marker(r, (t + b) / 2);
  }
  canvas.Restore();
}

void TqpxReportComponent::Draw(Canvas&, long double, long double, long double, long double) {}

void TqpxReportComponent::DrawChilds(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                                     long double offsetY, bool highlighted, bool isDesigning) {
  for (TqpxComponent* c : Objects().ToVector()) {
    auto* rc = dynamic_cast<TqpxReportComponent*>(c);
    if (!rc) continue;
    rc->SetIsDesigning(isDesigning);
    if (!rc->IsOwnerDraw()) rc->InteractiveDraw(canvas, scaleX, scaleY, offsetX, offsetY, highlighted, clTransparent);
  }
}

void TqpxReportComponent::InteractiveDraw(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                                          long double offsetY, bool highlighted, Color color) {
  // The highlight flag is set only for the duration of Draw.
  SetHighlighted(highlighted);
  Draw(canvas, scaleX, scaleY, offsetX, offsetY);
  SetHighlighted(false);
  if (highlighted || (!IsDesigning() && IsSelected())) DrawHighlight(canvas, scaleX, scaleY, offsetX, offsetY, color);
}

void TqpxReportComponent::DrawWithChilds(Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                                         long double offsetY, bool highlighted, bool isDesigning, Color color) {
  InteractiveDraw(canvas, scaleX, scaleY, offsetX, offsetY, highlighted, color);
  DrawChilds(canvas, scaleX, scaleY, offsetX, offsetY, highlighted, isDesigning);
}

// The stored rectangle holds width and height in its Right and Bottom fields, which AfterPrint
// passes back to SetBounds.
void TqpxReportComponent::BeforePrint() { SetOriginalRect({GetLeft(), GetTop(), GetWidth(), GetHeight()}); }

void TqpxReportComponent::AfterPrint() {
  const TqpxRect& r = GetOriginalRect();
  SetBounds(r.Left, r.Top, r.Right, r.Bottom);
}

TqpxRect TqpxReportComponent::GetRealBounds() const {
  long double l = AbsLeft(), t = AbsTop();
  return {l, t, l + GetWidth(), t + GetHeight()};
}

// ---- TqpxSelectedObjectsList ------------------------------------------------------------------------

TqpxSelectedObjectsList::~TqpxSelectedObjectsList() {
  // Components that still point at this list lose the link.
  for (Object* o : items_)
    if (auto* c = dynamic_cast<TqpxComponent*>(o); c && c->selectionList_ == this) c->selectionList_ = nullptr;
}

long TqpxSelectedObjectsList::IndexOf(const Object* item) const noexcept {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == item) return static_cast<long>(i);
  return -1;
}

void TqpxSelectedObjectsList::Add(Object* item) {
  if (!item) return;
  // insp_ takes any object, while items_ keeps only components. Neither list checks for
  // duplicates.
  insp_.push_back(item);
  Updated = true;
  auto* c = dynamic_cast<TqpxComponent*>(item);
  if (!c) return;  // only components stay in the main list
  items_.push_back(c);
  if (!c->IsSelected()) c->SetIsSelected(true, this);
}

void TqpxSelectedObjectsList::Remove(Object* item) {
  long i = IndexOf(item);
  if (i < 0) return;
  items_.erase(items_.begin() + i);
  if (auto* c = dynamic_cast<TqpxComponent*>(item); c && c->selectionList_ == this) c->SetIsSelected(false);
  // When the last component goes, insp_ is emptied entirely, including entries that are not
  // components.
  if (items_.empty()) insp_.clear();
  else insp_.erase(std::remove(insp_.begin(), insp_.end(), item), insp_.end());
  Updated = true;
}

void TqpxSelectedObjectsList::Clear() {
  while (!items_.empty()) Remove(items_.back());
  insp_.clear();
  Updated = true;
}

void TqpxSelectedObjectsList::Forget(TqpxComponent* c) {
  // The component is dropped from both lists without calling back into it.
  items_.erase(std::remove(items_.begin(), items_.end(), static_cast<Object*>(c)), items_.end());
  insp_.erase(std::remove(insp_.begin(), insp_.end(), static_cast<Object*>(c)), insp_.end());
  Updated = true;
}

}  // namespace qpx
