/*
 * Highlights own their fill through a unique_ptr, so colour access and copying depend on the
 * fill's concrete kind. The collection hands out a UniqueIndex to each highlight in Add, and that
 * index is what ties a highlight to its counterpart in an ancestor template. When saving, an item
 * whose index matches an ancestor item is written with InheritedName "qpxUIN<n>". When loading in
 * inherited mode, an item carrying that name updates the matching existing highlight instead of
 * adding a new one.
 */
#include "core/views/Highlight.h"

#include <algorithm>

#include "core/report/SerializerBridge.h"
#include "meta/ClassInfo.h"
#include "meta/Value.h"
#include "xml/XML.h"

namespace qpx {

// The default highlight paints text red, and its fill starts as a brush fill.
TqpxHighlight::TqpxHighlight() : fill_(std::make_unique<TqpxBrushFill>()) {
  FontData d;
  d.color = RGBColor(255, 0, 0);
  font_.Assign(d);
}

Color TqpxHighlight::GetColor() const {
  if (auto* b = dynamic_cast<const TqpxBrushFill*>(fill_.get())) return b->GetBackColor();
  if (auto* g = dynamic_cast<const TqpxGlassFill*>(fill_.get())) return g->GetColor();
  return clTransparent;
}

// Any other fill kind, such as a gradient, is left unchanged without an error.
void TqpxHighlight::SetColor(Color c) {
  if (auto* b = dynamic_cast<TqpxBrushFill*>(fill_.get())) b->SetBackColor(c);
  else if (auto* g = dynamic_cast<TqpxGlassFill*>(fill_.get())) g->SetColor(c);
}

// Asking for the same kind keeps the current fill and its settings; a different kind discards
// them.
void TqpxHighlight::SetFillType(TqpxFillType t) {
  if (t != fill_->Kind()) fill_ = CreateFill(t);
}

void TqpxHighlight::Assign(const TqpxHighlight& src) {
  if (&src == this) return;
  applyFont_ = src.applyFont_;
  applyFill_ = src.applyFill_;
  applyFrame_ = src.applyFrame_;
  font_.Assign(src.font_.Data());
  // Cloning gives this highlight its own fill, so a later change to either highlight does not
  // reach the other. Active is not copied.
  fill_ = src.fill_->Clone();
  frame_.Assign(src.frame_);
  condition_ = src.condition_;
  visible_ = src.visible_;
  interactiveType_ = src.interactiveType_;
}

TqpxHighlight& TqpxHighlightCollection::Add() {
  auto h = std::make_unique<TqpxHighlight>();
  // A UniqueIndex of 0 resets the running minimum. Examples: indices {3,4} give smallest 3 and
  // largest 4, so the new item gets 1. Indices {1,2} give 3. An empty collection gives 1.
  int largest = 0, smallest = 0;
  for (const auto& i : items_) {
    largest = std::max(largest, i->UniqueIndex);
    smallest = smallest == 0 ? i->UniqueIndex : std::min(smallest, i->UniqueIndex);
  }
  // Reuse index 1 when the collection starts higher, as an inheriting template may.
  h->UniqueIndex = (!items_.empty() && smallest >= 2) ? 1 : largest + 1;
  items_.push_back(std::move(h));
  return *items_.back();
}

void TqpxHighlightCollection::Assign(const TqpxHighlightCollection& src) {
  if (&src == this) return;
  items_.clear();
  for (const auto& h : src.items_) {
    // Add picks a fresh index, and the next line overwrites it with the source's index so that
    // identities survive the copy.
    TqpxHighlight& n = Add();
    n.Assign(*h);
    n.UniqueIndex = h->UniqueIndex;
  }
}

TqpxHighlight* TqpxHighlightCollection::FindInherited(const std::string& name) {
  for (const auto& h : items_)
    if (meta::SameText(InheritedName(*h), name)) return h.get();
  return nullptr;
}

void TqpxHighlightCollection::SaveToXMLItem(TqpxXMLItem& parent, const TqpxHighlightCollection* ancestor) const {
  for (const auto& h : items_) {
    std::string text;
    if (ancestor) {
      for (const auto& a : ancestor->items_)
        if (a->UniqueIndex == h->UniqueIndex) {
          text = "InheritedName=\"" + InheritedName(*a) + "\"";
          break;
        }
    }
    std::string attrs = ObjectToAttributes(*h);
    // The attribute text begins with a space, which is dropped only when no InheritedName precedes
    // it.
    if (text.empty() && !attrs.empty() && attrs[0] == ' ') attrs.erase(0, 1);
    text += attrs;
    text += (text.empty() ? "" : " ") + std::string("uin=\"") + std::to_string(h->UniqueIndex) + "\"";
    parent.Add("item")->Text = std::move(text);
  }
}

void TqpxHighlightCollection::LoadFromXMLItem(const TqpxXMLItem& parent, bool inherited,
                                              std::vector<std::string>* errors) {
  // In inherited mode the ancestor's items stay in place, so that named items can update them.
  if (!inherited) items_.clear();
  for (std::size_t i = 0; i < parent.Count(); ++i) {
    const TqpxXMLItem& child = parent[i];
    if (!meta::SameText(child.Name, "item")) continue;
    const std::string inheritedName = child.GetProp("InheritedName");
    // A name that matches no existing item is skipped without an error.
    if (inherited && !inheritedName.empty()) {
      if (TqpxHighlight* h = FindInherited(inheritedName)) AttributesToObject(child.Text, *h, errors);
      continue;
    }
    TqpxHighlight& h = Add();
    AttributesToObject(child.Text, h, errors);
    std::int64_t uin = 0;
    // A missing or unparseable uin, or one outside 1 to INT32_MAX-1, keeps the index that Add
    // chose.
    if (ParseInteger(child.GetProp("uin"), uin) && uin > 0 && uin < INT32_MAX) h.UniqueIndex = static_cast<int>(uin);
  }
}

}  // namespace qpx
