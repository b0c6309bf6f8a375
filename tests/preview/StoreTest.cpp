// The prepared pages store: objects as differences from their sources, reading pages back, the
// page cache, positions, anchors, outline, logical numbers and editing.
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "xml/XML.h"

namespace qpx {
namespace {

using test::StoreReport;

// Returns the nth object named name in AllObjects order, counting from 0, or nullptr when fewer
// match. Because of the && short-circuit, nth is decremented only on a name match, so Find(page,
// "Name", 2) skips the first two Name objects.
TqpxComponent* Find(TqpxComponent* page, const std::string& name, int nth = 0) {
  for (TqpxComponent* c : std::vector<TqpxComponent*>(page->AllObjects()))
    if (c->GetName() == name && nth-- == 0) return c;
  return nullptr;
}

// Two pages of three rows. The Name objects read back as "Row 0".."Row 2" on page 1 and "Row
// 3".."Row 5" on page 2, which p * 3 + row reproduces.
TEST(Store, ObjectsAreStoredAsDifferencesAndReadBack) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 2, 3);
  ASSERT_EQ(store.GetCount(), 2);
  const std::string xml = test::SaveXML(store);
  // Short names for every object, full descriptions only in the source pages.
  EXPECT_NE(xml.find("<dictionary>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("name=\"Page0.Name\""), std::string::npos) << xml;
  // No full TqpxMemoView element may appear after <previewpages> opens, so page contents hold only
  // short references.
  EXPECT_EQ(xml.find("<TqpxMemoView", xml.find("<previewpages")), std::string::npos) << xml;
  for (int p = 0; p < 2; ++p) {
    TqpxComponent* page = store.GetPage(p);
    ASSERT_NE(page, nullptr);
    for (int row = 0; row < 3; ++row) {
      auto* memo = dynamic_cast<TqpxMemoView*>(Find(page, "Name", row));
      ASSERT_NE(memo, nullptr) << p << "/" << row;
      // The text comes back with a trailing "\r\n", though Fill set it without one.
      EXPECT_EQ(memo->GetText(), "Row " + std::to_string(p * 3 + row) + "\r\n");
      EXPECT_EQ(memo->GetParent()->GetTop(), row * 40.0L);
      EXPECT_EQ(memo->GetWidth(), 300);
      auto* amount = dynamic_cast<TqpxMemoView*>(Find(page, "Amount", row));
      ASSERT_NE(amount, nullptr);
      EXPECT_EQ(amount->GetLeft(), 320);
      auto* logo = dynamic_cast<TqpxPictureView*>(Find(page, "Logo", row));
      ASSERT_NE(logo, nullptr);
      ASSERT_TRUE(logo->GetPicture());
      EXPECT_EQ(logo->GetPicture()->Width(), 8);
      auto* box = dynamic_cast<TqpxShapeView*>(Find(page, "Box", row));
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->GetColor(), RGBColor(0, 160, 0));
    }
  }
  // The logo did not change between rows: stored once.
  EXPECT_EQ(store.PictureCache().Originals().Count(), 1);
}

TEST(Store, EmptyStore) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  EXPECT_EQ(store.GetCount(), 0);
  // An index into an empty store gives no page, and GetPageSize overwrites the -1 values with 0.
  EXPECT_EQ(store.GetPage(0), nullptr);
  long double w = -1, h = -1;
  store.GetPageSize(0, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  const std::string xml = test::SaveXML(store);
  EXPECT_NE(xml.find("<previewpages/>"), std::string::npos) << xml;
  TqpxPreviewPages other(&r.report);
  MemoryStream in(xml);
  other.LoadFromStream(in);
  EXPECT_EQ(other.GetCount(), 0);
}

TEST(Store, PageSizeFromSourceAndEndlessOverride) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  store.AddSourcePage(r.page);
  store.AddPage(r.page);
  // The paper height is read as each page is added. Page 2 therefore keeps 500 mm after the reset
  // to 297, while page 1 keeps the A4 size.
  r.page->SetPaperHeight(500);
  store.AddPage(r.page);
  r.page->SetPaperHeight(297);
  long double w = 0, h = 0;
  store.GetPageSize(0, w, h);
  EXPECT_EQ(w, 794);
  EXPECT_EQ(h, 1123);
  store.GetPageSize(1, w, h);
  EXPECT_EQ(w, 794);
  EXPECT_EQ(h, 1890);  // 500 mm
  auto* page = dynamic_cast<TqpxReportPage*>(store.GetPage(1));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetPaperHeight(), 500);
}

}  // namespace
}  // namespace qpx
