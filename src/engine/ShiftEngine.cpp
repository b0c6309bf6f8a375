/*
 * Moves the objects of a container after some of them changed height, so that objects lying below
 * a changed object follow its change. The engine keeps one structure per container, keyed by the
 * container's address: PrepareShiftTree builds it once, InitShiftAmount stores each object's
 * height change on its item (reached through the object's shift node), and ShiftObjects runs the
 * structure's pass. A linear structure is a list of items sorted by top and compared pairwise. A
 * tree structure is a graph hanging from a synthetic root item, in which an item links to each
 * lower item under it with nothing in between, and a walk carries accumulated shifts down the
 * links. An object holds its item as its shift node, and ComponentDestroyed clears the item's
 * object pointer, which is why every pass skips items without an object.
 */
#include "engine/ShiftEngine.h"

#include <algorithm>
#include <cmath>

#include "core/pages/Page.h"
#include "core/views/View.h"
#include "meta/FastCast.h"

namespace qpx {

namespace {

// Tolerance for coordinate tests: edges closer than this count as touching, not overlapping.
constexpr long double kEps = 0.0001L;

// Components that are not views have no shift mode and are treated as smAlways.
TqpxShiftMode ModeOf(const TqpxReportComponent* c) {
  auto* v = meta::FastCast<const TqpxView>(c);
  return v ? v->GetShiftMode() : smAlways;
}

struct Box {
  long double left, top, right, bottom;
};

Box BoxOf(const TqpxShiftItem& it, long double containerWidth) {
  // The root spans from 0 to one past the given width, so it overlaps horizontally with every
  // object placed inside that width.
  if (it.IsRoot) return {0, it.RootTop, containerWidth + 1, it.RootTop + it.RootHeight};
  const TqpxReportComponent* o = it.FReportObject;
  return {o->GetLeft(), o->GetTop(), o->GetLeft() + o->GetWidth(), o->GetTop() + o->GetHeight()};
}

// Overlap must exceed kEps: [0,10] and [10,20] do not overlap, while [0,10] and [9.99,20] do.
bool OverlapH(const Box& a, const Box& b) { return b.left < a.right - kEps && b.right > a.left + kEps; }
bool OverlapV(const Box& a, const Box& b) { return b.top < a.bottom - kEps && b.bottom > a.top + kEps; }

}  // namespace

// ---- items ----------------------------------------------------------------------------------------------

TqpxShiftItem::~TqpxShiftItem() {
  // Clears the object's node only if it still points here, because a structure built later may
  // have taken the object over.
  if (FReportObject && FReportObject->GetShiftNode() == this) FReportObject->SetShiftNode(nullptr);
}

void TqpxShiftItem::ComponentDestroyed(TqpxReportComponent* component) {
  if (component == FReportObject) FReportObject = nullptr;
}

// ---- one structure ----------------------------------------------------------------------------------------

TqpxShiftStructure::TqpxShiftStructure(TqpxShiftEngine& engine, TqpxReportComponent& container, bool linear)
    : engine_(engine), container_(&container), linear_(linear) {
  const long double width = container.GetWidth();
  std::vector<TqpxShiftItem*> sorted;
  for (TqpxComponent* c : container.Objects().ToVector()) {
    auto* rc = meta::FastCast<TqpxReportComponent>(c);
    if (!rc) continue;
    if (width > 0) {
      const long double l = rc->GetLeft(), r = rc->GetLeft() + rc->GetWidth();
      // Only an object with its left or right edge inside [0,width] joins; with width 100, an
      // object at left -20 with width 150 (right 130) is left out. A width of 0 or less disables
      // the test.
      if (!((l >= 0 && l <= width) || (r >= 0 && r <= width))) continue;
    }
    auto item = std::make_unique<TqpxShiftItem>();
    item->FReportObject = rc;
    // An object takes part in one structure: the one built last.
    rc->SetShiftNode(item.get());
    sorted.push_back(item.get());
    items_.push_back(std::move(item));
  }
  // A stable sort keeps container order among equal tops, which fixes both the linear pass order
  // and the order of parent candidates.
  std::stable_sort(sorted.begin(), sorted.end(), [](const TqpxShiftItem* a, const TqpxShiftItem* b) {
    return a->FReportObject->GetTop() < b->FReportObject->GetTop();
  });
  // Above kMaxTreeObjects a tree request silently becomes linear.
  if (!linear_ && sorted.size() > kMaxTreeObjects) linear_ = true;
  if (linear_) BuildLinear(sorted);
  else BuildTree(sorted);
}

TqpxShiftStructure::~TqpxShiftStructure() = default;

void TqpxShiftStructure::BuildLinear(std::vector<TqpxShiftItem*>& sorted) { sorted_ = sorted; }

void TqpxShiftStructure::BuildTree(std::vector<TqpxShiftItem*>& sorted) {
  TqpxReportComponent* container = Container();
  const long double width = container ? container->GetWidth() : 0;
  auto root = std::make_unique<TqpxShiftItem>();
  root->IsRoot = true;
  // The root lies above every object, so objects at the very top still hang below it.
  long double minTop = 0;
  // minTop starts at 0, so RootTop is min(0, lowest top) - 2; with tops 5 and -3 the root spans -5
  // to -4, above every object.
  for (const TqpxShiftItem* it : sorted) minTop = std::min(minTop, it->FReportObject->GetTop());
  root->RootTop = minTop - 2;
  root_ = root.get();
  std::vector<TqpxShiftItem*> order;
  order.reserve(sorted.size() + 1);
  order.push_back(root_);
  order.insert(order.end(), sorted.begin(), sorted.end());
  items_.push_back(std::move(root));
  // Without a positive width the root gets a huge span, so every object still overlaps it
  // horizontally.
  const long double span = width > 0 ? width : 1e30L;
  std::vector<Box> boxes;
  boxes.reserve(order.size());
  for (const TqpxShiftItem* it : order) boxes.push_back(BoxOf(*it, span));
  // Only items that already have a parent may become parents; the root at index 0 is marked as
  // linked from the start.
  std::vector<char> hasParent(order.size(), 0);
  hasParent[0] = 1;
  for (std::size_t j = 1; j < order.size(); ++j) {
    const Box& b = boxes[j];
    const bool bHasHeight = b.bottom - b.top > kEps;
    for (std::size_t i = 0; i < j; ++i) {
      if (!hasParent[i]) continue;
      const Box& a = boxes[i];
      // A parent candidate must start more than kEps higher, must not overlap b vertically, and
      // must share some horizontal span with it.
      if (!(b.top > a.top + kEps) || OverlapV(a, b) || !OverlapH(a, b)) continue;
      // Only left and right are used: this is the horizontal span shared by a and b.
      const Box common{std::max(a.left, b.left), 0, std::min(a.right, b.right), 0};
      bool blocked = false;
      for (std::size_t k = i + 1; k < j && !blocked; ++k) {
        const Box& kb = boxes[k];
        const bool kHasHeight = kb.bottom - kb.top > kEps;
        // An item k that sorts between a and b blocks the link if it overlaps neither of them
        // vertically and covers part of their shared span; a flat k (or flat b) counts only when b
        // starts below it.
        if (!((kHasHeight && bHasHeight) || b.top > kb.top + kEps)) continue;
        if (OverlapV(kb, a) || OverlapV(kb, b)) continue;
        if (kb.left < common.right - kEps && kb.right > common.left + kEps) blocked = true;
      }
      if (blocked) continue;
      // An item can get several parents; FRefCount counts them, and Objects() uses it to skip
      // items that never got linked.
      order[i]->FShiftChildren.push_back(order[j]);
      ++order[j]->FRefCount;
      hasParent[j] = 1;
    }
  }
}

std::vector<TqpxReportComponent*> TqpxShiftStructure::Objects() const {
  std::vector<TqpxReportComponent*> out;
  if (linear_) {
    for (const TqpxShiftItem* it : sorted_)
      if (it->FReportObject) out.push_back(it->FReportObject);
    return out;
  }
  // In tree mode, objects whose item got no parent are left out.
  for (const auto& it : items_)
    if (!it->IsRoot && it->FRefCount > 0 && it->FReportObject) out.push_back(it->FReportObject);
  return out;
}

std::vector<TqpxReportComponent*> TqpxShiftStructure::ChildrenOf(const TqpxReportComponent* obj) const {
  std::vector<TqpxReportComponent*> out;
  // Scans every item, so an object found in several items returns all of their children.
  for (const auto& it : items_)
    if (!it->IsRoot && it->FReportObject == obj)
      for (const TqpxShiftItem* c : it->FShiftChildren)
        if (c->FReportObject) out.push_back(c->FReportObject);
  return out;
}

std::vector<TqpxReportComponent*> TqpxShiftStructure::RootChildren() const {
  std::vector<TqpxReportComponent*> out;
  if (root_)
    for (const TqpxShiftItem* c : root_->FShiftChildren)
      if (c->FReportObject) out.push_back(c->FReportObject);
  return out;
}

void TqpxShiftStructure::Shift() {
  if (linear_) ShiftLinear();
  else ShiftTree();
}

// Each item in top order that changed (FShiftAmount) or received a shift (FShiftedTo) pushes that
// shift onto the items after it. Tops are only written at the end, so GetTop reads inside the loop
// return unshifted positions.
void TqpxShiftStructure::ShiftLinear() {
  const std::size_t n = sorted_.size();
  for (std::size_t i = 0; i < n; ++i) {
    TqpxShiftItem& o = *sorted_[i];
    if (!o.FReportObject) continue;
    const long double a = o.FShiftAmount, c = o.FShiftedTo;
    // An object that neither changed nor moved has nothing to pass on.
    if (std::fabs(a) < kEps && std::fabs(c) < kEps) continue;
    const TqpxReportComponent& obj = *o.FReportObject;
    const long double newBottom = obj.GetTop() + obj.GetHeight();
    // The height has already changed, so subtracting it gives the old bottom: top 10, height 40
    // after growing by 10 gives newBottom 50 and oldBottom 40.
    const long double oldBottom = newBottom - a;
    for (std::size_t j = i + 1; j < n; ++j) {
      TqpxShiftItem& p = *sorted_[j];
      if (!p.FReportObject) continue;
      const TqpxReportComponent& po = *p.FReportObject;
      const TqpxShiftMode mode = ModeOf(&po);
      // Only items starting at or below the old bottom are pushed; smDontShift items never move.
      if (mode == smDontShift || po.GetTop() < oldBottom - kEps) continue;
      if (mode == smWhenOverlapped) {
        const long double pl = po.GetLeft(), pr = po.GetLeft() + po.GetWidth();
        const long double ol = obj.GetLeft(), orr = obj.GetLeft() + obj.GetWidth();
        // smWhenOverlapped items move only if they overlap the changed object horizontally.
        if (!(pl <= orr - kEps && pr - kEps >= ol)) continue;
      }
      long double t;
      // A growing object, or an already shifted item that would otherwise end up above this
      // object's new bottom, takes the larger of its current and offered shift; otherwise it takes
      // the smaller one, so that a shrink moves it up no more than every pusher agrees.
      if (a > 0 || (p.FShifted && po.GetTop() + p.FShiftedTo < newBottom + c))
        t = std::max(p.FShiftedTo, a + c);
      else
        t = std::min(p.FShiftedTo, a + c);
      // If the item already records a parent bottom lower than the top t would give it, the scan
      // for this object stops here and later items keep what they had.
      if (p.FShifted && p.FMinDist > t + po.GetTop()) break;
      p.FMinDist = std::max(newBottom + c, p.FMinDist);
      p.FShiftedTo = t;
      p.FShifted = true;
    }
  }
  // All moves are applied at once, after every pair has been settled.
  for (TqpxShiftItem* it : sorted_)
    if (it->FReportObject && it->FShifted && it->FShiftedTo != 0)
      it->FReportObject->SetTop(it->FReportObject->GetTop() + it->FShiftedTo);
}

// Depth-first walk from the root on an explicit stack; each frame holds the shift x that its item
// passes to its children and the index of the next child to visit.
void TqpxShiftStructure::ShiftTree() {
  if (!root_) return;
  struct Frame {
    TqpxShiftItem* item;
    long double x;
    std::size_t next;
  };
  // Items reached by several parents are walked again; a stacked layout could make that
  // exponential, so the walk has a work limit proportional to the links.
  std::size_t links = 0;
  for (const auto& it : items_) links += it->FShiftChildren.size();
  // With 10 links and 11 items the walk may visit 64 * 21 + 1024 = 2368 children before it stops
  // and sets walkCapped_.
  std::size_t budget = 64 * (links + items_.size()) + 1024;
  walkCapped_ = false;
  std::vector<Frame> stack{{root_, 0, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    TqpxShiftItem& p = *f.item;
    // A frame is popped once its children are done, or once its object is gone.
    if (f.next >= p.FShiftChildren.size() || (!p.IsRoot && !p.FReportObject)) {
      stack.pop_back();
      continue;
    }
    TqpxShiftItem& c = *p.FShiftChildren[f.next++];
    if (!c.FReportObject) continue;
    if (budget == 0) {
      walkCapped_ = true;
      break;
    }
    --budget;
    const long double x = f.x;
    const bool isRoot = p.IsRoot;
    const long double bottom = isRoot ? p.RootTop + p.RootHeight
                                      : p.FReportObject->GetTop() + p.FReportObject->GetHeight();
    TqpxReportComponent& obj = *c.FReportObject;
    // s is the shift this child got on an earlier visit; it is taken back before the new one is
    // applied.
    const long double s = c.FShifted ? c.FShiftedTo : 0;
    // A parent whose bottom lies no lower than the child's recorded parent bottom does not affect
    // the child.
    if (!isRoot && c.FMinDist > 0 && c.FMinDist > bottom - kEps) continue;
    // A lower parent than seen before: undo the earlier move except the child's own change;
    // otherwise undo the whole earlier move when this path carries a shift.
    if (!isRoot && c.FMinDist > 0 && c.FMinDist < bottom && s > 0)
      obj.SetTop(obj.GetTop() - (s - c.FShiftAmount));
    else if (s != 0 && x != 0)
      obj.SetTop(obj.GetTop() - s);
    long double passed;
    const TqpxShiftMode mode = ModeOf(&obj);
    // smAlways, or any upward shift, moves by x and passes x plus the child's own change.
    // smDontShift stays put and passes only its own change. Otherwise the child moves down just
    // enough to clear a non-root parent: parent bottom 50 and child top 45 move it 5.
    if (mode == smAlways || x < 0) {
      obj.SetTop(obj.GetTop() + x);
      passed = x + c.FShiftAmount;
    } else if (mode == smDontShift) {
      passed = c.FShiftAmount;
    } else if (!isRoot && bottom > obj.GetTop()) {
      const long double move = bottom - obj.GetTop();
      obj.SetTop(obj.GetTop() + move);
      passed = move + c.FShiftAmount;
    } else {
      passed = s;
    }
    if (!isRoot) c.FMinDist = std::max(bottom, c.FMinDist);
    // The child is walked again only when what it passes changes by more than kEps, which prunes
    // repeated visits.
    if (c.FShifted && std::fabs(passed - c.FShiftedTo) < kEps) continue;
    c.FShiftedTo = passed;
    c.FShifted = true;
    stack.push_back({&c, passed, 0});
  }
}

// ---- the engine ---------------------------------------------------------------------------------------------

TqpxShiftEngine::~TqpxShiftEngine() { Clear(); }

void TqpxShiftEngine::FlushDestroyQueue() {
  // Structures queued by the previous call are freed first, so a dead structure lives until the
  // next flush.
  destroyQueue_.clear();
  // Structures whose container is gone wait for the next structure operation.
  for (auto it = containers_.begin(); it != containers_.end();) {
    if (!it->second->Container()) {
      destroyQueue_.push_back(std::move(it->second));
      it = containers_.erase(it);
    } else {
      ++it;
    }
  }
}

TqpxShiftStructure* TqpxShiftEngine::StructureOf(const TqpxReportComponent& container) {
  auto it = containers_.find(&container);
  if (it == containers_.end()) return nullptr;
  if (it->second->Container() != &container) return nullptr;  // a dead one at the same address
  return it->second.get();
}

void TqpxShiftEngine::PrepareShiftTree(TqpxReportComponent& container) {
  FlushDestroyQueue();
  // A live structure is kept, so it is built only once and amounts set later stay on its items.
  if (StructureOf(container)) return;
  bool linear = false;
  // Only bands carry an engine choice; any other container gets a tree.
  if (auto* band = meta::FastCast<TqpxBand>(&container)) {
    if (band->ShiftEngine == seDontShift) return;
    linear = band->ShiftEngine == seLinear;
  }
  // Drops a dead structure at the same address before putting the new one in its place.
  containers_.erase(&container);
  containers_[&container] = std::make_unique<TqpxShiftStructure>(*this, container, linear);
}

void TqpxShiftEngine::InitShiftAmount(TqpxReportComponent& object, long double shiftAmount) {
  // Objects without an item (outside every structure) are ignored. The received-shift state is
  // reset so each run starts fresh.
  auto* item = meta::FastCast<TqpxShiftItem>(object.GetShiftNode());
  if (!item) return;
  item->FShiftAmount = shiftAmount;
  item->FShiftedTo = 0;
  item->FMinDist = 0;
  item->FShifted = false;
}

void TqpxShiftEngine::ShiftObjects(TqpxReportComponent& container) {
  // Nothing happens without a live structure, for example for a band set to seDontShift.
  if (TqpxShiftStructure* s = StructureOf(container)) s->Shift();
}

void TqpxShiftEngine::ClearContainer(TqpxReportComponent& container) {
  FlushDestroyQueue();
  containers_.erase(&container);
}

void TqpxShiftEngine::Clear() {
  containers_.clear();
  destroyQueue_.clear();
}

}  // namespace qpx
