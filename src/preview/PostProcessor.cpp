/*
 * Collects deferred values per object name and replays them later. Add records one entry per run
 * of equal values and queues items whose value waits for a ProcessAt event; ProcessExpressions or
 * ProcessObject later hand each queued item to its view, which fills the pending entry. Names
 * match case-insensitively through lower-cased map keys, and the data and group counters decide
 * which queued items a finishing event belongs to.
 */
#include "preview/PostProcessor.h"

#include <algorithm>

#include "core/report/Report.h"
#include "platform/AsciiCase.h"
#include "xml/XML.h"

namespace qpx {

namespace {
std::string Key(const std::string& name) { return LowerAscii(name); }
}  // namespace

int TqpxPagesPostProcessor::Add(const std::string& bandName, const std::string& name, bool clearValue, bool deferred,
                                TqpxView& object, TqpxProcessAtMode processAt, const std::string& content) {
  // Values that are not deferred are neither stored nor indexed.
  if (!deferred) return -1;
  auto& slot = macros_[Key(name)];
  // The first Add of a name fixes its mode, band, nesting levels and view; later Adds only append
  // values.
  if (!slot) {
    slot = std::make_unique<TqpxPostMacrosItem>();
    slot->ProcessAt = processAt;
    slot->BandName = bandName;
    slot->GroupLevel = groupLevel_;
    slot->DataLevel = dataLevel_;
    slot->BaseComponent = ObjectRef(&object);
  }
  TqpxPostMacrosItem& item = *slot;
  const std::string value = clearValue ? std::string() : content;
  bool added = false;
  // Equal consecutive values share one entry: "A", "A", "B" in the default mode give entries A and
  // B and return 0, 0 and 1. Entries for a later ProcessAt start empty, while LastAdded still
  // holds the content for the run comparison.
  if (item.Items.empty() || item.NewRun || value != item.LastAdded) {
    item.Items.push_back(processAt == paDefault ? value : std::string());
    added = true;
  }
  item.LastAdded = value;
  item.NewRun = false;
  // An item gets a new place in the queue only when it is not already the last one waiting.
  if (added && processAt != paDefault && (processList_.empty() || processList_.back() != &item))
    processList_.push_back(&item);
  return static_cast<int>(item.Items.size()) - 1;
}

void TqpxPagesPostProcessor::LoadValue(TqpxCustomMemoView& object) {
  TqpxPostMacrosItem* item = GetMacroList(object.GetName());
  if (item && report_) object.LoadContentFromDictionary(*report_, item);
}

TqpxPostMacrosItem* TqpxPagesPostProcessor::GetMacroList(const std::string& name) {
  auto it = macros_.find(Key(name));
  return it == macros_.end() ? nullptr : it->second.get();
}

void TqpxPagesPostProcessor::Clear() {
  macros_.clear();
  processList_.clear();
  groupLevel_ = dataLevel_ = 0;
  processing_ = false;
}

void TqpxPagesPostProcessor::Process(TqpxReport& report, TqpxPostMacrosItem& item) {
  if (item.Items.empty()) return;
  auto* memo = item.BaseComponent.As<TqpxCustomMemoView>();
  if (!memo) {
    // Other views write their value into the last entry themselves.
    if (auto* view = item.BaseComponent.As<TqpxView>()) {
      processing_ = true;
      try {
        view->ProcessDictionary(item, report, *this);
      } catch (...) {
        processing_ = false;
        throw;
      }
      processing_ = false;
    }
    return;
  }
  // The memo fills the last entry, so MacroIndex points there during the call and is restored
  // afterwards, also when the call throws.
  const int saved = memo->MacroIndex;
  memo->MacroIndex = static_cast<int>(item.Items.size()) - 1;
  processing_ = true;
  try {
    memo->ProcessDictionary(item, report, *this);
  } catch (...) {
    processing_ = false;
    memo->MacroIndex = saved;
    throw;
  }
  processing_ = false;
  memo->MacroIndex = saved;
}

void TqpxPagesPostProcessor::ProcessExpressions(TqpxReport& report, TqpxComponent*, TqpxProcessAtMode mode) {
  std::vector<TqpxPostMacrosItem*> keep;
  // Iterates a copy; items that do not match this event stay queued in their old order.
  std::vector<TqpxPostMacrosItem*> work = processList_;
  for (TqpxPostMacrosItem* item : work) {
    bool match = item->ProcessAt == mode;
    if (match && mode == paDataFinished) match = item->DataLevel == dataLevel_;
    if (match && mode == paGroupFinished) {
      auto* v = item->BaseComponent.As<TqpxView>();
      const int wanted = v ? v->GetGroupLevel() : 0;
      // A view's own nonzero group level takes precedence over the level recorded at its first
      // Add.
      match = wanted != 0 ? wanted == groupLevel_ : item->GroupLevel == groupLevel_;
    }
    if (match) Process(report, *item);
    else keep.push_back(item);
  }
  processList_ = std::move(keep);
  if (mode == paGroupFinished) LeaveGroup();
}

void TqpxPagesPostProcessor::ProcessObject(TqpxReport& report, TqpxComponent& component) {
  TqpxPostMacrosItem* item = GetMacroList(component.GetName());
  if (!item) return;
  auto it = std::find(processList_.begin(), processList_.end(), item);
  if (it == processList_.end()) return;
  processList_.erase(it);
  Process(report, *item);
}

void TqpxPagesPostProcessor::ResetDuplicates(const std::string& bandName) {
  for (auto& [k, item] : macros_)
    if (bandName.empty() || SameText(item->BandName, bandName)) item->NewRun = true;
}

void TqpxPagesPostProcessor::ResetSuppressed() {
  for (auto& [k, item] : macros_) {
    item->LastIndex = -1;
    item->FirstObject = ObjectRef();
  }
}

void TqpxPagesPostProcessor::SaveToXML(TqpxXMLItem& element) const {
  element.Clear();
  for (const auto& [k, item] : macros_) {
    // Items read by LoadFromXML have no view, so their element takes the lower-case key instead.
    auto* base = item->BaseComponent.As<TqpxComponent>();
    TqpxXMLItem* e = element.Add(base ? base->GetName() : k);
    for (const std::string& v : item->Items) e->Add("i")->SetProp("cnt", v);
  }
}

void TqpxPagesPostProcessor::LoadFromXML(TqpxXMLItem& element) {
  Clear();
  for (std::size_t i = 0; i < element.Count(); ++i) {
    TqpxXMLItem& e = element[i];
    auto item = std::make_unique<TqpxPostMacrosItem>();
    for (std::size_t j = 0; j < e.Count(); ++j) {
      if (e[j].Name != "i")
        throw FormatError("\"postprocessing\" element \"" + e.Name + "\": unexpected child \"" + e[j].Name + "\"");
      item->Items.push_back(e[j].GetProp("cnt"));
    }
    macros_[Key(e.Name)] = std::move(item);
  }
}

}  // namespace qpx
