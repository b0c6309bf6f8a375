// The .qv3 fuzz target's seeds and kept crashers, replayed by the normal test run.
#include <gtest/gtest.h>

#include "../../fuzz/preview/Qv3FuzzBody.h"
#include "support/QpxRun.h"
#include "support/SeedReplay.h"

namespace qpx {
namespace {

TEST(Qv3Fuzz, SeedsReplay) {
  const int n = test::ReplaySeeds("fuzz_qv3", [](const std::string& bytes) {
    EXPECT_NO_THROW(fuzz::Qv3OneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }, 4);
  EXPECT_GE(n, 4);
}

}  // namespace
}  // namespace qpx

namespace qpx {
namespace {

// The main seed is a sound report: the replay above does reach pages, pictures and whole pages.
TEST(Qv3Fuzz, MainSeedLoads) {
  RegisterReportClasses();
  RegisterViewClasses();
  TqpxReport report;
  TqpxPreviewPages store(&report);
  ASSERT_TRUE(store.LoadFromFile(test::TestData("fuzz/fuzz_qv3/valid.qv3")));
  EXPECT_EQ(report.ReportOptions().Name, "seed");
  ASSERT_EQ(store.GetCount(), 2);
  auto* pic = dynamic_cast<TqpxPictureView*>(store.GetPage(0)->FindObject("Pic"));
  ASSERT_NE(pic, nullptr);
  ASSERT_TRUE(pic->GetPicture());
  EXPECT_EQ(pic->GetPicture()->Width(), 8);
  EXPECT_NE(store.GetPage(1)->FindObject("M"), nullptr);
  // Two copies of Memo1 with the same value index: the second is dropped (Duplicates = dmHide).
  int memos = 0;
  for (TqpxComponent* c : std::vector<TqpxComponent*>(store.GetPage(0)->AllObjects()))
    if (c->GetName() == "Memo1") ++memos;
  EXPECT_EQ(memos, 1);
}

}  // namespace
}  // namespace qpx
