// Exports on worker threads make and free transports while dialogs walk the list.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "delivery/IOTransportFile.h"

namespace qpx::test {
namespace {

TEST(RegistryThreadsTest, TransportsComeAndGoOnManyThreadsWhileTheListIsWalked) {
  auto& list = TqpxIOTransportsCollection::Instance();
  int before = list.Count();
  std::atomic<bool> stop{false};
  std::atomic<long> seen{0};
  std::thread walker([&] {
    while (!stop) seen += static_cast<long>(list.Offered(fvPreviewFileFilter).size());
  });
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([] {
      for (int i = 0; i < 300; ++i) {
        auto t = TqpxCustomIOTransport::Create<TqpxSaveToCompressedFilter>();
        auto clone = t->CreateFilterClone(fvPreview);
        EXPECT_EQ(clone->OriginalCopy(), t.get());
      }
    });
  for (auto& w : workers) w.join();
  stop = true;
  walker.join();
  // Freed transports left the list (a walk over a freed one would have stopped the run).
  EXPECT_EQ(list.Count(), before);
}

}  // namespace
}  // namespace qpx::test
