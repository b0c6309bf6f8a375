#pragma once
// Conditional appearances of text objects: when a highlight's condition holds for a row, its font,
// fill, frame and visibility replace the object's for that row.
#include <memory>
#include <string>
#include <vector>

#include "core/Font.h"
#include "core/views/View.h"

namespace qpx {

class TqpxXMLItem;

enum TqpxInteractiveHighlightEvent { ihNone, ihClick, ihEnter, ieLeave };

class TqpxHighlight : public Object {
public:
  TqpxHighlight();
  TqpxHighlight(const TqpxHighlight&) = delete;
  TqpxHighlight& operator=(const TqpxHighlight&) = delete;
  std::string_view ClassName() const override { return "TqpxHighlight"; }

  bool GetActive() const noexcept { return active_; }
  void SetActive(bool v) { active_ = v; }
  bool GetApplyFont() const noexcept { return applyFont_; }
  void SetApplyFont(bool v) { applyFont_ = v; }
  bool GetApplyFill() const noexcept { return applyFill_; }
  void SetApplyFill(bool v) { applyFill_ = v; }
  bool GetApplyFrame() const noexcept { return applyFrame_; }
  void SetApplyFrame(bool v) { applyFrame_ = v; }
  TqpxFont& Font() noexcept { return font_; }
  const TqpxFont& Font() const noexcept { return font_; }
  // The brush background or glass colour; no colour for a gradient. Setting it changes only those.
  Color GetColor() const;
  void SetColor(Color c);
  const std::string& GetCondition() const noexcept { return condition_; }
  void SetCondition(const std::string& v) { condition_ = v; }
  TqpxInteractiveHighlightEvent GetInteractiveType() const noexcept { return interactiveType_; }
  void SetInteractiveType(TqpxInteractiveHighlightEvent v) { interactiveType_ = v; }
  TqpxFillType GetFillType() const noexcept { return fill_->Kind(); }
  // A different kind replaces the fill by a new one of that kind.
  void SetFillType(TqpxFillType t);
  TqpxCustomFill& Fill() noexcept { return *fill_; }
  const TqpxCustomFill& Fill() const noexcept { return *fill_; }
  void SetFill(const TqpxCustomFill& f) { fill_ = f.Clone(); }
  TqpxFrame& Frame() noexcept { return frame_; }
  const TqpxFrame& Frame() const noexcept { return frame_; }
  bool GetVisible() const noexcept { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  // Identity within its collection, kept across template inheritance.
  int UniqueIndex = 0;

  // Everything but Active.
  void Assign(const TqpxHighlight& src);

private:
  bool active_ = false;
  bool applyFont_ = true, applyFill_ = true, applyFrame_ = false;
  TqpxFont font_;
  std::string condition_;
  TqpxInteractiveHighlightEvent interactiveType_ = ihNone;
  std::unique_ptr<TqpxCustomFill> fill_;
  TqpxFrame frame_;
  bool visible_ = true;
};

class TqpxHighlightCollection {
public:
  TqpxHighlightCollection() = default;
  TqpxHighlightCollection(const TqpxHighlightCollection&) = delete;
  TqpxHighlightCollection& operator=(const TqpxHighlightCollection&) = delete;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TqpxHighlight& Items(int i) { return *items_.at(static_cast<std::size_t>(i)); }
  const TqpxHighlight& Items(int i) const { return *items_.at(static_cast<std::size_t>(i)); }
  // A new item with the next unique index.
  TqpxHighlight& Add();
  void Clear() noexcept { items_.clear(); }
  void Assign(const TqpxHighlightCollection& src);
  // The item whose inherited name ("qpxUIN" + unique index) is `name`, or nullptr.
  TqpxHighlight* FindInherited(const std::string& name);
  static std::string InheritedName(const TqpxHighlight& h) { return "qpxUIN" + std::to_string(h.UniqueIndex); }

  // One "item" child per highlight; `ancestor` (may be null) decides which carry InheritedName.
  void SaveToXMLItem(TqpxXMLItem& parent, const TqpxHighlightCollection* ancestor) const;
  // With `inherited` an item naming an existing highlight updates it; otherwise the collection is
  // replaced. Bad values add lines to `errors`.
  void LoadFromXMLItem(const TqpxXMLItem& parent, bool inherited, std::vector<std::string>* errors);

private:
  std::vector<std::unique_ptr<TqpxHighlight>> items_;
};

}  // namespace qpx
