/*
 * Exports report pages as an XLSX package: a private temporary folder holds spool files and the
 * package parts, which are zipped into the output at the end. Start makes the run state, the
 * folder, the layout matrix and the default styles, and may run ColumnPass so that every sheet
 * shares one column grid. For each page, ExportObject adds objects to the matrix and FinishPage
 * calls WritePage, which turns the matrix into rows, merges, shared strings and pictures of the
 * current sheet. It opens a new sheet per page or when a sheet is full. Finish closes the last
 * sheet, writes the workbook, styles, relationships and properties, zips the folder, and Cleanup
 * then deletes it.
 */
#include "export/xlsx/XLSXExport.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "core/views/View.h"
#include "export/base/ExportMatrix.h"
#include "export/base/ExportRun.h"
#include "export/base/PageSelection.h"
#include "export/xlsx/XlsxFormat.h"
#include "export/xlsx/XmlWriter.h"
#include "export/xlsx/ZipArchive.h"
#include "meta/ClassInfo.h"
#include "platform/CairoCanvas.h"
#include "platform/CivilDate.h"
#include "platform/Files.h"
#include "platform/Picture.h"
#include "platform/Texts.h"
#include "platform/Utf8.h"
#include "preview/PreviewPages.h"
#include "text/HTMLTags.h"

namespace qpx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPkgRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";
// Put flushes the buffer to the file once it holds at least this many bytes (64 KiB).
constexpr std::size_t kSpoolChunk = 1 << 16;
// Report units (96 per inch) to points and to character widths of the default font.
constexpr long double kRowHeightFactor = 0.754967L;
constexpr long double kColumnWidthFactor = 0.111317L;
// Page breaks are recorded only while the run's page total stays below this count.
constexpr int kMaxBreakPages = 1025;

// Formats a value with two decimals for XML attributes, e.g. 15 gives "15.00".
std::string Fixed2(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}

// Text appended to a file in large pieces.
class Spool {
public:
  // Creates the spool file at once; Put, Flush and CopyTo then all work on that one file.
  explicit Spool(const std::string& path) : file_(path, FileStream::Mode::Create) {}
  void Put(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= kSpoolChunk) Flush();
  }
  void Flush() {
    if (buf_.empty()) return;
    file_.Write(buf_.data(), buf_.size());
    buf_.clear();
  }
  // Flushes first, then rewinds to the start, so the whole file is copied however many Puts came
  // before.
  void CopyTo(Stream& out) {
    Flush();
    file_.SetPosition(0);
    out.CopyFrom(file_);
  }
  const std::string& Path() const { return file_.FileName(); }

private:
  FileStream file_;
  std::string buf_;
};

// Writes a whole package part in one call, creating or truncating the file.
void WriteFile(const std::string& path, std::string_view text) {
  FileStream f(path, FileStream::Mode::Create);
  f.Write(text);
  f.Close();
}

// Cuts a text to at most `limit` code points; true when it did.
bool CutChars(std::string& s, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars++ == limit) {
      s.resize(i);
      return true;
    }
  }
  return false;
}

// Any value other than right or center becomes "left"; any value other than bottom or center
// becomes "top".
std::string Horizontal(THAlign h) { return h == haRight ? "right" : h == haCenter ? "center" : "left"; }
std::string Vertical(TqpxVAlign v) { return v == vaBottom ? "bottom" : v == vaCenter ? "center" : "top"; }

// Solid lines are graded by width: under 1.5 is thin, under 2.5 is medium, and wider is thick, so
// width 2 gives "medium". Dash-dot and alternate-dot share one style, and unknown styles fall back
// to thin.
std::string BorderStyle(const TqpxIEMFrameLine& l) {
  switch (l.Style) {
    case fsSolid: return l.Width < 1.5L ? "thin" : l.Width < 2.5L ? "medium" : "thick";
    case fsDash: return "dashed";
    case fsDot: return "dotted";
    case fsDashDot:
    case fsAltDot: return "dashDot";
    case fsDashDotDot: return "dashDotDot";
    case fsDouble: return "double";
    default: return "thin";
  }
}

// Zero-based sheet column and row of the top-left cell, and of the cell just past the bottom-right
// one, plus the image's file name in xl/media.
struct PictureAnchor {
  int col0, row0, col1, row1;
  std::string file;
};

// One worksheet being built. number counts from 1. rows and merges are spool files joined into the
// sheet part on Close. xPos holds column boundaries, one more than the columns. lastColumn is -1
// until a cell is written. breaks holds row counts at which printed pages start.
struct Sheet {
  int number = 0;
  std::unique_ptr<Spool> rows, merges;
  int rowCount = 0, mergeCount = 0;
  std::vector<long double> xPos;
  int lastColumn = -1;
  std::vector<int> breaks;
  std::vector<PictureAnchor> pictures;
};

}  // namespace

// The state of one run, created by Start and destroyed by Cleanup; the free helpers and
// SheetWriter reach it by reference.
struct TqpxXLSXExport::State {
  std::string dir;  // the package folder, "/" at the end
  std::string pkg;  // its parts, "/" at the end
  std::unique_ptr<TqpxIEMatrix> matrix;
  bool columnsFixed = false;

  // Style part lists; the value each Add returns is used as the id written into an xf, and xfs
  // results become the cell s attributes.
  XlsxUniqueList numFmts, fonts, fills, borders, xfs;
  // Custom number format codes mapped to the ids handed out by NumFmtId.
  std::unordered_map<std::string, int> numFmtIds;
  XlsxPalette palette;
  // Index is the matrix style index, value the xf id, -1 while not yet built; it is reset on each
  // page because style indexes belong to the matrix of that page.
  std::vector<int> styleXf;  // per matrix style of the page in hand

  // Shared string entries are spooled to a file. sstIndex finds repeats, sstCount counts every
  // reference, and sstUnique counts the entries written.
  std::unique_ptr<Spool> sst;
  std::unordered_map<std::string, int> sstIndex;
  long long sstCount = 0;
  int sstUnique = 0;

  std::unique_ptr<Sheet> sheet;
  int sheetCount = 0;
  // Set in Close when a sheet has pictures, so that Finish adds the drawing's content type.
  std::vector<bool> sheetHasDrawing;  // by sheet number - 1
  bool rowLimitWarned = false;

  // The last page's settings.
  long double margins[4] = {10, 10, 10, 10};  // left, right, top, bottom in mm
  // Read by every sheet's Close, so each sheet gets the margins, paper and orientation of the page
  // finished last.
  int paperSize = kDefaultPaperSize;
  bool landscape = false;
  // pageTotal grows only in ColumnPass, so it stays 0 when that pass does not run.
  int pagesDone = 0;
  int pageTotal = 0;
  // Set when WritePage throws; Finish then discards the output instead of zipping.
  bool failed = false;
};

TqpxXLSXExport::TqpxXLSXExport() {
  SetDefaultExt(Tr("9202", ".xlsx"));
  SetFilterDesc(Tr("9204", "Microsoft Excel 2007 XML (*.xlsx)|*.xlsx"));
}

TqpxXLSXExport::~TqpxXLSXExport() { Cleanup(); }

std::string TqpxXLSXExport::GetDescription() const { return Tr("9200", "Microsoft Excel 2007 XML"); }

// Returns a static empty string when no run is active, so the returned reference stays valid
// either way.
const std::string& TqpxXLSXExport::PackageFolder() const {
  static const std::string none;
  return state_ ? state_->dir : none;
}

// Copies the folder path first, because resetting state_ destroys it. The spools and the matrix
// are released inside try so that nothing escapes this noexcept method and their files are closed
// before the folder is removed. Removal errors go into ec and are ignored.
void TqpxXLSXExport::Cleanup() noexcept {
  if (!state_) return;
  std::string dir = state_->dir;
  try {
    state_->sheet.reset();
    state_->sst.reset();
    state_->matrix.reset();
  } catch (...) {
  }
  state_.reset();
  if (!dir.empty()) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

// ---- styles ------------------------------------------------------------------------------------------

namespace {

// Brushes other than solid and clear give patternType "none"; a solid or clear brush gives a solid
// fill. The colour is written as a palette index when the palette has one, otherwise as ARGB.
std::string FillXml(XlsxPalette& palette, const TqpxIEMStyle& s) {
  const bool hatched = s.BrushStyle != bsSolid && s.BrushStyle != bsClear;
  // No colour paints white, as on paper.
  const int index = palette.IndexOf(s.Color);
  const std::string color = index >= 0 ? "<fgColor indexed=\"" + std::to_string(index) + "\"/>"
                                       : "<fgColor rgb=\"" + XlsxArgb(s.Color) + "\"/>";
  return std::string("<fill><patternFill patternType=\"") + (hatched ? "none" : "solid") + "\">" + color +
         "</patternFill></fill>";
}

// The size is clamped to 1..409 (0 becomes 1, 500 becomes 409). A transparent font colour becomes
// black, and the charset is clamped to 0..255.
std::string FontXml(const TqpxIEMStyle& s) {
  std::string x = "<font>";
  if (s.Font.style.Contains(fsBold)) x += "<b/>";
  if (s.Font.style.Contains(fsItalic)) x += "<i/>";
  if (s.Font.style.Contains(fsUnderline)) x += "<u/>";
  if (s.Font.style.Contains(fsStrikeOut)) x += "<strike/>";
  const int size = std::clamp(s.Font.size, 1, 409);
  x += "<sz val=\"" + std::to_string(size) + "\"/><color rgb=\"" + XlsxArgb(IsTransparent(s.Font.color) ? clBlack : s.Font.color) +
       "\"/><name val=\"" + XmlEscape(s.Font.name) + "\"/><charset val=\"" + std::to_string(std::clamp(s.Charset, 0, 255)) +
       "\"/></font>";
  return x;
}

// Writes the sides in the order left, right, top, bottom, then an empty diagonal. A side whose
// FrameTyp bit is not set is written as an empty element.
std::string BorderXml(const TqpxIEMStyle& s) {
  std::string x = "<border>";
  auto side = [&](const char* name, int bit, const TqpxIEMFrameLine& l) {
    if (s.FrameTyp & bit)
      x += std::string("<") + name + " style=\"" + BorderStyle(l) + "\"><color rgb=\"" + XlsxArgb(l.Color) + "\"/></" +
           name + ">";
    else
      x += std::string("<") + name + "/>";
  };
  side("left", fsLeftSide, s.LeftLine);
  side("right", fsRightSide, s.RightLine);
  side("top", fsTopSide, s.TopLine);
  side("bottom", fsBottomSide, s.BottomLine);
  x += "<diagonal/></border>";
  return x;
}

}  // namespace

namespace {

// Text display maps to 49, and kinds other than numeric or date-time map to 0, as does an empty
// format code. New custom codes get ids from 164 upward in first-seen order, so the first gets 164
// and the second 165, and each also gets a numFmt entry; a code seen again reuses its id.
int NumFmtId(TqpxXLSXExport::State& st, const TqpxIEMStyle& s) {
  const auto kind = s.DisplayFormat.Kind;
  if (kind == fkText) return 49;
  if (kind != fkNumeric && kind != fkDateTime) return 0;
  const std::string code = XlsxNumberFormatCode(kind, s.DisplayFormat.FormatStr);
  if (code.empty()) return 0;
  auto it = st.numFmtIds.find(code);
  if (it != st.numFmtIds.end()) return it->second;
  const int id = 164 + static_cast<int>(st.numFmtIds.size());
  st.numFmtIds.emplace(code, id);
  st.numFmts.Add("<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + XmlEscape(code) + "\"/>");
  return id;
}

// Builds the xf for a matrix style on first use and caches it. A negative index gives 0, and a
// style the matrix lacks caches 0. The cache is grown with -1 when the index lies past its end.
int XfOf(TqpxXLSXExport::State& st, TqpxIEMatrix& m, int styleIndex) {
  if (styleIndex < 0) return 0;
  if (static_cast<std::size_t>(styleIndex) >= st.styleXf.size()) st.styleXf.resize(styleIndex + 1, -1);
  int& cached = st.styleXf[static_cast<std::size_t>(styleIndex)];
  if (cached >= 0) return cached;
  const TqpxIEMStyle* s = m.GetStyleById(styleIndex);
  if (!s) return cached = 0;
  const int numFmt = NumFmtId(st, *s);
  const int font = st.fonts.Add(FontXml(*s));
  const int fill = st.fills.Add(FillXml(st.palette, *s));
  const int border = st.borders.Add(BorderXml(*s));
  const int rotation = XlsxTextRotation(s->Rotation);
  // Normalizes the angle to 0..359, e.g. -90 gives ((-90 % 360) + 360) % 360 = 270.
  const int r = ((s->Rotation % 360) + 360) % 360;
  std::string h = Horizontal(s->HAlign), v = Vertical(s->VAlign);
  if (r == 90 || r == 270) {
    // The text runs up or down the cell: the page's horizontal becomes the cell's vertical.
    const bool up = r == 90;
    // For 90 degrees (up), page-top text sits at the cell's left and page-bottom text at its
    // right; at 270 the sides swap. A vertical centre stays centred.
    h = s->VAlign == vaTop ? (up ? "left" : "right") : s->VAlign == vaBottom ? (up ? "right" : "left") : "center";
    v = s->HAlign == haLeft ? (up ? "bottom" : "top") : s->HAlign == haRight ? (up ? "top" : "bottom") : "center";
  }
  std::string x = "<xf numFmtId=\"" + std::to_string(numFmt) + "\" fontId=\"" + std::to_string(font) + "\" fillId=\"" +
                  std::to_string(fill) + "\" borderId=\"" + std::to_string(border) + "\" xfId=\"0\" applyNumberFormat=\"" +
                  (numFmt ? "1" : "0") +
                  "\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\" applyProtection=\"1\">"
                  "<alignment horizontal=\"" + h + "\" vertical=\"" + v + "\" wrapText=\"" + (s->WordWrap ? "1" : "0") + "\"";
  // The attribute is left out when the mapped rotation is 0.
  if (rotation) x += " textRotation=\"" + std::to_string(rotation) + "\"";
  x += " readingOrder=\"1\"/></xf>";
  return cached = st.xfs.Add(x);
}

// Must run before any XfOf call, so that the defaults take index 0 in each list, which XfOf falls
// back to. The first two fills are the none and gray125 patterns that the format reserves.
void InitStyles(TqpxXLSXExport::State& st) {
  st.numFmts.Add("<numFmt numFmtId=\"5\" formatCode=\"#,##0&quot;R.&quot;;\\-#,##0&quot;R.&quot;\"/>");
  st.fonts.Add("<font><sz val=\"12\"/><color rgb=\"FF000000\"/><name val=\"Arial\"/></font>");
  st.fills.Add("<fill><patternFill patternType=\"none\"/></fill>");
  st.fills.Add("<fill><patternFill patternType=\"gray125\"/></fill>");
  st.borders.Add("<border><left/><right/><top/><bottom/><diagonal/></border>");
  st.xfs.Add(
      "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><alignment horizontal=\"left\" "
      "vertical=\"top\" wrapText=\"1\"/></xf>");
}

}  // namespace

// ---- run -----------------------------------------------------------------------------------------------

bool TqpxXLSXExport::Start() {
  // A run needs either a file name or an output stream.
  if (GetFileName().empty() && !GetStream()) return FailStart("XLSX export: no file name was given");
  // Drops any earlier run, including its folder.
  Cleanup();
  state_ = std::make_unique<State>();
  State& st = *state_;
  TqpxReport* report = GetReport();
  std::string tempRoot = report ? report->EngineOptions().TempDir : std::string();
  std::error_code ec;
  // Falls back to the system temporary folder when the report gives none or the path is not a
  // directory.
  if (tempRoot.empty() || !fs::is_directory(tempRoot, ec)) tempRoot = SystemTempDir().string();
  std::string pattern = (fs::path(tempRoot) / "qpx-xlsx-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place and creates a new folder. On failure the state
  // is dropped so that no half-made run stays behind.
  if (!::mkdtemp(pattern.data())) {
    state_.reset();
    return FailStart("XLSX export: cannot create a package folder in \"" + tempRoot + "\"");
  }
  st.dir = pattern + "/";
  st.pkg = st.dir + "pkg/";
  try {
    // spool holds working files, and pkg holds the tree that Finish zips, so spool files never
    // enter the package.
    for (const char* sub : {"spool", "pkg/_rels", "pkg/docProps", "pkg/xl/_rels", "pkg/xl/worksheets/_rels",
                            "pkg/xl/drawings/_rels", "pkg/xl/media"})
      fs::create_directories(st.dir + sub);
    st.sst = std::make_unique<Spool>(st.dir + "spool/strings");
  } catch (const std::exception& e) {
    Cleanup();
    return FailStart(std::string("XLSX export: ") + e.what());
  }
  InitStyles(st);

  // The matrix keeps its own cache files under the spool folder when the file cache is on.
  st.matrix = std::make_unique<TqpxIEMatrix>(GetUseFileCache(), st.dir + "spool");
  TqpxIEMatrix& m = *st.matrix;
  m.Background = false;
  m.BackgroundImage = false;
  m.Printable = GetExportNotPrintable();
  m.RichText = false;
  m.PlainRich = false;
  m.DeleteHTMLTags = false;
  m.Images = true;
  m.WrapText = false;
  m.ShowProgress = false;
  m.BrushAsBitmap = false;
  m.EMFPictures = true;
  m.EmptyLines = emptyLines_;
  // Wysiwyg mode passes the smaller tolerance, 2 instead of 10, to the matrix and to page
  // placement.
  m.Inaccuracy = wysiwyg_ ? 2 : 10;
  m.DotMatrix = report && report->DotMatrixReport;
  m.Report = report;
  // Page headers and footers are suppressed exactly when empty lines are not kept.
  SetSuppressPageHeadersFooters(!emptyLines_);

  if (!OpenOutput()) {
    Cleanup();
    return FailStart("XLSX export: cannot open \"" + GetFileName() + "\"");
  }
  try {
    // Only single-sheet and chunked runs fix the columns in advance; per-page sheets take each
    // page's own boundaries in WritePage.
    if (singleSheet_ || chunkSize_ > 0) ColumnPass();
  } catch (const std::exception& e) {
    CloseOutput(true);
    Cleanup();
    return FailStart(std::string("XLSX export: ") + e.what());
  }
  return true;
}

// Every sheet of one run shares the columns of all pages: a first pass over the pages collects
// only their column boundaries, so each page can then be placed and written on its own.
void TqpxXLSXExport::ColumnPass() {
  // Selection numbers count from 1, hence i + 1. Every selected page counts toward pageTotal, even
  // one that is not a report page.
  State& st = *state_;
  TqpxCustomPreviewPages* pages = GetPreviewPages();
  if (!pages) return;
  TqpxPageSelection selection;
  const int count = pages->GetCount();
  selection.Parse(GetPageNumbers(), count);
  TqpxIEMatrix& m = *st.matrix;
  m.BeginColumnPass();
  const bool suppress = GetSuppressPageHeadersFooters();
  for (int i = 0; i < count; ++i) {
    if (!selection.Contains(static_cast<long>(i) + 1)) continue;
    ++st.pageTotal;
    auto* page = dynamic_cast<TqpxReportPage*>(pages->GetPage(i));
    if (!page) continue;
    TqpxExportPlacement placed(*pages, i, *page);
    placed.Place(m.Inaccuracy);
    auto add = [&](TqpxComponent* obj) {
      auto* v = dynamic_cast<TqpxView*>(obj);
      if (!v || !v->GetVisibility().Contains(vsExport) || obj->GetName() == "_pagebackground") return;
      if (GetDataOnly() && !dynamic_cast<TqpxDataBand*>(obj->GetParent())) return;
      // Auto-width memos get the page total, expand their macros and are drawn once on a 1×1
      // scratch canvas before they are added.
      if (auto* memo = dynamic_cast<TqpxCustomMemoView*>(obj); memo && memo->GetAutoWidth()) {
        memo->TotalPages = count;
        memo->ExtractMacros();
        CairoCanvas scratch(1, 1);
        memo->Draw(scratch, 1, 1, 0, 0);
      }
      // Objects that export their parts themselves (a table's cells) give those parts' columns.
      if (!obj->ExportInternal(this)) m.AddObject(obj);
    };
    for (std::size_t k = 0; k < page->Objects().Count(); ++k) {
      TqpxComponent* obj = page->Objects()[k];
      // With suppression on, headers stay only on the page at index 0 and footers only on the last
      // index; the index counts all pages, not just the selected ones.
      if (suppress && dynamic_cast<TqpxPageHeader*>(obj) && i > 0) continue;
      if (suppress && dynamic_cast<TqpxPageFooter*>(obj) && i != count - 1) continue;
      add(obj);
      for (std::size_t c = 0; c < obj->Objects().Count(); ++c) add(obj->Objects()[c]);
    }
  }
  m.EndColumnPass();
  // The matrix's warnings are handed to the filter and then cleared, so none is reported twice.
  for (const auto& w : m.Warnings()) AddWarning(w);
  m.ClearWarnings();
  st.columnsFixed = true;
  // XPositions has one entry more than there are columns, so the column count is its size minus 1.
  if (m.XPositions().size() > static_cast<std::size_t>(kXlsxMaxColumns) + 1)
    throw Exception("SXLSXColumns", "The report needs " + std::to_string(m.XPositions().size() - 1) +
                                        " columns; a sheet holds at most " + std::to_string(kXlsxMaxColumns));
}

// Uses the same visibility and background filter as ColumnPass, but not the data-only rule. It
// does nothing when no run is active.
void TqpxXLSXExport::ExportObject(TqpxComponent* obj) {
  if (!state_ || !state_->matrix) return;
  auto* view = dynamic_cast<TqpxView*>(obj);
  if (!view || !view->GetVisibility().Contains(vsExport) || obj->GetName() == "_pagebackground") return;
  // Vertical positions start at the top of the page's content, not at its margin.
  for (TqpxComponent* p = obj->GetParent(); p; p = p->GetParent())
    if (auto* page = dynamic_cast<TqpxReportPage*>(p)) {
      // The nearest page ancestor gets the matrix tolerance as its top before the object is added.
      page->SetTop(state_->matrix->Inaccuracy);
      break;
    }
  state_->matrix->AddObject(obj);
}

// Records the page's settings for the sheet footer, hands the page to the matrix, then writes it.
// The matrix is cleared whether or not the write throws; a throw sets failed and is passed on.
void TqpxXLSXExport::FinishPage(TqpxReportPage* page, int index) {
  if (!state_ || !state_->matrix) return;
  State& st = *state_;
  TqpxIEMatrix& m = *st.matrix;
  if (page) {
    st.margins[0] = page->GetLeftMargin();
    st.margins[1] = page->GetRightMargin();
    st.margins[2] = page->GetTopMargin();
    st.margins[3] = page->GetBottomMargin();
    st.paperSize = page->GetPaperSize();
    st.landscape = page->GetOrientation() == poLandscape;
    m.AddPage(page->GetOrientation(), page->GetWidth(), page->GetHeight(), page->GetLeftMargin(), page->GetTopMargin(),
              page->GetRightMargin(), page->GetBottomMargin(), page->MirrorMargins, index);
  }
  try {
    WritePage();
  } catch (...) {
    st.failed = true;
    m.Clear();
    throw;
  }
  m.Clear();
  ++st.pagesDone;
}

// ---- sheets ----------------------------------------------------------------------------------------

namespace {

// Holds no state beyond the run state and a picture-type flag, so WritePage and Finish each make a
// fresh one; the flag, and the warning it guards, are therefore per writer.
class SheetWriter {
public:
  SheetWriter(TqpxXLSXExport& filter, TqpxXLSXExport::State& st) : f_(filter), st_(st) {}

  // Replaces st_.sheet, so callers Close the current sheet first. The sheetHasDrawing entry it
  // pushes keeps that vector indexed by number - 1.
  void Open(const std::vector<long double>& xPos) {
    auto s = std::make_unique<Sheet>();
    s->number = ++st_.sheetCount;
    const std::string base = st_.dir + "spool/sheet" + std::to_string(s->number);
    s->rows = std::make_unique<Spool>(base + ".rows");
    s->merges = std::make_unique<Spool>(base + ".merges");
    s->xPos = xPos;
    st_.sheet = std::move(s);
    st_.sheetHasDrawing.push_back(false);
  }

  // Writes the head, copies the row spool, adds merges only when there are any, then writes the
  // tail. The spool files are deleted afterwards and the current sheet is cleared.
  void Close() {
    if (!st_.sheet) return;
    Sheet& s = *st_.sheet;
    const std::string name = st_.pkg + "xl/worksheets/sheet" + std::to_string(s.number) + ".xml";
    FileStream out(name, FileStream::Mode::Create);
    std::string head = kDecl;
    head += std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">";
    const int columns = static_cast<int>(s.xPos.size()) - 1;
    const bool any = s.lastColumn >= 0 && columns > 0;
    // The dimension spans all grid columns and the rows written, as zero-based indexes; a sheet
    // with no cells or no columns gets A1.
    const std::string last = any ? XlsxCellRef(columns - 1, std::max(s.rowCount - 1, 0)) : "A1";
    head += "<dimension ref=\"A1:" + last + "\"/>";
    head += "<sheetViews><sheetView showGridLines=\"1\" workbookViewId=\"0\"/></sheetViews>";
    head += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    if (any) {
      head += "<cols>";
      for (int c = 0; c < columns; ++c) {
        // Boundary distance times the width factor, capped at 255: a 96-unit column gives 96 ×
        // 0.111317 ≈ 10.69.
        const long double w = std::min<long double>((s.xPos[c + 1] - s.xPos[c]) * kColumnWidthFactor, 255);
        head += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) + "\" width=\"" + Fixed2(w) +
                "\" customWidth=\"1\"/>";
      }
      head += "</cols>";
    }
    head += "<sheetData>";
    out.Write(head);
    s.rows->CopyTo(out);
    std::string tail = "</sheetData>";
    out.Write(tail);
    if (s.mergeCount > 0) {
      out.Write("<mergeCells count=\"" + std::to_string(s.mergeCount) + "\">");
      s.merges->CopyTo(out);
      out.Write(std::string("</mergeCells>"));
    }
    // Millimetres per inch inverted: a 10 mm margin gives 0.39.
    constexpr long double kInch = 0.039370078740157480314L;
    tail = "<pageMargins left=\"" + Fixed2(st_.margins[0] * kInch) + "\" right=\"" + Fixed2(st_.margins[1] * kInch) +
           "\" top=\"" + Fixed2(st_.margins[2] * kInch) + "\" bottom=\"" + Fixed2(st_.margins[3] * kInch) +
           "\" header=\"0\" footer=\"0\"/>";
    tail += "<pageSetup";
    // The paper size is written only when it is positive and below kCustomPaperSize.
    if (st_.paperSize > 0 && st_.paperSize < kCustomPaperSize) tail += " paperSize=\"" + std::to_string(st_.paperSize) + "\"";
    tail += std::string(" firstPageNumber=\"0\" orientation=\"") + (st_.landscape ? "landscape" : "portrait") +
            "\" useFirstPageNumber=\"1\" errors=\"blank\" horizontalDpi=\"300\" verticalDpi=\"300\"/>";
    tail += "<headerFooter alignWithMargins=\"0\"/>";
    if (!s.breaks.empty()) {
      const std::string n = std::to_string(s.breaks.size());
      tail += "<rowBreaks count=\"" + n + "\" manualBreakCount=\"" + n + "\">";
      // Each id is the number of rows the sheet held when a page began.
      for (int b : s.breaks) tail += "<brk id=\"" + std::to_string(b) + "\" max=\"16383\" man=\"1\"/>";
      tail += "</rowBreaks>";
    }
    if (!s.pictures.empty()) {
      tail += "<drawing r:id=\"rId1\"/>";
      WriteDrawing(s);
      st_.sheetHasDrawing[static_cast<std::size_t>(s.number - 1)] = true;
    }
    tail += "</worksheet>";
    out.Write(tail);
    out.Close();
    // The paths are copied before the reset destroys the spools, then the files are removed,
    // ignoring errors.
    const std::string rowsPath = s.rows->Path(), mergesPath = s.merges->Path();
    st_.sheet.reset();
    std::error_code ec;
    fs::remove(rowsPath, ec);
    fs::remove(mergesPath, ec);
  }

  // The sheet's relationship points to drawing<n>.xml. The drawing lists one anchor per picture,
  // with relationship id rId<k> for the k-th image and shape id k + 1. Anchors run from the
  // from-cell to the cell past the picture, with zero offsets.
  void WriteDrawing(const Sheet& s) {
    const std::string n = std::to_string(s.number);
    WriteFile(st_.pkg + "xl/worksheets/_rels/sheet" + n + ".xml.rels",
              std::string(kDecl) + "<Relationships xmlns=\"" + kPkgRelNs + "\"><Relationship Id=\"rId1\" Type=\"" +
                  kRelNs + "/drawing\" Target=\"../drawings/drawing" + n + ".xml\"/></Relationships>");
    std::string rels = std::string(kDecl) + "<Relationships xmlns=\"" + kPkgRelNs + "\">";
    std::string dr = std::string(kDecl) +
                     "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                     "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" + kRelNs + "\">";
    int k = 0;
    for (const auto& p : s.pictures) {
      const std::string id = std::to_string(++k);
      rels += "<Relationship Id=\"rId" + id + "\" Type=\"" + kRelNs + "/image\" Target=\"../media/" + p.file + "\"/>";
      auto mark = [](int col, int row) {
        return "<xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(row) +
               "</xdr:row><xdr:rowOff>0</xdr:rowOff>";
      };
      dr += "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from>" + mark(p.col0, p.row0) + "</xdr:from><xdr:to>" +
            mark(p.col1, p.row1) + "</xdr:to><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(k + 1) +
            "\" name=\"Picture " + id +
            "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip "
            "r:embed=\"rId" + id +
            "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
            "cx=\"9525\" cy=\"9525\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>"
            "<xdr:clientData/></xdr:twoCellAnchor>";
    }
    rels += "</Relationships>";
    dr += "</xdr:wsDr>";
    WriteFile(st_.pkg + "xl/drawings/_rels/drawing" + n + ".xml.rels", rels);
    WriteFile(st_.pkg + "xl/drawings/drawing" + n + ".xml", dr);
  }

  // The index of a shared string given as the inside of its "<si>" element.
  int SharedString(const std::string& body) {
    auto it = st_.sstIndex.find(body);
    ++st_.sstCount;
    if (it != st_.sstIndex.end()) return it->second;
    const int index = st_.sstUnique++;
    st_.sst->Put("<si>");
    st_.sst->Put(body);
    st_.sst->Put("</si>");
    // Past the limit a repeated string is stored again: readers accept duplicates.
    if (st_.sstIndex.size() < static_cast<std::size_t>(f_.GetSharedStringLimit())) st_.sstIndex.emplace(body, index);
    return index;
  }

  static std::string PlainBody(const std::string& text) {
    std::string body = "<t xml:space=\"preserve\">";
    AppendXmlEscaped(body, text);
    body += "</t>";
    return body;
  }

  // Runs of equal look from a text with tags.
  static std::string RichBody(const TqpxIEMObject& o, std::size_t limit, bool& cut) {
    TqpxHTMLTagsList parser;
    const TqpxIEMStyle* s = o.Style;
    const Color defColor = s ? s->Font.color : clBlack;
    parser.SetDefaults(defColor, s ? s->Font.size : 10, s ? static_cast<std::uint8_t>(s->Font.style.Mask()) : 0);
    std::u32string chars;
    std::vector<TqpxHTMLTag> tags;
    for (std::size_t i = 0; i < o.Memo.size(); ++i) {
      if (i) {
        chars += U'\n';
        tags.push_back(tags.empty() ? TqpxHTMLTag{} : tags.back());
      }
      parser.ExpandHTMLTags(Utf8ToUtf32(o.Memo[i]), chars, tags);
    }
    cut = chars.size() > limit;
    if (cut) chars.resize(limit);
    std::string body;
    for (std::size_t i = 0; i < chars.size();) {
      std::size_t j = i + 1;
      while (j < chars.size() && tags[j].SameLook(tags[i])) ++j;
      const TqpxHTMLTag& t = tags[i];
      std::string props;
      // Black is the default, so it and transparent colours are left out of the run properties.
      if (t.Color != clBlack && !IsTransparent(t.Color)) props += "<color rgb=\"" + XlsxArgb(t.Color) + "\"/>";
      if (t.Style & kTextStyleBold) props += "<b/>";
      if (t.Style & kTextStyleItalic) props += "<i/>";
      if (t.Style & kTextStyleUnderline) props += "<u/>";
      if (t.Style & kTextStyleStrikeOut) props += "<strike/>";
      if (t.SubType == ssSubscript) props += "<vertAlign val=\"subscript\"/>";
      if (t.SubType == ssSuperscript) props += "<vertAlign val=\"superscript\"/>";
      body += "<r>";
      if (!props.empty()) body += "<rPr>" + props + "</rPr>";
      body += "<t xml:space=\"preserve\">";
      AppendXmlEscaped(body, Utf32ToUtf8(chars.substr(i, j - i)));
      body += "</t></r>";
      i = j;
    }
    return body;
  }

  // Non-text objects and empty memos give a styled empty cell. Numeric and date-time styles first
  // try to store the text as a number or a date value; when parsing fails, the text falls through
  // to a shared string.
  void Cell(std::string& row, const std::string& ref, int xf, TqpxIEMObject& o) {
    const std::string open = "<c r=\"" + ref + "\" s=\"" + std::to_string(xf) + "\"";
    if (!o.IsText || o.Memo.empty()) {
      row += open + "/>";
      return;
    }
    std::string text;
    for (std::size_t i = 0; i < o.Memo.size(); ++i) {
      if (i) text += '\n';
      text += o.Memo[i];
    }
    if (const TqpxIEMStyle* s = o.Style) {
      const auto& df = s->DisplayFormat;
      if (df.Kind == fkNumeric) {
        if (auto v = XlsxParseNumber(text, df.ThousandSeparator, df.DecimalSeparator)) {
          row += open + "><v>" + XlsxNumberText(*v) + "</v></c>";
          return;
        }
      } else if (df.Kind == fkDateTime) {
        if (auto d = XlsxParseDate(text, df.FormatStr)) {
          row += open + "><v>" + std::to_string(*d) + "</v></c>";
          return;
        }
      }
    }
    // Tag parsing runs only when the object allows tags and the text contains '<'.
    const bool rich = o.HTMLTags && text.find('<') != std::string::npos;
    bool cut = false;
    std::string body = rich ? RichBody(o, kXlsxMaxCellChars, cut) : std::string();
    if (!rich) cut = CutChars(text, kXlsxMaxCellChars);
    if (cut)
      f_.AddWarning("The text of \"" + o.Name + "\" is longer than " + std::to_string(kXlsxMaxCellChars) +
                    " characters and was cut");
    // A text that ends up empty gives a styled empty cell, not a shared string.
    if (text.empty() || (rich && body.empty())) {
      row += open + "/>";
      return;
    }
    if (!rich) body = PlainBody(text);
    row += open + " t=\"s\"><v>" + std::to_string(SharedString(body)) + "</v></c>";
  }

  // False when the picture could not be written (the cell stays empty).
  bool Picture(TqpxIEMObject& o, int col0, int row0, int col1, int row1) {
    if (!o.Image || o.Image->Empty() || o.Image->Width() <= 0 || o.Image->Height() <= 0) return false;
    Sheet& s = *st_.sheet;
    const bool jpeg = f_.GetPictureType() == gpJPG;
    if (f_.GetPictureType() != gpPNG && !jpeg && !warnedType_) {
      warnedType_ = true;
      f_.AddWarning("Pictures are written as PNG: the chosen picture type is not supported");
    }
    std::vector<std::uint8_t> data;
    try {
      data = jpeg ? EncodeJpeg(*o.Image) : EncodePng(*o.Image);
    } catch (const std::exception& e) {
      f_.AddWarning("The picture \"" + o.Name + "\" could not be written (" + e.what() + ")");
      return false;
    }
    const std::string file = "image-s" + std::to_string(s.number) + "-p" + std::to_string(s.pictures.size() + 1) +
                             (jpeg ? ".jpeg" : ".png");
    FileStream out(st_.pkg + "xl/media/" + file, FileStream::Mode::Create);
    out.Write(data.data(), data.size());
    out.Close();
    s.pictures.push_back({col0, row0, col1, row1, file});
    return true;
  }

private:
  TqpxXLSXExport& f_;
  TqpxXLSXExport::State& st_;
  bool warnedType_ = false;
};

}  // namespace

// rows is the matrix height minus 1, because the height counts row boundaries. In chunked mode,
// capacity is the smaller of the chunk size and the row limit; otherwise it is the row limit. For
// capacity 100 with 95 rows already on the sheet and a 20-row page, sheetEnd is min(20, 0 + 100 -
// 95) - 1 = 4. At r = 5 the sheet is full, so a new one opens with sheetStart 5 and sheetEnd 19.
void TqpxXLSXExport::WritePage() {
  State& st = *state_;
  TqpxIEMatrix& m = *st.matrix;
  m.Prepare();
  for (const auto& w : m.Warnings()) AddWarning(w);
  m.ClearWarnings();
  const int width = m.Width(), height = m.Height();
  if (width - 1 > kXlsxMaxColumns)
    throw Exception("SXLSXColumns", "The report needs " + std::to_string(width - 1) + " columns; a sheet holds at most " +
                                        std::to_string(kXlsxMaxColumns));
  SheetWriter w(*this, st);
  const bool perPage = !singleSheet_ && chunkSize_ == 0;
  // Per-page mode closes the previous sheet and opens a new one on each page; the other modes open
  // a sheet only when none is open.
  if (perPage || !st.sheet) {
    w.Close();
    w.Open(m.XPositions());
  }
  st.styleXf.assign(static_cast<std::size_t>(m.GetStylesCount()), -1);
  const int capacity = !perPage && !singleSheet_ ? std::min(chunkSize_, kXlsxMaxRows) : kXlsxMaxRows;
  const int rows = std::max(height - 1, 0);
  // The page's first row starts a printed page of its own.
  if (singleSheet_ && exportPageBreaks_ && st.pagesDone > 0 && rows > 0 && st.sheet->rowCount > 0 &&
      st.pageTotal < kMaxBreakPages && st.sheet->rowCount < capacity)
    st.sheet->breaks.push_back(st.sheet->rowCount);
  // One flag per matrix object, so a merged object's content is written only at its first cell.
  std::vector<char> written(static_cast<std::size_t>(m.GetObjectsCount()), 0);
  int sheetStart = 0;                                       // page row where the current sheet began
  int sheetEnd = std::min(rows, sheetStart + capacity - st.sheet->rowCount) - 1;  // last page row in it
  std::string row;
  for (int r = 0; r < rows; ++r) {
    if (st.sheet->rowCount >= capacity) {
      // The overflow warning is given once per run, and only when the hard row limit, not a chunk
      // size, filled the sheet.
      if (capacity == kXlsxMaxRows && !st.rowLimitWarned) {
        st.rowLimitWarned = true;
        AddWarning("More than " + std::to_string(kXlsxMaxRows) + " rows: the rest continue on the next sheet");
      }
      // The boundaries are copied because Close destroys the sheet that owns them.
      const auto xPos = st.sheet->xPos;
      w.Close();
      w.Open(xPos);
      sheetStart = r;
      sheetEnd = std::min(rows, r + capacity) - 1;
    }
    Sheet& s = *st.sheet;
    const int sheetRow = s.rowCount;
    // Row height is the boundary distance times the factor, capped at 409.5 and floored at 0: 20
    // units give 15.10.
    const long double h = std::min<long double>((m.GetCellYPos(r + 1) - m.GetCellYPos(r)) * kRowHeightFactor, 409.5L);
    row = "<row r=\"" + std::to_string(sheetRow + 1) + "\" ht=\"" + Fixed2(std::max<long double>(h, 0)) +
          "\" customHeight=\"1\">";
    for (int c = 0; c + 1 < width; ++c) {
      const int id = m.GetCell(c, r);
      if (id < 0) continue;
      int x, y, dx, dy;
      if (!m.GetObjectPos(id, x, y, dx, dy)) continue;
      TqpxIEMObject* o = m.GetObjectById(id);
      if (!o) continue;
      const int xf = XfOf(st, m, o->StyleIndex);
      const std::string ref = XlsxCellRef(c, sheetRow);
      s.lastColumn = std::max(s.lastColumn, c);
      // An object starts at its own top-left cell, or at its first column in the first page row of
      // a continued sheet, so a span cut by a new sheet gets a merge there too. Its content still
      // goes out only once.
      const bool first = c == x && (r == y || r == sheetStart);
      // Spans are clipped to the last grid column and to the last page row on this sheet.
      const int lastCol = std::min(x + dx - 1, width - 2);
      const int lastRow = std::min(y + dy - 1, sheetEnd);
      if (first && (lastCol > x || lastRow > r)) {
        s.merges->Put("<mergeCell ref=\"" + ref + ":" + XlsxCellRef(lastCol, sheetRow + (lastRow - r)) + "\"/>\r\n");
        ++s.mergeCount;
      }
      if (written[static_cast<std::size_t>(id)] || !first) {
        row += "<c r=\"" + ref + "\" s=\"" + std::to_string(xf) + "\"/>";
        continue;
      }
      written[static_cast<std::size_t>(id)] = 1;
      if (!o->IsText) {
        // The picture is anchored over the merged area and one cell past it; the cell itself is
        // still written with its style even if the picture fails.
        if (o->ImageIndex >= 0 || o->Image) w.Picture(*o, x, sheetRow, lastCol + 1, sheetRow + (lastRow - r) + 1);
        row += "<c r=\"" + ref + "\" s=\"" + std::to_string(xf) + "\"/>";
        continue;
      }
      w.Cell(row, ref, xf, *o);
    }
    row += "</row>";
    s.rows->Put(row);
    ++s.rowCount;
  }
  if (perPage) w.Close();
}

namespace {

// Splits the day value into whole days and rounded seconds. A fraction that rounds to 86400
// seconds carries into the next day, so 0.5 days give 12:00:00 and 0.9999999999 gives 00:00:00 of
// the next day.
std::string IsoTime(DateTime t) {
  const double days = std::floor(t.days);
  long long secs = std::llround((t.days - days) * 86400.0);
  long long day = static_cast<long long>(days) + kDateTimeEpochDay;
  if (secs >= 86400) secs -= 86400, ++day;
  const CivilDate d = CivilFromDays(day);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(d.year), d.month, d.day,
                secs / 3600, secs / 60 % 60, secs % 60);
  return buf;
}

}  // namespace

// A failed run, or one with no output stream, closes the output and removes the folder without
// zipping. Otherwise at least one sheet exists before the parts are written.
void TqpxXLSXExport::Finish() {
  if (!state_) return;
  State& st = *state_;
  const bool failed = st.failed || (!OwnsOutput() && Transport().Failed());
  Stream* out = Output();
  if (failed || !out) {
    CloseOutput(true);
    Cleanup();
    return;
  }
  try {
    SheetWriter w(*this, st);
    // A run that wrote no pages still gets one empty sheet, so the workbook lists a sheet.
    if (!st.sheet && st.sheetCount == 0) w.Open({});
    w.Close();
    const std::string& p = st.pkg;
    TqpxReport* report = GetReport();

    // Content types.
    std::string ct = std::string(kDecl) +
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                     "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                     "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                     "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                     "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                     "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
    // The fixed relationship ids end in "_", so they never clash with the rId<n> ids given to
    // sheets.
    std::string sheets, wbRels = std::string(kDecl) + "<Relationships xmlns=\"" + kPkgRelNs + "\">" +
                                 "<Relationship Id=\"rId1000_\" Type=\"" + kRelNs + "/styles\" Target=\"styles.xml\"/>" +
                                 "<Relationship Id=\"rId3000_\" Type=\"" + kRelNs +
                                 "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    const std::string pageWord = Tr("9154", "Page");
    for (int s = 1; s <= st.sheetCount; ++s) {
      const std::string n = std::to_string(s);
      ct += "<Override PartName=\"/xl/worksheets/sheet" + n +
            ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
      if (st.sheetHasDrawing[static_cast<std::size_t>(s - 1)])
        ct += "<Override PartName=\"/xl/drawings/drawing" + n +
              ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
      // Sheets are named with the translated word "Page" and their number.
      sheets += "<sheet name=\"" + XmlEscape(pageWord) + " " + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
      wbRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelNs + "/worksheet\" Target=\"worksheets/sheet" + n +
                ".xml\"/>";
    }
    ct += "</Types>";
    wbRels += "</Relationships>";
    WriteFile(p + "[Content_Types].xml", ct);
    WriteFile(p + "xl/_rels/workbook.xml.rels", wbRels);
    WriteFile(p + "_rels/.rels", std::string(kDecl) + "<Relationships xmlns=\"" + kPkgRelNs + "\">" +
                                     "<Relationship Id=\"rId4000_\" Type=\"" + kRelNs +
                                     "/officeDocument\" Target=\"xl/workbook.xml\"/>" +
                                     "<Relationship Id=\"rId5000_\" Type=\"" + kPkgRelNs +
                                     "/metadata/core-properties\" Target=\"docProps/core.xml\"/></Relationships>");
    WriteFile(p + "xl/workbook.xml",
              std::string(kDecl) + "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
                  "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
                  "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"0\" yWindow=\"0\" "
                  "windowWidth=\"15480\" windowHeight=\"8190\" tabRatio=\"400\" firstSheet=\"0\" activeTab=\"0\"/>"
                  "</bookViews><sheets>" + sheets + "</sheets><calcPr calcId=\"124519\"/></workbook>");
    const std::string when = IsoTime(GetCreationTime());
    const std::string author = report ? XmlEscape(report->ReportOptions().Author) : std::string();
    WriteFile(p + "docProps/core.xml",
              std::string(kDecl) +
                  "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                  "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                  "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                  "<dc:title>" + (report ? XmlEscape(report->ReportOptions().Name) : std::string()) +
                  "</dc:title><dc:subject></dc:subject><dc:creator>" + author + "</dc:creator><cp:keywords></cp:keywords>"
                  "<dc:description>" + (report ? XmlEscape(report->ReportOptions().Description.GetTextNoFinalBreak()) : std::string()) +
                  "</dc:description><cp:lastModifiedBy>" + author +
                  "</cp:lastModifiedBy><cp:revision>2</cp:revision><dcterms:created xsi:type=\"dcterms:W3CDTF\">" + when +
                  "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + when +
                  "</dcterms:modified></cp:coreProperties>");
    {
      FileStream styles(p + "xl/styles.xml", FileStream::Mode::Create);
      TqpxWriter x(styles);
      x.Write(std::string(kDecl) + "<styleSheet xmlns=\"" + kMainNs + "\">");
      x.Write("numFmts", st.numFmts.Items());
      x.Write("fonts", st.fonts.Items());
      x.Write("fills", st.fills.Items());
      x.Write("borders", st.borders.Items());
      x.Write("cellStyleXfs", std::vector<std::string>{"<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"><alignment horizontal=\"left\" "
                               "vertical=\"top\" wrapText=\"1\"/></xf>"});
      x.Write("cellXfs", st.xfs.Items());
      x.Write("<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/>"
              "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
              "<colors><indexedColors>");
      // Palette entries are written as opaque colours: FF and six hex digits.
      for (std::uint32_t rgb : st.palette.Entries()) x.WriteFmt("<rgbColor rgb=\"FF%06X\"/>", rgb);
      x.Write("</indexedColors></colors></styleSheet>");
      styles.Close();
    }
    {
      FileStream sst(p + "xl/sharedStrings.xml", FileStream::Mode::Create);
      sst.Write(std::string(kDecl) + "<sst xmlns=\"" + kMainNs + "\" count=\"" + std::to_string(st.sstCount) +
                "\" uniqueCount=\"" + std::to_string(st.sstUnique) + "\">");
      st.sst->CopyTo(sst);
      sst.Write(std::string("</sst>"));
      sst.Close();
    }
    // Closes the string spool once its content has been copied into the part.
    st.sst.reset();

    TqpxZipArchive zip;
    zip.RootFolder = p;
    zip.ForceZip64 = forceZip64_;
    zip.AddDir(p);
    // The first zip error aborts the run; the catch below discards the output and removes the
    // folder.
    if (!zip.Errors().empty()) throw Exception("SXLSXZip", zip.Errors().front());
    zip.SaveToStream(*out);
    out->Flush();
  } catch (...) {
    CloseOutput(true);
    Cleanup();
    throw;
  }
  CloseOutput(false);
  Cleanup();
}

void RegisterXLSXExport() {
  static std::once_flag once;
  // Registration runs once per process, and it stops when the class is already in the registry.
  // The base filters are registered first so that the parent class name can be found.
  std::call_once(once, [] {
    RegisterExportFilters();
    ClassRegistry& r = Registry();
    if (r.Find("TqpxXLSXExport")) return;
    const EnumInfo* pictureType = r.AddEnum("TqpxXLSXPictureType", {"gpPNG", "gpBMP", "gpJPG", "gpGIF", "gpEMF", "gpWMF"});
    using F = TqpxXLSXExport;
    auto c = r.Add<F>("TqpxXLSXExport", "TqpxBaseDialogExportFilter");
    c.Prop("SingleSheet", PropKind::Enum, &F::GetSingleSheet, &F::SetSingleSheet).Default(true);
    c.Prop("ChunkSize", PropKind::Integer, &F::GetChunkSize, &F::SetChunkSize).Default(0);
    c.Prop("ExportPageBreaks", PropKind::Enum, &F::GetExportPageBreaks, &F::SetExportPageBreaks).Default(true);
    c.Prop("EmptyLines", PropKind::Enum, &F::GetEmptyLines, &F::SetEmptyLines).Default(true);
    c.Prop("Wysiwyg", PropKind::Enum, &F::GetWysiwyg, &F::SetWysiwyg).Default(true);
    c.Prop("PictureType", PropKind::Enum, &F::GetPictureType, &F::SetPictureType)
        .EnumType(pictureType)
        .Default(static_cast<std::int32_t>(gpPNG));
    c.Prop("ForceZip64", PropKind::Enum, &F::GetForceZip64, &F::SetForceZip64).Default(false);
    c.Prop("SharedStringLimit", PropKind::Integer, &F::GetSharedStringLimit, &F::SetSharedStringLimit).Default(1 << 20);
  });
}

}  // namespace qpx
