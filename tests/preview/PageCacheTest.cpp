// The page cache, the file cache past MaxMemSize, and the faults around them; building a run's
// structures: double pass, cut and paste, anchors, outline, logical numbers, editing, AddFrom,
// post-processed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "StoreFixture.h"
#include "platform/RecordingCanvas.h"
#include "xml/XML.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;
using test::StoreReport;

std::vector<std::string> Texts(TqpxComponent* page, const std::string& name) {
  std::vector<std::string> out;
  // The page's object list is copied to a vector before the loop.
  for (TqpxComponent* c : std::vector<TqpxComponent*>(page->AllObjects()))
    if (c->GetName() == name)
      if (auto* m = dynamic_cast<TqpxMemoView*>(c)) {
        std::string t = m->GetText();  // text objects end their lines with CR LF
        // Only one trailing CR LF is removed, so an empty text comes back as "".
        if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
        out.push_back(t);
      }
  return out;
}

TEST(PageCache, ReturnedAndLockedPagesStayAlive) {
  // 0, 1 and 2 are all below the number of pages the test holds (the locked one plus the last few
  // returned), so each setting is checked against eviction.
  for (int inCache : {0, 1, 2}) {
    SCOPED_TRACE(inCache);
    StoreReport r;
    TqpxPreviewPages store(&r.report);
    store.PagesInCache = inCache;
    r.Fill(store, 4, 1);
    store.LockPage(0);
    TqpxComponent* locked = store.GetPage(0);
    TqpxComponent* p1 = store.GetPage(1);
    TqpxComponent* p2 = store.GetPage(2);
    TqpxComponent* p3 = store.GetPage(3);
    // Under ASan a freed page fails here.
    EXPECT_EQ(Texts(locked, "Name"), std::vector<std::string>{"Row 0"});
    EXPECT_EQ(Texts(p3, "Name"), std::vector<std::string>{"Row 3"});
    // Never more than the larger of PagesInCache and the three pages this test still uses.
    EXPECT_LE(store.PagesInCacheNow(), std::max(inCache, 3));
    store.UnlockPage();
    TqpxComponent* again = store.GetPage(1);
    EXPECT_EQ(Texts(again, "Name"), std::vector<std::string>{"Row 1"});
    // p3 was returned before page 1 was read again, yet it must still be valid.
    EXPECT_EQ(Texts(p3, "Name"), std::vector<std::string>{"Row 3"});  // at least two are kept
    (void)p1;
    (void)p2;
  }
}

TEST(PageCache, PagesReadDuringARunAreOwned) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  store.PagesInCache = 0;
  // While a run is going, GetPage returns a copy that the reader owns.
  store.Run.Running = true;
  store.AddSourcePage(r.page);
  store.AddPage(r.page);
  r.name->SetText("first");
  store.AddObject(r.band);
  TqpxComponent* page = store.GetPage(0);
  r.name->SetText("second");
  store.AddObject(r.band);  // the page changes under the reader
  // The pointer taken before the second AddObject still shows only the first row.
  EXPECT_EQ(Texts(page, "Name"), std::vector<std::string>{"first"});
  EXPECT_EQ(Texts(store.GetPage(0), "Name"), (std::vector<std::string>{"first", "second"}));
}

TEST(FileCache, WritingOnAnUnloadedPageLoadsItFirst) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  store.UseFileCache = true;
  // With MaxMemSize 0, each new page unloads the older ones to the file cache.
  store.MaxMemSize = 0;  // every new page unloads the older ones
  store.AddSourcePage(r.page);
  for (int p = 0; p < 4; ++p) {
    store.AddPage(r.page);
    r.name->SetText("page " + std::to_string(p));
    store.AddObject(r.band);
  }
  EXPECT_GE(store.UnloadedPageCount(), 2);
  // A subreport returning to its band's page, a vertical master writing page by page.
  store.SetCurPage(1);
  r.name->SetText("back on page 1");
  // Writing to an unloaded page loads it first, so the row is added to what page 1 already held.
  store.AddObject(r.band);
  // Page 1 now holds two objects, its old row and the new one.
  EXPECT_EQ(store.GetCurPosition(), 2);
  store.SetCurPage(3);
  store.AddPageAction = apWriteOver;
  store.Finish();
  EXPECT_EQ(Texts(store.GetPage(1), "Name"), (std::vector<std::string>{"page 1", "back on page 1"}));
  EXPECT_EQ(Texts(store.GetPage(0), "Name"), std::vector<std::string>{"page 0"});
}

std::string WithoutLoadMarks(std::string xml) {
  // Page elements that may stay in the file on loading carry ld="0"; otherwise the XML is the same.
  for (std::size_t at; (at = xml.find(" ld=\"0\"")) != std::string::npos;) xml.erase(at, 7);
  return xml;
}

TEST(FileCache, FiveHundredPagesReadBackAsInMemory) {
  const fs::path dir = fs::temp_directory_path() / ("qpx-fc-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    StoreReport a, b;
    TqpxPreviewPages memory(&a.report), cached(&b.report);
    // The cached store is set up through the report's engine and preview options, and Initialize
    // is called after them, before its first page.
    b.report.EngineOptions().UseFileCache = true;
    b.report.EngineOptions().MaxMemSize = 1;
    b.report.EngineOptions().TempDir = dir.string();
    b.report.PreviewOptions().PagesInCache = 5;
    cached.Initialize();
    // Both stores get the same calls, so any difference comes from the file cache alone.
    for (auto* s : {&memory, &cached}) {
      StoreReport& r = s == &memory ? a : b;
      s->AddSourcePage(r.page);
      for (int p = 0; p < 500; ++p) {
        s->AddPage(r.page);
        for (int row = 0; row < 20; ++row) {
          r.band->SetTop(row * 40.0L);
          // The 60 padding characters make each page large enough that MaxMemSize 1 forces
          // unloading.
          r.name->SetText("page " + std::to_string(p) + " row " + std::to_string(row) + std::string(60, 'x'));
          s->AddObject(r.band);
        }
      }
      // Pages written again after they were unloaded.
      for (int p : {3, 250}) {
        s->SetCurPage(p);
        r.name->SetText("again " + std::to_string(p));
        s->AddObject(r.band);
      }
      s->SetCurPage(499);
      s->Finish();
    }
    EXPECT_GT(cached.UnloadedPageCount(), 250);
    for (int p = 0; p < 500; ++p) {
      ASSERT_EQ(Texts(cached.GetPage(p), "Name"), Texts(memory.GetPage(p), "Name")) << p;
      // Six is PagesInCache plus the page GetPage returned just before.
      ASSERT_LE(cached.PagesInCacheNow(), 6);  // PagesInCache, and the page returned before
    }
    EXPECT_EQ(Texts(cached.GetPage(250), "Name").back(), "again 250");
    const std::string x1 = WithoutLoadMarks(test::SaveXML(cached)), x2 = WithoutLoadMarks(test::SaveXML(memory));
    // On a mismatch, 160 characters of each XML, starting 80 before the first difference, go into
    // the message.
    const auto diff = std::mismatch(x1.begin(), x1.end(), x2.begin(), x2.end());
    EXPECT_TRUE(x1 == x2) << x1.substr(std::max<long>(0, diff.first - x1.begin() - 80), 160) << "\n---\n"
                          << x2.substr(std::max<long>(0, diff.second - x2.begin() - 80), 160);
    // The temporary files are private to the store, in its folder.
    for (const auto& e : fs::directory_iterator(dir))
      EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  // The stores have gone out of scope by now, and their destructors must have removed every cache
  // file.
  EXPECT_TRUE(fs::is_empty(dir));  // nothing left once the stores are gone
  fs::remove_all(dir);
}

TEST(PictureCacheInStore, LogoOnTwoThousandPagesIsStoredAndDecodedOnce) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 2000, 1);
  const std::string xml = test::SaveXML(store);
  std::size_t items = 0;
  // Counts the item elements after <picturecache> and before its closing tag.
  for (std::size_t at = xml.find("<picturecache>"); (at = xml.find("<item ", at + 1)) != std::string::npos &&
                                                    at < xml.find("</picturecache>");)
    ++items;
  EXPECT_EQ(items, 1u);
  RecordingCanvas canvas;
  for (int p = 0; p < store.GetCount(); ++p) store.DrawPage(p, canvas, 1, 1, 0, 0);
  // Drawing all 2000 pages decodes the shared logo only once.
  EXPECT_EQ(store.PictureCache().DecodeCount(), 1);
}

TEST(Build, DoublePassKeepsOnlyTheSecondPass) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  store.AddSourcePage(r.page);
  store.Run.DoublePass = true;
  for (int pass = 0; pass < 2; ++pass) {
    store.Run.FinalPass = pass == 1;
    store.BeginPass();
    for (int p = 0; p < 2; ++p) {
      store.AddPage(r.page);
      store.Outline().AddItem("pass " + std::to_string(pass), p);
      // LevelUp after each AddItem keeps both entries at the root, so one pass adds two.
      store.Outline().LevelUp();
      r.name->SetText("pass " + std::to_string(pass));
      store.AddObject(r.band);
    }
    // Dropping the first pass's pages also drops its outline entries, which leaves the count at 2
    // with "pass 1" first.
    if (pass == 0) store.ClearFirstPassPages();
  }
  EXPECT_EQ(store.GetCount(), 2);
  store.Outline().LevelRoot();
  EXPECT_EQ(store.Outline().GetCount(), 2);
  std::string text;
  int page = 0;
  long top = 0;
  store.Outline().GetItem(0, text, page, top);
  EXPECT_EQ(text, "pass 1");
  EXPECT_EQ(Texts(store.GetPage(0), "Name"), std::vector<std::string>{"pass 1"});
}

TEST(Build, CutAndPasteKeepsTheLayoutAndMovesOutlineAndAnchors) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  store.AddSourcePage(r.page);
  store.AddPage(r.page);
  store.Outline().AddItem("before", 0);
  store.Outline().LevelUp();
  // Outline, anchor and object positions are taken before the block, so that everything added
  // after them can be moved.
  const int outlineFrom = store.Outline().GetCurPosition();
  const int anchorFrom = store.GetAnchorCurPosition();
  const int position = store.GetCurPosition();
  for (int i = 0; i < 2; ++i) {
    r.band->SetTop(900 + i * 40.0L);
    if (i == 0) {
      store.Outline().AddItem("block", 900);
      store.Outline().AddItem("inner", 940);
      store.Outline().LevelRoot();
      // The anchor takes its top from Run.CurY.
      store.Run.CurY = 900;
      store.AddAnchor("block");
    }
    store.AddObject(r.band);
  }
  // The block does not fit: it moves to the top of a new page.
  store.CutObjects(position);
  store.AddPage(r.page);
  // The pasted block starts at y 30 and keeps its spacing: 900 and 940 become 30 and 70.
  store.PasteObjects(0, 30);
  store.Outline().ShiftItems(outlineFrom, 30, store.CurPage());
  // CurPage() is the page index counted from 0, while GetAnchorPage below counts from 1, which
  // gives 2.
  store.ShiftAnchors(anchorFrom, 30, store.CurPage());
  store.Finish();
  auto bands = [&](int p) {
    std::vector<long double> tops;
    for (TqpxComponent* c : store.GetPage(p)->Objects().ToVector()) tops.push_back(c->GetTop());
    return tops;
  };
  EXPECT_TRUE(bands(0).empty());
  EXPECT_EQ(bands(1), (std::vector<long double>{30, 70}));
  std::string text;
  int page = -1;
  long top = -1;
  store.Outline().LevelRoot();
  store.Outline().GetItem(1, text, page, top);
  EXPECT_EQ(text, "block");
  EXPECT_EQ(page, 1);
  EXPECT_EQ(top, 30);
  store.Outline().LevelDown(1);
  store.Outline().GetItem(0, text, page, top);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(top, 70);
  EXPECT_EQ(store.GetAnchorPage("block"), 2);
  // The caller names the page: a block moved to the next column stays on its page.
  store.ShiftAnchors(anchorFrom, 5, 1);
  // Shifting the anchors again with page 1 leaves the anchor on that page.
  EXPECT_EQ(store.GetAnchorPage("block"), 2);
}

TEST(Build, LogicalPageNumbersAndLastY) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  store.AddSourcePage(r.page);
  for (int p = 0; p < 5; ++p) {
    store.AddPage(r.page);
    store.IncLogicalPageNumber();
    // Pages 1 to 3 form one group, so each reports a total of 3.
    if (p == 2) store.ResetLogicalPageNumber();  // numbering restarts after page 3
  }
  // This closes the last group, pages 4 and 5, whose total is 2.
  store.ResetLogicalPageNumber();
  const std::vector<std::pair<int, int>> expected = {{1, 3}, {2, 3}, {3, 3}, {1, 2}, {2, 2}};
  for (int p = 0; p < 5; ++p) {
    store.SetCurPage(p);
    EXPECT_EQ(store.GetLogicalPageNo(), expected[p].first) << p;
    EXPECT_EQ(store.GetLogicalTotalPages(), expected[p].second) << p;
  }
  store.SetCurPage(4);
  EXPECT_EQ(store.GetLastY(), 0);
  r.band->SetTop(100);
  store.AddObject(r.band);
  // The band drawn at top 100 is 40 high, so the last Y is 140.
  EXPECT_EQ(store.GetLastY(), 140);
  EXPECT_TRUE(store.BandExists(r.band));
}

TEST(Edit, ModifyDeleteInsertAndAddFrom) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 2, 1);
  auto* memo = dynamic_cast<TqpxMemoView*>(store.GetPage(0)->FindObject("Name"));
  ASSERT_NE(memo, nullptr);
  memo->SetText("edited");
  // ModifyObject writes the edited view back into the stored page.
  store.ModifyObject(*memo);
  EXPECT_EQ(Texts(store.GetPage(0), "Name"), std::vector<std::string>{"edited"});
  // Inserts an empty page at index 1, between the two filled pages.
  store.AddEmptyPage(1);
  EXPECT_EQ(store.GetCount(), 3);
  EXPECT_TRUE(Texts(store.GetPage(1), "Name").empty());
  EXPECT_TRUE(store.DeletePage(1));
  EXPECT_TRUE(store.DeletePage(1));
  // After both deletes one page is left, and DeletePage refuses to remove it.
  EXPECT_FALSE(store.DeletePage(0));  // the last page stays
  auto* page = dynamic_cast<TqpxReportPage*>(store.GetPage(0));
  store.ModifyPage(0, *page);
  EXPECT_EQ(Texts(store.GetPage(0), "Name"), std::vector<std::string>{"edited"});

  StoreReport o;
  TqpxPreviewPages other(&o.report);
  o.Fill(other, 2, 1);
  other.Outline().AddItem("other", 3);
  other.SetCurPage(1);
  other.AddAnchor("there");
  // The other store's two pages are added after this one's single page; its page at index 1 (Row
  // 1) lands at index 2.
  store.AddFrom(other);
  EXPECT_EQ(store.GetCount(), 3);
  EXPECT_EQ(Texts(store.GetPage(2), "Name"), std::vector<std::string>{"Row 1"});
  ASSERT_TRUE(dynamic_cast<TqpxPictureView*>(store.GetPage(2)->FindObject("Logo"))->GetPicture());
  // "there" was on the other store's second page and now resolves to page 3, counted from 1.
  EXPECT_EQ(store.GetAnchorPage("there"), 3);
  // Whole pages survive a save and load.
  StoreReport l;
  TqpxPreviewPages loaded(&l.report);
  MemoryStream in(test::SaveXML(store));
  loaded.LoadFromStream(in);
  EXPECT_EQ(Texts(loaded.GetPage(2), "Name"), std::vector<std::string>{"Row 1"});
  EXPECT_EQ(loaded.GetPage(2)->FindObject("Logo") != nullptr, true);
}

TEST(PostProcessing, DuplicatesAreClearedOrHiddenPerPage) {
  struct Case {
    TqpxDuplicateMerge mode;
    std::vector<std::string> expected;
  };
  // dmHide drops the repeated A, dmClear keeps it with empty text, and dmMerge also leaves only A
  // and B.
  for (const Case& c : {Case{dmHide, {"A", "B"}}, Case{dmClear, {"A", "", "B"}}, Case{dmMerge, {"A", "B"}}}) {
    StoreReport r;
    r.name->SetDuplicates(c.mode);
    TqpxPreviewPages store(&r.report);
    store.AddSourcePage(r.page);
    for (int p = 0; p < 2; ++p) {
      store.AddPage(r.page);
      int row = 0;
      // Each page starts again with A, so duplicates are judged within a page: page 1's first A is
      // kept.
      for (const char* v : {"A", "A", "B"}) {
        r.band->SetTop(40.0L * row++);
        r.name->SetText(v);
        store.AddObject(r.band);
      }
    }
    // The duplicate handling is expected to have been applied by the time Finish returns.
    store.Finish();
    for (int p = 0; p < 2; ++p) EXPECT_EQ(Texts(store.GetPage(p), "Name"), c.expected) << c.mode << " " << p;
    // The values survive the file.
    StoreReport o;
    TqpxPreviewPages loaded(&o.report);
    MemoryStream in(test::SaveXML(store));
    loaded.LoadFromStream(in);
    // The processed values are saved as they are, so the loaded page shows the same texts.
    EXPECT_EQ(Texts(loaded.GetPage(1), "Name"), c.expected);
  }
}

}  // namespace
}  // namespace qpx
