#pragma once
// Deferred values of text objects and other views that defer (barcodes): each prepared copy stores an index into its object's value
// list; values computed later (totals at group end, page counts) replace the pending entries, and
// runs of equal values are cleared, hidden or merged when pages are read back.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/views/Memo.h"

namespace qpx {

class TqpxXMLItem;
class TqpxReport;

struct TqpxPostMacrosItem : TqpxMacrosItem {
  TqpxProcessAtMode ProcessAt = paDefault;
  std::string BandName;
  int GroupLevel = 0, DataLevel = 0;
  ObjectRef BaseComponent;
  std::string LastAdded;     // the last value added (pending entries read as empty)
  bool NewRun = false;       // the next value starts a new run even when it repeats the last one
};

class TqpxPagesPostProcessor : public TqpxPostProcessor {
public:
  explicit TqpxPagesPostProcessor(TqpxReport* report = nullptr) : report_(report) {}

  int Add(const std::string& bandName, const std::string& name, bool clearValue, bool deferred,
          TqpxView& object, TqpxProcessAtMode processAt, const std::string& content) override;
  void LoadValue(TqpxCustomMemoView& object) override;

  void Clear();
  void EnterData() { ++dataLevel_; }
  void LeaveData() { if (dataLevel_ > 0) --dataLevel_; }
  void EnterGroup() { ++groupLevel_; }
  void LeaveGroup() { if (groupLevel_ > 0) --groupLevel_; }
  int DataLevel() const noexcept { return dataLevel_; }
  int GroupLevel() const noexcept { return groupLevel_; }
  TqpxPostMacrosItem* GetMacroList(const std::string& name);
  void ProcessExpressions(TqpxReport& report, TqpxComponent* band, TqpxProcessAtMode mode);
  void ProcessObject(TqpxReport& report, TqpxComponent& component);
  void ResetDuplicates(const std::string& bandName = {});
  void ResetSuppressed();
  // Writes / reads one element per object name with "i" children ("cnt" = the value).
  void SaveToXML(TqpxXMLItem& element) const;
  void LoadFromXML(TqpxXMLItem& element);
  std::size_t WaitingCount() const noexcept { return processList_.size(); }
  bool Processing() const noexcept { return processing_; }

private:
  void Process(TqpxReport& report, TqpxPostMacrosItem& item);
  TqpxReport* report_;
  std::map<std::string, std::unique_ptr<TqpxPostMacrosItem>> macros_;  // lower-case name
  std::vector<TqpxPostMacrosItem*> processList_;
  int groupLevel_ = 0, dataLevel_ = 0;
  bool processing_ = false;
};

}  // namespace qpx
