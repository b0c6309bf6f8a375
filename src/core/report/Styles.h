#pragma once
// Named style sets: each item carries a font, a frame and a fill that text objects take by naming
// the item in their Style property.
#include <memory>
#include <string>
#include <vector>

#include "core/Font.h"
#include "core/views/View.h"
#include "meta/Object.h"
#include "platform/Color.h"
#include "platform/Stream.h"

namespace qpx {

class TqpxReport;
class TqpxStyles;
class TqpxXMLItem;

class TqpxStyleItem : public Object {
public:
  TqpxStyleItem();
  TqpxStyleItem(const TqpxStyleItem&) = delete;
  TqpxStyleItem& operator=(const TqpxStyleItem&) = delete;
  std::string_view ClassName() const override { return "TqpxStyleItem"; }

  const std::string& GetName() const noexcept { return name_; }
  // Refuses a name another item of the set has ("Duplicate name").
  void SetName(const std::string& value);
  TqpxFont& Font() noexcept { return font_; }
  const TqpxFont& Font() const noexcept { return font_; }
  bool GetApplyFont() const noexcept { return applyFont_; }
  void SetApplyFont(bool v) { applyFont_ = v; }
  bool GetApplyFill() const noexcept { return applyFill_; }
  void SetApplyFill(bool v) { applyFill_ = v; }
  bool GetApplyFrame() const noexcept { return applyFrame_; }
  void SetApplyFrame(bool v) { applyFrame_ = v; }
  TqpxFrame& Frame() noexcept { return frame_; }
  const TqpxFrame& Frame() const noexcept { return frame_; }
  void SetFrame(const TqpxFrame& f) { frame_.Assign(f); }
  // A brush fill by default; setting another kind replaces it by a new fill of that kind.
  TqpxCustomFill& Fill() noexcept { return *fill_; }
  const TqpxCustomFill& Fill() const noexcept { return *fill_; }
  void SetFill(const TqpxCustomFill& f) { fill_ = f.Clone(); }
  TqpxFillType GetFillType() const noexcept { return fill_->Kind(); }
  void SetFillType(TqpxFillType kind);
  // The brush fill's background or the gradient's colour; no colour for other fills. Setting it
  // changes a brush fill's background (other fills keep their colours).
  Color GetColor() const noexcept;
  void SetColor(Color v);
  // Inherited from a parent template.
  bool IsInherited = false;
  // Unique within its set; a child template names the parent's item it changes by it.
  int Uin = 0;
  std::string InheritedName() const { return "qpxUIN" + std::to_string(Uin); }

  void Assign(const TqpxStyleItem& source);

private:
  friend class TqpxStyles;
  TqpxStyles* owner_ = nullptr;
  std::string name_;
  TqpxFont font_;
  TqpxFrame frame_;
  std::unique_ptr<TqpxCustomFill> fill_;
  bool applyFont_ = true, applyFill_ = true, applyFrame_ = true;
};

class TqpxStyles {
public:
  explicit TqpxStyles(TqpxReport* report = nullptr) : report_(report) {}
  TqpxStyles(const TqpxStyles&) = delete;
  TqpxStyles& operator=(const TqpxStyles&) = delete;

  std::string Name;

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TqpxStyleItem& Items(int index);
  const TqpxStyleItem& Items(int index) const;
  // A new item named "StyleN" with the first free N from 1.
  TqpxStyleItem& Add();
  void Delete(int index);
  void Clear() noexcept { items_.clear(); }
  void Assign(const TqpxStyles& source);
  // The item with that name (ignoring case), or nullptr.
  TqpxStyleItem* Find(const std::string& name);
  std::string CreateUniqueName() const;

  // Applies the set again to the report's objects: an object whose Style names an item takes it
  // again, any other loses its style.
  void Apply();

  // A "style" document: attribute Name, one "item" per style. With `ancestor` (the parent
  // template's set) every item that came from it carries its InheritedName first, and with
  // `storeUin` every item ends with its uin.
  void SaveToXMLItem(TqpxXMLItem& item, const TqpxStyles* ancestor = nullptr, bool storeUin = false) const;
  // Reads "item" children; a bad attribute value is reported through `errors` (may be nullptr).
  // `inheriting`: the set holds the parent template's items, which are kept: an item with an
  // InheritedName changes the item of that name (skipped when there is none), one naming an
  // existing item changes it, any other is appended.
  void LoadFromXMLItem(const TqpxXMLItem& item, std::vector<std::string>* errors = nullptr, bool inheriting = false);
  TqpxStyleItem* FindInherited(const std::string& inheritedName);
  void SaveToStream(Stream& stream) const;
  void LoadFromStream(Stream& stream, const std::string& fileName = {});
  void SaveToFile(const std::string& fileName) const;
  void LoadFromFile(const std::string& fileName);

  TqpxReport* Report() const noexcept { return report_; }

private:
  int NextUin() const noexcept;
  TqpxReport* report_;
  std::vector<std::unique_ptr<TqpxStyleItem>> items_;
};

// A list of style sets, kept in a "stylesheet" document.
class TqpxStyleSheet {
public:
  int Count() const noexcept { return static_cast<int>(items_.size()); }
  TqpxStyles& Items(int index);
  TqpxStyles& Add();
  void Delete(int index);
  void Clear() noexcept { items_.clear(); }
  // The set with that name (ignoring case), or nullptr.
  TqpxStyles* Find(const std::string& name);
  void GetList(std::vector<std::string>& list) const;

  void SaveToStream(Stream& stream) const;
  void LoadFromStream(Stream& stream, const std::string& fileName = {});
  void SaveToFile(const std::string& fileName) const;
  void LoadFromFile(const std::string& fileName);

private:
  std::vector<std::unique_ptr<TqpxStyles>> items_;
};

}  // namespace qpx
