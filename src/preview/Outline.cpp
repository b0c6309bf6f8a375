/*
 * Walks and edits a tree of "item" elements through a cursor. Attach sets the root and the cursor,
 * and AddItem appends under the cursor and moves the cursor to the new item, so repeated AddItem
 * calls nest deeper unless LevelUp or LevelRoot come between. Each item's page comes from the
 * callback given to Attach, read when the item is added.
 */
#include "preview/Outline.h"

#include <vector>

#include "xml/XML.h"

namespace qpx {

namespace {
// Missing or non-numeric properties read as 0, since std::stol throws for them.
long PropLong(const TqpxXMLItem& it, std::string_view name) {
  try {
    return std::stol(it.GetProp(name));
  } catch (...) {
    return 0;
  }
}
}  // namespace

void TqpxOutline::Attach(TqpxXMLItem* root, std::function<int()> currentPage) {
  root_ = root;
  current_ = root;
  currentPage_ = std::move(currentPage);
}

void TqpxOutline::AddItem(const std::string& text, long top) {
  if (!current_) return;
  TqpxXMLItem* item = current_->Add("item");
  item->SetProp("text", text);
  item->SetProp("page", std::to_string(currentPage_ ? currentPage_() : 0));
  item->SetProp("top", std::to_string(top));
  current_ = item;
}

bool TqpxOutline::GetItem(int index, std::string& text, int& page, long& top) const {
  if (!current_ || index < 0 || index >= static_cast<int>(current_->Count())) return false;
  const TqpxXMLItem& it = (*current_)[static_cast<std::size_t>(index)];
  text = it.GetProp("text");
  page = static_cast<int>(PropLong(it, "page"));
  top = PropLong(it, "top");
  return true;
}

void TqpxOutline::LevelDown(int index) {
  if (current_ && index >= 0 && index < static_cast<int>(current_->Count()))
    current_ = current_->Items(static_cast<std::size_t>(index));
}

void TqpxOutline::LevelRoot() { current_ = root_; }

void TqpxOutline::LevelUp() {
  if (current_ && current_ != root_ && current_->Parent()) current_ = current_->Parent();
}

// Trims from the end until from + 1 children remain: from 2 keeps the first three, and -1 removes
// all of them.
void TqpxOutline::DeleteItems(int from) {
  if (!current_) return;
  while (static_cast<int>(current_->Count()) > from + 1 && current_->Count() > 0) current_->Delete(current_->Count() - 1);
}

int TqpxOutline::GetCount() const { return current_ ? static_cast<int>(current_->Count()) : 0; }

void TqpxOutline::ShiftItems(int from, long newTop, int page) {
  if (!current_ || from < 0 || from + 1 >= static_cast<int>(current_->Count())) return;
  TqpxXMLItem& first = (*current_)[static_cast<std::size_t>(from + 1)];
  // Example: the sibling's top is 500 and newTop is 80, so delta is -420 and a sub-item at 620
  // moves to 200; later siblings keep their positions.
  const long delta = newTop - PropLong(first, "top");
  // Iterative walk: outlines may nest deeply.
  std::vector<TqpxXMLItem*> work{&first};
  while (!work.empty()) {
    TqpxXMLItem* it = work.back();
    work.pop_back();
    it->SetProp("page", std::to_string(page));
    it->SetProp("top", std::to_string(PropLong(*it, "top") + delta));
    for (std::size_t i = 0; i < it->Count(); ++i) work.push_back(it->Items(i));
  }
}

}  // namespace qpx
