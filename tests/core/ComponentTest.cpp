/*
 * Exercises the component tree. Names are unique across a whole tree, compared without regard to
 * case and kept in an index that FindObject reads. That index must follow every rename, delete,
 * detach, insert and move. The geometry tests cover anchors on resize, design-time restrictions,
 * absolute positions, hit tests, child alignment and mirroring. Further tests cover font
 * inheritance, containment rules, selection lists, destruction of deep trees and Diff. Objects are
 * built with TqpxComponent::Create under a TTestRoot, and SetUp registers the test classes first.
 */
#include <gtest/gtest.h>

#include <memory>

#include "TestClasses.h"
#include "core/Component.h"

namespace qpx::test {
namespace {

// Fixture whose root is the tree most tests hang their objects on; RegisterTestClasses runs before
// each test.
class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestClasses(); }
  TTestRoot root;
  // Creates a TTestMemoView under parent, or under root when none is given. An empty name leaves
  // the memo unnamed, so CreateUniqueName can be tested on it.
  TTestMemoView* Memo(const std::string& name, TqpxComponent* parent = nullptr) {
    auto* m = TqpxComponent::Create<TTestMemoView>(parent ? parent : &root);
    if (!name.empty()) m->SetName(name);
    return m;
  }
};

TEST_F(ComponentTest, BaseNameDropsPrefixAndView) {
  auto* m = Memo("");
  m->CreateUniqueName();
  EXPECT_EQ(m->GetName(), "TTestMemo1");  // "TTestMemoView" has no "Tqpx"; "View" goes
  auto* b = TqpxComponent::Create<TTestBox>(&root);
  b->CreateUniqueName();
  EXPECT_EQ(b->GetName(), "TTestBox1");
}

// Each case fills a fresh root with existing names, then asks a new memo for a unique "Memo" name.
// For {Memo1, Memo3} the first gap gives Memo2, and for Memo1–Memo9 plus Memo20 it gives Memo10.
TEST_F(ComponentTest, UniqueNameFillsTheFirstGap) {
  struct Case {
    std::vector<std::string> existing;
    const char* expected;
  } cases[] = {
      {{"Memo1", "Memo2", "Memo3", "Band1"}, "Memo4"},
      {{"Memo1", "Memo3", "Band1", "Band2"}, "Memo2"},
      {{"Memo1", "Memo2", "Memo3", "Memo4", "Memo5", "Memo6", "Memo7", "Memo8", "Memo9", "Memo20"}, "Memo10"},
      {{"Memo1"}, "Memo2"},
      {{"Memo2", "Memo3"}, "Memo1"},  // fewer than 4 names: counts from 1
  };
  for (const Case& c : cases) {
    // A new root per case keeps names from earlier cases from colliding.
    TTestRoot r;
    for (const std::string& n : c.existing) TqpxComponent::Create<TTestMemoView>(&r)->SetName(n);
    auto* m = TqpxComponent::Create<TTestMemoView>(&r);
    m->SetBaseName("Memo");
    m->CreateUniqueName();
    // The count of existing names in the message tells which case failed.
    EXPECT_EQ(m->GetName(), c.expected) << c.existing.size();
    // The sentinels do not stay behind: those names can be used afterwards.
    TqpxComponent::Create<TTestMemoView>(&r)->SetName("Memo0");
    TqpxComponent::Create<TTestMemoView>(&r)->SetName("MemoA");
  }
}

TEST_F(ComponentTest, RenamingIsCaseInsensitiveAndRefusesDuplicates) {
  auto* m1 = Memo("Memo1");
  Memo("Memo2");
  m1->SetName("memo1");
  EXPECT_EQ(m1->GetName(), "Memo1");  // a change of case only is ignored
  try {
    // "MEMO2" clashes with Memo2 because the uniqueness check ignores case.
    m1->SetName("MEMO2");
    FAIL() << "duplicate accepted";
  } catch (const EDuplicateName& e) {
    EXPECT_STREQ(e.what(), "Duplicate name");
    // Name() gives "prDupl", not the name that was refused.
    EXPECT_EQ(e.Name(), "prDupl");
  }
  EXPECT_EQ(m1->GetName(), "Memo1");
  // The lookup ignores case as well, and the refused rename left m1 indexed under Memo1.
  EXPECT_EQ(root.FindObject("MEMO1"), m1);
  // A name with a leading digit and one with a space are both refused with Exception.
  EXPECT_THROW(m1->SetName("1abc"), Exception);
  EXPECT_THROW(m1->SetName("a b"), Exception);
  // An empty name takes the object out of the root's index, which is why Memo1 can then be created
  // again.
  m1->SetName("");
  EXPECT_EQ(root.FindObject("Memo1"), nullptr);
  Memo("Memo1");  // the freed name is available again
}

TEST_F(ComponentTest, AncestorObjectsCannotBeRenamed) {
  auto* m = Memo("Memo1");
  // An object marked as coming from the ancestor report cannot be renamed; SetName throws with the
  // message checked below.
  m->SetAncestor(true);
  try {
    m->SetName("Other");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Could not rename Memo1, it was introduced in the ancestor report");
  }
}

TEST_F(ComponentTest, FreeingAContainerReleasesEveryNameBelowIt) {
  // The test runs once with a named band and once with an unnamed one, so descendants' names are
  // released whether or not the container itself is indexed.
  for (bool named : {true, false}) {
    TTestRoot r;
    auto* band = TqpxComponent::Create<TTestBand>(&r);
    if (named) band->SetName("Band1");
    auto* inner = TqpxComponent::Create<TTestBox>(band);
    TqpxComponent::Create<TTestMemoView>(inner)->SetName("Memo1");
    ASSERT_NE(r.FindObject("Memo1"), nullptr);
    // Memo1 sits two levels below the band, and deleting the band must drop it from r's index as
    // well.
    r.DeleteChild(band);
    EXPECT_EQ(r.FindObject("Memo1"), nullptr) << named;
    // Reusing Memo1, and Band1 in the named run, would throw if either name were still indexed.
    TqpxComponent::Create<TTestMemoView>(&r)->SetName("Memo1");
    if (named) TqpxComponent::Create<TTestBand>(&r)->SetName("Band1");
  }
}

TEST_F(ComponentTest, DetachedSubtreeLeavesTheIndexAndCanComeBack) {
  auto* band = TqpxComponent::Create<TTestBand>(&root);
  Memo("Memo1", band);
  // Detach gives the caller ownership of the subtree and removes its names from root's index.
  std::unique_ptr<TqpxComponent> out = band->Detach();
  EXPECT_EQ(root.FindObject("Memo1"), nullptr);
  auto* other = Memo("Memo1");
  // The name clash is found before ownership passes, so on EDuplicateName the unique_ptr still
  // holds the subtree, as the next line checks.
  EXPECT_THROW(root.InsertChild(std::move(out)), EDuplicateName);
  ASSERT_NE(out, nullptr);  // refused: still ours
  // Once the clashing name is gone, the same subtree can be inserted and Memo1 is found again.
  other->SetName("Memo2");
  root.InsertChild(std::move(out));
  EXPECT_NE(root.FindObject("Memo1"), nullptr);
}

TEST_F(ComponentTest, SetParentRefusesCycles) {
  auto* a = TqpxComponent::Create<TTestBox>(&root);
  auto* b = TqpxComponent::Create<TTestBox>(a);
  auto* c = TqpxComponent::Create<TTestBox>(b);
  // Moving a under its own descendant c, or under itself, would form a cycle. Both throw and leave
  // every parent as it was.
  EXPECT_THROW(a->SetParent(c), Exception);
  EXPECT_THROW(a->SetParent(a), Exception);
  EXPECT_EQ(a->GetParent(), &root);
  EXPECT_EQ(c->GetParent(), b);
  c->SetParent(a);  // a legal move: to the end of a's children
  EXPECT_EQ(a->Objects().Last(), c);
  EXPECT_EQ(b->Objects().Count(), 0u);
}

// After a move the old parent's list no longer has the object, the new list has it at index 0, and
// the root's index still finds it. AllObjects counts two bands and one memo.
TEST_F(ComponentTest, MovingKeepsParentAndListInAgreementAndNamesFindable) {
  auto* b1 = TqpxComponent::Create<TTestBand>(&root);
  auto* b2 = TqpxComponent::Create<TTestBand>(&root);
  auto* m = Memo("Memo1", b1);
  m->SetParent(b2);
  EXPECT_EQ(b2->Objects().IndexOf(m), 0);
  EXPECT_EQ(b1->Objects().IndexOf(m), -1);
  EXPECT_EQ(root.FindObject("memo1"), m);
  EXPECT_EQ(root.AllObjects().size(), 3u);
}

// The band grows from 100 to 110 wide. The memo starts at left 10 with width 20. With left
// anchored only, it stays at 10 and 20. With both left and right anchored, the width grows by 10
// to 30. With right but not left anchored, it shifts by 10 to left 20.
TEST_F(ComponentTest, AnchorsFollowAWidthChange) {
  struct Case {
    TqpxAnchors anchors;
    long double left, width;
  } cases[] = {
      {{fraLeft, fraTop}, 10, 20},
      {{fraLeft, fraTop, fraRight}, 10, 30},
      {{fraTop, fraRight}, 20, 20},
      {{fraTop}, 18, 20},  // round(10 / 1.18) = 8
  };
  for (const Case& c : cases) {
    TTestBand band;
    // A fresh band per case, so no earlier resize affects the next case.
    band.SetBounds(0, 0, 100, 50);
    auto* m = TqpxComponent::Create<TTestMemoView>(&band);
    m->SetAnchors(c.anchors);
    m->SetBounds(10, 5, 20, 10);
    band.SetWidth(110);
    EXPECT_EQ(m->GetLeft(), c.left) << c.anchors.Mask();
    EXPECT_EQ(m->GetWidth(), c.width) << c.anchors.Mask();
    band.SetWidth(110.005L);  // within 0.01: children stay
    EXPECT_EQ(m->GetLeft(), c.left);
    EXPECT_EQ(m->GetWidth(), c.width);
  }
}

// Restrictions apply only while designing. Left 5 is set before design mode and is kept. In design
// mode rfDontMove blocks the new left and rfDontSize keeps the width at its starting 0.
TEST_F(ComponentTest, RestrictionsStopMovesOnlyWhileDesigning) {
  auto* m = Memo("Memo1");
  m->SetRestrictions({rfDontMove, rfDontSize});
  m->SetLeft(5);
  EXPECT_EQ(m->GetLeft(), 5);
  m->SetIsDesigning(true);
  m->SetLeft(50);
  m->SetWidth(50);
  EXPECT_EQ(m->GetLeft(), 5);
  EXPECT_EQ(m->GetWidth(), 0);
}

// The band is at (10,100) and the line at (50,5) inside it, so the line is at (60,105) absolute.
// The line has width 0 and height 30. IsContain accepts x from 56 to 64, 4 either side of 60, but
// not 64.5. It refuses y 136, which lies past 105+30=135.
TEST_F(ComponentTest, AbsolutePositionsAndHitTests) {
  auto* band = TqpxComponent::Create<TTestBand>(&root);
  band->SetBounds(10, 100, 500, 40);
  auto* line = TqpxComponent::Create<TTestMemoView>(band);
  line->SetBounds(50, 5, 0, 30);  // a vertical line
  EXPECT_EQ(line->AbsLeft(), 60);
  EXPECT_EQ(line->AbsTop(), 105);
  EXPECT_TRUE(line->IsContain(64, 120));
  EXPECT_TRUE(line->IsContain(56, 120));
  EXPECT_FALSE(line->IsContain(64.5L, 120));
  EXPECT_FALSE(line->IsContain(60, 136));
  EXPECT_TRUE(line->IsInRect({0, 0, 60, 105}));  // edges count
  // This rectangle starts at 61, right of the line's x of 60, so the line is not inside it.
  EXPECT_FALSE(line->IsInRect({61, 0, 70, 200}));
  // The innermost object under the point; the root itself when nothing else is there.
  EXPECT_EQ(root.GetContainedComponent(60, 110), line);
  EXPECT_EQ(root.GetContainedComponent(200, 110), band);
}

// The band is 200 wide. The left-aligned memos are ordered by left, with negative lefts by
// distance. near (width 10) goes to 0 and far follows at 10. pos comes after the unaligned memo at
// 0 with width 1, so it lands at 1. The right-aligned memo lands at 200-15=185.
TEST_F(ComponentTest, AlignChildrenOrdersNegativeLeftsByDistance) {
  TTestBand band;
  band.SetBounds(0, 0, 200, 20);
  auto add = [&](long double left, long double width, TqpxAlign al) {
    auto* m = TqpxComponent::Create<TTestMemoView>(&band);
    m->SetBounds(left, 0, width, 20);
    // align is a plain field of the test class, set here without going through a setter.
    m->align = al;
    return m;
  };
  auto* far = add(-10, 20, baLeft);
  auto* near = add(-5, 10, baLeft);
  auto* pos = add(30, 5, baLeft);
  auto* right = add(100, 15, baRight);
  auto* client = add(0, 1, baNone);
  band.AlignChildren();
  EXPECT_EQ(near->GetLeft(), 0);   // -5 sorts before -10
  EXPECT_EQ(far->GetLeft(), 10);   // next to the -5 one
  EXPECT_EQ(pos->GetLeft(), 1);    // next to the unaligned one at 0, which sorts before it
  EXPECT_EQ(right->GetLeft(), 185);
  EXPECT_EQ(client->GetLeft(), 0);
}

// In a 100 by 20 band, a memo at left 10 with width 30 mirrors to 100-10-30=60. At top 2 with
// height 5 it mirrors to 20-2-5=13.
TEST_F(ComponentTest, MirroringFlipsLeafObjectsInTheirParent) {
  TTestBand band;
  band.SetBounds(0, 0, 100, 20);
  auto* m = TqpxComponent::Create<TTestMemoView>(&band);
  m->SetBounds(10, 2, 30, 5);
  m->MirrorPosition({mcmRTLObjects, mcmBTTObjects});
  EXPECT_EQ(m->GetLeft(), 60);
  EXPECT_EQ(m->GetTop(), 13);
  m->MirrorPosition({mcmRTLObjects, mcmOnlyAllowed});  // not allowed, not selected
  EXPECT_EQ(m->GetLeft(), 60);
}

TEST_F(ComponentTest, FontFollowsTheParentUntilSetItself) {
  auto* box = TqpxComponent::Create<TTestBox>(&root);
  auto* inner = TqpxComponent::Create<TTestBox>(box);
  auto* m = TqpxComponent::Create<TTestMemoView>(inner);
  auto* own = TqpxComponent::Create<TTestMemoView>(inner);
  FontData big;
  big.size = 20;
  // Giving own its own font turns its ParentFont off, so later changes to the root's font do not
  // reach it.
  own->SetFont(big);
  EXPECT_FALSE(own->GetParentFont());
  root.Font().SetName("Courier New");
  EXPECT_EQ(m->Font().GetName(), "Courier New");  // through two inheriting levels
  // own keeps the name it already had and ignores the root's new name.
  EXPECT_EQ(own->Font().GetName(), "Arial");
  // The root has no parent, so its ParentFont is off even though it was never set.
  EXPECT_FALSE(root.GetParentFont());
  EXPECT_TRUE(m->GetParentFont());
  // Joining a parent refreshes an inheriting font.
  auto free = std::make_unique<TTestMemoView>();
  // InsertChild returns the inserted object as a TqpxComponent pointer, hence the cast back to the
  // memo type.
  auto* joined = static_cast<TTestMemoView*>(box->InsertChild(std::move(free)));
  EXPECT_EQ(joined->Font().GetName(), "Courier New");
}

TEST_F(ComponentTest, ContainmentRules) {
  auto* box = TqpxComponent::Create<TTestBox>(&root);
  auto* m = Memo("Memo1");
  EXPECT_TRUE(box->IsAcceptControl(m));
  // A null candidate is accepted.
  EXPECT_TRUE(box->IsAcceptControl(nullptr));
  EXPECT_FALSE(box->IsAcceptControl(box));
  EXPECT_FALSE(m->IsAcceptControl(box));  // a view accepts no components
  // Adding csContained to the memo's style is enough to make box refuse it.
  m->SetComponentStyle(m->GetComponentStyle() | TqpxComponentStyle{csContained});
  EXPECT_FALSE(box->IsAcceptControl(m));
}

// Add puts components and non-components in the list, and Count counts only the two components.
// InspSelectedObjects also holds the font. Adding marks a component selected, and deleting it or
// clearing IsSelected removes it from the list.
TEST_F(ComponentTest, SelectionListsAndDestruction) {
  TqpxSelectedObjectsList list;
  auto* a = Memo("Memo1");
  auto* b = Memo("Memo2");
  TqpxFont notAComponent;
  list.Add(a);
  list.Add(b);
  list.Add(&notAComponent);
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.InspSelectedObjects().size(), 3u);
  EXPECT_TRUE(a->IsSelected());
  root.DeleteChild(a);  // a freed object leaves the list
  EXPECT_EQ(list.Count(), 1u);
  b->SetIsSelected(false);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(list.InspSelectedObjects().empty());
}

// Fifty thousand boxes are nested by repeatedly making the current top the only child of a new
// box. reset must free all of them, which a destructor that recurses once per level could not do
// at this depth without exhausting the stack.
TEST_F(ComponentTest, DeepTreesAreFreedWithoutRecursion) {
  std::unique_ptr<TqpxComponent> top = std::make_unique<TTestBox>();
  for (int i = 0; i < 50000; ++i) {
    auto parent = std::make_unique<TTestBox>();
    parent->InsertChild(std::move(top));
    top = std::move(parent);
  }
  // AllObjects counts the descendants of top but not top itself: the 50000 boxes inserted below
  // it.
  EXPECT_EQ(top->AllObjects().size(), 50000u);
  top.reset();
}

// Diff writes a's values that differ from b's. Left differs by only 0.00001 and is not listed,
// while top 20 against 25 and height 40 against 41.5 are. The quote in the font name is written as
// a character reference.
TEST_F(ComponentTest, DiffListsWhatDiffers) {
  TTestMemoView a, b;
  a.SetBounds(10, 20, 30, 40);
  b.SetBounds(10.00001L, 25, 30, 41.5L);
  a.SetVisible(false);
  a.SetTag(7);
  FontData f;
  f.name = "A\"B";
  f.style = {fsBold, fsUnderline};
  a.SetFont(f);
  EXPECT_EQ(a.Diff(b), " t=\"20\" h=\"40\" Visible=\"False\" Font.Name=\"A&#34;B\" Font.Style=\"5\""
                       " ParentFont=\"False\" Tag=\"7\"");
  TTestBand band1, band2;
  EXPECT_EQ(band1.Diff(band2), " t=\"0\"");  // bands always write their top
}

}  // namespace
}  // namespace qpx::test
