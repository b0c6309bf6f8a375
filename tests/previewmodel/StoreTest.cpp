// The preview model over real prepared pages: finding text, objects under the mouse, clicks,
// hyperlinks of every kind, the outline, tabs and page editing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../preview/StoreFixture.h"
#include "ModelSupport.h"
#include "xml/XML.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;
using test::FakeView;
using test::StoreReport;

// Client point of a spot given in report units from the page's printable top-left corner.
std::pair<int, int> ClientPoint(TqpxPreview& p, int pageIndex, long double x, long double y) {
  // The page's pixel bounds, plus the margin of 10 * qp01cm and the spot scaled by the zoom and
  // rounded, minus the scroll positions, give the point in client coordinates.
  const TqpxPixelRect b = p.Workspace().GetPageBounds(pageIndex);
  const long double m = 10 * qp01cm;
  return {static_cast<int>(b.Left + std::llround((m + x) * p.GetZoom()) - p.Workspace().GetHorzPosition()),
          static_cast<int>(b.Top + std::llround((m + y) * p.GetZoom()) - p.Workspace().GetVertPosition())};
}

// Tests fill the store before Show hands it to the preview. Click presses and releases the left
// button at one spot; its time is compared by the double-click check, which is why tests space
// their clicks apart.
struct StoreFixture : ::testing::Test {
  StoreReport r;
  TqpxPreviewPages store{&r.report};
  FakeView view;
  TqpxPreview preview;
  void Show() {
    preview.SetView(&view);
    preview.SetPreviewPages(&store);
  }
  void Click(int page, long double x, long double y, std::int64_t time = 0) {
    auto [cx, cy] = ClientPoint(preview, page, x, y);
    preview.Workspace().MouseDown(cx, cy, mbLeft, {});
    preview.Workspace().MouseUp(cx, cy, mbLeft, {}, time);
  }
};

TEST_F(StoreFixture, FindTextAndFindNextStepThroughRunsAndPages) {
  r.Fill(store, 3, 5);  // "Row 0" .. "Row 14", five a page
  Show();
  std::vector<std::pair<int, long double>> seen;
  // Lowercase "row 1" matches "Row 1" and "Row 10".."Row 14", since case is ignored while the last
  // argument is false. The first match is on page index 0.
  ASSERT_TRUE(preview.FindText("row 1", true, false));
  seen.push_back({preview.LastFoundPage(), preview.LastFoundRect().top});
  EXPECT_EQ(preview.GetPageNo(), 1);
  EXPECT_TRUE(preview.AllowF3());
  for (int i = 0; i < 5; ++i) {
    // F3 moves to the next match: down the current page first, then on to later pages.
    preview.KeyDown(pkF3);
    ASSERT_NE(preview.LastFoundPage(), -1) << i;
    seen.push_back({preview.LastFoundPage(), preview.LastFoundRect().top});
  }
  // "Row 1" on page 1, then "Row 10" .. "Row 14" on page 3, one row (40 units) apart.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].first, 0);
  for (int i = 1; i < 6; ++i) {
    EXPECT_EQ(seen[static_cast<std::size_t>(i)].first, 2);
    if (i > 1) {
      const auto step = seen[static_cast<std::size_t>(i)].second - seen[static_cast<std::size_t>(i - 1)].second;
      EXPECT_NEAR(static_cast<double>(step), 40, 0.01);
    }
  }
  EXPECT_EQ(preview.GetPageNo(), 3);
  EXPECT_TRUE(view.messages.empty());
  // Past the last match, FindNext reports "Text not found" once and turns F3 off.
  preview.FindNext();
  EXPECT_EQ(view.messages, std::vector<std::string>{"Text not found"});
  EXPECT_FALSE(preview.AllowF3());
  EXPECT_FALSE(preview.KeyDown(pkF3));
  // Nothing shown any more: the next search starts again at page 1.
  preview.FindNext();
  EXPECT_EQ(preview.LastFoundPage(), 0);

  view.messages.clear();
  // With the last argument true, "row 1" no longer matches the capitalised rows, while "Row 7" on
  // page 2 still does.
  EXPECT_FALSE(preview.FindText("row 1", true, true));
  EXPECT_EQ(view.messages, std::vector<std::string>{"Text not found"});
  EXPECT_TRUE(preview.FindText("Row 7", true, true));
  EXPECT_EQ(preview.GetPageNo(), 2);
}

TEST_F(StoreFixture, FindScrollsAMatchOutOfViewTwentyPixelsInside) {
  r.Fill(store, 2, 20);
  view.height = 200;
  view.width = 300;
  Show();
  // Page 2 holds "Row 20".."Row 39", so "Row 38" is its row 18, below the 200-pixel view. The
  // preview scrolls until the match's bottom sits 20 pixels above the view's bottom edge.
  ASSERT_TRUE(preview.FindText("Row 38", true, true));
  EXPECT_EQ(preview.GetPageNo(), 2);
  const TqpxPixelRect b = preview.Workspace().GetPageBounds(1);
  const RectD& m = preview.LastFoundRect();
  // LastFoundRect is relative to the page. At the starting zoom of 1, adding the page's top and
  // left gives content pixels.
  const auto bottom = b.Top + std::llround(m.bottom), right = b.Left + std::llround(m.right);
  EXPECT_EQ(preview.Workspace().GetVertPosition() + 200 - 20, bottom);
  // Horizontally it was in view already.
  EXPECT_EQ(preview.Workspace().GetHorzPosition(), 0);
  EXPECT_LE(right, 300);
  // The match lies well down page 2 (row 18 of 20) and to the right of the left margin.
  EXPECT_GT(m.top, 18 * 40);
  EXPECT_GT(m.left, 10 * qp01cm - 1);
}

TEST_F(StoreFixture, ShowAllListsEveryRunWithContextInCharacters) {
  store.AddSourcePage(r.page);
  // The first run has twelve two-byte Ä on each side of the match, so counting bytes and counting
  // characters give different contexts.
  const std::vector<std::string> texts = {"ÄÄÄÄÄÄÄÄÄÄÄÄ needle ÖÖÖÖÖÖÖÖÖÖÖÖ", "needle at the start of it all",
                                          "nothing here", "a NEEDLE and a needle"};
  for (int p = 0; p < 2; ++p) {
    store.AddPage(r.page);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      r.band->SetTop(static_cast<long double>(i) * 40);
      r.name->SetText(texts[i]);
      r.amount->SetText("");
      store.AddObject(r.band);
    }
  }
  store.Finish();
  Show();
  // With the fourth argument true, every match is collected into FoundGroups, one group captioned
  // "Pages n" for each page that has a match.
  EXPECT_TRUE(preview.Find("needle", true, false, true));
  ASSERT_EQ(preview.FoundGroups().size(), 2u);
  EXPECT_EQ(preview.FoundGroups()[0].Caption, "Pages 1");
  EXPECT_EQ(preview.FoundGroups()[1].Caption, "Pages 2");
  std::vector<std::string> items;
  // Keeping ten characters leaves nine Ä and a space on each side of the first run. "nothing here"
  // gives no item.
  for (const auto& it : preview.FoundGroups()[1].Items) items.push_back(it.Text);
  // Ten characters either side; a run with two matches is listed once, from its first.
  EXPECT_EQ(items, (std::vector<std::string>{"ÄÄÄÄÄÄÄÄÄ needle ÖÖÖÖÖÖÖÖÖ", "needle at the st", "a NEEDLE and a nee"}));
  view.messages.clear();
  // A search with no matches clears the groups and, unlike FindText, shows no message.
  EXPECT_FALSE(preview.Find("absent", true, false, true));
  EXPECT_TRUE(preview.FoundGroups().empty());
  EXPECT_TRUE(view.messages.empty());
  // Choosing an entry shows its page.
  ASSERT_TRUE(preview.Find("needle", true, true, true));
  preview.ShowFound(preview.FoundGroups()[1].Items[0]);
  EXPECT_EQ(preview.GetPageNo(), 2);
}

TEST(PreviewFindText, ContextAndCaseAreCountedInCharacters) {
  // FindInRun returns the match start in characters. "Größe " is six characters, so "été" is found
  // at 6, but only when case is ignored. An empty needle gives -1.
  EXPECT_EQ(FindInRun("Größe straße", "STRASSE", false), -1);  // no expansion, character by character
  EXPECT_EQ(FindInRun("Größe ÉTÉ", "été", false), 6);
  EXPECT_EQ(FindInRun("Größe ÉTÉ", "été", true), -1);
  EXPECT_EQ(FindInRun("abc", "", false), -1);
  // FoundContext keeps ten characters on each side of a match of the given length: position 20,
  // length 3 gives "abcdefghij" + "KLM" + "NOPQRSTUVW". In the short "€€€x€€€", the whole string
  // is kept.
  EXPECT_EQ(FoundContext("0123456789abcdefghijKLMNOPQRSTUVWXYZ", 20, 3), "abcdefghijKLMNOPQRSTUVW");
  EXPECT_EQ(FoundContext("€€€x€€€", 3, 1), "€€€x€€€");
}

struct LinkRow {
  TqpxHyperlinkKind kind;
  std::string value;
};

TEST_F(StoreFixture, ClicksFollowHyperlinksOnlySafeURLsReachTheOpener) {
  const std::vector<LinkRow> rows = {{hkURL, "https://example.org/a?b=1"}, {hkURL, "file:///etc/passwd"},
                                     {hkURL, "xdg-open /bin/sh; rm -rf ~"}, {hkURL, "MAILTO:someone@example.org"},
                                     {hkPageNumber, "3"},                 {hkPageNumber, "99"},
                                     {hkPageNumber, "2x"},                {hkURL, "javascript:alert(1)"},
                                     {hkURL, "http://ok.example/\nsecond"}};
  store.AddSourcePage(r.page);
  for (int p = 0; p < 3; ++p) {
    store.AddPage(r.page);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      r.band->SetTop(static_cast<long double>(i) * 40);
      r.name->SetText("link " + std::to_string(i));
      r.name->Hyperlink().Kind = rows[i].kind;
      r.name->Hyperlink().Value = rows[i].value;
      store.AddObject(r.band);
    }
  }
  store.Finish();
  view.height = 2000;
  Show();
  // Clicks are 10000 apart so that none pairs into a double click. Only the https link and the
  // MAILTO link reach OpenURL. The other four URL rows each show "link not opened", and the
  // page-number rows show no message.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    preview.SetPageNo(1);
    // 20 units right and 5 down from the top of row i lies inside that row's Name object (0..300
    // by 0..20).
    Click(0, 20, static_cast<long double>(i) * 40 + 5, static_cast<std::int64_t>(i) * 10000);
  }
  EXPECT_EQ(view.urls, (std::vector<std::string>{"https://example.org/a?b=1", "MAILTO:someone@example.org"}));
  EXPECT_EQ(view.messages, std::vector<std::string>(4, "link not opened"));
  // Page links: only "3" went anywhere.
  preview.SetPageNo(1);
  // Row 4 links to page 3, which exists. "99" is past the three pages and "2x" is not a number, so
  // rows 5 and 6 leave page 1 current.
  Click(0, 20, 4 * 40 + 5, 900000);
  EXPECT_EQ(preview.GetPageNo(), 3);
  preview.SetPageNo(1);
  Click(0, 20, 5 * 40 + 5, 1000000);
  Click(0, 20, 6 * 40 + 5, 1100000);
  EXPECT_EQ(preview.GetPageNo(), 1);
  // Hovering shows the hand and the link's value; off the objects the cursor comes back.
  auto [hx, hy] = ClientPoint(preview, 0, 20, 5);
  preview.Workspace().MouseMove(hx, hy, {});
  EXPECT_EQ(view.cursor, crPreviewHand);
  EXPECT_EQ(view.progress.back(), rows[0].value);
  ASSERT_NE(preview.ObjectUnderMouse(), nullptr);
  EXPECT_EQ(preview.ObjectUnderMouse()->GetName(), "Name");
  auto [ex, ey] = ClientPoint(preview, 0, 450, 5);  // between the text objects
  preview.Workspace().MouseMove(ex, ey, {});
  EXPECT_EQ(view.cursor, crPreviewDefault);
  EXPECT_EQ(preview.ObjectUnderMouse(), nullptr);
}

TEST(PreviewLinks, SafeURLRule) {
  // Accepted: http or https in any case with a host after "//", and mailto followed by an address.
  // Refused: empty text, a bare scheme, other schemes, paths, shell text, control characters and a
  // leading space.
  for (const char* ok : {"http://a.example", "HTTPS://a.example/x", "mailto:x@y.example"})
    EXPECT_TRUE(TqpxPreview::IsSafeURL(ok)) << ok;
  for (const char* bad : {"", "http://", "file:///etc/passwd", "ftp://x", "/usr/bin/xterm", "$(reboot)",
                          "https://a.example/\x01", "mailto", "javascript:x", " https://a.example"})
    EXPECT_FALSE(TqpxPreview::IsSafeURL(bad)) << bad;
}

TEST_F(StoreFixture, ClickAndDoubleClickReachTheReportAndEnterLeaveFollowTheMouse) {
  r.Fill(store, 1, 3);
  Show();
  int clicks = 0, doubles = 0;
  std::vector<std::string> trail;
  r.report.OnClickObject = [&](TqpxComponent*, TqpxMouseButton, TqpxShiftState, bool&) { ++clicks; };
  r.report.OnDblClickObject = [&](TqpxComponent*, TqpxMouseButton, TqpxShiftState, bool&) { ++doubles; };
  r.report.OnMouseEnter = [&](TqpxComponent* c) { trail.push_back("enter " + c->GetName()); };
  r.report.OnMouseLeave = [&](TqpxComponent* c) { trail.push_back("leave " + c->GetName()); };
  // The clicks at 1000 and 1300 fall within the double-click time, so the second counts as a
  // double click rather than a click. The click at 1400 starts a new pair, which makes 1000, 1400
  // and 5000 the three single clicks.
  Click(0, 10, 5, 1000);
  Click(0, 10, 5, 1300);  // within the double-click time
  Click(0, 10, 5, 1400);  // a pair ended: a new single click
  Click(0, 10, 5, 5000);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(doubles, 1);
  // A drag is not a click.
  auto [cx, cy] = ClientPoint(preview, 0, 10, 5);
  preview.Workspace().MouseDown(cx, cy, mbLeft, {});
  // Moving 30 pixels with the button down makes this a drag, so neither counter changes.
  preview.Workspace().MouseMove(cx, cy + 30, {});
  preview.Workspace().MouseUp(cx, cy + 30, mbLeft, {}, 90000);
  EXPECT_EQ(clicks + doubles, 4);
  // MouseLeave first, so the trail starts with no object under the mouse.
  preview.Workspace().MouseLeave();
  trail.clear();
  auto [ax, ay] = ClientPoint(preview, 0, 330, 5);
  preview.Workspace().MouseMove(cx, cy, {});
  // Moving from Name at x 10 to Amount at x 330 leaves one object and enters the other. Leaving
  // the area then leaves Amount.
  preview.Workspace().MouseMove(ax, ay, {});
  preview.Workspace().MouseLeave();
  EXPECT_EQ(trail, (std::vector<std::string>{"enter Name", "leave Name", "enter Amount", "leave Amount"}));
}

TEST_F(StoreFixture, AnchorsAndOutlineIgnoreTargetsOutsideThePages) {
  store.AddSourcePage(r.page);
  for (int p = 0; p < 4; ++p) {
    store.AddPage(r.page);
    // Each page gets an anchor at y 200, with only page index 2 named "Target", and a top-level
    // outline entry at 300.
    store.Run.CurY = 200;
    store.AddAnchor(p == 2 ? "Target" : "other");
    store.Outline().AddItem("Chapter " + std::to_string(p + 1), 300);
    store.Outline().LevelRoot();
    r.name->SetText("page " + std::to_string(p));
    store.AddObject(r.band);
  }
  store.Finish();
  // A damaged file's entries: a page beyond the report and one that is not a number.
  TqpxXMLItem& outline = *store.Outline().Root();
  outline[1].SetProp("page", "99");
  outline[2].SetProp("page", "x");
  outline[3].Add("item")->SetProp("page", "-1");
  Show();
  preview.BuildOutline();
  // BuildOutline keeps every entry but gives -1 to pages that are out of range or not numbers.
  // Page is zero-based, so entry 3 goes to page number 4.
  ASSERT_EQ(preview.Outline().size(), 4u);
  EXPECT_EQ(preview.Outline()[0].Page, 0);
  EXPECT_EQ(preview.Outline()[1].Page, -1);
  EXPECT_EQ(preview.Outline()[2].Page, -1);
  EXPECT_EQ(preview.Outline()[3].Page, 3);
  ASSERT_EQ(preview.Outline()[3].Children.size(), 1u);
  EXPECT_EQ(preview.Outline()[3].Children[0].Page, -1);
  preview.GoToOutline(preview.Outline()[3]);
  EXPECT_EQ(preview.GetPageNo(), 4);
  preview.GoToOutline(preview.Outline()[0]);
  EXPECT_EQ(preview.GetPageNo(), 1);
  // Whole pixels at zoom 1: within one unit.
  EXPECT_NEAR(static_cast<double>(preview.GetTopPosition()), 300, 1);
  // An entry with page -1 leaves the current page as it was.
  preview.GoToOutline(preview.Outline()[1]);
  EXPECT_EQ(preview.GetPageNo(), 1);

  TqpxHyperlink link;
  link.Kind = hkAnchor;
  link.Value = "TARGET";
  // Anchor names match regardless of case: "TARGET" finds "Target" on page 3 at y 200.
  preview.FollowHyperlink(link);
  EXPECT_EQ(preview.GetPageNo(), 3);
  EXPECT_NEAR(static_cast<double>(preview.GetTopPosition()), 200, 1);
  // The last anchor of a text wins; one on a page that does not exist is ignored.
  store.Document().Root().FindItem("anchors")->Items(2)->SetProp("page", "12");
  preview.SetPageNo(1);
  // The Target anchor, third in the list, now names page 12 of four, so following it leaves page 1
  // current.
  preview.FollowHyperlink(link);
  EXPECT_EQ(preview.GetPageNo(), 1);
}

TEST_F(StoreFixture, DetailReportsOpenInTabsOnlyFromInsideTheFolder) {
  r.Fill(store, 2, 2);
  Show();
  const fs::path dir = fs::temp_directory_path() / ("qpx-detail-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "detail.qt3") << "x";
  std::ofstream(dir / "sub" / "inner.qt3") << "x";
  fs::create_symlink("/etc/hostname", dir / "escape.qt3");
  preview.BaseFolder = dir.string();
  // Paths are taken relative to BaseFolder and returned normalised. Anything leading outside the
  // folder, through "..", an absolute path or a symbolic link, is refused, as are "" and ".".
  EXPECT_EQ(preview.ResolveDetailPath("detail.qt3"), (dir / "detail.qt3").string());
  EXPECT_EQ(preview.ResolveDetailPath("sub/../sub/inner.qt3"), (dir / "sub" / "inner.qt3").string());
  for (const char* bad : {"../detail.qt3", "/etc/passwd", "sub/../../x.qt3", "escape.qt3", "", "."})
    EXPECT_FALSE(preview.ResolveDetailPath(bad).has_value()) << bad;

  std::vector<std::string> loaded;
  preview.OnLoadDetailReport = [&](const std::string& path, const TqpxHyperlink&) {
    loaded.push_back(path);
    // The loader receives the resolved path and returns the pages for the new tab: seven blank A4
    // pages here.
    return std::make_shared<test::SizedPages>(test::A4Pages(7));
  };
  TqpxHyperlink link;
  link.Kind = hkDetailReport;
  link.Value = "Customer 42";
  link.DetailReport = "detail.qt3";
  link.TabCaption = "Orders";
  // The first follow loads the detail report into a second tab, captioned with TabCaption, and
  // makes that tab current.
  preview.FollowHyperlink(link);
  ASSERT_EQ(preview.TabCount(), 2);
  EXPECT_EQ(preview.CurrentTab(), 1);
  EXPECT_EQ(preview.Tab(1).Caption, "Orders");
  EXPECT_EQ(preview.PageCount(), 7);
  preview.SwitchToTab(0);
  EXPECT_EQ(preview.PageCount(), 2);
  preview.FollowHyperlink(link);  // the tab exists: switch, no second load
  EXPECT_EQ(preview.CurrentTab(), 1);
  EXPECT_EQ(loaded.size(), 1u);
  link.Value = "Escaping";
  link.DetailReport = "../../etc/passwd";
  // A path leading out of the folder opens no tab and shows "link not opened".
  preview.FollowHyperlink(link);
  EXPECT_EQ(preview.TabCount(), 2);
  EXPECT_EQ(view.messages.back(), "link not opened");
  preview.RemoveTab(0);  // the report's own tab stays
  // Removing the detail tab returns the preview to the report's own pages.
  preview.RemoveTab(1);
  EXPECT_EQ(preview.TabCount(), 1);
  EXPECT_EQ(preview.PageCount(), 2);
  fs::remove_all(dir);
}

TEST_F(StoreFixture, AddAndDeletePagesKeepTheNumberInRangeAndAreRefusedWhileRunning) {
  r.Fill(store, 3, 1);
  Show();
  preview.SetPageNo(3);
  // From page 3 of 3 a page is added. Two deletions then bring the count to 2 and keep the page
  // number within it.
  EXPECT_TRUE(preview.AddPage());
  EXPECT_EQ(preview.PageCount(), 4);
  EXPECT_TRUE(preview.DeletePage());
  EXPECT_TRUE(preview.DeletePage());
  EXPECT_EQ(preview.PageCount(), 2);
  EXPECT_LE(preview.GetPageNo(), 2);
  EXPECT_TRUE(preview.DeletePage());
  EXPECT_FALSE(preview.DeletePage());  // the only page stays
  EXPECT_EQ(preview.PageCount(), 1);
  // While Running is set, AddPage refuses and the page count stays the same.
  preview.Running = true;
  EXPECT_FALSE(preview.AddPage());
  EXPECT_EQ(preview.PageCount(), 1);
}

TEST_F(StoreFixture, RefreshKeepsPageZoomAndPosition) {
  r.Fill(store, 4, 2);
  Show();
  preview.SetZoom(1.5L);
  preview.SetPosition(3, 50);
  const auto vert = preview.Workspace().GetVertPosition();
  int refreshed = 0;
  // OnRefresh runs once, while the preview is locked, and the lock is released after it. Page,
  // zoom and scroll position come back unchanged.
  preview.OnRefresh = [&] {
    ++refreshed;
    EXPECT_TRUE(preview.Locked());
  };
  preview.RefreshReport();
  EXPECT_EQ(refreshed, 1);
  EXPECT_FALSE(preview.Locked());
  EXPECT_EQ(preview.GetPageNo(), 3);
  EXPECT_EQ(preview.GetZoom(), 1.5L);
  EXPECT_EQ(preview.Workspace().GetVertPosition(), vert);
}

}  // namespace
}  // namespace qpx

namespace qpx {
namespace {

TEST(PreviewDrillDown, AClickInADrillDownHeaderTogglesItInsteadOfFollowingTheLink) {
  StoreReport r;
  auto* header = TqpxComponent::Create<TqpxGroupHeader>(r.page);
  header->SetName("GroupHeader1");
  header->SetBounds(0, 0, 700, 30);
  // A drill-down header whose Caption carries a URL of its own.
  header->DrillDown = true;
  header->DrillName = "Customer 7";
  auto* caption = TqpxComponent::Create<TqpxMemoView>(header);
  caption->SetName("Caption");
  caption->SetBounds(0, 0, 200, 20);
  caption->SetText("Customer 7");
  caption->Hyperlink().Kind = hkURL;
  caption->Hyperlink().Value = "https://example.org/customer/7";
  TqpxPreviewPages store(&r.report);
  store.AddSourcePage(r.page);
  store.AddPage(r.page);
  // The header is stored first at the top of the page, with one band row at 40 below it.
  store.AddObject(header);
  r.band->SetTop(40);
  r.name->SetText("Order 1");
  r.name->Hyperlink().Kind = hkURL;
  r.name->Hyperlink().Value = "https://example.org/order/1";
  store.AddObject(r.band);
  store.Finish();
  FakeView view;
  TqpxPreview preview;
  preview.SetView(&view);
  preview.SetPreviewPages(&store);
  std::vector<std::string> toggled;
  preview.OnDrillDown = [&](const std::string& name) { toggled.push_back(name); };
  auto click = [&](long double x, long double y, std::int64_t t) {
    auto [cx, cy] = ClientPoint(preview, 0, x, y);
    preview.Workspace().MouseDown(cx, cy, mbLeft, {});
    preview.Workspace().MouseUp(cx, cy, mbLeft, {}, t);
  };
  click(10, 5, 1000);    // the header's text
  click(400, 10, 5000);  // the header's empty part
  // Clicks on the header's text and on its empty part both call OnDrillDown with DrillName, and
  // the caption's URL is not opened.
  EXPECT_EQ(toggled, (std::vector<std::string>{"Customer 7", "Customer 7"}));
  EXPECT_TRUE(view.urls.empty());
  // y 45 lies in the band at 40, below the 30-tall header, so the row's own link opens and nothing
  // is toggled.
  click(10, 45, 9000);  // a row outside the group header: its link is followed
  EXPECT_EQ(toggled.size(), 2u);
  EXPECT_EQ(view.urls, std::vector<std::string>{"https://example.org/order/1"});
}

}  // namespace
}  // namespace qpx

namespace qpx {
namespace {

TEST(PreviewSelection, ShiftRectangleSelectsTheObjectsWhollyInsideWhenAllowed) {
  StoreReport r;
  TqpxPreviewPages store(&r.report);
  r.Fill(store, 1, 4);
  FakeView view;
  TqpxPreview preview;
  preview.SetView(&view);
  preview.SetPreviewPages(&store);
  auto drag = [&](long double x0, long double y0, long double x1, long double y1) {
    auto [ax, ay] = ClientPoint(preview, 0, x0, y0);
    auto [bx, by] = ClientPoint(preview, 0, x1, y1);
    preview.Workspace().MouseDown(ax, ay, mbLeft, {.Shift = true});
    preview.Workspace().MouseMove(bx, by, {.Shift = true});
    preview.Workspace().MouseUp(bx, by, mbLeft, {.Shift = true}, 1000);
  };
  // Rows 0 and 1, left part: the name and amount of each.
  preview.Buttons.Include(pbSelection);
  // The rectangle from (-2, -2) to (430, 79) covers rows 0 and 1 (tops 0 and 40, objects 20 tall).
  // In each row it holds Name (0..300) and Amount (320..420), but not the Logo at 500 or the Box
  // at 600.
  drag(-2, -2, 430, 79);
  EXPECT_EQ(preview.SelectionPage, 0);
  EXPECT_EQ(preview.Selection.size(), 4u);
  auto* page = store.GetPage(0);
  // Selection holds indices into the page's AllObjects list.
  for (int i : preview.Selection) {
    const std::string name = page->AllObjects()[static_cast<std::size_t>(i)]->GetName();
    EXPECT_TRUE(name == "Name" || name == "Amount") << name;
  }
  // Dragged the other way round: the same objects.
  drag(430, 79, -2, -2);
  EXPECT_EQ(preview.Selection.size(), 4u);
  // Cutting through the amounts leaves them out.
  drag(-2, -2, 350, 79);
  EXPECT_EQ(preview.Selection.size(), 2u);
  preview.Buttons.Exclude(pbSelection);
  // Without pbSelection in Buttons, a Shift drag selects nothing.
  drag(-2, -2, 430, 79);
  EXPECT_TRUE(preview.Selection.empty());
}

}  // namespace
}  // namespace qpx
