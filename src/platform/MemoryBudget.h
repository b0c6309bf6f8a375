#pragma once
// One memory budget for loading and running a template. Allocations whose size comes from outside
// input (inflated or decrypted text, decoded pictures, laid-out text, script arrays and strings,
// fetched rows) are charged against it, so a small hostile file cannot make the process take
// gigabytes; a breach is a clear error naming what hit it.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace qpx {

class MemoryLimitError : public Exception {
public:
  using Exception::Exception;
};

class MemoryBudget {
public:
  static constexpr std::uint64_t kDefaultLimit = 512ull << 20;

  explicit MemoryBudget(std::uint64_t limit = kDefaultLimit) : limit_(limit) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // The process-wide budget that loaders and the script engine charge by default.
  static MemoryBudget& Global();

  void SetLimit(std::uint64_t bytes) { limit_.store(bytes, std::memory_order_relaxed); }
  std::uint64_t Limit() const { return limit_.load(std::memory_order_relaxed); }
  std::uint64_t Used() const { return used_.load(std::memory_order_relaxed); }

  // Adds `bytes`, or throws MemoryLimitError naming `what` (nothing is charged then).
  void Charge(std::uint64_t bytes, std::string_view what);
  // Adds `bytes` when they fit; false (and nothing charged) otherwise.
  bool TryCharge(std::uint64_t bytes);
  void Release(std::uint64_t bytes) noexcept;

  // The error text for a breach by `what` asking for `bytes`.
  std::string LimitText(std::uint64_t bytes, std::string_view what) const;

private:
  std::atomic<std::uint64_t> limit_;
  std::atomic<std::uint64_t> used_{0};
};

// Bytes held against a budget for as long as the owner lives; Resize grows or shrinks the claim.
class MemoryCharge {
public:
  explicit MemoryCharge(std::string what, MemoryBudget& budget = MemoryBudget::Global())
      : budget_(&budget), what_(std::move(what)) {}
  ~MemoryCharge() { budget_->Release(bytes_); }
  MemoryCharge(const MemoryCharge&) = delete;
  MemoryCharge& operator=(const MemoryCharge&) = delete;

  // Claims `bytes` in all (throws MemoryLimitError, keeping the old claim, when they do not fit).
  void Resize(std::uint64_t bytes);
  std::uint64_t Bytes() const { return bytes_; }

private:
  MemoryBudget* budget_;
  std::string what_;
  std::uint64_t bytes_ = 0;
};

// "512M", "2G", "65536", "64k": bytes; throws Exception on anything else (or zero).
std::uint64_t ParseByteSize(std::string_view text);

}  // namespace qpx
