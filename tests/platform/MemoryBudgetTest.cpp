/*
 * Tests for MemoryBudget, a byte counter with a fixed limit. Charge throws MemoryLimitError when a
 * claim would pass the limit, TryCharge reports the same refusal as false, and Release gives bytes
 * back. MemoryCharge ties a resizable claim to a scope and returns it when the scope ends. A
 * refused claim never changes Used(), and concurrent TryCharge calls share one counter.
 * ParseByteSize turns size text into bytes.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/MemoryBudget.h"

namespace qpx {
namespace {

TEST(MemoryBudget, ChargesUpToTheLimitAndNamesTheCulprit) {
  MemoryBudget budget(1000);
  budget.Charge(600, "a");
  // 600 + 401 = 1001 is one byte over the limit of 1000, so the claim is refused.
  EXPECT_FALSE(budget.TryCharge(401));
  EXPECT_EQ(budget.Used(), 600u);
  try {
    budget.Charge(500, "the picture 'Logo'");
    FAIL() << "no error";
  } catch (const MemoryLimitError& e) {
    EXPECT_NE(std::string(e.what()).find("the picture 'Logo'"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("--max-memory"), std::string::npos) << e.what();
  }
  EXPECT_EQ(budget.Used(), 600u);  // a refused charge takes nothing
  budget.Charge(400, "b");
  EXPECT_EQ(budget.Used(), 1000u);
  budget.Release(2000);  // more than held never wraps below zero
  EXPECT_EQ(budget.Used(), 0u);
  // With nothing held, a claim of the largest unsigned 64-bit value still exceeds 1000 and must be
  // refused without wrapping the total.
  EXPECT_FALSE(budget.TryCharge(~0ull));
}

TEST(MemoryBudget, ChargeFollowsItsOwnerAndKeepsTheOldClaimOnRefusal) {
  MemoryBudget budget(100);
  {
    MemoryCharge c("text", budget);
    c.Resize(80);
    // 101 is more than the whole limit, so the resize fails and the charge keeps its earlier 80
    // bytes.
    EXPECT_THROW(c.Resize(101), MemoryLimitError);
    EXPECT_EQ(c.Bytes(), 80u);
    EXPECT_EQ(budget.Used(), 80u);
    c.Resize(10);
    EXPECT_EQ(budget.Used(), 10u);
  }
  EXPECT_EQ(budget.Used(), 0u);
}

TEST(MemoryBudget, ConcurrentChargesNeverPassTheLimit) {
  MemoryBudget budget(10000);
  std::vector<std::thread> threads;
  std::atomic<int> granted{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i)
        if (budget.TryCharge(1)) ++granted;
    });
  for (auto& t : threads) t.join();
  // 4 threads × 5000 attempts make 20000 tries for 10000 bytes, so exactly half succeed only if no
  // two threads can both take the last byte.
  EXPECT_EQ(granted.load(), 10000);
  EXPECT_EQ(budget.Used(), 10000u);
}

TEST(MemoryBudget, ParsesSizes) {
  struct Case {
    const char* text;
    std::uint64_t bytes;
  } cases[] = {{"65536", 65536}, {"64k", 65536}, {"512M", 512ull << 20}, {"2G", 2ull << 30}, {"3GB", 3ull << 30}};
  for (const auto& c : cases) EXPECT_EQ(ParseByteSize(c.text), c.bytes) << c.text;
  // 17179869184 is 2^34, so times 2^30 it needs 2^64 and overflows; the other bad inputs cover an
  // empty string, zero, a sign, an unknown suffix, a suffix with no digits and a fraction.
  for (const char* bad : {"", "0", "-1", "12X", "M", "1.5G", "99999999999999999999", "17179869184G"})
    EXPECT_THROW(ParseByteSize(bad), Exception) << bad;
}

}  // namespace
}  // namespace qpx
