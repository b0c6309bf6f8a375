// The element tree and attribute access on the raw attribute text.
#include "TestUtil.h"

namespace qpx {
namespace {

// GetProp and PropExists search the raw Text. They match whole attribute names with ASCII case
// ignored, so "SetName" finds nothing inside "DataSetName" and "xName" does not answer for "Name".
// A missing attribute reads as "".
TEST(XMLItemProps, MatchOnlyWholeNamesIgnoringAsciiCase) {
  TqpxXMLItem item;
  item.Text = "DataSetName=\"ds\" name=\"n1\" xName=\"no\" Left=\"10\"";
  EXPECT_EQ(item.GetProp("Name"), "n1");
  EXPECT_EQ(item.GetProp("NAME"), "n1");
  EXPECT_EQ(item.GetProp("datasetname"), "ds");
  EXPECT_EQ(item.GetProp("SetName"), "");
  EXPECT_TRUE(item.PropExists("LEFT"));
  EXPECT_FALSE(item.PropExists("Lef"));
  EXPECT_FALSE(item.PropExists("Top"));
  EXPECT_EQ(item.GetProp("Top"), "");
  // Non-ASCII bytes are compared exactly: no locale folding.
  item.Text = "\xC3\xA9t\xC3\xA9=\"summer\"";
  EXPECT_EQ(item.GetProp("\xC3\xA9t\xC3\xA9"), "summer");
  EXPECT_FALSE(item.PropExists("\xC3\x89T\xC3\x89"));
  // A value without its closing quote runs to the end.
  item.Text = "a=\"open";
  EXPECT_EQ(item.GetProp("a"), "open");
}

// SetProp on an existing name rewrites that attribute where it stands, taking the new spelling
// ("Left" becomes "left"). A new name is appended after one blank, with its value escaped into
// Text.
TEST(XMLItemProps, SetKeepsThePlaceAndDeleteRemovesTheAttributeAndItsBlank) {
  TqpxXMLItem item;
  item.SetProp("Name", "Memo1");
  EXPECT_EQ(item.Text, "Name=\"Memo1\"");
  item.SetProp("Left", "10");
  item.SetProp("Top", "20");
  item.SetProp("left", "15");
  EXPECT_EQ(item.Text, "Name=\"Memo1\" left=\"15\" Top=\"20\"");
  item.SetProp("Text", "a \"b\"");
  EXPECT_EQ(item.GetProp("Text"), "a \"b\"");
  // DeleteProp removes the attribute together with the blank that follows it. The last attribute
  // has no following blank, so the blank before it stays behind as a trailing space. An unknown
  // name leaves Text unchanged.
  item.DeleteProp("LEFT");
  EXPECT_EQ(item.Text, "Name=\"Memo1\" Top=\"20\" Text=\"a &#34;b&#34;\"");
  item.DeleteProp("Text");
  EXPECT_EQ(item.Text, "Name=\"Memo1\" Top=\"20\" ");
  item.DeleteProp("Missing");
  EXPECT_EQ(item.Text, "Name=\"Memo1\" Top=\"20\" ");

  TqpxXMLItem ds;
  ds.Text = "DataSetName=\"x\"";
  // Because only whole names match, "Name" does not hit "DataSetName" and is appended.
  ds.SetProp("Name", "y");
  EXPECT_EQ(ds.Text, "DataSetName=\"x\" Name=\"y\"");
}

// Find ignores case and returns -1 when nothing matches. AddItem and InsertItem move an item that
// already has a parent rather than copy it.
TEST(XMLItemTree, AddInsertMoveAndFind) {
  TqpxXMLItem root("root");
  TqpxXMLItem* a = root.Add("a");
  TqpxXMLItem* b = root.Add("B");
  TqpxXMLItem* c = root.Add("c");
  EXPECT_EQ(root.Count(), 3u);
  EXPECT_EQ(root.Find("b"), 1);
  EXPECT_EQ(root.Find("zz"), -1);
  EXPECT_EQ(root.IndexOf(c), 2);
  EXPECT_EQ(b->Parent(), &root);
  // Adding an item to its own parent moves it to the end.
  root.AddItem(a);
  EXPECT_EQ(root.IndexOf(a), 2);
  EXPECT_EQ(root.Count(), 3u);
  // Moving to another parent.
  TqpxXMLItem* d = b->AddItem(c);
  EXPECT_EQ(d, c);
  EXPECT_EQ(c->Parent(), b);
  EXPECT_EQ(root.Count(), 2u);
  EXPECT_EQ(c->Root(), &root);
  // Children are now first, B, a. InsertItem at 99, past the end, appends c at index 3, which also
  // empties b.
  root.InsertItem(0, std::make_unique<TqpxXMLItem>("first"));
  EXPECT_EQ(root[0].Name, "first");
  root.InsertItem(99, c);
  EXPECT_EQ(root.IndexOf(c), 3);
  EXPECT_EQ(b->Count(), 0u);
  // FindItem appends a missing child.
  TqpxXMLItem* e = root.FindItem("E");
  EXPECT_EQ(root.IndexOf(e), 4);
  EXPECT_EQ(root.FindItem("e"), e);
  // An item cannot go below itself.
  EXPECT_THROW(c->AddItem(&root), std::logic_error);
  TqpxXMLItem* inner = b->Add("inner");
  EXPECT_THROW(inner->AddItem(b), std::logic_error);
  EXPECT_THROW(root[9], std::out_of_range);
  root.Delete(0);
  EXPECT_EQ(root[0].Name, "B");
}

// Clear drops only the children. Loaded stays true for an ordinary item and becomes false for one
// marked Unloadable.
TEST(XMLItemTree, ClearKeepsNameTextAndValueAndUnloadsUnloadableItems) {
  TqpxXMLItem item("page");
  item.Text = "x=\"1\"";
  item.Value = "v";
  item.Add("a")->Add("b");
  item.Clear();
  EXPECT_EQ(item.Count(), 0u);
  EXPECT_TRUE(item.Loaded);
  EXPECT_EQ(item.Name, "page");
  EXPECT_EQ(item.Text, "x=\"1\"");
  EXPECT_EQ(item.Value, "v");
  item.Unloadable = true;
  item.Clear();
  EXPECT_FALSE(item.Loaded);
}

// Detach returns the item as an owning unique_ptr and clears its parent. The unique_ptr overload
// of AddItem takes ownership back and sets the parent again.
TEST(XMLItemTree, DetachHandsOwnershipOver) {
  TqpxXMLItem root("root");
  root.Add("a");
  std::unique_ptr<TqpxXMLItem> a = root[0].Detach();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(root.Count(), 0u);
  root.AddItem(std::move(a));
  EXPECT_EQ(root[0].Parent(), &root);
}

}  // namespace
}  // namespace qpx
