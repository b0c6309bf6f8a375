// One prepared report drawn by two threads at once (a preview and an export), with a page cache
// smaller than the pages they walk, in memory and with pages going to the cache file and back.
// Each thread's drawing must match what a single thread drew. `make tsan` runs this too.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "StoreFixture.h"
#include "platform/RecordingCanvas.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;
using test::StoreReport;

std::vector<Record> Draw(TqpxPreviewPages& store, int page) {
  RecordingCanvas canvas;
  store.DrawPage(page, canvas, 1, 1, 0, 0);
  return canvas.Records();
}

TEST(PreviewThreads, TwoThreadsDrawPagesOfOneStore) {
  fs::path dir = fs::temp_directory_path() / ("qpx-threads-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (bool fileCache : {false, true}) {
    SCOPED_TRACE(fileCache ? "file cache" : "in memory");
    StoreReport r;
    TqpxPreviewPages store(&r.report);
    store.PagesInCache = 2;
    store.UseFileCache = fileCache;
    store.MaxMemSize = 1;
    store.TempDir = dir.string();
    r.Fill(store, 12, 10);
    const int pages = store.GetCount();
    ASSERT_EQ(pages, 12);
    if (fileCache) {
      for (int p = 0; p < pages; ++p) store.GetPage(p);  // pages leave for the file as others come in
      EXPECT_GT(store.UnloadedPageCount(), 0) << "nothing went to the cache file";
    }
    std::vector<std::vector<Record>> expected;
    for (int p = 0; p < pages; ++p) expected.push_back(Draw(store, p));
    ASSERT_FALSE(expected[0].empty());

    std::atomic<int> mismatches{0};
    auto drawer = [&](int stride) {
      for (int round = 0; round < 2; ++round)
        for (int k = 0; k < pages; ++k) {
          int p = (k * stride + round) % pages;
          if (Draw(store, p) != expected[static_cast<std::size_t>(p)]) ++mismatches;
          long double w = 0, h = 0;
          store.GetPageSize(p, w, h);
          if (w <= 0 || h <= 0) ++mismatches;
        }
    };
    std::thread a(drawer, 1), b(drawer, 7);  // different orders, so the cache keeps changing
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
  }
  fs::remove_all(dir);
}

TEST(PreviewThreads, PicturesOfTheStoreAreSharedAcrossThreads) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 50, 1);
  std::atomic<int> bad{0};
  std::vector<const Picture*> seen(2, nullptr);
  auto reader = [&](int t) {
    for (int p = 0; p < store.GetCount(); ++p) {
      RecordingCanvas canvas;
      store.DrawPage(p, canvas, 1, 1, 0, 0);
      auto pic = store.GetPicture(1);
      if (!pic || pic->Width() != 8) ++bad;
      else seen[static_cast<std::size_t>(t)] = pic.get();
    }
  };
  std::thread a(reader, 0), b(reader, 1);
  a.join();
  b.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(seen[0], seen[1]) << "each thread decoded its own copy of the logo";
  EXPECT_EQ(store.PictureCache().DecodeCount(), 1);
}

}  // namespace
}  // namespace qpx
