/*
 * Stores a prepared report as one XML document. The document holds copies of the report's source
 * pages, a dictionary of short names for their objects, and a "previewpages" section. Each page
 * element there either names a source page and lists only how its objects differ from their
 * source, or holds a whole serialised page. While a report runs, AddPage, AddObject and the cut,
 * paste and pass calls write into the current page element. GetPage rebuilds a page object from
 * its source page and those differences, keeping recently read pages in a most-recent-first cache;
 * pages the caller may still hold are parked in `retired_`. Saving reorders the sections and may
 * compress the result. Loading decompresses within the memory budget, checks the whole document
 * into a fresh Data, and swaps it in only when every check passes.
 */
#include "preview/PreviewPages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <filesystem>

#include "core/TemplateContainers.h"
#include "core/XMLSerializer.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "meta/ClassInfo.h"
#include "platform/AsciiCase.h"
#include "platform/MemoryBudget.h"
#include "platform/Stream.h"
#include "platform/Texts.h"
#include "xml/XML.h"
#include "meta/FastCast.h"

namespace qpx {

namespace {

// Shared limit on object nesting: Validate fails past it, and ReadObjects stops descending at it.
constexpr int kMaxObjectDepth = 64;
// Validate refuses any document whose root element has another name.
constexpr char kPreparedRoot[] = "preparedreport";
// The order of the sections in a saved prepared report.
constexpr const char* kSectionOrder[] = {"report",         "sourcepages",  "dictionary", "picturecache",
                                         "thumbnailcache", "postprocessing", "previewpages", "outline",
                                         "anchors",        "logicalpagenumbers"};

// The whole view must be a number: "" and "12a" fail, and so do a leading space or '+', which
// from_chars does not accept; a leading '-' is accepted.
bool ParseInt(std::string_view s, long& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// A missing or malformed attribute gives `fallback` rather than failing.
long PropLong(const TqpxXMLItem& item, std::string_view name, long fallback = 0) {
  long v = 0;
  return ParseInt(item.GetProp(name), v) ? v : fallback;
}

// Commas become points first, so "12,5" reads as 12.5. Parsing goes through double, so the result
// never carries more precision than a double, and infinities and NaN are refused.
bool ParseReal(const std::string& s, long double& v) {
  if (s.empty()) return false;
  std::string t = s;
  std::replace(t.begin(), t.end(), ',', '.');
  char* end = nullptr;
  const double d = std::strtod(t.c_str(), &end);
  if (!end || *end != '\0' || !std::isfinite(d)) return false;
  v = d;
  return true;
}

// Six significant digits: 210.0 is written as "210" and 297.12345 as "297.123".
std::string RealText(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6Lg", v);
  return buf;
}

// Only True or False (compared with SameText) or "1" and "0" are accepted; any other text returns
// false and leaves `v` unchanged.
bool ParseBool(const std::string& s, bool& v) {
  if (SameText(s, "True") || s == "1") return v = true, true;
  if (SameText(s, "False") || s == "0") return v = false, true;
  return false;
}

// "page" + up to five digits: the source page index, or -1.
long SourceIndexOfName(std::string_view name) {
  // The length bounds allow "page" plus one to five characters, so "page12" gives 12. "Page3" is
  // refused because the prefix comparison is case-sensitive, and "page-1" parses to -1, which the
  // sign check rejects.
  if (name.size() < 5 || name.size() > 9 || name.substr(0, 4) != "page") return -1;
  long v = 0;
  if (!ParseInt(name.substr(4), v) || v < 0) return -1;
  return v;
}

// Only spaces are removed; Diff output is passed through this before it is stored as element text.
std::string TrimLeading(std::string s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Messages look like `<source>: element "<name>": <detail>`, with "prepared report" standing in
// for an unnamed stream; every validation failure ends here.
[[noreturn]] void Fail(const std::string& source, std::string_view element, const std::string& detail) {
  std::string where = source.empty() ? std::string("prepared report") : source;
  throw EPreparedReportError(where + ": element \"" + std::string(element) + "\": " + detail);
}

// PaperWidth and PaperHeight of a page element, when present, are real sizes in range.
void CheckPaperAttributes(const std::string& source, const TqpxXMLItem& pe, const std::string& whose,
                          const std::string& fault) {
  // An absent attribute passes. A present one must parse as a real and lie in (0,
  // kMaxPaperMillimetres], so "0" and "-5" fail.
  for (const char* attr : {"PaperWidth", "PaperHeight"}) {
    if (!pe.PropExists(attr)) continue;
    long double v = 0;
    if (!ParseReal(pe.GetProp(attr), v) || !(v > 0 && v <= TqpxPreviewPages::kMaxPaperMillimetres))
      Fail(source, pe.Name, std::string(attr) + " of " + whose + " " + fault);
  }
}

// Visits every object below `top` without recursion; nesting deeper than kMaxObjectDepth fails.
template <class Visit>
void WalkObjects(const std::string& source, TqpxXMLItem& top, Visit visit) {
  // An explicit stack of (item, depth) pairs keeps the call stack flat however deep the document
  // nests; visiting order is depth-first from the last child, not document order.
  std::vector<std::pair<TqpxXMLItem*, int>> work{{&top, 0}};
  while (!work.empty()) {
    auto [it, depth] = work.back();
    work.pop_back();
    // The children of `top` are at depth 1, so a child at depth kMaxObjectDepth + 1 fails before
    // `visit` ever sees it.
    if (depth > kMaxObjectDepth) Fail(source, it->Name, "objects nested too deeply");
    for (std::size_t k = 0; k < it->Count(); ++k) {
      TqpxXMLItem& c = (*it)[k];
      if (depth + 1 > kMaxObjectDepth) Fail(source, c.Name, "objects nested too deeply");
      visit(c);
      work.push_back({&c, depth + 1});
    }
  }
}

// The full serialised form of a source object, with its name (which prepared copies take).
std::string DescriptionOf(TqpxComponent* c) {
  // WriteComponentStr output starts with the class name, so the Name attribute is inserted right
  // after it, turning "TqpxMemoView Left=…" into "TqpxMemoView Name="…" Left=…".
  TqpxXMLSerializer ser;
  std::string s = ser.WriteComponentStr(c);
  const std::size_t cls = std::string_view(c->ClassName()).size();
  s.insert(cls, " Name=\"" + EscapeXMLValue(c->GetName()) + "\"");
  return s;
}

// The one-letter base for dictionary short names: "b" for any band, otherwise the first letter of
// the class name after a "Tqpx" prefix, lower-cased (TqpxMemoView gives "m"); an empty remainder
// gives "o".
std::string ShortBase(const TqpxComponent& c) {
  if (c.IsBand()) return "b";
  std::string name(c.ClassName());
  if (name.rfind("Tqpx", 0) == 0) name = name.substr(4);
  const char first = name.empty() ? 'o' : name[0];
  return std::string(1, AsciiLower(first));
}

}  // namespace

// ---- set-up -------------------------------------------------------------------------------------------

TqpxPreviewPages::Data::Data()
    : doc(std::make_unique<TqpxXMLDocument>()),
      pictures(std::make_unique<TqpxPictureCache>()),
      postProcessor(std::make_unique<TqpxPagesPostProcessor>()) {}

// sourcePages is emptied explicitly so the pages go before the members declared ahead of it,
// including the document.
TqpxPreviewPages::Data::~Data() {
  // Pages before the document: nothing of theirs points into it, but keep the order obvious.
  sourcePages.clear();
}

// The options are copied before NewData runs, because NewData hands TempDir and UseFileCache to
// the new document and picture cache.
TqpxPreviewPages::TqpxPreviewPages(TqpxReport* report) : TqpxCustomPreviewPages(report) {
  if (report) {
    UseFileCache = report->EngineOptions().UseFileCache;
    MaxMemSize = report->EngineOptions().MaxMemSize;
    TempDir = report->EngineOptions().TempDir;
    PagesInCache = report->PreviewOptions().PagesInCache;
  }
  d_ = NewData();
  // The outline has to be bound to the new document's outline section before anything writes to
  // it.
  Attach();
}

TqpxPreviewPages::~TqpxPreviewPages() {
  pageCache_.clear();
  retired_.clear();
}

// Every Data comes from here, for a new store, for Clear and for loading, so each one starts with
// the same root name and sections.
std::unique_ptr<TqpxPreviewPages::Data> TqpxPreviewPages::NewData() {
  auto d = std::make_unique<Data>();
  d->doc->Root().Name = kPreparedRoot;
  d->doc->TempDir = TempDir;
  // pagesItem points at the "previewpages" child; GetCount and PageItem read through it, so it
  // must be valid for the whole life of the Data.
  d->pagesItem = d->doc->Root().FindItem("previewpages");
  d->doc->Root().FindItem("outline");
  d->doc->Root().FindItem("anchors");
  d->doc->Root().FindItem("logicalpagenumbers");
  d->pictures->SetUseFileCache(UseFileCache);
  d->pictures->SetTempDir(TempDir);
  // Replaces the post-processor made by the Data constructor with one built from this store's
  // report.
  d->postProcessor = std::make_unique<TqpxPagesPostProcessor>(Report());
  return d;
}

// Must be called after every replacement of `d_`, because the outline section belongs to the
// document being replaced. The callback reports the current page as 0 before any page exists.
void TqpxPreviewPages::Attach() {
  outline_.Attach(&Section("outline"), [this] { return curPage_ < 0 ? 0 : curPage_; });
}

// Dereferences FindItem's result directly; NewData and Validate call FindItem on the sections this
// file reads, so they are in place before Section is used.
TqpxXMLItem& TqpxPreviewPages::Section(std::string_view name) { return *d_->doc->Root().FindItem(name); }

// Lets a report build this store type from itself; each store made this way reads its options from
// that report.
void RegisterPreviewPages() {
  RegisterPreviewPagesFactory([](TqpxReport& r) { return std::make_unique<TqpxPreviewPages>(&r); });
}

// Built once on first use and shared by every store: ReadPage and ReadObjects fall back to it when
// a picture index finds nothing in the cache.
std::shared_ptr<const Picture> TqpxPreviewPages::PlaceholderPicture() {
  static const std::shared_ptr<const Picture> placeholder = [] {
    // A grey box with a red cross: visibly a picture that could not be shown.
    auto p = std::make_shared<Picture>(16, 16, 0xE0E0E0FFu);
    // Draws both diagonals of the 16 by 16 box: (i, i) and (15 - i, i).
    for (int i = 0; i < 16; ++i) {
      p->SetPixel(i, i, RGBColor(200, 0, 0));
      p->SetPixel(15 - i, i, RGBColor(200, 0, 0));
    }
    return p;
  }();
  return placeholder;
}

// ---- the page cache -------------------------------------------------------------------------------------

void TqpxPreviewPages::ClearPageCache() {
  // The page returned last may still be in its caller's hands: it lives until the next clear.
  std::unique_ptr<TqpxReportPage> keep;
  // Only the page returned last is kept, moved into `retired_`; every other cached and retired
  // page is destroyed.
  for (auto& c : pageCache_)
    if (c.index == lastReturned_) keep = std::move(c.page);
  pageCache_.clear();
  retired_.clear();
  if (keep) retired_.push_back(std::move(keep));
  // With no locked page and no last-returned page, GetPage's eviction can again remove any page.
  lockedPage_ = -1;
  lastReturned_ = -1;
}

// Used after writing to a page so the next GetPage rebuilds it from its element. The old object is
// retired rather than freed, because a caller may still hold it.
void TqpxPreviewPages::DropCachedPage(int index) {
  for (auto it = pageCache_.begin(); it != pageCache_.end(); ++it) {
    if (it->index != index) continue;
    // The caller may still hold it: keep the object until the cache is cleared.
    retired_.push_back(std::move(it->page));
    pageCache_.erase(it);
    // `retired_` is bounded like the cache: with PagesInCache 1 the bound is 2, and the oldest
    // retired page is freed first.
    if (retired_.size() > static_cast<std::size_t>(std::max(PagesInCache, 2))) retired_.erase(retired_.begin());
    return;
  }
}

// A locked page keeps the front slot in GetPage and is never evicted until UnlockPage.
void TqpxPreviewPages::LockPage(int index) {
  std::lock_guard lock(readLock_);
  lockedPage_ = index;
}

void TqpxPreviewPages::UnlockPage() {
  std::lock_guard lock(readLock_);
  lockedPage_ = -1;
}

// One page per child of the "previewpages" section.
int TqpxPreviewPages::GetCount() { return static_cast<int>(d_->pagesItem->Count()); }

// Returns null outside 0..GetCount()-1; the callers rely on that as their range check.
TqpxXMLItem* TqpxPreviewPages::PageItem(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return d_->pagesItem->Items(static_cast<std::size_t>(index));
}

// Brings a page element's subtree back after the document unloaded it to the file cache.
void TqpxPreviewPages::EnsureLoaded(TqpxXMLItem& item) {
  if (!item.Loaded) d_->doc->LoadItem(item);
}

// Pages currently held only in the file cache.
int TqpxPreviewPages::UnloadedPageCount() {
  int n = 0;
  for (std::size_t i = 0; i < d_->pagesItem->Count(); ++i)
    if (!(*d_->pagesItem)[i].Loaded) ++n;
  return n;
}

// `pageCache_` is ordered from most to least recently used; a hit moves to the front and a miss is
// read and inserted there.
TqpxComponent* TqpxPreviewPages::GetPage(int index) {
  std::lock_guard lock(readLock_);
  TqpxXMLItem* item = PageItem(index);
  if (!item) return nullptr;
  for (auto it = pageCache_.begin(); it != pageCache_.end(); ++it) {
    if (it->index != index) continue;
    // To the front, or behind a locked page that holds the front.
    auto dest = pageCache_.begin();
    // When the locked page holds the front slot, the hit goes second instead. The `dest != it`
    // test covers the locked page itself being the one asked for.
    if (lockedPage_ >= 0 && dest->index == lockedPage_ && dest != it) ++dest;
    // splice relinks the node without invalidating `it`, so `it->page` is still valid on the next
    // line.
    pageCache_.splice(dest, pageCache_, it);
    lastReturned_ = index;
    return it->page.get();
  }
  // Cache miss: the element has to be loaded before its children can be read.
  EnsureLoaded(*item);
  std::unique_ptr<TqpxReportPage> page = ReadPage(*item);
  TqpxReportPage* result = page.get();
  auto dest = pageCache_.begin();
  // Same placement rule as for hits; an empty cache simply takes the page at the front.
  if (lockedPage_ >= 0 && dest != pageCache_.end() && dest->index == lockedPage_) ++dest;
  pageCache_.insert(dest, CachedPage{index, std::move(page)});
  // Never the page just read, the one returned before it, or the locked one: a caller may hold
  // them. At least two pages stay.
  const std::size_t limit = static_cast<std::size_t>(std::max(PagesInCache, 2));
  // Three pages are never evicted: the one just read, the one returned by the previous call, and
  // the locked one.
  auto kept = [&](int i) { return i == index || i == lockedPage_ || i == lastReturned_; };
  // With PagesInCache 5 at most five pages stay; with 0 or 1 the bound is 2. When every remaining
  // candidate is protected the loop stops, leaving the cache above the bound.
  while (pageCache_.size() > limit) {
    // The least recently used page is at the back; protected pages are stepped over toward the
    // front.
    auto victim = std::prev(pageCache_.end());
    while (victim != pageCache_.begin() && kept(victim->index)) --victim;
    if (kept(victim->index)) break;
    TqpxXMLItem* vi = PageItem(victim->index);
    pageCache_.erase(victim);
    // The evicted page's element is written out to the file cache only when file caching is on,
    // the element may be unloaded, is loaded, is not edited, and no report is running. The page
    // object itself is freed here without being retired.
    if (vi && UseFileCache && vi->Unloadable && vi->Loaded && !vi->Modified && !Run.Running) d_->doc->UnloadItem(*vi);
  }
  // Recorded so the next call will not evict the page returned now.
  lastReturned_ = index;
  return result;
}

// ---- reading pages ----------------------------------------------------------------------------------------

std::unique_ptr<TqpxReportPage> TqpxPreviewPages::ReadPage(TqpxXMLItem& pageItem) {
  // Builds one page from its element. A whole-page element is read as it stands; otherwise the
  // page starts as its source page and the element's children are added onto it.
  auto page = std::make_unique<TqpxReportPage>();
  // Cleared before reading, so state left by the previous page read does not carry into this one.
  d_->postProcessor->ResetSuppressed();
  // Whole-page elements come from ModifyPage, AddEmptyPage and AddFrom. Their picture views carry
  // only an image index, which is resolved here; index 0 means no picture.
  if (pageItem.Name == "TqpxReportPage") {
    TqpxXMLSerializer ser;
    ser.ReadRootComponent(page.get(), &pageItem);
    for (TqpxComponent* c : std::vector<TqpxComponent*>(page->AllObjects()))
      if (auto* pv = dynamic_cast<TqpxPictureView*>(c); pv && pv->GetImageIndex() > 0) {
        auto pic = d_->pictures->GetSharedPicture(cgOriginal, pv->GetImageIndex());
        pv->SetPicture(pic ? pic : PlaceholderPicture());
      }
    return page;
  }
  // A name that is not "pageN", or one naming a source page that does not exist, yields an empty
  // page rather than an error.
  const long n = SourceIndexOfName(pageItem.Name);
  if (n < 0 || n >= static_cast<long>(d_->sourcePages.size())) return page;
  TqpxReportPage& src = *d_->sourcePages[static_cast<std::size_t>(n)];
  // Assign without writing the same source page again for every page.
  std::vector<std::string>& written = d_->sourcePageXML;
  // One cached XML string per source page. A size mismatch means source pages were added, so every
  // entry is reset; AddSourcePage and Finish clear the cache outright.
  if (written.size() != d_->sourcePages.size()) written.assign(d_->sourcePages.size(), std::string());
  std::string& xml = written[static_cast<std::size_t>(n)];
  // A source page is serialised once and then loaded for every page built from it.
  if (xml.empty()) {
    MemoryStream out;
    src.SaveToStream(out, false, true, true);
    xml = out.TakeData();
  }
  {
    MemoryStream in(xml);
    page->LoadFromStream(in);
  }
  // Only element text longer than 10 characters is taken to carry paper attributes. Each attribute
  // that is missing or does not parse keeps the source page's value.
  if (pageItem.Text.size() > 10) {
    long double w = page->GetPaperWidth(), h = page->GetPaperHeight();
    long double v = 0;
    if (ParseReal(pageItem.GetProp("PaperWidth"), v)) w = v;
    if (ParseReal(pageItem.GetProp("PaperHeight"), v)) h = v;
    long size = PropLong(pageItem, "PaperSize", page->GetPaperSize());
    page->SetSizeAndDimensions(static_cast<int>(size), w, h);
  }
  // The element's children, the differences written by WriteObject, are added onto the page.
  ReadObjects(pageItem, page.get(), *page);
  return page;
}

// Reads the elements below `item` breadth first. An element named by a dictionary short name is
// read as its source description with the element's attributes applied on top; any other element
// name is taken as a class name.
void TqpxPreviewPages::ReadObjects(TqpxXMLItem& item, TqpxComponent* parent, TqpxReportPage& page) {
  (void)page;
  TqpxXMLSerializer ser;
  ser.Owner = parent;
  TqpxReport* report = Report();
  struct Work {
    TqpxXMLItem* item;
    TqpxComponent* parent;
    int depth;
  };
  // Breadth first, so copies of one object are met in page order (runs of duplicates).
  std::deque<Work> work{{&item, parent, 0}};
  // Each work entry pairs an element with the object its children must be read into.
  while (!work.empty()) {
    Work w = work.front();
    work.pop_front();
    for (std::size_t i = 0; i < w.item->Count(); ++i) {
      TqpxXMLItem& child = (*w.item)[i];
      TqpxComponent* obj = nullptr;
      if (TqpxDictionary::Source* s = d_->dictionary.Find(child.Name)) {
        // Every copy of a source object starts from its description: parse that once.
        if (!s->Plan || s->Plan->Text() != s->Description) s->Plan = ser.CompileComponentStr(s->Description);
        // `true` asks the serializer to read the object into `w.parent`; the compiled Plan is
        // reused for every copy while the description text stays the same.
        obj = ser.ReadComponentStr(w.parent, *s->Plan, child.Text, true);
      } else {
        // Element name plus attribute text make up a complete component string.
        obj = ser.ReadComponentStr(w.parent, child.Name + " " + child.Text, true);
      }
      // An element that produces no object is skipped, and its subtree with it.
      if (!obj) continue;
      // Ties the object to its element, which is how ModifyObject later finds what to rewrite.
      obj->SetSerializedItem(&child);
      if (auto* view = dynamic_cast<TqpxView*>(obj); view && report) {
        // Post-processed content is restored from the dictionary. When LoadContentFromDictionary
        // returns true, the object is deleted again and its children are never read.
        if (TqpxPostMacrosItem* mi = d_->postProcessor->GetMacroList(view->GetName());
            mi && view->IsPostProcessAllowed()) {
          if (view->LoadContentFromDictionary(*report, mi)) {
            w.parent->DeleteChild(obj);
            continue;
          }
        }
      }
      // Pictures resolve by index the same way ReadPage does for whole pages.
      if (auto* pv = dynamic_cast<TqpxPictureView*>(obj); pv && pv->GetImageIndex() > 0) {
        auto pic = d_->pictures->GetSharedPicture(cgOriginal, pv->GetImageIndex());
        pv->SetPicture(pic ? pic : PlaceholderPicture());
      }
      // Children of elements at the depth limit are dropped without an error; Validate has already
      // failed any document that reaches it.
      if (child.Count() > 0 && w.depth + 1 < kMaxObjectDepth) work.push_back({&child, obj, w.depth + 1});
    }
  }
}

// Gives the paper size scaled by qp01cm and rounded half to even, or 0 by 0 for a bad index. A
// page built from a source page is answered from the source page and the element's attributes,
// without reading any objects.
void TqpxPreviewPages::GetPageSize(int index, long double& width, long double& height) {
  std::lock_guard lock(readLock_);
  width = height = 0;
  TqpxXMLItem* item = PageItem(index);
  if (!item) return;
  const long n = SourceIndexOfName(item->Name);
  if (n >= 0 && n < static_cast<long>(d_->sourcePages.size())) {
    const TqpxReportPage& src = *d_->sourcePages[static_cast<std::size_t>(n)];
    width = RoundHalfEven(src.GetPaperWidth() * qp01cm);
    height = RoundHalfEven(src.GetPaperHeight() * qp01cm);
    if (item->Text.size() > 10) {
      long double v = 0;
      if (ParseReal(item->GetProp("PaperWidth"), v)) width = RoundHalfEven(v * qp01cm);
      if (ParseReal(item->GetProp("PaperHeight"), v)) height = RoundHalfEven(v * qp01cm);
    }
    return;
  }
  // Only whole-page elements need the page object to be read.
  if (auto* page = dynamic_cast<TqpxReportPage*>(GetPage(index))) {
    width = RoundHalfEven(page->GetPaperWidth() * qp01cm);
    height = RoundHalfEven(page->GetPaperHeight() * qp01cm);
  }
}

// Draws the page background, then each visible object, offset by the page's left and top margins;
// the read lock is held for the whole call.
void TqpxPreviewPages::DrawPage(int index, Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                                long double offsetY, bool highlightEditable) {
  std::lock_guard lock(readLock_);
  auto* page = dynamic_cast<TqpxReportPage*>(GetPage(index));
  if (!page) return;
  // With mirrored margins, odd indexes (the second, fourth and later pages) swap left and right
  // margins while drawing. The page object is cached and shared, so the swap is undone at the end.
  const bool swap = page->MirrorMargins && index % 2 == 1;
  const long double savedLeft = page->GetLeftMargin(), savedRight = page->GetRightMargin();
  if (swap) {
    page->SetLeftMargin(savedRight);
    page->SetRightMargin(savedLeft);
  }
  // Screen drawing is clipped to the paper rectangle; printers draw unclipped.
  if (!canvas.IsPrinter()) {
    // Continuous coordinates: the right and bottom edges are already exclusive.
    canvas.PushClip(RectD{static_cast<double>(offsetX), static_cast<double>(offsetY),
                          static_cast<double>(RoundHalfEven(page->GetPaperWidth() * qp01cm) * scaleX + offsetX),
                          static_cast<double>(RoundHalfEven(page->GetPaperHeight() * qp01cm) * scaleY + offsetY)});
  }
  page->Draw(canvas, scaleX, scaleY, offsetX, offsetY);
  // The origin of the printable area; object positions are relative to it.
  const long double ox = offsetX + page->GetLeftMargin() * qp01cm * scaleX;
  const long double oy = offsetY + page->GetTopMargin() * qp01cm * scaleY;
  const long double devW = canvas.DeviceWidth(), devH = canvas.DeviceHeight();
  // Memos need the total page count for their macros.
  const int total = GetCount();
  for (TqpxComponent* c : std::vector<TqpxComponent*>(page->AllObjects())) {
    auto* view = dynamic_cast<TqpxView*>(c);
    if (!view || !view->GetVisible()) continue;
    const TqpxVisibilityType need = canvas.IsPrinter() ? vsPrint : vsPreview;
    if (!view->GetVisibility().Contains(need)) continue;
    long double h = view->GetHeight();
    // Objects far outside the canvas are not drawn at all.
    const long double l = ox + (view->AbsLeft() - 20) * scaleX, t = oy + (view->AbsTop() - 20) * scaleY;
    // The culling box is the object's rectangle widened on every side. Only an object wholly
    // outside the canvas is skipped.
    const long double r = ox + (view->AbsLeft() + view->GetWidth() + 20) * scaleX;
    const long double b = oy + (view->AbsTop() + h + 20) * scaleY;
    // A canvas without a size (a recording) shows everything.
    if (devW > 0 && devH > 0 && (r < 0 || b < 0 || l > devW || t > devH)) continue;
    // Memos get the page total, copy number and post-processing macros just before they draw,
    // because one page object serves every copy.
    if (auto* memo = dynamic_cast<TqpxCustomMemoView*>(view)) {
      memo->TotalPages = total;
      memo->CopyNo = CopyNo;
      memo->ExtractMacros(&PostProcessor());
    }
    view->Draw(canvas, scaleX, scaleY, ox, oy);
    // Objects that may be edited in the preview get a highlight frame over what was just drawn.
    if (highlightEditable && view->GetEditable().Contains(ferAllowInPreview))
      view->DrawHighlight(canvas, scaleX, scaleY, ox, oy, RGBColor(0, 0, 255));
  }
  if (!canvas.IsPrinter()) canvas.PopClip();
  // Restores the margins swapped above so later reads of the cached page see the real values.
  if (swap) {
    page->SetLeftMargin(savedLeft);
    page->SetRightMargin(savedRight);
  }
}

// ---- building -----------------------------------------------------------------------------------------------

void TqpxPreviewPages::Clear() {
  // Drops every page, cached or retired, and starts a new document. The run counters are reset and
  // AddPageAction returns to writing over.
  pageCache_.clear();
  retired_.clear();
  lockedPage_ = lastReturned_ = -1;
  lastPictures_.clear();
  d_ = NewData();
  Attach();
  curPage_ = -1;
  xmlSize_ = 0;
  lastY_ = 0;
  logicalPageN_ = 0;
  passFirstLogical_ = 0;
  firstPageIndex_ = -1;
  AddPageAction = apWriteOver;
}

// Re-reads the report's options and applies them to the current document and picture cache; pages
// already written are left untouched.
void TqpxPreviewPages::Initialize() {
  if (TqpxReport* r = Report()) {
    UseFileCache = r->EngineOptions().UseFileCache;
    MaxMemSize = r->EngineOptions().MaxMemSize;
    TempDir = r->EngineOptions().TempDir;
    PagesInCache = r->PreviewOptions().PagesInCache;
  }
  d_->doc->TempDir = TempDir;
  d_->pictures->SetUseFileCache(UseFileCache);
  d_->pictures->SetTempDir(TempDir);
}

// Ends a run: the cache and the source page XML are dropped, and the links from source copies to
// their template objects made by RegisterSource are cut.
void TqpxPreviewPages::Finish() {
  ClearPageCache();
  d_->sourcePageXML.clear();
  Run.Running = false;
  for (auto& page : d_->sourcePages)
    for (TqpxComponent* c : std::vector<TqpxComponent*>(page->AllObjects())) c->SetOriginalComponent(nullptr);
  d_->pictures->BuildFinished();
  lastPictures_.clear();
}

// Gives a source copy a dictionary entry under the long name "Page<index>.<object name>" and a
// unique short name built from ShortBase, with the copy's full description. Both the copy and the
// template get the short name as their alias, and WriteObject later finds the source through that
// alias.
void TqpxPreviewPages::RegisterSource(TqpxComponent* templ, TqpxComponent* copy, int sourceIndex) {
  const std::string sourceName = "Page" + std::to_string(sourceIndex) + "." + copy->GetName();
  const std::string shortName = d_->dictionary.AddUnique(ShortBase(*copy), sourceName, copy);
  if (TqpxDictionary::Source* s = d_->dictionary.Find(shortName)) s->Description = DescriptionOf(copy);
  copy->SetAliasName(shortName);
  if (templ) {
    templ->SetAliasName(shortName);
    copy->SetOriginalComponent(templ);
  }
}

namespace {
// The copy keeps no data binding and no picture bytes (prepared objects carry their own).
void StripCopy(TqpxComponent* c) {
  // Copies keep no data binding and no picture of their own: prepared objects store their own
  // content, and pictures go to the cache by index.
  if (auto* v = dynamic_cast<TqpxView*>(c)) {
    v->SetDataField({});
    v->SetDataSetName({});
    v->SetDataSet(nullptr);
  }
  if (auto* pv = dynamic_cast<TqpxPictureView*>(c)) {
    pv->ClearPicture();
    pv->IsPictureStored = false;
  }
}
}  // namespace

// Makes a stored copy of a report page to serve as a source page. Objects without csPreviewVisible
// are removed; the rest are stripped and registered against their template objects.
void TqpxPreviewPages::AddSourcePage(TqpxReportPage* page) {
  if (!page) return;
  auto copy = std::make_unique<TqpxReportPage>();
  copy->AssignAll(*page);
  const int index = static_cast<int>(d_->sourcePages.size());
  std::vector<TqpxComponent*> from(page->AllObjects());
  std::vector<TqpxComponent*> to(copy->AllObjects());
  std::vector<TqpxComponent*> drop;
  // Original and copy objects are paired by their position in the two AllObjects lists.
  for (std::size_t i = 0; i < to.size(); ++i) {
    TqpxComponent* c = to[i];
    if (!c->HasStyle(csPreviewVisible)) {
      drop.push_back(c);
      continue;
    }
    StripCopy(c);
  }
  // Objects inside a dropped one go with it.
  for (auto it = drop.rbegin(); it != drop.rend(); ++it)
    if ((*it)->GetParent()) (*it)->GetParent()->DeleteChild(*it);
  std::vector<TqpxComponent*> kept(copy->AllObjects());
  std::size_t j = 0;
  // `to` still lists the objects from before deletion, so its positions still line up with `from`.
  // `kept` is walked in step to find each survivor's template.
  for (std::size_t i = 0; i < to.size() && j < kept.size(); ++i) {
    if (to[i] != kept[j]) continue;
    RegisterSource(i < from.size() ? from[i] : nullptr, kept[j], index);
    ++j;
  }
  // The page and its copy both get the source index as their alias; AddPage reads that alias to
  // reuse this source page for later pages.
  copy->SetAliasName(std::to_string(index));
  page->SetAliasName(std::to_string(index));
  d_->sourcePages.push_back(std::move(copy));
  // The cached XML of source pages is stale once one is added.
  d_->sourcePageXML.clear();
}

// Adds to the newest source page a copy of an object that was not there, under a fresh name, and
// registers it as a source.
void TqpxPreviewPages::AddToSourcePage(TqpxComponent* obj) {
  if (!obj || d_->sourcePages.empty()) return;
  const ClassInfo* info = Registry().Find(obj->ClassName());
  std::unique_ptr<Object> made = info ? info->Create() : nullptr;
  auto* comp = dynamic_cast<TqpxComponent*>(made.get());
  if (!comp) return;
  made.release();
  std::unique_ptr<TqpxComponent> copy(comp);
  // Containers are copied without their properties, and their description is cut down to the class
  // name below.
  if (!obj->HasStyle(csContainer)) copy->Assign(*obj);
  StripCopy(copy.get());
  TqpxReportPage& last = *d_->sourcePages.back();
  TqpxComponent* inserted = last.InsertChild(std::move(copy));
  inserted->SetName("");
  std::string name = std::string(ShortBase(*inserted)) + "run";
  // Takes the first free number: for a memo the names tried are "mrun1", then "mrun2", and so on.
  for (int n = 1;; ++n)
    if (!last.FindObject(name + std::to_string(n))) {
      inserted->SetName(name + std::to_string(n));
      break;
    }
  // Registering with the original `obj` as template links the original to the new short name.
  RegisterSource(obj, inserted, static_cast<int>(d_->sourcePages.size()) - 1);
  d_->sourcePageXML.clear();
  if (obj->HasStyle(csContainer))
    if (TqpxDictionary::Source* s = d_->dictionary.Find(inserted->GetAliasName()))
      s->Description = std::string(inserted->ClassName());
}

// Every page except the current one becomes unloadable, and the loaded ones with children are
// written out to the file cache now.
void TqpxPreviewPages::UnloadPages() {
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    if (i == curPage_) continue;
    TqpxXMLItem& item = (*d_->pagesItem)[static_cast<std::size_t>(i)];
    item.Unloadable = true;
    if (item.Loaded && item.Count() > 0) d_->doc->UnloadItem(item);
  }
}

// Throws when there is no current page.
TqpxXMLItem& TqpxPreviewPages::CurPageItem() {
  TqpxXMLItem* item = PageItem(curPage_);
  if (!item) throw Exception("prepared pages: no current page to write on");
  // Never append to an unloaded element: its subtree would be lost.
  EnsureLoaded(*item);
  return *item;
}

// Starts the next page of a run, either writing over an existing element or appending a new one.
void TqpxPreviewPages::AddPage(TqpxReportPage* page) {
  if (!page) return;
  // `xmlSize_` estimates the bytes written since the last unload. With MaxMemSize 10 the threshold
  // is 10 × 1024 × 1024 = 10485760.
  if (UseFileCache && xmlSize_ > static_cast<std::int64_t>(MaxMemSize) * 1024 * 1024) {
    UnloadPages();
    xmlSize_ = 0;
  }
  ++curPage_;
  // An existing page is reused unless AddPageAction asks to add, and it is loaded so objects can
  // be appended to it.
  if (curPage_ < GetCount() && AddPageAction != apAdd) {
    CurPageItem();
  } else {
    long source = -1;
    long parsed = 0;
    // A page whose alias is a valid source index reuses that source page; otherwise the page is
    // registered as a new source page.
    if (ParseInt(page->GetAliasName(), parsed) && parsed >= 0 && parsed < static_cast<long>(d_->sourcePages.size()))
      source = parsed;
    if (source < 0) {
      AddSourcePage(page);
      source = static_cast<long>(d_->sourcePages.size()) - 1;
    }
    // The element is named "page<source>", which is how ReadPage and GetPageSize find the source
    // page.
    TqpxXMLItem* item = d_->pagesItem->Add("page" + std::to_string(source));
    const TqpxReportPage& src = *d_->sourcePages[static_cast<std::size_t>(source)];
    // Paper size is stored on the element only when it differs from the source page by more than
    // 0.001.
    if (std::fabs(page->GetPaperWidth() - src.GetPaperWidth()) > 0.001L ||
        std::fabs(page->GetPaperHeight() - src.GetPaperHeight()) > 0.001L) {
      item->SetProp("PaperSize", std::to_string(page->GetPaperSize()));
      item->SetProp("PaperWidth", RealText(page->GetPaperWidth()));
      item->SetProp("PaperHeight", RealText(page->GetPaperHeight()));
    }
    // From the third page on, elements are created unloadable; the first two never are.
    if (GetCount() > 2) item->Unloadable = true;
    curPage_ = GetCount() - 1;
  }
  // Every call leaves AddPageAction at apWriteOver, so a following add must be asked for again.
  AddPageAction = apWriteOver;
}

int TqpxPreviewPages::AddPicture(const Picture* picture) { return d_->pictures->AddPicture(picture); }

std::shared_ptr<const Picture> TqpxPreviewPages::GetPicture(int index) {
  return d_->pictures->GetSharedPicture(cgOriginal, index);
}

// Writes one object and its children under `parent`. An invisible object, or one without
// csPreviewVisible, is skipped together with its children.
void TqpxPreviewPages::WriteObject(TqpxComponent* obj, TqpxXMLItem& parent, bool wholePage) {
  if (!obj->GetVisible() || !obj->HasStyle(csPreviewVisible)) return;
  auto* view = meta::FastCast<TqpxView>(obj);
  // Post-processed content is put into the dictionary only for diff writes; whole-page writes keep
  // the content in the object.
  if (view && Report() && view->IsPostProcessAllowed() && !wholePage)
    view->SaveContentToDictionary(*Report(), *d_->postProcessor);
  const TqpxDictionary::Source* src = nullptr;
  // The object's alias selects its dictionary source; whole-page writes always store full objects.
  if (!wholePage && !obj->GetAliasName().empty()) src = d_->dictionary.Find(obj->GetAliasName());
  int imageIndex = 0;
  auto* pv = meta::FastCast<TqpxPictureView>(obj);
  // `lastPictures_` remembers, per object, the last picture pointer and its cache index. The same
  // picture again reuses the index, so a repeated logo enters the cache once; index 0 means not
  // stored yet.
  if (pv && pv->GetPicture()) {
    // A picture that stayed the same since this object last stored it (a logo) is stored once.
    LastPicture& last = lastPictures_[obj];
    if (last.picture != pv->GetPicture() || last.index == 0) {
      last.picture = pv->GetPicture();
      last.index = d_->pictures->AddPicture(pv->GetPicture().get());
    }
    imageIndex = last.index;
  }
  std::string text;
  TqpxXMLItem* item;
  // Without a source, the element is named by class and holds every property. Picture flags are
  // switched for the call so the image index is written instead of the picture, then restored.
  if (!src) {
    item = parent.Add(std::string(obj->ClassName()));
    if (pv) {
      const bool savedStored = pv->IsPictureStored, savedIndexStored = pv->IsImageIndexStored;
      const int savedIndex = pv->GetImageIndex();
      pv->IsPictureStored = false;
      pv->IsImageIndexStored = true;
      pv->SetImageIndex(imageIndex);
      text = obj->AllDiff(nullptr);
      pv->IsPictureStored = savedStored;
      pv->IsImageIndexStored = savedIndexStored;
      pv->SetImageIndex(savedIndex);
    } else {
      text = obj->AllDiff(nullptr);
    }
  } else {
    // With a source, the element is named by the short name and holds only the differences from
    // the source object.
    item = parent.Add(obj->GetAliasName());
    // In the first pass of a double pass only the base class's differences are written.
    if (Run.DoublePass && !Run.FinalPass) text = obj->TqpxComponent::Diff(*src->Object);
    else if (obj->HasStyle(csDefaultDiff)) text = obj->AllDiff(src->Object);
    else text = obj->Diff(*src->Object);
    // The image index is appended because the difference from the source never contains it.
    if (pv) text += " ImageIndex=\"" + std::to_string(imageIndex) + "\"";
  }
  item->Text = TrimLeading(std::move(text));
  // A rough size estimate per element, compared in AddPage against MaxMemSize.
  xmlSize_ += static_cast<std::int64_t>(item->Name.size() + item->Text.size() + 16 + sizeof(TqpxXMLItem));
  for (TqpxComponent* child : obj->Objects().ToVector()) WriteObject(child, *item, wholePage);
}

// Writes an object onto the current page; nothing happens before the first AddPage. The page is
// left marked unmodified, and its cached object is dropped so the next read shows the new element.
void TqpxPreviewPages::AddObject(TqpxComponent* obj) {
  if (!obj || curPage_ < 0) return;
  TqpxXMLItem& page = CurPageItem();
  WriteObject(obj, page, page.Name == "TqpxReportPage");
  page.Modified = false;
  DropCachedPage(curPage_);
}

// ---- positions, cut and paste -------------------------------------------------------------------------------------

int TqpxPreviewPages::GetCurPosition() {
  // The number of top-level elements on the current page, the position that CutObjects and
  // DeleteObjects take later; 0 when there is no page.
  if (curPage_ < 0) return 0;
  return static_cast<int>(CurPageItem().Count());
}

// Moves the current page's elements from `position` to the end into a "cutted" section. The loop
// ends only because AddItem takes each element off the page.
void TqpxPreviewPages::CutObjects(int position) {
  if (curPage_ < 0) return;
  TqpxXMLItem& page = CurPageItem();
  TqpxXMLItem& cut = Section("cutted");
  while (position >= 0 && static_cast<std::size_t>(position) < page.Count())
    cut.AddItem(page.Items(static_cast<std::size_t>(position)));
  DropCachedPage(curPage_);
}

// Moves the cut elements back onto the current page, offset so the first one lands at (x, y).
// Example: first l = 10, t = 50, pasted at x = 0, y = 200 gives dx = −10, cleared to 0 because x
// is 0, and dy = 150, so each t grows by 150.
void TqpxPreviewPages::PasteObjects(long double x, long double y) {
  const long at = d_->doc->Root().Find("cutted");
  if (at < 0 || curPage_ < 0) return;
  TqpxXMLItem& cut = d_->doc->Root()[static_cast<std::size_t>(at)];
  if (cut.Count() > 0) {
    TqpxXMLItem& first = cut[0];
    long double l = 0, t = 0;
    ParseReal(first.GetProp("l"), l);
    ParseReal(first.GetProp("t"), t);
    long double dx = x - l, dy = y - t;
    const TqpxDictionary::Source* s = d_->dictionary.Find(first.Name);
    // Null bands are never shifted sideways.
    const bool nullBand = first.Name == "TqpxNullBand" || (s && s->Object && s->Object->IsNullBand());
    if (nullBand || (dx < 0 && x == 0)) dx = 0;
    TqpxXMLItem& page = CurPageItem();
    while (cut.Count() > 0) {
      TqpxXMLItem& it = cut[0];
      long double v = 0;
      if (dx != 0) {
        ParseReal(it.GetProp("l"), v);
        it.SetProp("l", RealText(v + dx));
      }
      v = 0;
      // An element without its own top takes the source object's top before the shift.
      if (!ParseReal(it.GetProp("t"), v)) {
        if (const TqpxDictionary::Source* src = d_->dictionary.Find(it.Name); src && src->Object)
          v = src->Object->GetTop();
      }
      it.SetProp("t", RealText(v + dy));
      page.AddItem(&it);
    }
  }
  // The section is removed even when it held nothing.
  d_->doc->Root().Delete(static_cast<std::size_t>(at));
  DropCachedPage(curPage_);
}

// Deletes from the end until `position` elements remain: with 7 elements and position 4, three are
// removed.
void TqpxPreviewPages::DeleteObjects(int position) {
  if (curPage_ < 0) return;
  TqpxXMLItem& page = CurPageItem();
  while (position >= 0 && static_cast<std::size_t>(position) < page.Count()) page.Delete(page.Count() - 1);
  DropCachedPage(curPage_);
}

// Returns the lowest band bottom (top + height) on the current page, ignoring page footers and
// overlays. The element's attributes are read first, falling back to the source band's values.
long double TqpxPreviewPages::GetLastY(long double columnPosition) {
  long double result = 0;
  if (curPage_ >= 0) {
    TqpxXMLItem& page = CurPageItem();
    for (std::size_t i = 0; i < page.Count(); ++i) {
      TqpxXMLItem& it = page[i];
      const TqpxDictionary::Source* s = d_->dictionary.Find(it.Name);
      const TqpxComponent* band = s ? s->Object : nullptr;
      if (!band || !band->IsBand()) continue;
      const std::string_view cls = band->ClassName();
      if (cls == "TqpxPageFooter" || cls == "TqpxOverlay") continue;
      const bool pageWide = cls == "TqpxPageHeader" || cls == "TqpxReportTitle";
      long double l = band->GetLeft(), t = band->GetTop(), h = band->GetHeight();
      ParseReal(it.GetProp("l"), l);
      ParseReal(it.GetProp("t"), t);
      ParseReal(it.GetProp("h"), h);
      // With a column position, only bands at that left edge count; page headers and report titles
      // count in every column. Example: column 95, bands at left 0 and 95 with bottoms 40 and 120:
      // a page header at 0 gives 40, the band at 95 gives 120, so the result is 120.
      if (columnPosition != 0 && !pageWide && std::fabs(l - columnPosition) > 0.001L) continue;
      result = std::max(result, t + h);
    }
  }
  // Nothing found falls back to `lastY_`, which AddFrom sets from the appended store.
  if (result == 0 && lastY_ != 0) result = lastY_;
  return result;
}

// True when the band's short name is among the current page's top-level elements, or when any page
// footer or column footer is already there. Elements with no dictionary source are ignored.
bool TqpxPreviewPages::BandExists(TqpxBand* band) {
  if (!band || curPage_ < 0) return false;
  TqpxXMLItem& page = CurPageItem();
  const std::string_view cls = band->ClassName();
  for (std::size_t i = 0; i < page.Count(); ++i) {
    const TqpxDictionary::Source* s = d_->dictionary.Find(page[i].Name);
    const TqpxComponent* b = s ? s->Object : nullptr;
    if (!b) continue;
    if (band->GetAliasName() == page[i].Name) return true;
    if ((cls == "TqpxPageFooter" || cls == "TqpxColumnFooter") && b->ClassName() == cls) return true;
  }
  return false;
}

// ---- double pass and logical numbers -------------------------------------------------------------------------------

void TqpxPreviewPages::BeginPass() {
  // Remembers the current page, its element count, the outline size and the logical numbers count,
  // which ClearFirstPassPages truncates back to.
  firstPageIndex_ = curPage_;
  firstObjectIndex_ = curPage_ >= 0 ? static_cast<int>(CurPageItem().Count()) : 0;
  firstOutlineIndex_ = static_cast<int>(Section("outline").Count());
  logicalPageN_ = 0;
  passFirstLogical_ = static_cast<int>(Section("logicalpagenumbers").Count());
}

// Undoes a first pass: pages after the starting page are deleted, the starting page is cut back to
// its remembered element count, and the outline to its remembered size. Before any page everything
// goes.
void TqpxPreviewPages::ClearFirstPassPages() {
  ClearPageCache();
  TqpxXMLItem& pages = *d_->pagesItem;
  if (firstPageIndex_ < 0) {
    pages.Clear();
    Section("outline").Clear();
  } else {
    while (static_cast<int>(pages.Count()) > firstPageIndex_ + 1) pages.Delete(pages.Count() - 1);
    TqpxXMLItem& page = pages[static_cast<std::size_t>(firstPageIndex_)];
    EnsureLoaded(page);
    while (static_cast<int>(page.Count()) > firstObjectIndex_) page.Delete(page.Count() - 1);
    TqpxXMLItem& outline = Section("outline");
    while (static_cast<int>(outline.Count()) > firstOutlineIndex_) outline.Delete(outline.Count() - 1);
  }
  // Logical page numbers stay: the final pass writes none and reads the first pass's.
  logicalPageN_ = 0;
  // The outline writer starts again from the top level.
  outline_.LevelRoot();
  curPage_ = firstPageIndex_;
  xmlSize_ = 0;
}

// In the final pass of a double pass nothing is recorded; the first pass's numbers are reused.
void TqpxPreviewPages::IncLogicalPageNumber() {
  if (Run.DoublePass && Run.FinalPass) return;
  ++logicalPageN_;
  Section("logicalpagenumbers").Add("page")->SetProp("n", std::to_string(logicalPageN_));
}

// Stamps the running count as total "t" on the numbers of the group just finished, walking
// backward from the current page to the element numbered 1 but no further back than this pass
// began. Example: n = 1, 2, 3 and a count of 3 give all three t = 3.
void TqpxPreviewPages::ResetLogicalPageNumber() {
  if (Run.DoublePass && Run.FinalPass) return;
  TqpxXMLItem& logical = Section("logicalpagenumbers");
  const int last = std::min(curPage_, static_cast<int>(logical.Count()) - 1);
  for (int i = last; i >= passFirstLogical_ && i >= 0; --i) {
    TqpxXMLItem& it = logical[static_cast<std::size_t>(i)];
    it.SetProp("t", std::to_string(logicalPageN_));
    if (it.GetProp("n") == "1") break;
  }
  logicalPageN_ = 0;
}

// Logical numbers are indexed by page position. Without an element for the current page, the
// physical number counted from FirstPage is used.
int TqpxPreviewPages::GetLogicalPageNo() {
  TqpxXMLItem& logical = Section("logicalpagenumbers");
  if (curPage_ >= 0 && curPage_ < static_cast<int>(logical.Count()))
    return static_cast<int>(PropLong(logical[static_cast<std::size_t>(curPage_)], "n"));
  return curPage_ - FirstPage + 1;
}

// Same fallback as GetLogicalPageNo, using the run's page total.
int TqpxPreviewPages::GetLogicalTotalPages() {
  TqpxXMLItem& logical = Section("logicalpagenumbers");
  if (curPage_ >= 0 && curPage_ < static_cast<int>(logical.Count()))
    return static_cast<int>(PropLong(logical[static_cast<std::size_t>(curPage_)], "t"));
  return Run.TotalPages - FirstPage;
}

// ---- anchors -------------------------------------------------------------------------------------------------

void TqpxPreviewPages::AddAnchor(const std::string& text) {
  // Anchors record the 0-based page (0 before any page) and the run's current Y, rounded half to
  // even.
  TqpxXMLItem* it = Section("anchors").Add("item");
  it->SetProp("text", text);
  it->SetProp("page", std::to_string(curPage_ < 0 ? 0 : curPage_));
  it->SetProp("top", std::to_string(RoundHalfEven(Run.CurY)));
}

// The index of the newest anchor, −1 when there are none; ShiftAnchors and DeleteAnchors take it
// as `from`.
int TqpxPreviewPages::GetAnchorCurPosition() { return static_cast<int>(Section("anchors").Count()) - 1; }

// Moves every anchor after `from` to `page`, keeping their spacing, so that the first one lands at
// `newTop`. Example: tops 500 and 520 with newTop 30 give a delta of −470, so 30 and 50.
void TqpxPreviewPages::ShiftAnchors(int from, long newTop, int page) {
  TqpxXMLItem& anchors = Section("anchors");
  const std::size_t first = static_cast<std::size_t>(from + 1);
  if (from < -1 || first >= anchors.Count()) return;
  const long delta = newTop - PropLong(anchors[first], "top");
  for (std::size_t i = first; i < anchors.Count(); ++i) {
    anchors[i].SetProp("page", std::to_string(page));
    anchors[i].SetProp("top", std::to_string(PropLong(anchors[i], "top") + delta));
  }
}

// Keeps the first from + 1 anchors; from = −1 removes them all.
void TqpxPreviewPages::DeleteAnchors(int from) {
  TqpxXMLItem& anchors = Section("anchors");
  while (static_cast<long>(anchors.Count()) > from + 1 && anchors.Count() > 0) anchors.Delete(anchors.Count() - 1);
}

// Searching from the end makes the newest anchor with the text win; the text is compared with
// SameText.
int TqpxPreviewPages::FindAnchor(const std::string& text) {
  TqpxXMLItem& anchors = Section("anchors");
  for (long i = static_cast<long>(anchors.Count()) - 1; i >= 0; --i)
    if (SameText(anchors[static_cast<std::size_t>(i)].GetProp("text"), text)) return static_cast<int>(i);
  return -1;
}

// Returns a 1-based page; an unknown anchor gives page 1.
int TqpxPreviewPages::GetAnchorPage(const std::string& text) {
  const int i = FindAnchor(text);
  if (i < 0) return 1;
  return static_cast<int>(PropLong(Section("anchors")[static_cast<std::size_t>(i)], "page")) + 1;
}

// ---- editing --------------------------------------------------------------------------------------------------

void TqpxPreviewPages::AddEmptyPage(int index) {
  // Inserts at `index` an element with the same name and no objects, shifting later pages back. A
  // source-based page keeps its paper attributes; a whole page starts with no properties.
  TqpxXMLItem* item = PageItem(index);
  if (!item) return;
  auto fresh = std::make_unique<TqpxXMLItem>(item->Name);
  if (item->Name != "TqpxReportPage") fresh->Text = item->Text;
  d_->pagesItem->InsertItem(static_cast<std::size_t>(index), std::move(fresh));
  ClearPageCache();
}

// Refuses to delete the only page or an index out of range, and keeps `curPage_` within the pages
// that remain.
bool TqpxPreviewPages::DeletePage(int index) {
  if (GetCount() <= 1 || !PageItem(index)) return false;
  d_->pagesItem->Delete(static_cast<std::size_t>(index));
  if (curPage_ >= GetCount()) curPage_ = GetCount() - 1;
  ClearPageCache();
  return true;
}

// Replaces the element with the whole serialised page. Pictures go into the cache and the page
// keeps only their indexes; the storing flags are restored afterwards.
void TqpxPreviewPages::WritePageComponent(TqpxXMLItem& item, TqpxReportPage& page) {
  item.Clear();
  item.Text.clear();
  // Pictures go to the cache; the page keeps their indexes.
  std::vector<std::pair<TqpxPictureView*, std::pair<bool, bool>>> saved;
  for (TqpxComponent* c : std::vector<TqpxComponent*>(page.AllObjects())) {
    auto* pv = dynamic_cast<TqpxPictureView*>(c);
    if (!pv) continue;
    saved.push_back({pv, {pv->IsPictureStored, pv->IsImageIndexStored}});
    if (pv->GetPicture()) {
      LastPicture& last = lastPictures_[pv];
      if (last.picture != pv->GetPicture() || last.index == 0) {
        last.picture = pv->GetPicture();
        last.index = d_->pictures->AddPicture(pv->GetPicture().get());
      }
      pv->SetImageIndex(last.index);
    }
    pv->IsPictureStored = false;
    pv->IsImageIndexStored = true;
  }
  TqpxXMLSerializer ser;
  ser.WriteRootComponent(&page, true, &item);
  for (auto& [pv, flags] : saved) {
    pv->IsPictureStored = flags.first;
    pv->IsImageIndexStored = flags.second;
  }
  // Renaming the element makes ReadPage treat it as a whole page from now on.
  item.Name = "TqpxReportPage";
}

// Writes an edited page back as a whole page and keeps it loaded so the edit cannot be unloaded.
void TqpxPreviewPages::ModifyPage(int index, TqpxReportPage& page) {
  TqpxXMLItem* item = PageItem(index);
  if (!item) return;
  EnsureLoaded(*item);
  WritePageComponent(*item, page);
  item->Unloadable = false;
  ClearPageCache();
}

// Writes one edited object back into the element it was read from. Nothing is written when that
// element is no longer in a loaded page of this store.
void TqpxPreviewPages::ModifyObject(TqpxComponent& component) {
  TqpxXMLItem* item = component.GetSerializedItem();
  if (!item) return;
  // The element must still exist in this store's loaded pages (an element that was unloaded since
  // the page was read is gone): search for it before touching it.
  TqpxXMLItem* top = nullptr;
  for (std::size_t i = 0; i < d_->pagesItem->Count() && !top; ++i) {
    TqpxXMLItem* page = d_->pagesItem->Items(i);
    if (!page->Loaded) continue;
    std::vector<TqpxXMLItem*> work{page};
    while (!work.empty() && !top) {
      TqpxXMLItem* it = work.back();
      work.pop_back();
      if (it == item) top = page;
      for (std::size_t k = 0; k < it->Count(); ++k) work.push_back(it->Items(k));
    }
  }
  if (!top) return;
  const TqpxDictionary::Source* src = d_->dictionary.Find(item->Name);
  // The whole object is written when there is no source, when it has children, or when it is a
  // picture view; otherwise only its differences from the source are written.
  const bool full = !src || component.Objects().Count() > 0 || dynamic_cast<TqpxPictureView*>(&component);
  if (full) {
    if (auto* pv = dynamic_cast<TqpxPictureView*>(&component)) {
      const bool ps = pv->IsPictureStored, is = pv->IsImageIndexStored;
      pv->IsPictureStored = false;
      pv->IsImageIndexStored = true;
      item->Text = TrimLeading(component.AllDiff(nullptr));
      pv->IsPictureStored = ps;
      pv->IsImageIndexStored = is;
    } else {
      item->Text = TrimLeading(component.AllDiff(nullptr));
    }
    // A full write must carry the class name, because a short name would make ReadObjects apply
    // the text to the source description.
    item->Name = std::string(component.ClassName());
  } else {
    item->Text = TrimLeading(component.Diff(*src->Object));
  }
  // The page becomes edited and stays loaded, so GetPage's eviction will not unload it.
  top->Unloadable = false;
  top->Modified = true;
  // The edited object lives in a cached page: keep the objects, the next read sees the element.
  const long pageIndex = d_->pagesItem->IndexOf(top);
  for (auto it = pageCache_.begin(); it != pageCache_.end(); ++it)
    if (it->index == pageIndex) {
      retired_.push_back(std::move(it->page));
      pageCache_.erase(it);
      break;
    }
}

// Appends every page of `other` as whole pages, then copies its anchors and outline with page
// numbers moved by this store's former page count. Example: 4 pages here and an anchor on page 2
// there give page 6.
void TqpxPreviewPages::AddFrom(TqpxPreviewPages& other) {
  const int shift = GetCount();
  const int n = other.GetCount();
  for (int i = 0; i < n; ++i) {
    auto* page = dynamic_cast<TqpxReportPage*>(other.GetPage(i));
    if (!page) continue;
    // The other store's page stays locked while it is serialised.
    other.LockPage(i);
    TqpxXMLItem* item = d_->pagesItem->Add("TqpxReportPage");
    // Pictures of the other store are decoded into this one's cache through the page objects.
    WritePageComponent(*item, *page);
    other.UnlockPage();
  }
  TqpxXMLItem& anchors = Section("anchors");
  TqpxXMLItem& otherAnchors = other.Section("anchors");
  for (std::size_t i = 0; i < otherAnchors.Count(); ++i) {
    TqpxXMLItem* it = anchors.Add("item");
    it->Text = otherAnchors[i].Text;
    it->SetProp("page", std::to_string(PropLong(otherAnchors[i], "page") + shift));
  }
  struct Pair {
    TqpxXMLItem* from;
    TqpxXMLItem* to;
  };
  // The outline trees are copied in step with an explicit stack of source and target nodes.
  std::vector<Pair> work{{&other.Section("outline"), &Section("outline")}};
  while (!work.empty()) {
    Pair p = work.back();
    work.pop_back();
    for (std::size_t i = 0; i < p.from->Count(); ++i) {
      TqpxXMLItem* it = p.to->Add("item");
      it->Text = (*p.from)[i].Text;
      it->SetProp("page", std::to_string(PropLong((*p.from)[i], "page") + shift));
      work.push_back({p.from->Items(i), it});
    }
  }
  // `lastY_` takes the lowest band bottom of the other store's last page; its `curPage_` is
  // borrowed for that and then restored.
  if (n > 0) {
    const int savedCur = other.curPage_;
    other.curPage_ = n - 1;
    lastY_ = other.GetLastY(0);
    other.curPage_ = savedCur;
  }
  // Further pages follow the appended ones.
  curPage_ = GetCount() - 1;
  ClearPageCache();
}

// ---- saving -------------------------------------------------------------------------------------------------

void TqpxPreviewPages::WriteDocument(Stream& stream) {
  // Refreshes the report, source page and dictionary sections from memory, then saves the document
  // with its sections reordered.
  TqpxXMLItem& root = d_->doc->Root();
  root.Name = kPreparedRoot;
  // Objects still cut out are not saved.
  if (long c = root.Find("cutted"); c >= 0) root.Delete(static_cast<std::size_t>(c));
  TqpxXMLItem& report = Section("report");
  report.Clear();
  {
    TqpxReport* r = Report();
    // Writes exactly the four attributes that Validate accepts; without a report the defaults are
    // written.
    TqpxXMLItem* e = report.Add(r ? std::string(r->ClassName()) : std::string("TqpxReport"));
    e->SetProp("DotMatrixReport", r && r->DotMatrixReport ? "True" : "False");
    e->SetProp("PreviewOptions.OutlineVisible", r && r->PreviewOptions().OutlineVisible ? "True" : "False");
    e->SetProp("PreviewOptions.OutlineWidth", std::to_string(r ? r->PreviewOptions().OutlineWidth : 120));
    e->SetProp("ReportOptions.Name", r ? r->ReportOptions().Name : std::string());
  }
  TqpxXMLItem& sources = Section("sourcepages");
  sources.Clear();
  for (auto& page : d_->sourcePages) {
    TqpxXMLSerializer ser;
    ser.WriteRootComponent(page.get(), true, sources.Add("TqpxReportPage"));
  }
  TqpxXMLItem& dict = Section("dictionary");
  dict.Clear();
  // Each dictionary element is named by its short name and carries the long "Page<i>.<name>" form,
  // which Validate resolves on loading.
  for (const std::string& name : d_->dictionary.Names()) dict.Add(name)->SetProp("name", d_->dictionary.GetSourceName(name));
  d_->pictures->SaveToXML(root);
  d_->postProcessor->SaveToXML(Section("postprocessing"));
  // The sections in kSectionOrder are placed first, in that order; sections not in the list follow
  // them.
  std::size_t pos = 0;
  for (const char* name : kSectionOrder) {
    const long at = root.Find(name);
    if (at < 0) continue;
    root.InsertItem(pos++, root.Items(static_cast<std::size_t>(at)));
  }
  d_->doc->SaveToStream(stream);
}

void TqpxPreviewPages::SaveXML(Stream& stream) { WriteDocument(stream); }

void TqpxPreviewPages::SaveToStream(Stream& stream) {
  TqpxReport* r = Report();
  // Without a report, or when compression is off, the XML goes straight to the stream.
  if (!r || !r->ReportOptions().Compressed) {
    WriteDocument(stream);
    return;
  }
  // Through a temporary file: a large report is not held twice in memory.
  auto temp = FileStream::CreateTemporary(TempDir, "qpxsave", true);
  WriteDocument(*temp);
  temp->SetPosition(0);
  TqpxGZipCompressor gz;
  gz.IsQT3File = false;
  gz.Compress(*temp, stream);
}

void TqpxPreviewPages::SaveToFile(const std::string& fileName) {
  // The file is written through WriteFileAtomically.
  WriteFileAtomically(fileName, [&](Stream& s) { SaveToStream(s); });
}

// ---- loading ------------------------------------------------------------------------------------------------

namespace {

enum class ClassKind { Unknown, Allowed, Refused };

// Classes found in the registry are classified once per name and cached; names the registry does
// not know are not cached and come back Unknown.
ClassKind KindOfClass(const std::string& name, std::map<std::string, bool>& cache) {
  auto it = cache.find(name);
  if (it == cache.end()) {
    const ClassInfo* info = Registry().Find(name);
    if (!info) return ClassKind::Unknown;
    // Only the page model: bands and visual objects shown in previews (no reports, pages,
    // datasets or dialog controls).
    std::unique_ptr<Object> probe = info->Create();
    auto* rc = dynamic_cast<TqpxReportComponent*>(probe.get());
    // A probe instance is created to see what the class is: only bands and views that are neither
    // a report nor a page count as page model.
    const bool pageModel = rc && (rc->IsBand() || dynamic_cast<TqpxView*>(rc)) && !rc->AsReport() && !rc->AsPage();
    const bool allowed = pageModel && rc->HasStyle(csPreviewVisible);
    it = cache.emplace(name, allowed).first;
  }
  return it->second ? ClassKind::Allowed : ClassKind::Refused;
}

}  // namespace

// Checks the document and builds the source pages, dictionary, pictures and post-processing into
// `data`, which is not yet the store's. Any failure throws EPreparedReportError naming the
// element.
void TqpxPreviewPages::Validate(Data& data, const std::string& source) {
  TqpxXMLItem& root = data.doc->Root();
  if (root.Name != kPreparedRoot) Fail(source, root.Name, "not a prepared report (the root must be \"preparedreport\")");
  // The report element: one child with at most its four attributes.
  if (long at = root.Find("report"); at >= 0) {
    TqpxXMLItem& rep = root[static_cast<std::size_t>(at)];
    if (rep.Count() > 1) Fail(source, "report", "more than one report element");
    if (rep.Count() == 1) {
      TqpxXMLItem& e = rep[0];
      static const char* const kNames[] = {"DotMatrixReport", "PreviewOptions.OutlineVisible",
                                           "PreviewOptions.OutlineWidth", "ReportOptions.Name"};
      // Count attributes by their `="` pairs; every one must be a known name.
      std::size_t count = 0;
      // `count` is the number of the four known attributes present. `quotes` counts opening
      // quotes, one per attribute in the text. Example: two known attributes and one unknown give
      // 3 against 2 and fail.
      for (const char* n : kNames) count += e.PropExists(n) ? 1 : 0;
      std::size_t quotes = 0;
      bool inQuote = false;
      for (char c : e.Text) {
        if (c == '"') {
          if (!inQuote) ++quotes;
          inQuote = !inQuote;
        }
      }
      if (quotes != count) Fail(source, e.Name, "unexpected attributes (only the report's four are allowed)");
      bool b = false;
      long w = 0;
      if (e.PropExists("DotMatrixReport") && !ParseBool(e.GetProp("DotMatrixReport"), b))
        Fail(source, e.Name, "DotMatrixReport is not a Boolean");
      if (e.PropExists("PreviewOptions.OutlineVisible") && !ParseBool(e.GetProp("PreviewOptions.OutlineVisible"), b))
        Fail(source, e.Name, "PreviewOptions.OutlineVisible is not a Boolean");
      // OutlineWidth must be a whole number from 0 to 100000.
      if (e.PropExists("PreviewOptions.OutlineWidth") &&
          (!ParseInt(e.GetProp("PreviewOptions.OutlineWidth"), w) || w < 0 || w > 100000))
        Fail(source, e.Name, "PreviewOptions.OutlineWidth is not a width");
    }
  }
  // Source pages.
  if (long at = root.Find("sourcepages"); at >= 0) {
    TqpxXMLItem& sp = root[static_cast<std::size_t>(at)];
    for (std::size_t i = 0; i < sp.Count(); ++i) {
      TqpxXMLItem& pe = sp[i];
      if (pe.Name != "TqpxReportPage")
        Fail(source, pe.Name, "source page " + std::to_string(i) + " is not a report page");
      CheckPaperAttributes(source, pe, "source page " + std::to_string(i), "is an impossible paper size");
      // Classes are checked before the page is read, so a refused class is never created as a page
      // object.
      WalkObjects(source, pe, [&](TqpxXMLItem& c) {
        if (KindOfClass(c.Name, classAllowed_) == ClassKind::Refused)
          Fail(source, c.Name, "this class cannot appear on a page");
      });
      // The page is read before its size is checked, so a page without size attributes is checked
      // against the sizes it reads with.
      auto page = std::make_unique<TqpxReportPage>();
      TqpxXMLSerializer ser;
      ser.SourceName = source;
      ser.ReadRootComponent(page.get(), &pe);
      const long double w = page->GetPaperWidth(), h = page->GetPaperHeight();
      if (!(w > 0 && w <= kMaxPaperMillimetres && h > 0 && h <= kMaxPaperMillimetres))
        Fail(source, "sourcepages", "source page " + std::to_string(i) + " has an impossible paper size");
      // Source pages get their index as alias, the same way AddSourcePage sets it.
      page->SetAliasName(std::to_string(i));
      data.sourcePages.push_back(std::move(page));
    }
  }
  // Dictionary: every name must point at an object of a source page.
  if (long at = root.Find("dictionary"); at >= 0) {
    TqpxXMLItem& dict = root[static_cast<std::size_t>(at)];
    for (std::size_t i = 0; i < dict.Count(); ++i) {
      TqpxXMLItem& e = dict[i];
      const std::string name = e.GetProp("name");
      const std::size_t dot = name.find('.');
      // Long names must look like "Page<index>.<object>", for example "Page0.Memo1", with the
      // index naming a loaded source page and the object found on it.
      long index = -1;
      if (name.rfind("Page", 0) != 0 || dot == std::string::npos || !ParseInt(name.substr(4, dot - 4), index) ||
          index < 0 || index >= static_cast<long>(data.sourcePages.size()))
        Fail(source, e.Name, "\"" + name + "\" names no source page");
      TqpxComponent* obj = data.sourcePages[static_cast<std::size_t>(index)]->FindObject(name.substr(dot + 1));
      if (!obj) Fail(source, e.Name, "\"" + name + "\" names no object of its source page");
      // Short names are unique; a second entry with the same name fails.
      if (data.dictionary.Exists(e.Name)) Fail(source, e.Name, "short name listed twice");
      data.dictionary.Add(e.Name, name, obj);
      data.dictionary.Find(e.Name)->Description = DescriptionOf(obj);
      obj->SetAliasName(e.Name);
    }
  }
  // Pages.
  const long pagesAt = root.Find("previewpages");
  // A document without pages gets an empty section.
  data.pagesItem = pagesAt >= 0 ? root.Items(static_cast<std::size_t>(pagesAt)) : root.FindItem("previewpages");
  TqpxXMLItem& pages = *data.pagesItem;
  // A ring of the 16 names that passed most recently skips repeated checks of names that come up
  // again and again.
  std::array<std::string, 16> passed;
  std::size_t nextPassed = 0;
  for (std::size_t i = 0; i < pages.Count(); ++i) {
    TqpxXMLItem& pe = pages[i];
    const bool whole = pe.Name == "TqpxReportPage";
    const long n = SourceIndexOfName(pe.Name);
    // A page that is not a whole page must name an existing source page.
    if (!whole && (n < 0 || n >= static_cast<long>(data.sourcePages.size())))
      Fail(source, pe.Name, "page " + std::to_string(i + 1) + " refers to no source page");
    CheckPaperAttributes(source, pe, "page " + std::to_string(i + 1), "is impossible");
    WalkObjects(source, pe, [&](TqpxXMLItem& c) {
      // A page repeats a few names thousands of times: remember the last ones that passed.
      if (!c.Name.empty())
        for (const std::string& seen : passed)
          if (seen == c.Name) return;
      const ClassKind kind = KindOfClass(c.Name, classAllowed_);
      if (kind == ClassKind::Refused) Fail(source, c.Name, "this class cannot appear on a page");
      // On a page made from a source page, a name must be a known class or a dictionary short
      // name.
      if (!whole && kind == ClassKind::Unknown && !data.dictionary.Exists(c.Name))
        Fail(source, c.Name, "neither a source object nor a class");
      // Known classes pass on any page; dictionary names only on pages made from sources.
      if (!whole || kind == ClassKind::Allowed) {
        // The oldest entry in the ring is overwritten.
        passed[nextPassed] = c.Name;
        nextPassed = (nextPassed + 1) % passed.size();
      }
    });
  }
  const long pageCount = static_cast<long>(pages.Count());
  // Outline items and anchors must refer to an existing page by 0-based index; "top" is optional
  // but must be an integer when present.
  auto checkPageRef = [&](TqpxXMLItem& it, const char* section) {
    long page = 0, top = 0;
    if (!ParseInt(it.GetProp("page"), page) || page < 0 || page >= pageCount)
      Fail(source, section, "an item refers to page \"" + it.GetProp("page") + "\", which does not exist");
    if (it.PropExists("top") && !ParseInt(it.GetProp("top"), top))
      Fail(source, section, "an item has a top that is not a number");
  };
  if (long at = root.Find("outline"); at >= 0) {
    std::vector<std::pair<TqpxXMLItem*, int>> work{{root.Items(static_cast<std::size_t>(at)), 0}};
    while (!work.empty()) {
      auto [it, depth] = work.back();
      work.pop_back();
      if (depth > kMaxOutlineDepth) Fail(source, "outline", "items nested too deeply");
      for (std::size_t k = 0; k < it->Count(); ++k) {
        TqpxXMLItem& c = (*it)[k];
        if (c.Name != "item") Fail(source, "outline", "unexpected element \"" + c.Name + "\"");
        checkPageRef(c, "outline");
        work.push_back({&c, depth + 1});
      }
    }
  }
  if (long at = root.Find("anchors"); at >= 0) {
    TqpxXMLItem& anchors = root[static_cast<std::size_t>(at)];
    for (std::size_t k = 0; k < anchors.Count(); ++k) checkPageRef(anchors[k], "anchors");
  }
  if (long at = root.Find("logicalpagenumbers"); at >= 0) {
    TqpxXMLItem& logical = root[static_cast<std::size_t>(at)];
    for (std::size_t k = 0; k < logical.Count(); ++k) {
      long v = 0;
      // Every logical number needs a non-negative "n"; "t" is optional but must also be
      // non-negative when present.
      if (!ParseInt(logical[k].GetProp("n"), v) || v < 0 ||
          (logical[k].PropExists("t") && (!ParseInt(logical[k].GetProp("t"), v) || v < 0)))
        Fail(source, "logicalpagenumbers", "page " + std::to_string(k + 1) + " has no valid number");
    }
  }
  // Picture and post-processing format errors are re-thrown as EPreparedReportError carrying the
  // source name.
  try {
    data.pictures->LoadFromXML(root);
    if (long at = root.Find("postprocessing"); at >= 0)
      data.postProcessor->LoadFromXML(root[static_cast<std::size_t>(at)]);
  } catch (const EPreparedReportError&) {
    throw;
  } catch (const FormatError& e) {
    throw EPreparedReportError((source.empty() ? std::string("prepared report") : source) + ": " + e.what());
  }
  // The sections that Section dereferences are made to exist.
  root.FindItem("outline");
  root.FindItem("anchors");
  root.FindItem("logicalpagenumbers");
}

// Everything is read into a new Data. On any failure the store keeps its current pages and the
// error goes to the report before being re-thrown.
void TqpxPreviewPages::LoadFromStream(Stream& stream, bool /*allowPartialLoading*/) {
  const std::string source = stream.Name();
  TqpxReport* report = Report();
  std::unique_ptr<Data> data = NewData();
  try {
    MemoryStream plain;
    Stream* in = &stream;
    if (TqpxGZipCompressor::IsCompressed(stream)) {
      TqpxGZipCompressor gz;
      gz.IsQT3File = false;
      // A few kilobytes may inflate to gigabytes: no more than the memory budget allows.
      gz.MaxDecompressedSize = std::min<std::uint64_t>(gz.MaxDecompressedSize, MemoryBudget::Global().Limit());
      try {
        gz.Decompress(stream, plain);
      } catch (const ETemplateDecompressError& e) {
        // The report gets the decompression messages before the error is thrown.
        if (report) {
          report->AddError(Tr("clDecompressError", "Stream decompress error"));
          report->AddError(Tr("clErrors", "The following error(s) have occured:"));
        }
        throw EPreparedReportError((source.empty() ? std::string("prepared report") : source) + ": " + e.what());
      }
      plain.SetPosition(0);
      in = &plain;
    }
    // The XML reader tolerates a missing end; a prepared report must be complete.
    {
      // Reads at most the last 64 bytes, strips trailing spaces, line breaks, tabs and NUL bytes,
      // and requires the closing root tag or a self-closing end. The position is restored before
      // parsing.
      const std::int64_t start = in->Position(), size = in->Size();
      std::string tail(static_cast<std::size_t>(std::min<std::int64_t>(64, size - start)), '\0');
      in->SetPosition(size - static_cast<std::int64_t>(tail.size()));
      if (!tail.empty()) in->ReadExact(tail.data(), tail.size());
      in->SetPosition(start);
      while (!tail.empty() && (tail.back() == ' ' || tail.back() == '\r' || tail.back() == '\n' || tail.back() == '\t' ||
                               tail.back() == '\0'))
        tail.pop_back();
      const std::string_view t(tail);
      if (!(t.ends_with("</preparedreport>") || t.ends_with("/>")))
        Fail(source, kPreparedRoot, "the document is incomplete (it does not end with </preparedreport>)");
    }
    // The document is parsed under the stream's name, so its errors name the source.
    data->doc->LoadFromStream(*in, false, source);
    Validate(*data, source);
  } catch (const std::exception& e) {
    // The store keeps the report it had.
    if (report) report->AddError(e.what());
    throw;
  }
  // Everything checked: take it over in one step.
  TqpxXMLItem& root = data->doc->Root();
  // The old store's cached pages and picture memory are dropped before the new document takes
  // over, because they belong to the old one.
  ClearPageCache();
  lastPictures_.clear();
  d_ = std::move(data);
  d_->doc->TempDir = TempDir;
  Attach();
  // The last page becomes current, or −1 when there are none, so a following AddPage appends.
  curPage_ = GetCount() - 1;
  xmlSize_ = 0;
  lastY_ = 0;
  // No run is in progress for a loaded report.
  Run = TqpxPreviewPagesRunState{};
  if (report) {
    // The report element's values are applied to the report; those that do not parse are left as
    // they were.
    if (long at = root.Find("report"); at >= 0 && root[static_cast<std::size_t>(at)].Count() == 1) {
      TqpxXMLItem& e = root[static_cast<std::size_t>(at)][0];
      bool b = false;
      long w = 0;
      if (ParseBool(e.GetProp("DotMatrixReport"), b)) report->DotMatrixReport = b;
      if (ParseBool(e.GetProp("PreviewOptions.OutlineVisible"), b)) report->PreviewOptions().OutlineVisible = b;
      if (ParseInt(e.GetProp("PreviewOptions.OutlineWidth"), w)) report->PreviewOptions().OutlineWidth = static_cast<int>(w);
      if (e.PropExists("ReportOptions.Name")) report->ReportOptions().Name = e.GetProp("ReportOptions.Name");
    }
  }
}

bool TqpxPreviewPages::LoadFromFile(const std::string& fileName, bool exceptionIfNotFound) {
  std::error_code ec;
  // A missing or non-regular path either throws or returns false, depending on
  // `exceptionIfNotFound`.
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    if (exceptionIfNotFound) throw StreamError("Cannot open file \"" + fileName + "\": No such file");
    return false;
  }
  FileStream in(fileName, FileStream::Mode::Read);
  LoadFromStream(in);
  return true;
}

}  // namespace qpx
