#pragma once
// Report variables: an ordered list of name-value pairs grouped into categories. An entry whose name
// begins with a blank is a category header; the category holds the entries up to the next header. A
// text value is an expression that is evaluated at each use, so values are kept as they were given.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "meta/Value.h"
#include "platform/Stream.h"

namespace qpx {

class TqpxXMLItem;

class TqpxVariable {
public:
  std::string Name;
  qpx::Value Value = qpx::Value::Null();
  // Came from a parent template (report inheritance).
  bool IsInherited = false;
  // Unique within its list; a child template names the parent's entry it changes by it.
  int Uin = 0;
  std::string InheritedName() const { return "qpxUIN" + std::to_string(Uin); }

  bool IsCategory() const noexcept { return !Name.empty() && Name[0] == ' '; }
};

class TqpxVariables {
public:
  TqpxVariables() = default;
  TqpxVariables(const TqpxVariables& other) { Assign(other); }
  TqpxVariables& operator=(const TqpxVariables& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  int Count() const noexcept { return static_cast<int>(items_.size()); }
  // std::out_of_range outside 0..Count()-1.
  TqpxVariable& Items(int index);
  const TqpxVariable& Items(int index) const;
  TqpxVariable& Add();
  TqpxVariable& Insert(int index);  // clamped to 0..Count()
  void Delete(int index);
  void Clear() noexcept { items_.clear(); }
  void Assign(const TqpxVariables& source);

  // First entry whose name equals `name` ignoring case, or -1.
  int IndexOf(std::string_view name) const noexcept;
  // The value, or null when there is no such entry.
  Value Get(std::string_view name) const;
  // Sets the value; an unknown name is appended.
  void Set(std::string_view name, const Value& value);

  // Sets `name` wherever it is; a new name goes after the last entry of `category`. Nothing happens
  // when the category does not exist.
  void AddVariable(std::string_view category, std::string_view name, const Value& value);
  void DeleteVariable(std::string_view name);
  // Removes the header and its entries.
  void DeleteCategory(std::string_view name);
  // Category names (without the leading blank), in order.
  void GetCategoriesList(std::vector<std::string>& list, bool clearList = true) const;
  // The entries of a category in order; "" lists those before the first header.
  void GetVariablesList(std::string_view category, std::vector<std::string>& list) const;

  // A document with root "variables" and one "item" (Name, Value) per entry.
  void SaveToStream(Stream& stream) const;
  void SaveToFile(const std::string& fileName) const;
  // Clears the list, then reads a "variables" document (any other root leaves the list empty).
  void LoadFromStream(Stream& stream, const std::string& fileName = {});
  void LoadFromFile(const std::string& fileName);
  // With `ancestor` (the parent template's list) every entry that came from it carries its
  // InheritedName first, and with `storeUin` every entry ends with its uin.
  void SaveToXMLItem(TqpxXMLItem& item, const TqpxVariables* ancestor = nullptr, bool storeUin = false) const;
  // `inheriting`: the list holds the parent template's entries. They are kept: an item with an
  // InheritedName changes the entry of that name (skipped when there is none), an item naming an
  // existing entry changes it, any other is appended.
  void LoadFromXMLItem(const TqpxXMLItem& item, bool inheriting = false);
  // The entry whose InheritedName is `name` ("qpxUIN3"), or -1.
  int IndexOfInherited(std::string_view name) const noexcept;

private:
  // One more than the largest index, or 1 when the smallest is 2 or more.
  int NextUin() const noexcept;
  std::vector<TqpxVariable> items_;
};

// The process-wide variables shared by every report ("qpxGlobalVariables" in scripts). Hosts that
// fill it from several threads hold GlobalVariablesMutex() while they do.
TqpxVariables& qpxGlobalVariables();
std::recursive_mutex& GlobalVariablesMutex();

}  // namespace qpx
