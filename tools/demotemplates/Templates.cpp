// The sample templates. Each is put together from registered classes, its properties set through
// the class descriptions (the same path a template's attributes take), so a renamed or removed
// property stops the generator instead of silently dropping out of a sample.
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DemoTemplates.h"
#include "core/Component.h"
#include "core/XMLSerializer.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "demodata/Catalogue.h"
#include "meta/ClassInfo.h"
#include "xml/XML.h"

namespace qpx::demo {

namespace {

// Report units of an A4 page's printable width with 10 mm margins.
constexpr int kWidth = 718;

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Q gives a field the way expressions take it: Q("Sales", "Order No") is Sales."Order No". F wraps
// that in brackets, [Sales."Order No"], so a memo's text prints the field's value.
std::string Q(const std::string& dataset, const std::string& field) { return dataset + ".\"" + field + "\""; }
std::string F(const std::string& dataset, const std::string& field) { return "[" + Q(dataset, field) + "]"; }

// Builds one report's objects and numbers their names as it goes: pages Page1, Page2, memos Memo1,
// Memo2, bands per class, and other views on one shared counter. SUM expressions, Child and
// DetailPage attributes refer to these generated names, so the order in which a sample creates
// objects fixes what they are called. One Maker serves one report, and Finish must come last.
class Maker {
public:
  explicit Maker(TqpxReport& report) : report_(report) { serializer_.Owner = &report; }

  TqpxComponent* Add(TqpxComponent* parent, const std::string& cls, const Attrs& attrs) {
    // Creates the object by its registered class name. If it is not a component, obj still owns it
    // and frees it as the exception leaves.
    std::unique_ptr<Object> obj = Registry().Create(cls);
    auto* component = dynamic_cast<TqpxComponent*>(obj.get());
    if (!component) throw std::runtime_error(cls + ": not a component class");
    // Released only after the cast succeeded, and handed at once to the unique_ptr InsertChild
    // takes, so the object has an owner on every path.
    obj.release();
    TqpxComponent* added = parent->InsertChild(std::unique_ptr<TqpxComponent>(component));
    // Attributes are read only once the object sits in its parent.
    Set(*added, attrs);
    return added;
  }
  // Joins the pairs into one attribute string, each value escaped, and reads it into obj with the
  // serializer: {{"Font.Size", "14"}} becomes Font.Size="14" followed by a space. Any serializer
  // error becomes an exception carrying the first message.
  void Set(Object& obj, const Attrs& attrs) {
    std::string text;
    for (const auto& [name, value] : attrs) text += name + "=\"" + EscapeXMLValue(value) + "\" ";
    serializer_.XMLToObj(text, obj);
    if (!serializer_.Errors().empty()) throw std::runtime_error(serializer_.Errors().front());
  }

  // An A4 portrait page with 10 mm margins.
  TqpxComponent* Page(const Attrs& extra = {}) {
    // A4 defaults. Extra pairs are appended after them, so a caller's PaperWidth follows the
    // default one in the attribute text.
    Attrs a = {{"Name", "Page" + std::to_string(++pages_)}, {"PaperWidth", "210"}, {"PaperHeight", "297"},
               {"PaperSize", "9"}, {"LeftMargin", "10"}, {"RightMargin", "10"}, {"TopMargin", "10"},
               {"BottomMargin", "10"}};
    a.insert(a.end(), extra.begin(), extra.end());
    return Add(&report_, "TqpxReportPage", a);
  }
  // Stacks bands downward: each takes the running top_ and moves it on by its height plus 20. top_
  // is never reset, so bands on later pages continue the count. In SimpleList the title (30) gets
  // Top 0, the page footer 50, the page header 92 and the data band 134.
  TqpxComponent* Band(TqpxComponent* page, const std::string& cls, int height, const Attrs& extra = {}) {
    Attrs a = {{"Name", BandName(cls)}, {"Top", std::to_string(top_)}, {"Width", std::to_string(kWidth)},
               {"Height", std::to_string(height)}};
    top_ += height + 20;
    a.insert(a.end(), extra.begin(), extra.end());
    return Add(page, cls, a);
  }
  TqpxComponent* Memo(TqpxComponent* band, int left, int top, int width, int height, const std::string& text,
                      const Attrs& extra = {}) {
    // Memo names come from a counter shared by every memo in the report.
    Attrs a = {{"Name", "Memo" + std::to_string(++memos_)}, {"Left", std::to_string(left)},
               {"Top", std::to_string(top)}, {"Width", std::to_string(width)}, {"Height", std::to_string(height)},
               {"Text", text}};
    a.insert(a.end(), extra.begin(), extra.end());
    return Add(band, "TqpxMemoView", a);
  }
  TqpxComponent* View(TqpxComponent* band, const std::string& cls, int left, int top, int width, int height,
                      const Attrs& extra = {}) {
    // Views are named after their class without its first four characters, plus one counter shared
    // by all view classes. In Barcodes the sheet's codes are BarCodeView1 to BarCodeView10 and the
    // data band's code is BarCodeView11.
    Attrs a = {{"Name", cls.substr(4) + std::to_string(++views_)}, {"Left", std::to_string(left)},
               {"Top", std::to_string(top)}, {"Width", std::to_string(width)}, {"Height", std::to_string(height)}};
    a.insert(a.end(), extra.begin(), extra.end());
    return Add(band, cls, a);
  }
  // A bold heading over the whole width.
  TqpxComponent* Heading(TqpxComponent* band, const std::string& text) {
    return Memo(band, 0, 0, kWidth, 26, text, {{"Font.Size", "14"}, {"Font.Style", "1"}});
  }
  // Enters one of the demo module's datasets in the template's list by its user name.
  void Uses(const std::string& component, const std::string& userName) {
    // Adds a dataset entry pointing at ReportData.<component>. The user name given here
    // (Customers, Sales, Bio) is the one expressions and DataSetName attributes use.
    TqpxDataSetItem& item = report_.DataSets().Add();
    item.DataSetRef = "ReportData." + component;
    item.SetDataSetName(userName);
  }
  void Describe(const std::string& title, const std::string& description) {
    report_.ReportOptions().Name = title;
    report_.ReportOptions().Description.SetText(description);
  }
  void Script(const std::string& text) { report_.ScriptText().SetText(text); }
  // Resolves the references between objects (a band's child, a memo's flow target).
  void Finish() {
    // Resolves references written by name, including ones whose target was made later, such as a
    // footer's Child; it must run after every object exists.
    serializer_.ResolveFixups();
    if (!serializer_.Errors().empty()) throw std::runtime_error(serializer_.Errors().front());
  }
  TqpxReport& Report() { return report_; }

  // The usual frame of a list: a title with the report's name and a footer with page numbers.
  void TitleAndFooter(TqpxComponent* page, const std::string& title) {
    // Title first, then footer, so these two bands take Top 0 and 50.
    Heading(Band(page, "TqpxReportTitle", 30), title);
    Memo(Band(page, "TqpxPageFooter", 22), 0, 2, kWidth, 18, "Page [Page#]", {{"HAlign", "haRight"}});
  }

private:
  std::string BandName(const std::string& cls) {
    // Strips the Tqpx prefix and numbers each class separately: the first TqpxMasterData is
    // MasterData1, and the first TqpxGroupHeader is still GroupHeader1.
    std::string base = cls.substr(4);
    return base + std::to_string(++bandNumbers_[base]);
  }

  TqpxReport& report_;
  TqpxXMLSerializer serializer_;
  // Counters for the generated names and for band positions; all start at zero for each new Maker.
  int top_ = 0, pages_ = 0, memos_ = 0, views_ = 0;
  std::map<std::string, int> bandNumbers_;
};

// Numeric display with two decimals and a point separator, right-aligned. Callers copy it when
// they need more pairs, so the constant itself never changes.
const Attrs kMoney = {{"DisplayFormat.Kind", "fkNumeric"}, {"DisplayFormat.FormatStr", "%2.2f"},
                      {"DisplayFormat.DecimalSeparator", "."}, {"HAlign", "haRight"}};

// Customers with their number, city and phone: the list a few samples start from.
TqpxComponent* CustomerRows(Maker& m, TqpxComponent* page, const Attrs& band = {}) {
  // The caller's band attributes go in first; DataSetName is set in a second Set, after them.
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 20, band);
  m.Set(*data, {{"DataSetName", "Customers"}});
  // Column lefts 0, 64, 328 and 472; SimpleList's captions and the Guides sample's vertical guides
  // use the same positions.
  m.Memo(data, 0, 1, 60, 18, F("Customers", "Cust No"));
  m.Memo(data, 64, 1, 260, 18, F("Customers", "Company"));
  m.Memo(data, 328, 1, 140, 18, F("Customers", "City"));
  m.Memo(data, 472, 1, 140, 18, F("Customers", "Phone"));
  return data;
}

void SimpleList(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Simple list", "The simplest report: one data band prints every customer.\r\n"
                            "Look at the company names, one per line, and the page numbers in the footer.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Customers");
  TqpxComponent* header = m.Band(page, "TqpxPageHeader", 22);
  // Captions sit at the same lefts and widths as CustomerRows, so each one stands over its column.
  m.Memo(header, 0, 1, 60, 18, "No", {{"Font.Style", "1"}});
  m.Memo(header, 64, 1, 260, 18, "Company", {{"Font.Style", "1"}});
  m.Memo(header, 328, 1, 140, 18, "City", {{"Font.Style", "1"}});
  m.Memo(header, 472, 1, 140, 18, "Phone", {{"Font.Style", "1"}});
  CustomerRows(m, page);
}

// Sales lines grouped by company, each line's total as Qty x List Price.
void SalesGroups(Maker& m, TqpxComponent* page, bool nested, bool keepTogether, bool drillDown = false) {
  // Collapsed drill-down groups still show their totals.
  const Attrs drill = {{"DrillDown", "True"}, {"ShowFooterIfDrillDown", "True"}};
  // Flag 1: rows of a closed group are hidden, yet still counted.
  const std::string rows = drillDown ? "MasterData1, 1" : "MasterData1";
  // Bands are made in print order: company header, optional order header, data, optional order
  // footer, company footer, summary. Every SUM names the data band MasterData1, so it must be the
  // first TqpxMasterData in the report; callers make only the title and page footer before it.
  TqpxComponent* company = m.Band(page, "TqpxGroupHeader", 24, {{"Condition", Q("Sales", "Company")}});
  if (keepTogether) m.Set(*company, {{"KeepTogether", "True"}});
  if (drillDown) m.Set(*company, drill);
  m.Memo(company, 0, 2, kWidth, 20, F("Sales", "Company"), {{"Font.Style", "1"}, {"Fill.BackColor", "15790320"}});
  if (nested) {
    TqpxComponent* order = m.Band(page, "TqpxGroupHeader", 20, {{"Condition", Q("Sales", "Order No")}});
    if (drillDown) m.Set(*order, drill);
    m.Memo(order, 20, 1, 400, 18, "Order " + F("Sales", "Order No") + " of " + F("Sales", "Sale Date"));
  }
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 18, {{"DataSetName", "Sales"}});
  m.Memo(data, 40, 0, 80, 18, F("Sales", "Order No"));
  m.Memo(data, 124, 0, 300, 18, F("Sales", "Description"));
  m.Memo(data, 428, 0, 60, 18, F("Sales", "Qty"), {{"HAlign", "haRight"}});
  m.Memo(data, 492, 0, 100, 18, F("Sales", "List Price"), kMoney);
  // The line total Qty x List Price is computed per row; the footers sum the same expression over
  // the data band.
  m.Memo(data, 596, 0, 120, 18, "[<Sales.\"Qty\"> * <Sales.\"List Price\">]", kMoney);
  if (nested) {
    TqpxComponent* orderFooter = m.Band(page, "TqpxGroupFooter", 20);
    m.Memo(orderFooter, 124, 1, 300, 18, "Order " + F("Sales", "Order No") + " total");
    m.Memo(orderFooter, 596, 1, 120, 18, "[SUM(<Sales.\"Qty\"> * <Sales.\"List Price\">, " + rows + ")]", kMoney);
  }
  TqpxComponent* footer = m.Band(page, "TqpxGroupFooter", 24);
  m.Memo(footer, 0, 2, 590, 20, "Total " + F("Sales", "Company"), {{"Font.Style", "1"}});
  m.Memo(footer, 596, 2, 120, 20, "[SUM(<Sales.\"Qty\"> * <Sales.\"List Price\">, " + rows + ")]",
         [] { Attrs a = kMoney; a.emplace_back("Font.Style", "1"); return a; }());
  TqpxComponent* summary = m.Band(page, "TqpxReportSummary", 24);
  m.Memo(summary, 0, 2, 590, 20, "Grand total", {{"Font.Style", "1"}});
  m.Memo(summary, 596, 2, 120, 20, "[SUM(<Sales.\"Qty\"> * <Sales.\"List Price\">, " + rows + ")]", kMoney);
}

void SimpleGroup(Maker& m) {
  m.Uses("QueryDS", "Sales");
  m.Describe("Simple group", "Sales lines grouped by company.\r\n"
                             "Each line's total is Qty x List Price; the group footer adds them up per company "
                             "and the summary gives the grand total.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Sales by company");
  // One group level, no KeepTogether, no drill-down.
  SalesGroups(m, page, false, false);
}

void NestedGroups(Maker& m) {
  m.Uses("QueryDS", "Sales");
  m.Describe("Nested groups", "Two group levels: company, then order.\r\n"
                              "Look at the order totals inside each company and the company totals after them.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Sales by company and order");
  // Adds the order level inside each company.
  SalesGroups(m, page, true, false);
}

// Customers, their orders and each order's items (subdetail), or customers with orders and a
// second detail level beside them.
void MasterDetail(Maker& m, bool subdetail) {
  m.Uses("CustomersDS", "Customers");
  m.Uses("OrdersDS", "Orders");
  m.Uses("ItemsDS", "Items");
  if (subdetail)
    m.Describe("Master-Detail-Subdetail", "Three data levels: customers (master), their orders (detail) and "
                                          "the items of each order (subdetail).\r\n"
                                          "Item totals are Qty x Price.");
  else
    m.Describe("Master-Detail-Detail", "A master with a detail level and a subdetail printed as a second detail: "
                                       "customers, orders, and the items of each order indented below it.\r\n"
                                       "Look at the order footer adding up Qty x Price.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, subdetail ? "Customers, orders, items" : "Customers and their orders");
  // Both variants build all three levels; the items band is SubdetailData1, being the first of its
  // class.
  TqpxComponent* master = m.Band(page, "TqpxMasterData", 24, {{"DataSetName", "Customers"}});
  m.Memo(master, 0, 2, kWidth, 20, F("Customers", "Company") + ", " + F("Customers", "City"),
         {{"Font.Style", "1"}, {"Fill.BackColor", "15790320"}});
  TqpxComponent* detail = m.Band(page, "TqpxDetailData", 20, {{"DataSetName", "Orders"}});
  m.Memo(detail, 20, 1, 300, 18, "Order " + F("Orders", "Order No") + ", sold " + F("Orders", "Sale Date"));
  m.Memo(detail, 500, 1, 216, 18, "Paid [<Orders.\"Amount Paid\">]", {{"HAlign", "haRight"}});
  TqpxComponent* items = m.Band(page, "TqpxSubdetailData", 18, {{"DataSetName", "Items"}});
  m.Memo(items, 40, 0, 60, 18, F("Items", "Part No"));
  m.Memo(items, 104, 0, 300, 18, F("Items", "Part Name"));
  m.Memo(items, 408, 0, 60, 18, F("Items", "Qty"), {{"HAlign", "haRight"}});
  m.Memo(items, 472, 0, 110, 18, F("Items", "Price"), kMoney);
  m.Memo(items, 586, 0, 130, 18, "[<Items.\"Qty\"> * <Items.\"Price\">]", kMoney);
  if (!subdetail) {
    // Only the variant without subdetail adds this footer, which sums the items band's line
    // totals.
    TqpxComponent* footer = m.Band(page, "TqpxFooter", 20);
    m.Memo(footer, 404, 1, 180, 18, "Order total", {{"HAlign", "haRight"}});
    m.Memo(footer, 586, 1, 130, 18, "[SUM(<Items.\"Qty\"> * <Items.\"Price\">, SubdetailData1)]", kMoney);
  }
}

void DrillDownGroups(Maker& m, bool nested) {
  m.Uses("QueryDS", "Sales");
  if (nested)
    m.Describe("Drill-down nested groups", "Companies, and inside each its orders, both as drill-down groups.\r\n"
                                          "Click a company in the preview to open its orders, then an order to "
                                          "open its lines; the totals show while a group is closed.");
  else
    m.Describe("Drill-down groups", "Sales lines grouped by company as drill-down groups.\r\n"
                                    "The report opens with every company closed: click one in the preview to "
                                    "show its lines; the company totals show either way.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, nested ? "Sales by company and order, drill-down" : "Sales by company, drill-down");
  // Adds DrillDown and ShowFooterIfDrillDown to each group header and the flag to every SUM.
  SalesGroups(m, page, nested, false, true);
}

// Customers with their orders from a subreport on a second page, or two subreports side by side.
void Subreports(Maker& m, bool sideBySide) {
  m.Uses("CustomersDS", "Customers");
  m.Uses("OrdersDS", "Orders");
  if (sideBySide)
    m.Describe("Side-by-side subreports", "Two subreports in one master band: each customer's orders with their "
                                          "totals on the left, and when they were sold and paid on the right.\r\n"
                                          "The band continues below the longer of the two.");
  else
    m.Describe("Subreports", "Each customer is followed by a subreport listing its orders, with the count and the "
                             "sum of the orders' item totals in the subreport's footer.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, sideBySide ? "Customers' orders, side by side" : "Customers and their orders");
  TqpxComponent* master = m.Band(page, "TqpxMasterData", 24, {{"DataSetName", "Customers"}});
  // Side by side, the company memo spans the width and the subreports sit below it at top 24, so
  // the band is raised to 46 to hold them (24 + 18 = 42). Alone, the memo is 290 wide and the
  // subreport sits beside it at 296.
  m.Memo(master, 0, 2, sideBySide ? kWidth : 290, 20, F("Customers", "Company"), {{"Font.Style", "1"}});
  const int subTop = sideBySide ? 24 : 2;
  if (sideBySide) m.Set(*master, {{"Height", "46"}});

  // Each call adds a page holding one subreport's rows, named Page2 and then Page3. The subreport
  // view finds it through that name in its Page attribute.
  auto ordersPage = [&](int width, bool paid) {
    TqpxComponent* sub = m.Page();
    TqpxComponent* rows = m.Band(sub, "TqpxMasterData", 18, {{"DataSetName", "Orders"}, {"Width", std::to_string(width)}});
    m.Memo(rows, 0, 0, 90, 18, F("Orders", "Order No"));
    if (paid) {
      m.Memo(rows, 94, 0, 170, 18, F("Orders", "Sale Date"));
      m.Memo(rows, 268, 0, width - 268, 18, F("Orders", "Amount Paid"), kMoney);
    } else {
      m.Memo(rows, 94, 0, width - 94, 18, F("Orders", "Items Total"), kMoney);
      TqpxComponent* footer = m.Band(sub, "TqpxFooter", 20, {{"Width", std::to_string(width)}});
      // The rows band is MasterData2 here (the customers band is MasterData1), so COUNT and SUM
      // take its name from GetName instead of a fixed string.
      m.Memo(footer, 0, 1, width, 18,
             "[COUNT(" + rows->GetName() + ")] orders, [SUM(<Orders.\"Items Total\">, " + rows->GetName() + ")]",
             {{"HAlign", "haRight"}, {"Font.Style", "1"}});
    }
    return sub;
  };
  // Side by side, 350 plus a gap of 8 plus 360 reaches 718; alone, 296 + 420 = 716.
  const int leftWidth = sideBySide ? 350 : 420;
  TqpxComponent* totals = ordersPage(leftWidth, false);
  m.View(master, "TqpxSubreport", sideBySide ? 0 : 296, subTop, leftWidth, 18, {{"Page", totals->GetName()}});
  if (sideBySide) {
    TqpxComponent* paid = ordersPage(360, true);
    m.View(master, "TqpxSubreport", 358, subTop, 360, 18, {{"Page", paid->GetName()}});
  }
}

// A sheet of symbologies with their names, then each customer's number as Code 128.
void Barcodes(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Barcode", "The barcode object: a sheet of linear symbologies, each with its check digit where it has "
                        "one, then every customer's number drawn as Code 128 from an expression.\r\n"
                        "Render a page at 300 dpi and a barcode reader gives back each text.");
  TqpxComponent* page = m.Page();
  TqpxComponent* title = m.Band(page, "TqpxReportTitle", 470);
  m.Heading(title, "Barcodes");
  struct Symbol {
    const char* type;
    const char* text;
    bool check;
    const char* caption;
  };
  const Symbol symbols[] = {
      {"bcCodeEAN13", "590123412345", true, "EAN-13"},
      {"bcCodeEAN8", "9638507", true, "EAN-8"},
      {"bcCodeUPC_A", "03600029145", true, "UPC-A"},
      {"bcCodeUPC_E0", "123450", false, "UPC-E"},
      {"bcCode39", "QUILLPRESS", false, "Code 39"},
      {"bcCode128", "Quillpress 2021", false, "Code 128"},
      {"bcCode93", "CODE 93", false, "Code 93"},
      {"bcCode_2_5_interleaved", "12345678", false, "Interleaved 2 of 5"},
      {"bcCodePostNet", "12345", false, "POSTNET"},
      {"bcCodeCodabar", "A40156B", false, "Codabar"},
  };
  int k = 0;
  for (const Symbol& s : symbols) {
    // Two columns 360 apart and rows 86 apart. Symbol 0 sits at (0, 36); symbol 9 at (360, 36 + 4
    // * 86 = 380), its code running from 398 to 458, inside the 470-high title band.
    const int left = (k % 2) * 360, top = 36 + (k / 2) * 86;
    m.Memo(title, left, top, 340, 16, s.caption, {{"Font.Style", "1"}});
    // Check digits are calculated only for the symbologies marked so; the others print their text
    // as given.
    Attrs a = {{"BarType", s.type}, {"Text", s.text}, {"CalcCheckSum", s.check ? "True" : "False"}};
    // Codabar reads reliably with wider wide bars.
    if (std::string(s.type) == "bcCodeCodabar") a.emplace_back("WideBarRatio", "3");
    m.View(title, "TqpxBarCodeView", left, top + 18, 200, 60, a);
    ++k;
  }
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 70, {{"DataSetName", "Customers"}});
  m.Memo(data, 0, 4, 340, 18, F("Customers", "Company"));
  // This code takes its text from an expression evaluated for each customer rather than a fixed
  // Text.
  m.View(data, "TqpxBarCodeView", 360, 4, 200, 60,
         {{"BarType", "bcCode128"}, {"Expression", "<Customers.\"Cust No\">"}});
}

void MultiColumnList(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Multi-column list", "The page has three columns; the data band fills one, then the next.\r\n"
                                  "Look at the company names flowing down the first column before the second.");
  // The band width 238 below is 63 x 3.78, the units per millimetre that kWidth implies (718 for
  // 190 mm), so one band fills one page column.
  TqpxComponent* page = m.Page({{"Columns", "3"}, {"ColumnWidth", "63"}});
  m.Heading(m.Band(page, "TqpxReportTitle", 30), "Customers in three page columns");
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 18, {{"DataSetName", "Customers"}, {"Width", "238"}});
  m.Memo(data, 0, 0, 230, 18, F("Customers", "Company"));
}

void MultiColumnBands(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Multi-column bands", "The data band itself has two columns: records go left to right across "
                                   "the band, then on to the next row.\r\nEach card shows a customer and its contact.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Customer cards");
  // Two band columns of 359 fill the 718 width.
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 60,
                               {{"DataSetName", "Customers"}, {"Columns", "2"}, {"ColumnWidth", "359"}});
  m.Memo(data, 0, 2, 350, 18, F("Customers", "Company"), {{"Font.Style", "1"}});
  m.Memo(data, 0, 20, 350, 18, F("Customers", "Contact"));
  m.Memo(data, 0, 38, 350, 18, F("Customers", "City") + ", " + F("Customers", "Country"));
}

// One fish per band: its picture beside its names and notes.
TqpxComponent* FishRows(Maker& m, TqpxComponent* page, int height, const Attrs& band, const Attrs& picture = {}) {
  // DataSetName is set after the caller's band attributes. The picture reads the Bio Graphic
  // field, and any caller picture pairs are appended after its defaults.
  TqpxComponent* data = m.Band(page, "TqpxMasterData", height, band);
  m.Set(*data, {{"DataSetName", "Bio"}});
  Attrs pic = {{"DataSet", "Bio"}, {"DataField", "Graphic"}, {"KeepAspectRatio", "True"}, {"Stretched", "True"}};
  pic.insert(pic.end(), picture.begin(), picture.end());
  m.View(data, "TqpxPictureView", 0, 4, 180, 110, pic);
  m.Memo(data, 190, 4, 520, 20, F("Bio", "Common Name") + " (" + F("Bio", "Species Name") + ")",
         {{"Font.Style", "1"}});
  m.Memo(data, 190, 26, 520, 18, "Category: " + F("Bio", "Category") + "; length " + F("Bio", "Length (cm)") + " cm");
  return data;
}

void MemosAndPictures(Maker& m) {
  m.Uses("BioDS", "Bio");
  m.Describe("Memos and pictures", "Each fish of the biolife table with its picture, names and notes.\r\n"
                                   "The notes memo stretches the band to fit the text; the pictures keep their "
                                   "aspect ratio.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Fish");
  TqpxComponent* data = FishRows(m, page, 120, {{"Stretched", "True"}});
  // The notes grow to their actual height, and the band, being Stretched, grows with them.
  m.Memo(data, 190, 48, 520, 60, F("Bio", "Notes"), {{"StretchMode", "smActualHeight"}});
}

void SplitBands(Maker& m) {
  m.Uses("BioDS", "Bio");
  m.Describe("Split bands", "The notes are long and the data band has AllowSplit on: a band that does not fit "
                            "the rest of the page is split, and its text goes on at the top of the next page.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Fish notes, split across pages");
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 40,
                               {{"DataSetName", "Bio"}, {"AllowSplit", "True"}, {"Stretched", "True"}});
  m.Memo(data, 0, 0, kWidth, 20, F("Bio", "Common Name"), {{"Font.Style", "1"}});
  // The notes are repeated four times in a larger font, so a band outgrows what is left of a page
  // and has to split.
  m.Memo(data, 0, 20, kWidth, 20,
         F("Bio", "Notes") + "\r\n" + F("Bio", "Notes") + "\r\n" + F("Bio", "Notes") + "\r\n" + F("Bio", "Notes"),
         {{"StretchMode", "smActualHeight"}, {"Font.Size", "12"}});
}

void TitlePage(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Report with title page", "The report title band is as tall as the page, so the title stands on a "
                                       "page of its own and the list of customers starts on page 2.");
  TqpxComponent* page = m.Page();
  // A 1000-high title leaves no room for rows on the first page, so the customers start on page 2.
  TqpxComponent* title = m.Band(page, "TqpxReportTitle", 1000);
  m.Memo(title, 0, 300, kWidth, 40, "Customer Directory", {{"Font.Size", "24"}, {"Font.Style", "1"},
                                                            {"HAlign", "haCenter"}});
  m.Memo(title, 0, 360, kWidth, 24, "A title page of its own, then the list", {{"HAlign", "haCenter"}});
  CustomerRows(m, page);
  // TitleAndFooter is not used here, so the footer is made after the data band, at a Top past it.
  m.Memo(m.Band(page, "TqpxPageFooter", 22), 0, 2, kWidth, 18, "Page [Page#]", {{"HAlign", "haRight"}});
}


void CompleteToNRows(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Complete upto N rows", "An order form with a fixed number of lines: the footer's child band has "
                                     "ToNRows 60, so empty ruled rows follow the customers until the list has 60 "
                                     "rows.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Customers, filled up to 60 rows");
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 18, {{"DataSetName", "Customers"}});
  m.Memo(data, 0, 0, 60, 18, "[Line#]", {{"Frame.Typ", "15"}});
  m.Memo(data, 60, 0, 658, 18, F("Customers", "Company"), {{"Frame.Typ", "15"}});
  // Only 1 high, this footer names Child1 before that band exists. The TqpxChild made next gets
  // that name from BandName, and Finish resolves the link.
  TqpxComponent* footer = m.Band(page, "TqpxFooter", 1, {{"Child", "Child1"}});
  (void)footer;
  // Empty framed rows repeat until the list counts 60 rows.
  TqpxComponent* child = m.Band(page, "TqpxChild", 18, {{"ToNRows", "60"}, {"ToNRowsMode", "rmCount"}});
  m.Memo(child, 0, 0, 60, 18, "", {{"Frame.Typ", "15"}});
  m.Memo(child, 60, 0, 658, 18, "", {{"Frame.Typ", "15"}});
}

void Anchors(Maker& m) {
  m.Uses("BioDS", "Bio");
  m.Describe("Anchors", "The notes stretch the band; the frame around it and the length at the bottom "
                        "carry Anchors (left, top, right, bottom), so they grow and move with the band.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Anchored objects");
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 80, {{"DataSetName", "Bio"}, {"Stretched", "True"}});
  // The frame is made first and covers the whole 78-high band.
  m.View(data, "TqpxShapeView", 0, 0, kWidth, 78, {{"Anchors", "15"}, {"Shape", "skRoundRectangle"}});
  m.Memo(data, 8, 4, 700, 20, F("Bio", "Common Name"), {{"Font.Style", "1"}});
  m.Memo(data, 8, 26, 700, 30, F("Bio", "Notes"), {{"StretchMode", "smActualHeight"}});
  m.Memo(data, 8, 58, 700, 18, "Length: " + F("Bio", "Length (cm)") + " cm", {{"Anchors", "9"}});
}

void RotationAndFills(Maker& m) {
  m.Describe("Rotation, fills and shapes", "Texts turned by 90, 180 and 270 degrees, gradient and glass fills, "
                                           "hatched brushes, and every kind of shape.");
  TqpxComponent* page = m.Page();
  TqpxComponent* band = m.Band(page, "TqpxReportTitle", 900);
  m.Heading(band, "Rotation, fills and shapes");
  const char* angles[] = {"0", "90", "180", "270"};
  // Four 150-square memos 170 apart, each turned by its own angle and centred both ways.
  for (int i = 0; i < 4; ++i)
    m.Memo(band, 10 + i * 170, 40, 150, 150, std::string("Rotated ") + angles[i] + " degrees",
           {{"Rotation", angles[i]}, {"HAlign", "haCenter"}, {"VAlign", "vaCenter"}, {"Frame.Typ", "15"}});
  m.Memo(band, 10, 210, 220, 80, "Gradient fill",
         {{"FillType", "ftGradient"}, {"Fill.StartColor", "16744448"}, {"Fill.EndColor", "16777215"},
          {"Fill.GradientStyle", "gsVertical"}});
  m.Memo(band, 250, 210, 220, 80, "Glass fill", {{"FillType", "ftGlass"}, {"Fill.Color", "4227327"}});
  m.Memo(band, 490, 210, 220, 80, "Hatched brush",
         {{"Fill.Style", "bsDiagCross"}, {"Fill.ForeColor", "255"}, {"Fill.BackColor", "16777215"}});
  const char* shapes[] = {"skRectangle", "skRoundRectangle", "skEllipse", "skTriangle", "skDiamond", "skDiagonal1",
                          "skDiagonal2"};
  // Seven shapes 100 apart from x 10; the last ends at 700.
  for (int i = 0; i < 7; ++i)
    m.View(band, "TqpxShapeView", 10 + i * 100, 320, 90, 90, {{"Shape", shapes[i]}, {"Fill.BackColor", "12648384"}});
  m.View(band, "TqpxLineView", 10, 440, 690, 0);
}

void HtmlTags(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("HTML tags", "Text objects with AllowHTMLTags on read <b>, <i>, <u>, <font color> and <sub>/<sup> "
                          "tags inside their text and the data.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "HTML tags in texts");
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 40, {{"DataSetName", "Customers"}});
  // The fields sit inside the tags, so each row's values take the tag's formatting.
  m.Memo(data, 0, 0, kWidth, 38,
         "<b>" + F("Customers", "Company") + "</b> in <i>" + F("Customers", "City") +
             "</i>, <font color=\"#C00000\">" + F("Customers", "Country") + "</font>; contact <u>" +
             F("Customers", "Contact") + "</u>, tax rate<sup>%</sup> " + F("Customers", "Tax Rate"),
         {{"AllowHTMLTags", "True"}});
}

void KeepGroupTogether(Maker& m) {
  m.Uses("QueryDS", "Sales");
  m.Describe("Keep group together", "The company group has KeepTogether on: a group that does not fit the rest "
                                    "of a page starts on the next one instead of being split.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Sales, each company kept on one page");
  SalesGroups(m, page, false, true);
}

void Outline(Maker& m) {
  m.Uses("QueryDS", "Sales");
  m.Describe("Preview outline", "Group headers carry OutlineText: the preview's outline (and the PDF's "
                                "bookmarks) list every company and, below it, its orders.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Sales with an outline");
  TqpxComponent* company = m.Band(page, "TqpxGroupHeader", 24,
                                  {{"Condition", Q("Sales", "Company")}, {"OutlineText", Q("Sales", "Company")}});
  m.Memo(company, 0, 2, kWidth, 20, F("Sales", "Company"), {{"Font.Style", "1"}});
  TqpxComponent* order = m.Band(page, "TqpxGroupHeader", 20,
                                {{"Condition", Q("Sales", "Order No")},
                                 {"OutlineText", "'Order ' + IntToStr(<Sales.\"Order No\">)"}});
  m.Memo(order, 20, 1, 400, 18, "Order " + F("Sales", "Order No"));
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 18, {{"DataSetName", "Sales"}});
  m.Memo(data, 40, 0, 400, 18, F("Sales", "Description"));
  m.Memo(data, 444, 0, 60, 18, F("Sales", "Qty"), {{"HAlign", "haRight"}});
}

void Links(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("URLs, anchors", "Texts with hyperlinks: the web address in the title and every company link to a "
                              "web page (hkURL); \"Back to the top\" jumps to page 1 (hkPageNumber).");
  TqpxComponent* page = m.Page();
  TqpxComponent* title = m.Band(page, "TqpxReportTitle", 60);
  m.Heading(title, "Links and anchors");
  // The title link has a fixed Value; each company's link is an Expression built from its customer
  // number.
  m.Memo(title, 0, 32, kWidth, 20, "Quillpress on the web: https://quillpress.example/",
         {{"Hyperlink.Kind", "hkURL"}, {"Hyperlink.Value", "https://quillpress.example/"}, {"Font.Style", "4"},
          {"Font.Color", "8388608"}});
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 20, {{"DataSetName", "Customers"}});
  m.Memo(data, 0, 1, 400, 18, F("Customers", "Company"),
         {{"Hyperlink.Kind", "hkURL"}, {"Hyperlink.Expression", "'https://quillpress.example/customer/' + "
                                                                "IntToStr(<Customers.\"Cust No\">)"}});
  // hkPageNumber with Value 1 jumps to the first page.
  m.Memo(data, 404, 1, 310, 18, "Back to the top",
         {{"Hyperlink.Kind", "hkPageNumber"}, {"Hyperlink.Value", "1"}, {"Font.Style", "4"}});
}

void UnicodeScripts(Maker& m) {
  m.Describe("Unicode", "Greek, Cyrillic, Hebrew and Arabic text; Hebrew and Arabic are shaped and read right to "
                        "left. Exported to PDF, the fonts are embedded as subsets.");
  TqpxComponent* page = m.Page();
  TqpxComponent* band = m.Band(page, "TqpxReportTitle", 400);
  m.Heading(band, "Unicode");
  struct Line { const char* label; const char* text; bool rtl; };
  const Line lines[] = {
      {"Greek", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5", false},
      {"Cyrillic", "\xD0\x97\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB2\xD1\x81\xD1\x82\xD0\xB2\xD1\x83\xD0\xB9, \xD0\xBC\xD0\xB8\xD1\x80", false},
      {"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", true},
      {"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85", true},
  };
  int top = 50;
  for (const Line& l : lines) {
    m.Memo(band, 0, top, 150, 30, l.label, {{"Font.Style", "1"}, {"Font.Size", "14"}});
    Attrs a = {{"Font.Name", "DejaVu Sans"}, {"Font.Size", "16"}};
    // Right-to-left lines also align right.
    if (l.rtl) a.insert(a.end(), {{"RTLReading", "True"}, {"HAlign", "haRight"}});
    m.Memo(band, 160, top, 550, 30, l.text, a);
    top += 50;
  }
}

void HelloScript(Maker& m) {
  m.Describe("Hello Quillpress", "A script greets you: the text object's OnBeforePrint event sets its text "
                                 "from the script before the page is printed.");
  TqpxComponent* page = m.Page();
  TqpxComponent* band = m.Band(page, "TqpxReportTitle", 120);
  m.Heading(band, "Script");
  // The extra Name follows the generated one, and the script refers to this memo as Greeting.
  // OnBeforePrint names the procedure defined in the script below.
  m.Memo(band, 0, 50, kWidth, 40, "(the script fills this in)",
         {{"Font.Size", "18"}, {"HAlign", "haCenter"}, {"OnBeforePrint", "GreetingOnBeforePrint"},
          {"Name", "Greeting"}});
  // The main block is empty; only the event procedure does any work.
  m.Script("procedure GreetingOnBeforePrint(Sender: TqpxComponent);\r\n"
           "begin\r\n"
           "  Greeting.Text := 'Hello, Quillpress!';\r\n"
           "end;\r\n"
           "\r\n"
           "begin\r\n"
           "\r\n"
           "end.");
}

void DoublePass(Maker& m) {
  m.Uses("QueryDS", "Sales");
  m.Describe("Totals in group header", "The report runs twice (DoublePass): the first pass counts the pages, so "
                                       "the footer can say \"Page N of M\", and each company's header shows its "
                                       "total before its lines.");
  // DoublePass is set on the engine options directly, not through Set.
  m.Report().EngineOptions().DoublePass = true;
  TqpxComponent* page = m.Page();
  m.Heading(m.Band(page, "TqpxReportTitle", 30), "Totals in the group header");
  TqpxComponent* company = m.Band(page, "TqpxGroupHeader", 24, {{"Condition", Q("Sales", "Company")}});
  m.Memo(company, 0, 2, 590, 20, F("Sales", "Company"), {{"Font.Style", "1"}});
  // Sums MasterData1, the Sales band made just below. ProcessAt paGroupFinished fills the text in
  // once the company's rows are done.
  m.Memo(company, 596, 2, 120, 20, "[SUM(<Sales.\"Qty\"> * <Sales.\"List Price\">, MasterData1)]",
         [] { Attrs a = kMoney; a.emplace_back("Processing.ProcessAt", "paGroupFinished"); return a; }());
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 18, {{"DataSetName", "Sales"}});
  m.Memo(data, 40, 0, 400, 18, F("Sales", "Description"));
  m.Memo(data, 596, 0, 120, 18, "[<Sales.\"Qty\"> * <Sales.\"List Price\">]", kMoney);
  // A 4-high group footer follows each company's rows.
  m.Band(page, "TqpxGroupFooter", 4);
  m.Memo(m.Band(page, "TqpxPageFooter", 22), 0, 2, kWidth, 18, "Page [Page#] of [TotalPages#]",
         {{"HAlign", "haRight"}});
}

void EndlessPage(Maker& m, bool wide) {
  m.Uses("CustomersDS", "Customers");
  if (wide)
    m.Describe("Endless page width and height", "EndlessHeight and EndlessWidth: the page grows in both "
                                                "directions to take every customer and every column.");
  else
    m.Describe("Endless page height", "EndlessHeight: the one page grows to hold every customer; it is taller "
                                      "than an A4 sheet.");
  TqpxComponent* page = m.Page({{"EndlessHeight", "True"}, {"EndlessWidth", wide ? "True" : "False"}});
  m.Heading(m.Band(page, "TqpxReportTitle", 30), "All customers on one page");
  TqpxComponent* data = CustomerRows(m, page);
  if (wide)
    for (int i = 0; i < 4; ++i)
      m.Memo(data, 720 + i * 260, 1, 250, 18, F("Customers", i % 2 ? "Addr1" : "Contact"));
}

void ResetPageNumbers(Maker& m) {
  m.Uses("QueryDS", "Sales");
  m.Describe("Reset page numbers", "Every company starts a new page, and its group header has ResetPageNumbers "
                                   "on: the footer counts \"Page N of M\" within each company.");
  m.Report().EngineOptions().DoublePass = true;
  TqpxComponent* page = m.Page();
  // Each company starts a new page and restarts the page count; DoublePass above supplies the
  // totals for TotalPages#.
  TqpxComponent* group = m.Band(page, "TqpxGroupHeader", 24,
                                {{"Condition", Q("Sales", "Company")}, {"StartNewPage", "True"},
                                 {"ResetPageNumbers", "True"}});
  m.Memo(group, 0, 2, kWidth, 20, F("Sales", "Company"), {{"Font.Style", "1"}});
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 18, {{"DataSetName", "Sales"}});
  m.Memo(data, 20, 0, 300, 18, "Order " + F("Sales", "Order No") + ": " + F("Sales", "Description"));
  m.Band(page, "TqpxGroupFooter", 4);
  m.Memo(m.Band(page, "TqpxPageFooter", 22), 0, 2, kWidth, 18, "Page [Page#] of [TotalPages#]",
         {{"HAlign", "haRight"}});
}

void Duplicates(Maker& m) {
  m.Uses("QueryDS", "Sales");
  m.Describe("Duplicates", "Repeated values in a column: the company is merged (dmMerge) into one cell, the "
                           "order number is hidden (dmHide) after its first line, the sale date cleared (dmClear).");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Duplicates");
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 18, {{"DataSetName", "Sales"}});
  // Each column uses a different Duplicates mode, all framed so merged and hidden cells can be
  // told apart.
  m.Memo(data, 0, 0, 240, 18, F("Sales", "Company"), {{"Duplicates", "dmMerge"}, {"Frame.Typ", "15"}});
  m.Memo(data, 240, 0, 80, 18, F("Sales", "Order No"), {{"Duplicates", "dmHide"}, {"Frame.Typ", "15"}});
  m.Memo(data, 320, 0, 120, 18, F("Sales", "Sale Date"), {{"Duplicates", "dmClear"}, {"Frame.Typ", "15"}});
  m.Memo(data, 440, 0, 278, 18, F("Sales", "Description"), {{"Frame.Typ", "15"}});
}

void Processing(Maker& m) {
  m.Uses("QueryDS", "Sales");
  m.Describe("Text object processing", "Texts whose value is known only later: with Processing.ProcessAt a text "
                                       "is filled when its group, page or report is finished, so a header can "
                                       "show the group's total and the first page the report's.");
  TqpxComponent* page = m.Page();
  TqpxComponent* title = m.Band(page, "TqpxReportTitle", 50);
  m.Heading(title, "Processing at the end");
  // The grand total is processed when the report finishes, so the first page can show it.
  m.Memo(title, 0, 28, kWidth, 20, "Grand total, known only at the end: [SUM(<Sales.\"Qty\"> * <Sales.\"List Price\">, MasterData1)]",
         [] { Attrs a = kMoney; a.emplace_back("Processing.ProcessAt", "paReportFinished"); a.emplace_back("HAlign", "haLeft"); return a; }());
  TqpxComponent* company = m.Band(page, "TqpxGroupHeader", 24, {{"Condition", Q("Sales", "Company")}});
  m.Memo(company, 0, 2, 590, 20, F("Sales", "Company"), {{"Font.Style", "1"}});
  // A count of items per company, processed when its group finishes, without the money format.
  m.Memo(company, 596, 2, 120, 20, "[SUM(<Sales.\"Qty\">, MasterData1)] items",
         {{"Processing.ProcessAt", "paGroupFinished"}, {"HAlign", "haRight"}});
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 18, {{"DataSetName", "Sales"}});
  m.Memo(data, 40, 0, 400, 18, F("Sales", "Description"));
  m.Memo(data, 596, 0, 120, 18, F("Sales", "Qty"), {{"HAlign", "haRight"}});
  m.Band(page, "TqpxGroupFooter", 4);
}

void Guides(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Guidelines", "The page carries guide lines for the designer (HGuides and VGuides); the columns of "
                           "the list are lined up on them. Open it in the designer to see them.");
  TqpxComponent* page = m.Page();
  // Guides are added to the page's own lists, so the page must be a TqpxPage. The vertical guides
  // match the CustomerRows lefts, and the horizontal ones lie at 0 and at 30, the title band's
  // height.
  auto* p = dynamic_cast<TqpxPage*>(page);
  if (!p) throw std::runtime_error("TqpxReportPage is not a page");
  for (const char* x : {"0", "64", "328", "472"}) p->VGuides().Add(x);
  for (const char* y : {"0", "30"}) p->HGuides().Add(y);
  m.TitleAndFooter(page, "Guidelines");
  CustomerRows(m, page);
}

void Overview(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("What's New", "An overview of this build: what the samples show, and which of them stand in for "
                           "features this build does not include.");
  TqpxComponent* page = m.Page();
  TqpxComponent* band = m.Band(page, "TqpxReportTitle", 1000);
  m.Heading(band, "Quillpress: what this build shows");
  std::string served, missing;
  // Each catalogue entry goes into one of two lists: served ones by number and title, the rest
  // with the feature they lack in parentheses.
  for (const auto& e : DemoCatalogueEntries()) {
    std::string line = std::to_string(e.number) + "  " + e.title;
    if (e.Served()) served += line + "\r\n";
    else missing += line + " (" + e.missingFeature + ")\r\n";
  }
  // Two columns, 350 wide from 0 and 354 wide from 364, the second ending at 718.
  m.Memo(band, 0, 34, 350, 960, "<b>Samples</b>\r\n" + served, {{"AllowHTMLTags", "True"}, {"Font.Size", "8"}});
  m.Memo(band, 364, 34, 354, 960, "<b>Not part of this build</b>\r\n" + missing,
         {{"AllowHTMLTags", "True"}, {"Font.Size", "8"}});
}

void Shifting(Maker& m) {
  m.Uses("BioDS", "Bio");
  m.Describe("Objects shift mechanism", "The notes stretch; the line and the length below them have ShiftMode "
                                        "smAlways and move down with it, the side note smWhenOverlapped moves only "
                                        "when the notes reach it, the picture smDontShift stays.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Shifting");
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 100, {{"DataSetName", "Bio"}, {"Stretched", "True"}});
  m.Memo(data, 0, 0, 500, 20, F("Bio", "Common Name"), {{"Font.Style", "1"}});
  m.Memo(data, 0, 22, 500, 20, F("Bio", "Notes"), {{"StretchMode", "smActualHeight"}});
  // The line and the length memo sit below the notes and shift down with them whenever the notes
  // grow.
  m.View(data, "TqpxLineView", 0, 46, 500, 0, {{"ShiftMode", "smAlways"}});
  m.Memo(data, 0, 50, 500, 18, "Length " + F("Bio", "Length (cm)") + " cm", {{"ShiftMode", "smAlways"}});
  m.Memo(data, 0, 72, 500, 18, "Category " + F("Bio", "Category"), {{"ShiftMode", "smWhenOverlapped"}});
  // The picture stays where it is placed, whatever the notes do.
  m.View(data, "TqpxPictureView", 520, 2, 190, 90,
         {{"DataSet", "Bio"}, {"DataField", "Graphic"}, {"KeepAspectRatio", "True"}, {"Stretched", "True"},
          {"ShiftMode", "smDontShift"}});
}

void Transparency(Maker& m) {
  m.Uses("BioDS", "Bio");
  m.Describe("Image transparency", "The fish pictures are drawn over a patterned background with Transparent on: "
                                   "their white (TransparentColor) lets the background show through.");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Transparent pictures");
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 120, {{"DataSetName", "Bio"}});
  // A hatched memo, 200 x 110, lies under each picture, which is inset 10 from the left and 5 from
  // the top.
  m.Memo(data, 0, 4, 200, 110, "", {{"Fill.Style", "bsDiagCross"}, {"Fill.ForeColor", "12632256"},
                                    {"Fill.BackColor", "15794175"}});
  m.View(data, "TqpxPictureView", 10, 9, 180, 100,
         {{"DataSet", "Bio"}, {"DataField", "Graphic"}, {"KeepAspectRatio", "True"}, {"Stretched", "True"},
          {"Transparent", "True"}, {"TransparentColor", "16777215"}});
  m.Memo(data, 210, 4, 500, 20, F("Bio", "Common Name"), {{"Font.Style", "1"}});
}

void CachedPictures(Maker& m) {
  m.Uses("BioDS", "Bio");
  m.Describe("Cached pictures", "Every fish picture three times over: the pictures go through the picture cache, "
                                "which keeps one copy of each (the demo window reduces large ones to 70% of "
                                "their size, no smaller than 64 x 64).");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Cached pictures");
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 110, {{"DataSetName", "Bio"}});
  // Three views of the same Graphic field per row, 240 apart.
  for (int i = 0; i < 3; ++i)
    m.View(data, "TqpxPictureView", i * 240, 4, 230, 100,
           {{"DataSet", "Bio"}, {"DataField", "Graphic"}, {"KeepAspectRatio", "True"}, {"Stretched", "True"}});
}

void PreviewClicks(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Handle preview clicks", "Click a company in the preview: the text object's OnPreviewClick script "
                                      "event marks it and the page is redrawn (Modified := True).");
  TqpxComponent* page = m.Page();
  m.TitleAndFooter(page, "Click a company");
  TqpxComponent* data = CustomerRows(m, page);
  // The extra Name makes this memo ClickMe. It sits right of the Phone column, which ends at 612,
  // and OnPreviewClick binds the script procedure below.
  TqpxComponent* company = m.Memo(data, 620, 1, 96, 18, "(click)",
                                  {{"Name", "ClickMe"}, {"OnPreviewClick", "ClickMeOnPreviewClick"}, {"Font.Color", "8388608"}});
  (void)company;
  // Setting Modified asks the preview to redraw the page with the new text.
  m.Script("procedure ClickMeOnPreviewClick(Sender: TqpxView; Button: Integer; Shift: Integer; var Modified: Boolean);\r\n"
           "begin\r\n"
           "  TqpxMemoView(Sender).Text := 'clicked';\r\n"
           "  Modified := True;\r\n"
           "end;\r\n"
           "\r\n"
           "begin\r\n"
           "\r\n"
           "end.");
}

void Encrypted(Maker& m) {
  // Builds the simple list first; the Describe call after it replaces that sample's name and
  // description, and the password goes on the report options.
  SimpleList(m);
  m.Describe("Encryption (type '7046')", "The template is stored encrypted with the password 7046; it loads only "
                                         "when the password is given.\r\nInside it is the simple customer list.");
  m.Report().ReportOptions().SetPassword("7046");
}

void CopyNames(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Print copy names", "The footer prints the copy's name ([CopyName#]); the print options ask for two "
                                 "copies, so each printed copy says which one it is.");
  TqpxComponent* page = m.Page();
  m.Heading(m.Band(page, "TqpxReportTitle", 30), "Customers");
  CustomerRows(m, page);
  m.Memo(m.Band(page, "TqpxPageFooter", 22), 0, 2, kWidth, 18, "[CopyName#]   Page [Page#]", {{"HAlign", "haRight"}});
  // Two copies, so [CopyName#] differs between the printed copies.
  m.Report().PrintOptions().Copies = 2;
}

// Pages larger or smaller than the sheet: the print options say how they go onto A4.
void PrintOnSheet(Maker& m, TqpxPrintMode mode) {
  m.Uses("CustomersDS", "Customers");
  // Only join uses A5 pages; split and scale print A3. The word in what appears only in the A3
  // title.
  const bool a5 = mode == pmJoin;
  const std::string what = mode == pmSplit ? "split" : mode == pmScale ? "scale" : "join";
  if (mode == pmSplit)
    m.Describe("Print A3 on A4 (split)", "An A3 page printed on A4 sheets: the print options' PrintMode is pmSplit "
                                         "with PrintOnSheet A4, so each A3 page is cut into two A4 sheets.\r\n"
                                         "Print it and put the halves side by side.");
  else if (mode == pmScale)
    m.Describe("Print A3 on A4 (scale)", "An A3 page printed on A4 sheets: the print options' PrintMode is pmScale "
                                         "with PrintOnSheet A4, so each A3 page is shrunk onto one A4 sheet.");
  else
    m.Describe("Print A5 on A4 (join)", "A5 pages printed on A4 sheets: the print options' PrintMode is pmJoin "
                                        "with PrintOnSheet A4, so two A5 pages share each A4 sheet.");
  // A3 is 297 x 420 mm, A5 148 x 210 mm; 10 mm margins leave these widths in report units.
  const int width = a5 ? 484 : 1047;
  TqpxComponent* page = m.Page(a5 ? Attrs{{"PaperWidth", "148"}, {"PaperHeight", "210"}, {"PaperSize", "11"}}
                                  : Attrs{{"PaperWidth", "297"}, {"PaperHeight", "420"}, {"PaperSize", "8"}});
  TqpxComponent* title = m.Band(page, "TqpxReportTitle", 30, {{"Width", std::to_string(width)}});
  m.Memo(title, 0, 0, width, 26, a5 ? "Customer cards (A5, joined on A4)" : "Customers (A3, " + what + " onto A4)",
         {{"Font.Size", "14"}, {"Font.Style", "1"}});
  TqpxComponent* data = m.Band(page, "TqpxMasterData", a5 ? 80 : 20,
                               {{"Width", std::to_string(width)}, {"DataSetName", "Customers"}});
  if (a5) {
    m.Memo(data, 0, 4, width, 20, F("Customers", "Company"), {{"Font.Style", "1"}, {"Fill.BackColor", "15790320"}});
    m.Memo(data, 0, 26, width, 18, F("Customers", "Addr1") + ", " + F("Customers", "City"));
    m.Memo(data, 0, 46, width, 18, "Contact: " + F("Customers", "Contact") + ", phone " + F("Customers", "Phone"));
  } else {
    int left = 0;
    // Seven columns whose widths add up to 1047, the A3 width. Each memo is 4 narrower than its
    // slot, leaving a gap.
    for (const auto& [field, w] : std::vector<std::pair<std::string, int>>{{"Cust No", 60},
                                                                           {"Company", 260},
                                                                           {"Addr1", 220},
                                                                           {"City", 140},
                                                                           {"Country", 120},
                                                                           {"Phone", 120},
                                                                           {"Contact", 127}}) {
      m.Memo(data, left, 1, w - 4, 18, F("Customers", field));
      left += w;
    }
  }
  TqpxComponent* footer = m.Band(page, "TqpxPageFooter", 22, {{"Width", std::to_string(width)}});
  m.Memo(footer, 0, 2, width, 18, "Page [Page#]", {{"HAlign", "haRight"}});
  // Print mode and sheet go on the report's print options directly.
  m.Report().PrintOptions().PrintMode = mode;
  m.Report().PrintOptions().PrintOnSheet = 9;  // A4
}

// A click on a company opens a second page of the same report, prepared for that customer.
void DetailPage(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Uses("QueryDS", "Sales");
  m.Describe("Detail report page", "Click a company in the preview: its order lines are prepared from the report's "
                                   "second page (hkDetailPage, with the customer's number put into the report "
                                   "variable CustNo) and shown in a new tab. The second page is not printed "
                                   "with the list.");
  // CustNo starts as "0"; a click puts the customer's number into it before the detail page is
  // prepared.
  m.Report().Variables().Set("CustNo", Value(std::string("0")));
  TqpxComponent* list = m.Page();
  m.TitleAndFooter(list, "Customers: click a company for its orders");
  TqpxComponent* rows = m.Band(list, "TqpxMasterData", 20, {{"DataSetName", "Customers"}});
  m.Memo(rows, 0, 1, 60, 18, F("Customers", "Cust No"));
  // Hyperlink.DetailPage names Page2, which is the hidden detail page only because it is the
  // second m.Page() call.
  m.Memo(rows, 64, 1, 400, 18, F("Customers", "Company"),
         {{"Hyperlink.Kind", "hkDetailPage"}, {"Hyperlink.DetailPage", "Page2"},
          {"Hyperlink.ReportVariable", "CustNo"}, {"Hyperlink.Expression", "<Customers.\"Cust No\">"},
          {"Hyperlink.TabCaption", "Orders"}, {"Font.Style", "4"}, {"Font.Color", "8388608"}});
  m.Memo(rows, 468, 1, 250, 18, F("Customers", "City"));
  // Visible False keeps this page out of the printed list.
  TqpxComponent* detail = m.Page({{"Visible", "False"}});
  m.Heading(m.Band(detail, "TqpxReportTitle", 30), "Orders of customer [CustNo]");
  TqpxComponent* lines = m.Band(detail, "TqpxMasterData", 20,
                                {{"DataSetName", "Sales"}, {"Filter", "<Sales.\"Cust No\"> = <CustNo>"}});
  m.Memo(lines, 0, 1, 100, 18, "Order " + F("Sales", "Order No"));
  m.Memo(lines, 104, 1, 300, 18, F("Sales", "Description"));
  m.Memo(lines, 408, 1, 80, 18, F("Sales", "Qty"), {{"HAlign", "haRight"}});
  m.Memo(lines, 500, 1, 216, 18, "[<Sales.\"Qty\"> * <Sales.\"List Price\">]", kMoney);
}

// Objects the user may edit in the preview.
void PreviewEditors(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("Preview editors", "Texts marked editable in the preview (Editable: ferAllowInPreview): double-click "
                                "a phone number or the remark in the preview to change it; the change is kept in "
                                "the prepared report and goes into its exports.");
  TqpxComponent* page = m.Page();
  TqpxComponent* title = m.Band(page, "TqpxReportTitle", 56);
  m.Heading(title, "Customer phone list (editable)");
  m.Memo(title, 0, 30, kWidth, 22, "Remark: double-click here to write one.",
         {{"Editable", "1"}, {"Frame.Typ", "15"}});
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 20, {{"DataSetName", "Customers"}});
  m.Memo(data, 0, 1, 400, 18, F("Customers", "Company"));
  m.Memo(data, 404, 1, 314, 18, F("Customers", "Phone"), {{"Editable", "3"}});
  m.Memo(m.Band(page, "TqpxPageFooter", 22), 0, 2, kWidth, 18, "Page [Page#]", {{"HAlign", "haRight"}});
}

// Numbers, dates, merged titles and colours, as the export filters take them over.
void ExportShowcase(Maker& m) {
  m.Uses("QueryDS", "Sales");
  m.Describe("New export engine", "A report made to be exported: numbers with formats stay numbers and dates stay "
                                  "dates in the spreadsheet, the coloured title spans the columns as one merged "
                                  "cell, and the CSV export writes the same cells.\r\nExport it to PDF, XLSX or CSV "
                                  "from the preview.");
  TqpxComponent* page = m.Page();
  TqpxComponent* title = m.Band(page, "TqpxReportTitle", 56);
  m.Memo(title, 0, 0, kWidth, 28, "Order lines for export", {{"Font.Size", "14"}, {"Font.Style", "1"},
                                                               {"Fill.BackColor", "8388608"}, {"Font.Color", "16777215"},
                                                               {"HAlign", "haCenter"}});
  const char* heads[] = {"Order", "Sale date", "Qty", "List price", "Line total"};
  // Left and width for each column: 0+116, 120+136, 260+156, 420+146, 570+148, 4 apart, the last
  // ending at 718. The captions, data and total all use these arrays, so their cells line up.
  const int lefts[] = {0, 120, 260, 420, 570};
  const int widths[] = {116, 136, 156, 146, 148};
  for (int i = 0; i < 5; ++i)
    m.Memo(title, lefts[i], 32, widths[i], 20, heads[i], {{"Font.Style", "1"}, {"Frame.Typ", "8"}});
  TqpxComponent* data = m.Band(page, "TqpxMasterData", 20, {{"DataSetName", "Sales"}});
  m.Memo(data, lefts[0], 1, widths[0], 18, F("Sales", "Order No"));
  // The date keeps a date-time format, so exports can treat it as a date.
  m.Memo(data, lefts[1], 1, widths[1], 18, F("Sales", "Sale Date"),
         {{"DisplayFormat.Kind", "fkDateTime"}, {"DisplayFormat.FormatStr", "yyyy-mm-dd"}});
  m.Memo(data, lefts[2], 1, widths[2], 18, F("Sales", "Qty"), {{"HAlign", "haRight"}});
  m.Memo(data, lefts[3], 1, widths[3], 18, F("Sales", "List Price"), kMoney);
  m.Memo(data, lefts[4], 1, widths[4], 18, "[<Sales.\"Qty\"> * <Sales.\"List Price\">]", kMoney);
  TqpxComponent* summary = m.Band(page, "TqpxReportSummary", 24);
  m.Memo(summary, lefts[3], 2, widths[3], 20, "Total", {{"Font.Style", "1"}, {"HAlign", "haRight"}});
  // Copies kMoney and appends a Font.Style pair for the total.
  m.Memo(summary, lefts[4], 2, widths[4], 20, "[SUM(<Sales.\"Qty\"> * <Sales.\"List Price\">, MasterData1)]",
         [] { Attrs a = kMoney; a.emplace_back("Font.Style", "1"); return a; }());
}

// Where a prepared report or an export can go: files, compressed files, the file dialog.
void FileFilters(Maker& m) {
  m.Uses("CustomersDS", "Customers");
  m.Describe("File operations filters", "Saving and exporting go through destinations: a plain file, a compressed "
                                        "prepared report (.qv3 packed with gzip), or the file dialog that offers "
                                        "every destination's file types. Save this report from the preview and "
                                        "pick the type; exports offer the same choice.");
  TqpxComponent* page = m.Page();
  TqpxComponent* title = m.Band(page, "TqpxReportTitle", 100);
  m.Heading(title, "Save and export destinations");
  // A fixed explanatory text above the customer list.
  m.Memo(title, 0, 30, kWidth, 66,
         "File: writes the file where you choose, through a temporary file renamed when complete.\r\n"
         "Compressed prepared report: the same pages packed with gzip.\r\n"
         "File dialog: lists the types of every destination and hands the transfer to the chosen one.");
  CustomerRows(m, page);
  m.Memo(m.Band(page, "TqpxPageFooter", 22), 0, 2, kWidth, 18, "Page [Page#]", {{"HAlign", "haRight"}});
}

// Wraps a sample function as a TemplateMaker. Each call builds a fresh Maker, so names and band
// positions start at zero for every report. Finish runs after the sample, once every referenced
// object exists.
template <class Fn>
TemplateMaker Make(Fn fn) {
  return [fn](TqpxReport& r) {
    Maker m(r);
    fn(m);
    m.Finish();
  };
}

}  // namespace

const std::map<int, TemplateMaker>& SampleMakers() {
  // Built once, on the first call, as a function-local static; std::map keeps the keys sorted
  // though they are listed out of order. The table samples come from TableSample and take the
  // report directly, so no Maker and no Finish are involved.
  static const std::map<int, TemplateMaker> makers = {
      {1, Make(SimpleList)},
      {2, Make(SimpleGroup)},
      {3, Make(NestedGroups)},
      {4, Make([](Maker& m) { MasterDetail(m, true); })},
      {5, Make([](Maker& m) { MasterDetail(m, false); })},
      {6, Make(MultiColumnList)},
      {7, Make(MultiColumnBands)},
      {8, Make(MemosAndPictures)},
      {9, Make(SplitBands)},
      {10, Make([](Maker& m) { Subreports(m, false); })},
      {11, Make([](Maker& m) { Subreports(m, true); })},
      {12, Make(TitlePage)},
      {22, Make(Barcodes)},
      {13, Make(PreviewClicks)},
      {15, Make(CompleteToNRows)},
      {16, Make(Anchors)},
      {31, Make(RotationAndFills)},
      {32, Make(HtmlTags)},
      {33, Make(KeepGroupTogether)},
      {34, Make(Outline)},
      {35, Make(Links)},
      {36, Make(UnicodeScripts)},
      {41, Make(HelloScript)},
      {45, Make(DoublePass)},
      {92, Make(Encrypted)},
      {95, Make([](Maker& m) { PrintOnSheet(m, pmSplit); })},
      {96, Make([](Maker& m) { PrintOnSheet(m, pmJoin); })},
      {104, Make([](Maker& m) { PrintOnSheet(m, pmScale); })},
      {106, Make(DetailPage)},
      {136, Make(PreviewEditors)},
      {137, Make(ExportShowcase)},
      {140, Make(FileFilters)},
      {93, Make([](Maker& m) { EndlessPage(m, false); })},
      {94, Make([](Maker& m) { EndlessPage(m, true); })},
      {97, Make([](Maker& m) { DrillDownGroups(m, false); })},
      {98, Make([](Maker& m) { DrillDownGroups(m, true); })},
      {99, Make(ResetPageNumbers)},
      {103, Make(CopyNames)},
      {130, Make(Duplicates)},
      {131, Make(Processing)},
      {134, TableSample(134)}, {138, TableSample(138)}, {139, TableSample(139)}, {141, TableSample(141)},
      {150, Make(Guides)},
      {151, Make(Overview)},
      {301, Make(Shifting)},
      {306, Make(Transparency)},
      {309, Make(CachedPictures)},
  };
  return makers;
}

void MakePlaceholder(TqpxReport& report, const std::string& title, const std::string& feature) {
  // Not wrapped by Make, so it creates its own Maker and calls Finish itself.
  Maker m(report);
  const std::string notice = "Not part of this build: " + feature;
  m.Describe(title, notice + ".\r\nThe sample \"" + title + "\" needs " + feature +
                        ", which this build of Quillpress does not include; this page stands in for it.");
  TqpxComponent* page = m.Page();
  TqpxComponent* band = m.Band(page, "TqpxReportTitle", 120);
  m.Heading(band, title);
  m.Memo(band, 0, 40, kWidth, 24, notice, {{"Font.Size", "12"}});
  m.Finish();
}

}  // namespace qpx::demo
