/*
 * Tests how memo objects are written to report templates and read back. The fixture builds a
 * report with one page and a master data band; Add places named objects on the band, Save writes
 * the whole report to text, Element parses that text and finds an object's element by its Name
 * attribute, and Reload loads text into a new report and expects no load errors. The tests check
 * that defaults are left out, that every written value round-trips, when formats and highlights
 * become child elements, the reduced set a system memo writes, and the attribute string Diff
 * produces for prepared pages.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/XMLSerializer.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/report/SerializerBridge.h"
#include "core/views/Memo.h"
#include "platform/Stream.h"
#include "xml/XML.h"

namespace qpx {
namespace {

class MemoTemplate : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterReportClasses();
    RegisterViewClasses();
    report.EngineOptions().NewSilentMode = simSilent;
    // Uncompressed, so Save returns XML text that Element and Reload can parse directly.
    report.ReportOptions().Compressed = false;
    auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
    page->SetName("Page1");
    band = TqpxComponent::Create<TqpxMasterData>(page);
    band->SetName("MasterData1");
  }

  template <class T>
  T* Add(const char* name) {
    auto* m = TqpxComponent::Create<T>(band);
    m->SetName(name);
    // Every added object gets the same bounds, so only the properties a test sets differ.
    m->SetBounds(10, 10, 100, 20);
    return m;
  }

  // The template text of the report.
  std::string Save() {
    MemoryStream out;
    report.SaveToStream(out);
    return out.TakeData();
  }
  // The XML element of one object, written the way templates write it.
  TqpxXMLItem& Element(TqpxXMLDocument& doc, const std::string& text, const std::string& name) {
    MemoryStream in(text);
    doc.LoadFromStream(in);
    TqpxXMLItem* found = nullptr;
    // The walk goes depth-first through all elements, because the memo sits inside the page and
    // band elements; if a name repeats, the last match wins.
    std::function<void(TqpxXMLItem&)> walk = [&](TqpxXMLItem& i) {
      if (i.GetProp("Name") == name) found = &i;
      for (std::size_t k = 0; k < i.Count(); ++k) walk(i[k]);
    };
    walk(doc.Root());
    // The full template text goes into the exception, so a missing element can be seen in the
    // failure output.
    if (!found) throw std::runtime_error("no element " + name + " in\n" + text);
    return *found;
  }
  std::unique_ptr<TqpxReport> Reload(const std::string& text) {
    auto r = std::make_unique<TqpxReport>();
    r->EngineOptions().NewSilentMode = simSilent;
    MemoryStream in(text);
    r->LoadFromStream(in);
    // gtest builds the streamed message only when the check fails, so front() is called only when
    // there is an error.
    EXPECT_TRUE(r->Errors().empty()) << r->Errors().front();
    return r;
  }

  TqpxReport report;
  TqpxBand* band = nullptr;
};

bool Has(const TqpxXMLItem& e, const char* attr) { return e.PropExists(attr); }

TEST_F(MemoTemplate, DefaultsAreNotWritten) {
  auto* m = Add<TqpxMemoView>("Memo1");
  m->SetText("Hello");
  TqpxXMLDocument doc;
  TqpxXMLItem& e = Element(doc, Save(), "Memo1");
  EXPECT_EQ(e.GetProp("Text"), "Hello");
  // None of these are written when the property keeps its default or was never set.
  for (const char* a : {"GapX", "GapY", "LineSpacing", "CharSpacing", "ParagraphGap", "ExpressionDelimiters",
                        "AllowExpressions", "WordWrap", "Wysiwyg", "Clipped", "HAlign", "VAlign", "Rotation",
                        "DisplayFormat.Kind", "Highlight.Condition", "Memo.Text", "Lines.Text", "Color",
                        "BrushStyle", "URL", "Underlines", "UnderlinesTextMode", "Processing.ProcessAt", "Value",
                        "FirstParaBreak", "Duplicates"})
    EXPECT_FALSE(Has(e, a)) << a << " in " << e.Text;
  // No child elements either: a default format and highlight need none.
  EXPECT_EQ(e.Count(), 0u);
  // A template that does not mention them loads the defaults.
  auto r = Reload("<?xml version=\"1.0\" encoding=\"utf-8\"?><TqpxReport><TqpxReportPage Name=\"Page1\">"
                  "<TqpxMasterData Name=\"MasterData1\"><TqpxMemoView Name=\"Memo1\" Text=\"x\"/>"
                  "</TqpxMasterData></TqpxReportPage></TqpxReport>");
  // The template loaded here has only Name and Text, so every other property keeps its default.
  auto* back = dynamic_cast<TqpxMemoView*>(r->FindObject("Memo1"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetGapX(), 2);
  EXPECT_EQ(back->GetGapY(), 1);
  EXPECT_EQ(back->GetLineSpacing(), 2);
  EXPECT_EQ(back->GetExpressionDelimiters(), "[,]");
  EXPECT_TRUE(back->GetWordWrap() && back->GetWysiwyg() && back->GetClipped());
}

TEST_F(MemoTemplate, EveryWrittenPropertyRoundTrips) {
  auto* target = Add<TqpxMemoView>("Target");
  auto* m = Add<TqpxMemoView>("Memo1");
  // CRLF, quotes, an ampersand and a tag make sure the text survives escaping.
  m->SetText("[A]\r\nsecond line \"quoted\" & <b>");
  m->SetAutoWidth(true);
  m->SetAllowExpressions(false);
  m->SetAllowHTMLTags(true);
  m->SetCharSpacing(0.5);
  m->SetClipped(false);
  m->SetDataField("Company");
  m->SetDataSetName("Customers");
  m->DisplayFormat().SetKind(fkNumeric);
  m->DisplayFormat().SetFormatStr("#,##0.00");
  m->DisplayFormat().SetDecimalSeparator(",");
  m->DisplayFormat().SetThousandSeparator(" ");
  m->SetExpressionDelimiters("<%,%>");
  // FlowTo is written as the target's name, and on reload it points to the object of that name in
  // the new report.
  m->SetFlowTo(target);
  FontData f;
  f.name = "Times New Roman";
  f.size = 12;
  f.color = clNavy;
  f.style = TqpxFontStyles{fsBold, fsItalic};
  m->SetFont(f);
  m->Frame().SetTyp(TqpxFrameTypes{ftLeft, ftBottom});
  m->Frame().SetWidth(2);
  m->SetFillType(ftGlass);
  m->SetGapX(3);
  m->SetGapY(4);
  m->SetHAlign(haBlock);
  m->SetHideZeros(true);
  m->Highlight().SetCondition("<Value> > 10");
  m->Highlight().SetApplyFrame(true);
  m->Highlight().SetColor(clLime);
  m->SetLineSpacing(-1);
  m->SetParagraphGap(7.5);
  m->SetProcessAt(paGroupFinished);
  m->SetRotation(270);
  m->SetRTLReading(true);
  m->SetSuppressRepeated(true);
  m->SetDuplicates(dmMerge);
  m->SetUnderlinesTextMode(ulmUnderlinesTextAndEmptyLines);
  m->SetUseDefaultCharset(true);
  m->SetWordBreak(true);
  m->SetWordWrap(false);
  m->SetWysiwyg(false);
  m->SetVAlign(vaCenter);
  m->SetFirstParaBreak(true);
  m->SetLastParaBreak(true);
  m->SetCursor(5);
  m->SetTagStr("tag [x]");
  m->SetURL("#anchor");

  const std::string text = Save();
  TqpxXMLDocument doc;
  TqpxXMLItem& e = Element(doc, text, "Memo1");
  for (const char* a : {"AutoWidth", "AllowExpressions", "AllowHTMLTags", "CharSpacing", "Clipped", "DataField",
                        "DataSetName", "DisplayFormat.Kind", "DisplayFormat.FormatStr", "DisplayFormat.DecimalSeparator",
                        "DisplayFormat.ThousandSeparator", "ExpressionDelimiters", "FlowTo", "Font.Name", "Frame.Typ",
                        "FillType", "GapX", "GapY", "HAlign", "HideZeros", "Highlight.Condition", "LineSpacing",
                        "ParagraphGap", "Processing.ProcessAt", "Rotation", "RTLReading", "SuppressRepeated",
                        "Duplicates", "Underlines", "UnderlinesTextMode", "UseDefaultCharset", "WordBreak", "WordWrap",
                        "Wysiwyg", "VAlign", "FirstParaBreak", "LastParaBreak", "Cursor", "TagStr", "Text"})
    EXPECT_TRUE(Has(e, a)) << a << " missing in " << e.Text;
  // Unset color and brush stay unwritten; the URL is not written as its own attribute but still
  // reads back, as checked below.
  for (const char* a : {"URL", "Color", "BrushStyle", "Highlight.Color", "Highlight.Active", "Memo.Text"})
    EXPECT_FALSE(Has(e, a)) << a << " in " << e.Text;
  EXPECT_EQ(e.GetProp("FlowTo"), "Target");
  // A single format and a single highlight go into dotted attributes such as DisplayFormat.Kind,
  // not into child elements.
  EXPECT_EQ(e.Count(), 0u);  // one format, one highlight: attributes only

  auto r = Reload(text);
  auto* b = dynamic_cast<TqpxMemoView*>(r->FindObject("Memo1"));
  ASSERT_NE(b, nullptr);
  // Everything the object writes reads back equal.
  EXPECT_EQ(ObjectToAttributes(*b), ObjectToAttributes(*m));
  EXPECT_EQ(b->GetText(), m->GetText());
  EXPECT_EQ(b->GetFlowTo(), r->FindObject("Target"));
  EXPECT_EQ(b->Highlight().GetColor(), clLime);
  EXPECT_EQ(b->GetProcessAt(), paGroupFinished);
  EXPECT_EQ(b->GetURL(), "#anchor");  // through the hyperlink, not the URL attribute
  EXPECT_EQ(b->GetLineSpacing(), -1);
  EXPECT_EQ(b->GetRotation(), 270);
}

TEST_F(MemoTemplate, SeveralFormatsAndHighlightsAreChildElements) {
  auto* m = Add<TqpxMemoView>("Memo1");
  for (const char* p : {"%.1f", "%.2f"}) {
    TqpxFormat& f = m->Formats().Add();
    f.SetKind(fkNumeric);
    f.SetFormatStr(p);
  }
  m->Highlights().Add().SetCondition("A");
  m->Highlights().Add().SetCondition("B");
  m->Highlights().Items(1).SetVisible(false);
  const std::string text = Save();
  TqpxXMLDocument doc;
  TqpxXMLItem& e = Element(doc, text, "Memo1");
  EXPECT_FALSE(Has(e, "DisplayFormat.Kind"));
  EXPECT_FALSE(Has(e, "Highlight.Condition"));
  // Find returns a negative index when the child is missing; the checks below run before the index
  // is cast to size_t.
  const long fi = e.Find("Formats"), hi = e.Find("Highlights");
  ASSERT_GE(fi, 0);
  ASSERT_GE(hi, 0);
  EXPECT_EQ(e[static_cast<std::size_t>(fi)].Count(), 2u);
  ASSERT_EQ(e[static_cast<std::size_t>(hi)].Count(), 2u);
  // The second highlight is written with uin "2", and on reload it has UniqueIndex 2.
  EXPECT_EQ(e[static_cast<std::size_t>(hi)][1].GetProp("uin"), "2");

  auto r = Reload(text);
  auto* b = dynamic_cast<TqpxMemoView*>(r->FindObject("Memo1"));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->Formats().Count(), 2);
  EXPECT_EQ(b->Formats().Items(1).GetFormatStr(), "%.2f");
  EXPECT_EQ(b->Formats().Items(1).GetKind(), fkNumeric);
  ASSERT_EQ(b->Highlights().Count(), 2);
  EXPECT_EQ(b->Highlights().Items(1).GetCondition(), "B");
  EXPECT_FALSE(b->Highlights().Items(1).GetVisible());
  EXPECT_EQ(b->Highlights().Items(1).UniqueIndex, 2);

  // A single highlight with a blank condition is not worth writing.
  auto* plain = Add<TqpxMemoView>("Memo2");
  // A condition of blanks only counts as blank.
  plain->Highlight().SetCondition("   ");
  TqpxXMLDocument doc2;
  EXPECT_FALSE(Has(Element(doc2, Save(), "Memo2"), "Highlight.Condition"));
}

TEST_F(MemoTemplate, SystemTextWritesTheReducedSet) {
  auto* s = Add<TqpxSysMemoView>("SysMemo1");
  s->SetText("[Page#]");
  // A system memo writes GapX, HideZeros and Color, but leaves out these two even when they are
  // changed.
  s->SetAllowExpressions(false);  // not in its set
  s->SetWordBreak(true);          // not in its set
  s->SetGapX(5);
  s->SetColor(clAqua);
  s->SetHideZeros(true);
  TqpxXMLDocument doc;
  TqpxXMLItem& e = Element(doc, Save(), "SysMemo1");
  EXPECT_TRUE(Has(e, "GapX"));
  EXPECT_TRUE(Has(e, "HideZeros"));
  EXPECT_TRUE(Has(e, "Color"));
  EXPECT_EQ(e.GetProp("Text"), "[Page#]");
  EXPECT_FALSE(Has(e, "AllowExpressions"));
  EXPECT_FALSE(Has(e, "WordBreak"));
}

TEST_F(MemoTemplate, DiffForPreparedPages) {
  auto* m = Add<TqpxMemoView>("Memo1");
  // The comparison object gets the same bounds, so only the properties changed below show up in
  // the diff.
  TqpxMemoView original;
  original.SetBounds(10, 10, 100, 20);
  m->SetText("one\r\ntwo & \"three\"");
  m->SetGapX(3);
  m->SetHAlign(haRight);
  m->SetWordWrap(false);
  m->DisplayFormat().SetFormatStr("0.00");
  m->SetLastParaBreak(true);
  // Diff writes the text as u, with CR, LF, & and " as numeric entities, HAlign as its number,
  // WordWrap as "False" and LastParaBreak as "1", in this order.
  EXPECT_EQ(m->Diff(original),
            " GapX=\"3\" HAlign=\"1\" u=\"one&#13;&#10;two &#38; &#34;three&#34;\" WordWrap=\"False\""
            " DisplayFormat.FormatStr=\"0.00\" LastParaBreak=\"1\"");
  // The paragraph flags roll over to the next part.
  EXPECT_TRUE(m->GetFirstParaBreak());
  // After Diff, the break flag has moved from LastParaBreak to FirstParaBreak.
  EXPECT_FALSE(m->GetLastParaBreak());
  m->SetText("");
  m->Formats().Clear();
  // Even when compared with itself, the empty text is written as u and the carried-over
  // FirstParaBreak as "1".
  EXPECT_EQ(m->Diff(*m), " u=\"\" FirstParaBreak=\"1\"");
}

}  // namespace
}  // namespace qpx
