#pragma once
// The outline of prepared pages: nested "item" elements (text, page, top) kept in the prepared
// report's "outline" element, with a current item that new entries go under.
#include <functional>
#include <string>

#include "meta/Object.h"

namespace qpx {

class TqpxXMLItem;

class TqpxOutline : public Object {
public:
  std::string_view ClassName() const override { return "TqpxOutline"; }

  // The element holding the items and where new items take their page from.
  void Attach(TqpxXMLItem* root, std::function<int()> currentPage);

  // Adds a child of the current item with the current page and makes it current.
  void AddItem(const std::string& text, long top);
  // A child of the current item (false outside).
  bool GetItem(int index, std::string& text, int& page, long& top) const;
  void LevelDown(int index);
  void LevelRoot();
  void LevelUp();
  // Deletes the children of the current item after `from` (all of them for -1).
  void DeleteItems(int from);
  int GetCount() const;
  // The sibling after `from` (with its sub-items) moves to `page`: its top becomes newTop, and its
  // sub-items move by the same amount. Nothing happens without a following sibling.
  void ShiftItems(int from, long newTop, int page);
  // The last child of the current item, or -1.
  int GetCurPosition() const { return GetCount() - 1; }
  TqpxXMLItem* Root() const noexcept { return root_; }
  TqpxXMLItem* Current() const noexcept { return current_; }

private:
  TqpxXMLItem* root_ = nullptr;
  TqpxXMLItem* current_ = nullptr;
  std::function<int()> currentPage_;
};

}  // namespace qpx
