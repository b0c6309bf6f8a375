#pragma once
// Shifting objects of a band when some of them grow or shrink: objects below a changed object move
// by its change so the band keeps its layout. A structure per container is built once per run,
// either a list sorted by top (linear) or a tree of "lies below" links.
#include <map>
#include <memory>
#include <vector>

#include "core/Component.h"

namespace qpx {

class TqpxShiftEngine;

class TqpxShiftItem : public TqpxReportComponent::ShiftNode {
public:
  ~TqpxShiftItem() override;
  void ComponentDestroyed(TqpxReportComponent* component) override;

  long double FShiftAmount = 0;  // the object's own change of height in this row
  long double FShiftedTo = 0;    // the shift it passes on
  long double FMinDist = 0;      // the lowest parent bottom seen
  std::vector<TqpxShiftItem*> FShiftChildren;
  bool FShifted = false;
  TqpxReportComponent* FReportObject = nullptr;
  int FRefCount = 0;  // parents linking to it
  bool IsRoot = false;
  // Geometry of the root (the other items read their object's).
  long double RootTop = 0, RootHeight = 1;
};

// One container's structure.
class TqpxShiftStructure {
public:
  TqpxShiftStructure(TqpxShiftEngine& engine, TqpxReportComponent& container, bool linear);
  ~TqpxShiftStructure();
  TqpxShiftStructure(const TqpxShiftStructure&) = delete;
  TqpxShiftStructure& operator=(const TqpxShiftStructure&) = delete;

  bool Linear() const noexcept { return linear_; }
  TqpxReportComponent* Container() const noexcept { return container_.As<TqpxReportComponent>(); }
  void Shift();
  // Objects in the structure (tree: linked ones only), for tests.
  std::vector<TqpxReportComponent*> Objects() const;
  // The objects an object's item links to (tree mode).
  std::vector<TqpxReportComponent*> ChildrenOf(const TqpxReportComponent* obj) const;
  std::vector<TqpxReportComponent*> RootChildren() const;
  // Set when a shift walk ran into its work limit.
  bool WalkCapped() const noexcept { return walkCapped_; }

  // Objects above this count are shifted in linear mode: the tree is cubic to build.
  static constexpr std::size_t kMaxTreeObjects = 1000;

private:
  void BuildLinear(std::vector<TqpxShiftItem*>& sorted);
  void BuildTree(std::vector<TqpxShiftItem*>& sorted);
  void ShiftLinear();
  void ShiftTree();

  TqpxShiftEngine& engine_;
  ObjectRef container_;
  bool linear_;
  std::vector<std::unique_ptr<TqpxShiftItem>> items_;
  std::vector<TqpxShiftItem*> sorted_;  // linear: objects by top
  TqpxShiftItem* root_ = nullptr;
  bool walkCapped_ = false;
};

class TqpxShiftEngine {
public:
  TqpxShiftEngine() = default;
  ~TqpxShiftEngine();
  TqpxShiftEngine(const TqpxShiftEngine&) = delete;
  TqpxShiftEngine& operator=(const TqpxShiftEngine&) = delete;

  // Builds the structure of a container once (nothing for a band with seDontShift).
  void PrepareShiftTree(TqpxReportComponent& container);
  void InitShiftAmount(TqpxReportComponent& object, long double shiftAmount);
  void ShiftObjects(TqpxReportComponent& container);
  void ClearContainer(TqpxReportComponent& container);
  void Clear();
  TqpxShiftStructure* StructureOf(const TqpxReportComponent& container);
  std::size_t ContainerCount() const noexcept { return containers_.size(); }
  std::size_t DestroyQueueCount() const noexcept { return destroyQueue_.size(); }

private:
  void FlushDestroyQueue();
  std::map<const TqpxReportComponent*, std::unique_ptr<TqpxShiftStructure>> containers_;
  std::vector<std::unique_ptr<TqpxShiftStructure>> destroyQueue_;
};

}  // namespace qpx
