/*
 * Keeps one shared byte count against an adjustable limit with lock-free compare-and-swap loops;
 * MemoryCharge ties a claim to its owner's lifetime, and ParseByteSize reads limits given as text.
 */
#include "platform/MemoryBudget.h"

#include <charconv>
#include <limits>

namespace qpx {

namespace {
std::string Megabytes(std::uint64_t bytes) {
  // Rounds up to whole megabytes, so 1 byte shows as 1 MB and 0 as 0 MB.
  const std::uint64_t mb = (bytes + (1u << 20) - 1) >> 20;
  return std::to_string(mb) + " MB";
}
}  // namespace

MemoryBudget& MemoryBudget::Global() {
  static MemoryBudget budget;
  return budget;
}

bool MemoryBudget::TryCharge(std::uint64_t bytes) {
  const std::uint64_t limit = Limit();
  std::uint64_t used = used_.load(std::memory_order_relaxed);
  do {
    // Two tests so nothing overflows: with limit 512 MB and 500 MB used, 20 MB fails since 500 >
    // 492. A lost race retries with the fresh value.
    if (bytes > limit || used > limit - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void MemoryBudget::Charge(std::uint64_t bytes, std::string_view what) {
  if (!TryCharge(bytes)) throw MemoryLimitError("MemoryLimit", LimitText(bytes, what));
}

void MemoryBudget::Release(std::uint64_t bytes) noexcept {
  std::uint64_t used = used_.load(std::memory_order_relaxed);
  std::uint64_t next;
  do {
    // Saturates at zero, so releasing more than is charged cannot wrap used_ around.
    next = used >= bytes ? used - bytes : 0;
  } while (!used_.compare_exchange_weak(used, next, std::memory_order_relaxed));
}

std::string MemoryBudget::LimitText(std::uint64_t bytes, std::string_view what) const {
  return "Memory limit of " + Megabytes(Limit()) + " reached by " + std::string(what) + " (" + Megabytes(bytes) +
         " more asked for; raise it with --max-memory or the MaxMemory setting)";
}

void MemoryCharge::Resize(std::uint64_t bytes) {
  if (bytes > bytes_) {
    budget_->Charge(bytes - bytes_, what_);
  } else {
    budget_->Release(bytes_ - bytes);
  }
  // Reached only when Charge did not throw, so a failed grow keeps the old claim.
  bytes_ = bytes;
}

std::uint64_t ParseByteSize(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  std::string_view rest(end, std::size_t(text.data() + text.size() - end));
  int shift = 0;
  // A suffix is one letter or a letter plus B, so 64k and 64kB give 65536 while 12B or 64KiB are
  // rejected.
  if (rest.size() == 1 || (rest.size() == 2 && (rest[1] == 'B' || rest[1] == 'b'))) {
    switch (rest[0]) {
      case 'k': case 'K': shift = 10; break;
      case 'm': case 'M': shift = 20; break;
      case 'g': case 'G': shift = 30; break;
      default: shift = -1;
    }
  } else if (!rest.empty()) {
    shift = -1;
  }
  // The last test catches values whose shift would overflow, for example anything above 2^34 - 1
  // with G.
  if (ec != std::errc() || shift < 0 || value == 0 || value > (std::numeric_limits<std::uint64_t>::max() >> shift))
    throw Exception("'" + std::string(text) + "' is not a memory size (bytes, or a number with K, M or G)");
  return value << shift;
}

}  // namespace qpx
