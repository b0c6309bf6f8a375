#pragma once
// Short names of the source objects of prepared pages: prepared objects are XML elements named by
// the short name of their template object's copy, so a page element stays small.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qpx {

class TqpxAttributePlan;
class TqpxComponent;

class TqpxDictionary {
public:
  struct Source {
    std::string SourceName;        // "Page" + source page index + "." + object name
    TqpxComponent* Object = nullptr;
    std::string Description;       // the source object as "ClassName attributes"
    // Description parsed for reading copies; stale when its text is not Description.
    std::shared_ptr<const TqpxAttributePlan> Plan;
  };

  // Adds a short name (an existing short name is ignored).
  void Add(const std::string& name, const std::string& sourceName, TqpxComponent* obj);
  // Base followed by the first free number it finds; added and returned.
  std::string AddUnique(const std::string& base, const std::string& sourceName, TqpxComponent* obj);
  bool Exists(std::string_view name) const;
  TqpxComponent* GetObject(std::string_view name) const;
  std::string GetSourceName(std::string_view name) const;
  Source* Find(std::string_view name);
  const Source* Find(std::string_view name) const;
  void Clear();
  std::size_t Count() const noexcept { return names_.size(); }
  // Short names in the order they were added (the order they are saved in).
  const std::vector<std::string>& Names() const noexcept { return names_; }

private:
  long IndexOf(std::string_view name) const;  // in sorted_, or -1
  std::size_t LowerBound(std::string_view name) const;
  struct Entry {
    std::string name;
    std::size_t source;
  };
  std::vector<Entry> sorted_;
  std::vector<Source> sources_;
  std::vector<std::string> names_;
};

}  // namespace qpx
