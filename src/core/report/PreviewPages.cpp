/*
 * Keeps one process-wide factory for prepared-pages stores and, for each report, an ordered list
 * of stores in which index 0 is the main store and one store is current. A layer registers the
 * factory under a mutex. Make copies the factory out under that lock and calls it after the lock
 * is released. Most accessors call EnsureMain first, which builds the main store on demand and
 * selects it. Every change of the current store goes through Select, which tells the report first
 * and then calls OnCurrentChanged.
 */
#include "core/report/PreviewPages.h"

#include <mutex>
#include <stdexcept>

#include "core/report/Report.h"
#include "platform/Error.h"
#include "platform/Texts.h"

namespace qpx {

namespace {

// Function-local statics are built on first use, in a thread-safe way, so registering the factory
// from another translation unit's start-up code does not depend on the order of static
// initialisation.
std::mutex& FactoryLock() {
  static std::mutex m;
  return m;
}

TqpxPreviewPagesFactory& Factory() {
  static TqpxPreviewPagesFactory f;
  return f;
}

}  // namespace

// Replaces any earlier factory. Registering an empty function makes HasPreviewPagesFactory false
// again.
void RegisterPreviewPagesFactory(TqpxPreviewPagesFactory factory) {
  std::lock_guard g(FactoryLock());
  Factory() = std::move(factory);
}

bool HasPreviewPagesFactory() {
  std::lock_guard g(FactoryLock());
  return static_cast<bool>(Factory());
}

// The main store is built here only when a factory exists. Without one, construction does not
// throw, and the first accessor that calls EnsureMain tries again.
TqpxPreviewPagesList::TqpxPreviewPagesList(TqpxReport& report) : report_(report) {
  if (HasPreviewPagesFactory()) EnsureMain();
}

TqpxPreviewPagesList::~TqpxPreviewPagesList() = default;

// Works on a copy of the factory, so the factory runs without the mutex held.
std::unique_ptr<TqpxCustomPreviewPages> TqpxPreviewPagesList::Make() {
  TqpxPreviewPagesFactory factory;
  {
    std::lock_guard g(FactoryLock());
    factory = Factory();
  }
  if (!factory)
    throw Exception("clPagesNotAvailable",
                    Tr("clPagesNotAvailable", "Prepared pages are not available in this build"));
  // A factory that returns null is treated like a missing factory. The same error id is raised, so
  // callers need only one case.
  std::unique_ptr<TqpxCustomPreviewPages> pages = factory(report_);
  if (!pages) throw Exception("clPagesNotAvailable", "The prepared pages factory made no store");
  return pages;
}

void TqpxPreviewPagesList::EnsureMain() {
  // Only an empty list gets a main store. Once any store is present, including one taken over by
  // Add(unique_ptr), nothing is made.
  if (!items_.empty()) return;
  items_.push_back(Make());
  Select(0);
}

int TqpxPreviewPagesList::Count() {
  EnsureMain();
  return static_cast<int>(items_.size());
}

TqpxCustomPreviewPages& TqpxPreviewPagesList::Items(int index) {
  EnsureMain();
  // Bounds are checked after EnsureMain, so Items(0) on a fresh list builds the main store rather
  // than throwing.
  if (index < 0 || index >= static_cast<int>(items_.size()))
    throw std::out_of_range("prepared pages index " + std::to_string(index) + " out of range");
  return *items_[static_cast<std::size_t>(index)];
}

// This does not call EnsureMain. Stored pointers are never null, because Make and Add reject null,
// so a nullptr argument always gives -1.
int TqpxPreviewPagesList::IndexOf(const TqpxCustomPreviewPages* pages) const noexcept {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == pages) return static_cast<int>(i);
  return -1;
}

int TqpxPreviewPagesList::CurrentIndex() {
  EnsureMain();
  return current_;
}

TqpxCustomPreviewPages& TqpxPreviewPagesList::Current() {
  EnsureMain();
  return *items_[static_cast<std::size_t>(current_)];
}

TqpxCustomPreviewPages& TqpxPreviewPagesList::Main() {
  EnsureMain();
  return *items_.front();
}

// The EnsureMain call comes first, so the new store lands at index 1 or later and never becomes
// the main store.
TqpxCustomPreviewPages* TqpxPreviewPagesList::Add() {
  EnsureMain();
  items_.push_back(Make());
  return items_.back().get();
}

// EnsureMain is skipped here. On an empty list the taken-over store becomes index 0, the main
// store, and the line below selects it.
TqpxCustomPreviewPages* TqpxPreviewPagesList::Add(std::unique_ptr<TqpxCustomPreviewPages> pages) {
  if (!pages) throw std::invalid_argument("TqpxPreviewPagesList::Add: no store");
  items_.push_back(std::move(pages));
  TqpxCustomPreviewPages* added = items_.back().get();
  if (current_ < 0) Select(0);
  return added;
}

// Add leaves the current store alone. Selecting size()-1 afterwards makes the new one current and
// notifies the report and the listeners.
TqpxCustomPreviewPages* TqpxPreviewPagesList::AddAsCurrent() {
  TqpxCustomPreviewPages* pages = Add();
  Select(static_cast<int>(items_.size()) - 1);
  return pages;
}

void TqpxPreviewPagesList::Delete(int index) {
  // Bad indexes and the last remaining store are ignored silently. Example: with [A,B,C] and
  // current 2, Delete(1) leaves [A,C] with current 1, still C.
  if (index < 0 || index >= static_cast<int>(items_.size()) || items_.size() <= 1) return;
  bool wasCurrent = index == current_;
  // The store goes only after another one is current, so nothing points at it while it dies.
  std::unique_ptr<TqpxCustomPreviewPages> gone = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  if (wasCurrent) {
    Select(static_cast<int>(items_.size()) - 1);
  } else if (current_ > index) {
    // The same store stays current; only its place moved.
    --current_;
  }
}

void TqpxPreviewPagesList::Clear() {
  // With one store, it is only reselected when it is not already current, so no notification fires
  // for a no-op.
  if (items_.size() <= 1) {
    if (!items_.empty() && current_ != 0) Select(0);
    return;
  }
  // The removed stores are held in `gone` until the function returns, so they are destroyed only
  // after Select(0) has made the main store current.
  std::vector<std::unique_ptr<TqpxCustomPreviewPages>> gone;
  for (std::size_t i = 1; i < items_.size(); ++i) gone.push_back(std::move(items_[i]));
  items_.resize(1);
  Select(0);
}

// Example: with [A,B,C] and A current, SetMain(C) gives [C,A,B], and current_ becomes 1, still A.
void TqpxPreviewPagesList::SetMain(TqpxCustomPreviewPages* pages) {
  int index = IndexOf(pages);
  if (index < 0) throw std::invalid_argument("TqpxPreviewPagesList::SetMain: the store is not in the list");
  if (index == 0) return;
  // The current store is remembered by pointer, because erase and insert shift the indexes.
  TqpxCustomPreviewPages* current = current_ >= 0 ? items_[static_cast<std::size_t>(current_)].get() : nullptr;
  std::unique_ptr<TqpxCustomPreviewPages> moved = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  items_.insert(items_.begin(), std::move(moved));
  current_ = IndexOf(current);
}

// An inserted store shifts every index by one. Looking up the remembered pointer again keeps the
// same store current without notifying anyone.
void TqpxPreviewPagesList::SetMain(std::unique_ptr<TqpxCustomPreviewPages> pages) {
  if (!pages) throw std::invalid_argument("TqpxPreviewPagesList::SetMain: no store");
  TqpxCustomPreviewPages* current = current_ >= 0 ? items_[static_cast<std::size_t>(current_)].get() : nullptr;
  items_.insert(items_.begin(), std::move(pages));
  // On an empty list, or one with no current store, the new main store is selected, which notifies
  // the report.
  if (current)
    current_ = IndexOf(current);
  else
    Select(0);
}

// EnsureMain runs before the range check, so SetCurrent(0) works on a list that has not built its
// main store yet.
void TqpxPreviewPagesList::SetCurrent(int index) {
  EnsureMain();
  if (index < 0 || index >= static_cast<int>(items_.size()))
    throw std::out_of_range("prepared pages index " + std::to_string(index) + " out of range");
  Select(index);
}

// This skips EnsureMain. An empty list finds nothing and throws invalid_argument.
void TqpxPreviewPagesList::SetCurrent(TqpxCustomPreviewPages* pages) {
  int index = IndexOf(pages);
  if (index < 0) throw std::invalid_argument("TqpxPreviewPagesList::SetCurrent: the store is not in the list");
  Select(index);
}

// The index must already be valid, because this does no range check. current_ is set before the
// callbacks run, so they see the new index.
void TqpxPreviewPagesList::Select(int index) {
  current_ = index;
  TqpxCustomPreviewPages& pages = *items_[static_cast<std::size_t>(index)];
  // The report is told before OnCurrentChanged, so listeners find the report already following the
  // new store.
  report_.PreviewPagesSelected(pages);
  if (OnCurrentChanged) OnCurrentChanged(pages);
}

}  // namespace qpx
