/*
 * Builds report templates as XML strings and runs them in-process, reading the prepared pages back
 * as plain data. Memo strings nest inside Band strings, which Template wraps in one report page
 * whose attributes come from PageAttrs. BuildTemplate registers the report, view, preview and
 * engine classes and loads the XML from a memory stream in silent mode. If loading leaves errors
 * it stops there; otherwise it prepares the report and reads it with ReadPages. ReadPages treats
 * each top-level object of a prepared page as a band and collects its memo texts recursively,
 * filling the page-count macro from the store's page count.
 */
#include "EngineFixture.h"

#include <sstream>

#include "core/pages/Page.h"
#include "core/views/Memo.h"
#include "engine/Engine.h"
#include "platform/Stream.h"
#include "preview/PreviewPages.h"

namespace qpx::test {

namespace {
// Goes through double with the stream's default six significant digits, so 5.004 stays "5.004"
// while 2000000 would become "2e+06".
std::string Num(long double v) {
  std::ostringstream s;
  s << static_cast<double>(v);
  return s.str();
}

// Texts as they are drawn: the page-count macro filled in, without the last line end.
void CollectTexts(TqpxComponent& c, int totalPages, std::vector<std::string>& out) {
  for (TqpxComponent* child : c.Objects().ToVector()) {
    if (auto* m = dynamic_cast<TqpxCustomMemoView*>(child)) {
      // Setting TotalPages before ExtractMacros fills "[TotalPages#]" with the count the caller
      // passes, which is the number of prepared pages.
      m->TotalPages = totalPages;
      m->ExtractMacros(nullptr);
      std::string t = m->GetText();
      while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
      out.push_back(t);
    }
    // Recursion goes into every child, memo or not, so memos inside containers are listed after
    // their parent in depth-first order.
    CollectTexts(*child, totalPages, out);
  }
}
}  // namespace

// The string begins with Name="Page1", 12 characters that a caller overwrites to name a second
// page.
std::string PageAttrs(const std::string& extra) {
  return "Name=\"Page1\" PaperWidth=\"100\" PaperHeight=\"100\" PaperSize=\"256\" LeftMargin=\"10\" "
         "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\" " +
         extra;
}

// Text and extra go into the XML as given, so callers escape <, & and quotes themselves, as in
// &lt;Line#&gt;.
std::string Memo(const std::string& name, long double top, long double height, const std::string& text,
                 const std::string& extra, long double left, long double width) {
  return "<TqpxMemoView Name=\"" + name + "\" Left=\"" + Num(left) + "\" Top=\"" + Num(top) + "\" Width=\"" +
         Num(width) + "\" Height=\"" + Num(height) + "\" Text=\"" + text + "\" " + extra + "/>";
}

std::string Band(const std::string& cls, const std::string& name, long double top, long double height,
                 const std::string& extra, const std::string& inner) {
  return "<" + cls + " Name=\"" + name + "\" Top=\"" + Num(top) + "\" Width=\"283\" Height=\"" + Num(height) +
         "\" " + extra + ">" + inner + "</" + cls + ">";
}

std::string Template(const std::string& bands, const std::string& pageExtra, const std::string& reportAttrs,
                     const std::string& reportInner) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport " + reportAttrs + ">" + reportInner +
         "<TqpxReportPage " + PageAttrs(pageExtra) + ">" + bands + "</TqpxReportPage></TqpxReport>";
}

std::string Built::Errors() const {
  std::string s;
  for (const auto& e : errors) s += e + "\n";
  return s;
}

std::vector<std::string> Built::Texts(const std::string& band) const {
  std::vector<std::string> out;
  for (const auto& p : pages)
    for (const auto& b : p.bands)
      if (band.empty() || b.name == band) out.insert(out.end(), b.texts.begin(), b.texts.end());
  return out;
}

std::vector<PreparedPage> ReadPages(TqpxReport& report) {
  std::vector<PreparedPage> pages;
  auto& store = dynamic_cast<TqpxPreviewPages&>(report.PreviewPages());
  for (int i = 0; i < store.GetCount(); ++i) {
    PreparedPage page;
    long double w = 0;
    store.GetPageSize(i, w, page.paperHeight);
    TqpxComponent* p = store.GetPage(i);
    // A missing page is skipped, so the result may hold fewer pages than GetCount. GetCount still
    // serves as the total for the page-count macro.
    if (!p) continue;
    for (TqpxComponent* c : p->Objects().ToVector()) {
      PreparedBand b;
      b.name = c->GetName();
      b.cls = std::string(c->ClassName());
      b.left = c->GetLeft();
      b.top = c->GetTop();
      b.height = c->GetHeight();
      CollectTexts(*c, store.GetCount(), b.texts);
      page.bands.push_back(std::move(b));
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

Built BuildTemplate(TqpxReport& report, const std::string& xml) {
  RegisterReportClasses();
  RegisterViewClasses();
  RegisterPreviewPages();
  RegisterEngine();
  report.EngineOptions().NewSilentMode = simSilent;
  MemoryStream in;
  in.Write(xml.data(), xml.size());
  in.SetPosition(0);
  report.LoadFromStream(in);
  Built built;
  // On load errors ok stays false and no pages are read.
  if (!report.Errors().empty()) {
    built.errors = report.Errors();
    return built;
  }
  built.ok = report.PrepareReport();
  // Errors are copied even after a successful prepare, so messages left by the run are kept.
  built.errors = report.Errors();
  built.pages = ReadPages(report);
  return built;
}

// The local report is destroyed on return; by then the pages have been copied out as plain strings
// and numbers.
Built BuildTemplate(const std::string& xml) {
  TqpxReport report;
  return BuildTemplate(report, xml);
}

}  // namespace qpx::test
