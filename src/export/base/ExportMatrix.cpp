/*
 * Lays report views out on a grid of cells for table-like export formats. Each added view becomes
 * an object with absolute coordinates and a deduplicated style, and its four edges go into the
 * column and row boundary lists. Each page is stacked below the previous one through deltaY_, so
 * AddPage must come before that page's objects. Prepare sorts and merges the boundaries, places
 * every object on a cell range, fills the grid with object ids, and splits partly covered objects
 * into fragments. The reading methods then serve cells, objects, styles and page data;
 * GetObjectById keeps at most one picture loaded. An optional column pass (BeginColumnPass, add
 * objects, EndColumnPass) fixes the columns used by the next Prepare.
 */
#include "export/base/ExportMatrix.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/Memo.h"
#include "graphics/PictureCache.h"
#include "platform/CairoCanvas.h"
#include "preview/PreviewPages.h"

namespace qpx {

namespace {

// AddPos compares a new value only with the last this-many entries. An equal value further back is
// appended again; Normalize merges such repeats only when Inaccuracy is positive or when splitting
// adds boundaries.
constexpr std::size_t kDuplicateWindow = 100;

// Rejects NaN, infinities and any magnitude beyond kMaxCoordinate, so later arithmetic and the
// pixel sizes in RenderPicture stay bounded.
bool Finite(long double v) { return std::isfinite(v) && std::fabs(v) <= TqpxIEMatrix::kMaxCoordinate; }

TqpxIEMFrameLine LineOf(const TqpxFrameLine& l) { return {l.GetColor(), l.GetStyle(), l.GetWidth()}; }

// Maps the frame's side flags to the fs bits used in styles; a frame with left and top lines gives
// fsLeftSide | fsTopSide.
int SidesOf(const TqpxFrame& f) {
  int s = 0;
  if (f.GetTyp().Contains(ftLeft)) s |= fsLeftSide;
  if (f.GetTyp().Contains(ftRight)) s |= fsRightSide;
  if (f.GetTyp().Contains(ftTop)) s |= fsTopSide;
  if (f.GetTyp().Contains(ftBottom)) s |= fsBottomSide;
  return s;
}

void SetFrameLines(TqpxIEMStyle& s, const TqpxFrame& f) {
  s.LeftLine = LineOf(f.LeftLine());
  s.TopLine = LineOf(f.TopLine());
  s.RightLine = LineOf(f.RightLine());
  s.BottomLine = LineOf(f.BottomLine());
}

// Rectangle shapes and gradient views are exported as a filled cell or four lines, not as a
// picture.
bool IsEmptyRectangle(TqpxComponent* view) {
  if (auto* shape = dynamic_cast<TqpxShapeView*>(view)) return shape->GetShape() == skRectangle;
  return view->ClassName() == "TqpxGradientView";
}

// A line view with a zero width or height is a vertical or horizontal line that can be shown as
// one side of a cell.
bool IsZeroLine(TqpxComponent* view) {
  return dynamic_cast<TqpxCustomLineView*>(view) && (view->GetWidth() == 0 || view->GetHeight() == 0);
}

// Splits at LF and drops one CR before each break. "a\r\nb" gives {"a","b"}, "a\n\nb" gives
// {"a","","b"}, and "a\n" gives {"a"}. An empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// ---- TqpxIEMStyle / TqpxIEMObject ----------------------------------------------------------------

bool TqpxIEMStyle::Equals(const TqpxIEMStyle& o) const {
  // AddStyle shares an index between styles only when this returns true. A style field left out
  // here would let styles that differ only in that field merge into one.
  return Font.size == o.Font.size && HAlign == o.HAlign && VAlign == o.VAlign && Font.color == o.Font.color &&
         Font.name == o.Font.name && Font.style == o.Font.style && FrameTyp == o.FrameTyp &&
         LeftLine == o.LeftLine && TopLine == o.TopLine && RightLine == o.RightLine && BottomLine == o.BottomLine &&
         Color == o.Color && DisplayFormat.Kind == o.DisplayFormat.Kind &&
         DisplayFormat.DecimalSeparator == o.DisplayFormat.DecimalSeparator &&
         DisplayFormat.ThousandSeparator == o.DisplayFormat.ThousandSeparator &&
         DisplayFormat.FormatStr == o.DisplayFormat.FormatStr && LineSpacing == o.LineSpacing && GapX == o.GapX &&
         GapY == o.GapY && ParagraphGap == o.ParagraphGap && CharSpacing == o.CharSpacing && Charset == o.Charset &&
         WordBreak == o.WordBreak && Rotation == o.Rotation && WordWrap == o.WordWrap && BrushStyle == o.BrushStyle;
}

// Joins the lines with CR LF and adds no trailing break; an empty Memo gives an empty string.
std::string TqpxIEMObject::Text() const {
  std::string s;
  for (std::size_t i = 0; i < Memo.size(); ++i) {
    if (i) s += "\r\n";
    s += Memo[i];
  }
  return s;
}

// ---- construction --------------------------------------------------------------------------------

TqpxIEMatrix::TqpxIEMatrix(bool useFileCache, const std::string& tempDir, int /*cacheType*/)
    : useFileCache_(useFileCache), tempDir_(tempDir) {}

TqpxIEMatrix::~TqpxIEMatrix() = default;

// The picture cache is made on first use with the cache settings passed to the constructor; Clear
// only empties it if it already exists.
TqpxPictureCache& TqpxIEMatrix::Cache() {
  if (!cache_) {
    cache_ = std::make_unique<TqpxPictureCache>();
    cache_->SetUseFileCache(useFileCache_);
    if (!tempDir_.empty()) cache_->SetTempDir(tempDir_);
  }
  return *cache_;
}

// Once kMaxWarnings is reached, further warnings are dropped without notice.
void TqpxIEMatrix::Warn(std::string text) {
  if (warnings_.size() < kMaxWarnings) warnings_.push_back(std::move(text));
}

// Leaves fixedX_, fixedColumns_, the font charset list and the warnings untouched, so the columns
// a column pass fixed survive the Clear in EndColumnPass.
void TqpxIEMatrix::Clear() {
  objects_.clear();
  styles_.clear();
  xPos_.clear();
  yPos_.clear();
  pages_.clear();
  grid_.clear();
  width_ = height_ = 0;
  maxWidth_ = maxHeight_ = 0;
  left_ = top_ = 0;
  deltaY_ = 0;
  previous_ = nullptr;
  if (cache_) cache_->Clear();
}

// While columnPass_ is on, added objects only record their boundaries: no styles, no pictures and
// no object entries (AddInternalObject returns -1).
void TqpxIEMatrix::BeginColumnPass() {
  Clear();
  ClearColumns();
  columnPass_ = true;
}

// Prepare adds 0 to xPos_ for the area fill but then replaces xPos_ with fixedX_, so 0 has to be
// in the fixed columns already.
void TqpxIEMatrix::EndColumnPass() {
  columnPass_ = false;
  if (AreaFill) AddPos(xPos_, 0);
  Normalize(xPos_, MaxCellWidth, "columns");
  fixedX_ = xPos_;
  fixedColumns_ = true;
  Clear();
}

void TqpxIEMatrix::ClearColumns() {
  fixedX_.clear();
  fixedColumns_ = false;
}

// ---- position lists and styles ---------------------------------------------------------------------

void TqpxIEMatrix::AddPos(std::vector<long double>& list, long double v) {
  // Searches backwards from the newest entry, where a repeat of a just-added edge is most likely
  // to be found.
  const std::size_t from = list.size() > kDuplicateWindow ? list.size() - kDuplicateWindow : 0;
  for (std::size_t i = list.size(); i-- > from;)
    if (list[i] == v) return;
  // The cap keeps the grid from growing without bound; past it the whole export stops with
  // EMatrixTooLarge.
  if (list.size() >= kMaxPositions)
    throw EMatrixTooLarge("SMatrixTooLarge", "The export grid would have more than " +
                                                 std::to_string(kMaxPositions) + " boundaries");
  list.push_back(v);
}

// A linear search through all styles. When an equal style exists, its index is returned and the
// passed style is freed. Pointers taken from styles_ stay valid as it grows, because each element
// is a unique_ptr.
int TqpxIEMatrix::AddStyle(std::unique_ptr<TqpxIEMStyle> style) {
  for (std::size_t i = 0; i < styles_.size(); ++i)
    if (styles_[i]->Equals(*style)) return static_cast<int>(i);
  styles_.push_back(std::move(style));
  return static_cast<int>(styles_.size()) - 1;
}

// Four cases. Memos exported as text copy font, format, alignment, spacing and frame. Zero-length
// lines become one cell side. Other views copy font, color and frame. Components that are not
// views copy only the font.
std::unique_ptr<TqpxIEMStyle> TqpxIEMatrix::StyleOf(TqpxComponent* view, bool asText) {
  auto s = std::make_unique<TqpxIEMStyle>();
  auto* v = dynamic_cast<TqpxView*>(view);
  auto* memo = dynamic_cast<TqpxCustomMemoView*>(view);
  if (memo && asText) {
    s->Font = memo->Font().Data();
    s->Color = memo->GetColor();
    if (memo->Formats().Count() > 0) {
      const TqpxFormat& f = memo->Formats().Items(0);
      s->DisplayFormat = {f.GetKind(), f.GetDecimalSeparator(), f.GetThousandSeparator(), f.GetFormatStr()};
    }
    s->HAlign = memo->GetHAlign();
    s->VAlign = memo->GetVAlign();
    s->LineSpacing = memo->GetLineSpacing();
    s->GapX = memo->GetGapX();
    s->GapY = memo->GetGapY();
    s->CharSpacing = memo->GetCharSpacing();
    s->ParagraphGap = memo->GetParagraphGap();
    s->WordBreak = memo->GetWordBreak();
    s->WordWrap = memo->GetWordWrap();
    s->Rotation = memo->GetRotation();
    s->BrushStyle = memo->GetBrushStyle();
    s->FrameTyp = SidesOf(memo->Frame());
    SetFrameLines(*s, memo->Frame());
    // DEFAULT_CHARSET is replaced through GetFontCharset, so the style stores the set that the
    // face name resolves to.
    s->Charset = s->Font.charset == DEFAULT_CHARSET ? GetFontCharset(s->Font) : s->Font.charset;
  } else if (IsZeroLine(view)) {
    auto* line = static_cast<TqpxCustomLineView*>(view);
    s->Color = line->GetLineColor();
    // A zero width line draws as the cell's left side and a zero height line as its top side.
    s->FrameTyp = view->GetWidth() == 0 ? fsLeftSide : fsTopSide;
    SetFrameLines(*s, line->Frame());
    s->Font.name = "Arial";
    s->Font.size = 1;
  } else if (v) {
    s->Font = v->Font().Data();
    s->Color = v->GetColor();
    SetFrameLines(*s, v->Frame());
    // A line view with both sizes non-zero gets no cell sides, because the line is drawn in its
    // picture.
    s->FrameTyp = dynamic_cast<TqpxCustomLineView*>(view) ? 0 : SidesOf(v->Frame());
  } else {
    s->Font = view->Font().Data();
  }
  // Dot-matrix output uses one font size everywhere, which overrides every case above.
  if (DotMatrix) s->Font.size = 9;
  return s;
}

// The result is remembered per face name in fontList_, so each name is resolved only once.
int TqpxIEMatrix::GetFontCharset(const FontData& font) {
  auto it = fontList_.find(font.name);
  if (it != fontList_.end()) return it->second;
  // The faces the platform serves are Unicode faces: their metrics name the ANSI set.
  const int charset = 0;
  fontList_.emplace(font.name, charset);
  return charset;
}

// ---- adding ------------------------------------------------------------------------------------------

int TqpxIEMatrix::AddInternalObject(std::unique_ptr<TqpxIEMObject> obj, long double x, long double y, long double w,
                                    long double h) {
  obj->Left = x;
  obj->Top = y;
  obj->Width = w;
  obj->Height = h;
  // maxHeight_ also becomes the next page's deltaY_ in AddPage, so pages stack below everything
  // added before them.
  maxHeight_ = std::max(maxHeight_, y + h);
  maxWidth_ = std::max(maxWidth_, x + w);
  minLeft_ = std::min(minLeft_, x);
  minTop_ = std::min(minTop_, y);
  // A zero left_ or top_ counts as unset, so the first object always sets it.
  if (x < left_ || left_ == 0) left_ = x;
  if (y < top_ || top_ == 0) top_ = y;
  AddPos(xPos_, x);
  AddPos(xPos_, x + w);
  AddPos(yPos_, y);
  AddPos(yPos_, y + h);
  // In a column pass only the boundaries are wanted, and the object is freed here.
  if (columnPass_) return -1;
  TqpxIEMObjectList item;
  item.Obj = std::move(obj);
  objects_.push_back(std::move(item));
  return static_cast<int>(objects_.size()) - 1;
}

// Silently ignores null and non-view components; positions are read from the view's absolute
// coordinates.
void TqpxIEMatrix::AddObject(TqpxComponent* view) {
  if (!view || !dynamic_cast<TqpxView*>(view)) return;
  auto* v = static_cast<TqpxView*>(view);
  if (view->GetName() == "_pagebackground") {
    // The page background is kept only when Background is on, or when non-printable objects are
    // exported and the background itself is not printable.
    if (!(Background || (!Printable && !v->GetPrintable()))) return;
  }
  const long double l = view->AbsLeft(), t = view->AbsTop(), w = view->GetWidth(), h = view->GetHeight();
  if (!Finite(l) || !Finite(t) || !Finite(w) || !Finite(h) || w < -kMaxCoordinate || h < -kMaxCoordinate) {
    Warn("Object \"" + view->GetName() + "\" has an unusable position and was skipped");
    return;
  }

  // Drop shadow: the object without it, then the two shadow strips.
  if (auto* memo = dynamic_cast<TqpxCustomMemoView*>(view); memo && memo->Frame().GetDropShadow()) {
    // The memo is exported shrunk by the shadow width, then two strips are added in the shadow
    // color. With l=0, t=0, w=100, h=50 and sw=4: the body is 96x46, the right strip is at (96,4)
    // with size 4x46, and the bottom strip is at (4,46) with size 96x4. Restore puts the size and
    // the shadow flag back when the scope ends, also if AddView throws.
    const long double sw = memo->Frame().GetShadowWidth();
    memo->Frame().SetDropShadow(false);
    memo->SetWidth(w - sw);
    memo->SetHeight(h - sw);
    struct Restore {
      TqpxCustomMemoView* m;
      long double w, h;
      ~Restore() {
        m->SetWidth(w);
        m->SetHeight(h);
        m->Frame().SetDropShadow(true);
      }
    } restore{memo, w, h};
    AddView(view);
    const Color sc = memo->Frame().GetShadowColor();
    AddScratchRect(view, l + w - sw, t + sw, sw, h - sw, sc, nullptr, "Shadow");
    AddScratchRect(view, l + sw, t + h - sw, w - sw, sw, sc, nullptr, "Shadow");
    return;
  }
  AddView(view);
}

// Adds a text-kind cell that carries only a fill color and, when a frame is given, all four sides
// of it. A negative left becomes 0 and a negative top becomes the page start.
void TqpxIEMatrix::AddScratchRect(TqpxComponent* view, long double left, long double top, long double w,
                                  long double h, Color color, const TqpxFrame* frame, const std::string& name) {
  auto s = std::make_unique<TqpxIEMStyle>();
  s->Font.size = 1;
  s->Color = color;
  if (frame) {
    SetFrameLines(*s, *frame);
    s->FrameTyp = fsLeftSide | fsRightSide | fsTopSide | fsBottomSide;
  }
  if (DotMatrix) s->Font.size = 9;
  auto obj = std::make_unique<TqpxIEMObject>();
  obj->Name = name;
  obj->IsText = true;
  obj->Link = view;
  if (!columnPass_) {
    obj->StyleIndex = AddStyle(std::move(s));
    obj->Style = styles_[obj->StyleIndex].get();
  }
  // Page coordinates are shifted by deltaY_ to place them on the stacked multi-page sheet.
  const long double top0 = top < 0 ? deltaY_ : top + deltaY_;
  AddInternalObject(std::move(obj), std::max<long double>(left, 0), top0, w, h);
}

void TqpxIEMatrix::AddView(TqpxComponent* view) {
  auto* v = static_cast<TqpxView*>(view);
  long double left = view->AbsLeft(), top = view->AbsTop();
  long double w = view->GetWidth(), h = view->GetHeight();

  // Empty rectangles and gradients become a filled cell or four frame lines.
  if (IsEmptyRectangle(view)) {
    const Color c = v->GetColor();
    if (c != clTransparent) {
      AddScratchRect(view, left, top, w, h, c, &v->Frame(), "Rect");
    } else {
      // A transparent rectangle becomes four one-sided line cells: top, left, bottom and right.
      // Each zero extent is widened to 1 so that the line owns a cell.
      auto line = [&](long double x, long double y, long double lw, long double lh) {
        auto s = std::make_unique<TqpxIEMStyle>();
        s->Color = v->Frame().GetColor();
        s->FrameTyp = lw == 0 ? fsLeftSide : fsTopSide;
        SetFrameLines(*s, v->Frame());
        s->Font.name = "Arial";
        s->Font.size = DotMatrix ? 9 : 1;
        auto obj = std::make_unique<TqpxIEMObject>();
        obj->Name = "Line";
        obj->Link = view;
        if (!columnPass_) {
          obj->StyleIndex = AddStyle(std::move(s));
          obj->Style = styles_[obj->StyleIndex].get();
        }
        AddInternalObject(std::move(obj), std::max<long double>(x, 0), y < 0 ? deltaY_ : y + deltaY_,
                          lw == 0 ? 1 : lw, lh == 0 ? 1 : lh);
      };
      line(left, top, w, 0);
      line(left, top, 0, h);
      line(left, top + h, w, 0);
      line(left + w, top, 0, h);
    }
    return;
  }

  auto* memo = dynamic_cast<TqpxCustomMemoView*>(view);
  // Hatched brushes and rotated text leave the text path when BrushAsBitmap or RotatedAsImage asks
  // for a picture instead.
  const bool hatched = memo && memo->GetBrushStyle() != bsSolid && memo->GetBrushStyle() != bsClear;
  const bool asText = memo && !(hatched && BrushAsBitmap) && !(memo->GetRotation() != 0 && RotatedAsImage);

  auto obj = std::make_unique<TqpxIEMObject>();
  obj->Name = view->GetName();
  obj->Link = view;
  if (!columnPass_) {
    std::unique_ptr<TqpxIEMStyle> style = StyleOf(view, asText);
    obj->StyleIndex = AddStyle(std::move(style));
    obj->Style = styles_[obj->StyleIndex].get();
  }
  std::string url = v->GetURL();
  if (url.empty() && v->Hyperlink().Kind == hkURL) url = v->Hyperlink().Value;
  // An in-document anchor "#name" becomes "@" plus the page number from GetAnchorPage. When the
  // report's preview pages are not a TqpxPreviewPages, the number is 1.
  if (Report && !url.empty() && url[0] == '#') {
    int page = 1;
    if (auto* store = dynamic_cast<TqpxPreviewPages*>(&Report->PreviewPages())) page = store->GetAnchorPage(url.substr(1));
    url = "@" + std::to_string(page);
  }
  obj->URL = url;

  // Content left of or above its page is clamped to the page's left edge or top, like the scratch
  // cells.
  long double x = left < 0 ? 0 : left;
  long double y = top < 0 ? deltaY_ : top + deltaY_;

  if (asText) {
    std::string text;
    // UnwrappedText takes the whole text. Deleting HTML tags or WrapText takes the memo's own
    // wrapped lines. Otherwise the stored text is used and split below.
    if (UnwrappedText) {
      text = memo->GetAllowHTMLTags() ? memo->WrapText(false) : memo->GetText();
    } else if ((DeleteHTMLTags && memo->GetAllowHTMLTags()) || WrapText) {
      std::vector<std::string> lines;
      memo->WrapText(true, &lines);
      obj->Memo = lines;
    } else {
      text = memo->GetText();
    }
    // "a\r\nb\r\n" loses its final CR LF and splits to {"a","b"}. A text of just "\r\n" splits to
    // nothing and ends as one empty line, so a text object always has at least one line.
    if (obj->Memo.empty() && !text.empty()) {
      // The stored text ends every line with CR LF; the last one closes the text.
      if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
      obj->Memo = SplitLines(text);
      if (obj->Memo.empty()) obj->Memo.push_back(std::string());
    }
    // HTMLTags is only set when tags are kept, telling the writer that the lines still carry
    // markup.
    if (!DeleteHTMLTags) obj->HTMLTags = memo->GetAllowHTMLTags();
    obj->IsText = true;
    obj->RTL = memo->GetRTLReading();
    obj->LineSpacing = memo->GetLineSpacing();
  } else if (IsZeroLine(view)) {
    obj->IsText = true;
    // A line drawn leftwards or upwards has a negative extent. It is flipped so that the cell
    // starts at its true top-left corner.
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    if (w == 0) w = 1;
    if (h == 0) h = 1;
  } else if (Images && (view->GetName() != "_pagebackground" || BackgroundImage) && !columnPass_) {
    obj->IsText = false;
    obj->Left = x;
    obj->Top = y;
    obj->Width = w;
    obj->Height = h;
    RenderPicture(view, *obj);
    x = obj->Left;
    y = obj->Top;
    w = obj->Width;
    h = obj->Height;
  } else {
    obj->IsText = true;
  }

  // The flags mark objects whose parent is the page header or page footer band, when those bands
  // are set.
  if (view->GetParent() && (pageHeader_ || pageFooter_)) {
    obj->Header = view->GetParent() == static_cast<TqpxComponent*>(pageHeader_);
    obj->Footer = view->GetParent() == static_cast<TqpxComponent*>(pageFooter_);
  }
  // Pictures and zero lines have their sizes normalised before this; objects that still have a
  // negative size are left out with a warning.
  if (w < 0 || h < 0) {
    Warn("Object \"" + view->GetName() + "\" has a negative size and was skipped");
    return;
  }
  AddInternalObject(std::move(obj), x, y, w, h);
}

// Renders the view's real bounds (which may be larger than its size, for example for frames) to a
// bitmap, stores it in the picture cache and moves the object to cover that area.
void TqpxIEMatrix::RenderPicture(TqpxComponent* view, TqpxIEMObject& obj) {
  auto* v = static_cast<TqpxView*>(view);
  const TqpxRect real = v->GetRealBounds();
  long double W = real.Right - real.Left, H = real.Bottom - real.Top;
  const long double width = view->GetWidth(), height = view->GetHeight();
  const long double absLeft = view->AbsLeft(), absTop = view->AbsTop();
  auto overhang = [](long double total, long double size, long double start, long double objStart, long double end,
                     long double objEnd) -> long double {
    if (total == size || start == objStart) return 0;
    if (end == objEnd) return total - size;
    return (total - size) / 2;
  };
  const long double dx = overhang(W, width, real.Left, absLeft, real.Right, absLeft + width);
  const long double dy = overhang(H, height, real.Top, absTop, real.Bottom, absTop + height);
  obj.Left -= dx;
  obj.Top -= dy;
  // Sizes that round to zero pixels become 1, so the object still owns a cell; negative sizes are
  // then flipped.
  if (std::lrint(static_cast<double>(W)) == 0) W = 1;
  if (std::lrint(static_cast<double>(H)) == 0) H = 1;
  if (W < 0) obj.Left += W, W = -W;
  if (H < 0) obj.Top += H, H = -H;
  obj.Width = W;
  obj.Height = H;

  const long pw = std::lrint(static_cast<double>(W)), ph = std::lrint(static_cast<double>(H));
  if (pw <= 0 || ph <= 0) return;
  // Sizes beyond the canvas limits are not drawn; the object falls back to a plain cell.
  if (pw > CairoCanvas::kMaxSide || ph > CairoCanvas::kMaxSide ||
      static_cast<std::uint64_t>(pw) * static_cast<std::uint64_t>(ph) > CairoCanvas::kMaxPixels) {
    Warn("Object \"" + view->GetName() + "\" is too large to render as a picture; it is exported as a plain cell");
    obj.IsText = true;
    return;
  }
  // The cell style carries the frame, so the picture is drawn without it (lines draw themselves).
  const bool isLine = dynamic_cast<TqpxCustomLineView*>(view) != nullptr;
  TqpxFrameLine* lines[] = {&v->Frame().LeftLine(), &v->Frame().TopLine(), &v->Frame().RightLine(),
                            &v->Frame().BottomLine()};
  long double saved[4];
  for (int i = 0; i < 4; ++i) saved[i] = lines[i]->GetWidth();
  // Frame widths are set to zero only for non-line views that have frame sides. RestoreFrame puts
  // the saved widths back when the function leaves, including through an exception.
  const bool hideFrame = !isLine && SidesOf(v->Frame()) != 0;
  if (hideFrame)
    for (auto* line : lines) line->SetWidth(0);
  struct RestoreFrame {
    TqpxFrameLine** lines;
    long double* saved;
    bool on;
    ~RestoreFrame() {
      if (on)
        for (int i = 0; i < 4; ++i) lines[i]->SetWidth(saved[i]);
    }
  } restoreFrame{lines, saved, hideFrame};
  try {
    // A transparent view is drawn on white, except a transparent picture view, which is drawn on
    // its own transparent color.
    Color fill = v->GetColor() == clTransparent ? clWhite : v->GetColor();
    auto* pv = dynamic_cast<TqpxPictureView*>(view);
    if (pv && pv->GetTransparent() && v->GetColor() == clTransparent) fill = pv->GetTransparentColor();
    CairoCanvas canvas(static_cast<int>(pw), static_cast<int>(ph), kReportDpi, fill);
    // The negative offsets move the real bounds' top-left corner to the canvas origin.
    v->Draw(canvas, 1, 1, -real.Left, -real.Top);
    Picture pic = canvas.ToPicture();
    if (!pic.Empty()) obj.ImageIndex = Cache().AddPicture(&pic);
  } catch (const std::exception& e) {
    Warn("Object \"" + view->GetName() + "\" could not be rendered (" + e.what() + "); it is exported as a plain cell");
    obj.IsText = true;
    obj.ImageIndex = -1;
  }
}

// Only components placed on a dialog page are taken. They get no style, so FillGrid and
// OptimizeFrames skip their cells.
void TqpxIEMatrix::AddDialogObject(Object* obj) {
  auto* c = dynamic_cast<TqpxComponent*>(obj);
  if (!c || !c->GetParent() || !c->GetParent()->IsDialogPage()) return;
  auto o = std::make_unique<TqpxIEMObject>();
  o->Name = c->GetName();
  o->IsText = false;
  o->IsDialogObject = true;
  o->Link = obj;
  AddInternalObject(std::move(o), std::max<long double>(c->AbsLeft(), 0), c->AbsTop() + deltaY_, c->GetWidth(),
                    c->GetHeight());
}

void TqpxIEMatrix::AddPage(int orientation, long double width, long double height, long double leftMargin,
                           long double topMargin, long double rightMargin, long double bottomMargin,
                           bool mirrorMargins, int index) {
  // Every later object is shifted below all content added so far. Value records that offset as the
  // page break.
  deltaY_ = maxHeight_;
  TqpxIEMPage p;
  p.Value = maxHeight_;
  p.Orientation = orientation;
  p.Width = width;
  p.Height = height;
  p.TopMargin = topMargin;
  p.BottomMargin = bottomMargin;
  // With mirrored margins, every even-numbered page (index 1, 3, ...) swaps its left and right
  // margins.
  if (mirrorMargins && (index + 1) % 2 == 0) {
    p.LeftMargin = rightMargin;
    p.RightMargin = leftMargin;
    p.MirrorMargin = true;
  } else {
    p.LeftMargin = leftMargin;
    p.RightMargin = rightMargin;
  }
  pages_.push_back(p);
}

// ---- Prepare ---------------------------------------------------------------------------------------

void TqpxIEMatrix::Normalize(std::vector<long double>& list, long double maxCell, const char* what) {
  // Sorts the boundaries, merges near values and splits gaps wider than maxCell; a maxCell of 0 or
  // less turns splitting off.
  std::sort(list.begin(), list.end());
  if (Inaccuracy > 0 && list.size() > 1) {
    // A chain of close values collapses onto its last value.
    std::vector<long double> kept;
    kept.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      // With Inaccuracy 0.5, {10, 10.3, 10.6, 20} becomes {10.6, 20}: each value closer than 0.5
      // to the next one is dropped.
      if (i + 1 < list.size() && list[i + 1] - list[i] < Inaccuracy) continue;
      kept.push_back(list[i]);
    }
    list.swap(kept);
  }
  if (maxCell > 0 && list.size() > 1) {
    std::vector<long double> added;
    const std::size_t n = list.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const long double d = list[i + 1] - list[i];
      if (d <= maxCell) continue;
      // With maxCell 100, a gap from 0 to 250 gains 100 and 200. A gap from 0 to 200 gains only
      // 100, because 200 equals the end.
      const long double steps = std::floor(d / maxCell);
      // A single huge gap or too many added boundaries stops the export before the list can grow
      // without limit.
      if (steps > kMaxSplitsPerGap || added.size() + static_cast<std::size_t>(steps) > kMaxPositions)
        throw EMatrixTooLarge("SMatrixTooLarge", std::string("Splitting the ") + what +
                                                     " at the maximum cell size would give too many cells");
      for (long k = 1; k <= static_cast<long>(steps); ++k) {
        const long double v = list[i] + k * maxCell;
        // Through the duplicate filter: an end boundary is not repeated.
        if (v != list[i + 1]) added.push_back(v);
      }
    }
    if (!added.empty()) {
      list.insert(list.end(), added.begin(), added.end());
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
  }
}

void TqpxIEMatrix::Place(TqpxIEMObjectList& item) {
  // pos is the first boundary at or after the start. The span counts boundaries from there up to
  // the end, so with {0,50,100} an object at 50 of width 50 gets pos 1 and span 1. An object past
  // the last boundary lands in cell 0.
  auto place = [](const std::vector<long double>& list, long double start, long double size, int& pos, int& span) {
    if (list.empty() || start > list.back()) {
      pos = 0;
      span = 1;
      return;
    }
    const auto first = std::lower_bound(list.begin(), list.end(), start);
    pos = static_cast<int>(first - list.begin());
    const auto end = std::lower_bound(first, list.end(), start + size);
    int steps = static_cast<int>(end - first);
    // When the end lies beyond every boundary, the object spans up to the last one.
    if (end == list.end()) steps = static_cast<int>(list.end() - first) - 1;
    // An object squeezed to no width by merged boundaries still owns one cell.
    span = std::max(steps, 1);
    if (pos + span > static_cast<int>(list.size())) span = static_cast<int>(list.size()) - pos;
    if (span < 1) span = 1;
  };
  const TqpxIEMObject& o = *item.Obj;
  place(xPos_, o.Left, o.Width, item.x, item.dx);
  place(yPos_, o.Top, o.Height, item.y, item.dy);
}

void TqpxIEMatrix::FillGrid() {
  // The cell count is computed in 64 bits, so the limit check cannot overflow.
  const std::uint64_t cells = static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
  if (cells > kMaxCells)
    throw EMatrixTooLarge("SMatrixTooLarge", "The export grid would have " + std::to_string(width_) + " x " +
                                                 std::to_string(height_) + " cells, more than " +
                                                 std::to_string(kMaxCells));
  grid_.assign(static_cast<std::size_t>(cells), -1);
  // Objects are written in order, so a later object overwrites the cells of earlier ones and lies
  // on top of them.
  for (std::size_t id = 0; id < objects_.size(); ++id) {
    TqpxIEMObjectList& item = objects_[id];
    TqpxIEMObject& o = *item.Obj;
    // Only the cell under the object's top-left corner is checked. Its color is taken unless it
    // equals the object's own fill or its font color.
    if (o.Style && o.Style->Color == clTransparent && item.x < width_ && item.y < height_) {
      const int under = grid_[static_cast<std::size_t>(item.y) * width_ + item.x];
      if (under >= 0 && objects_[under].Obj->Style) {
        const Color c = objects_[under].Obj->Style->Color;
        // A transparent cell shows what lies beneath, unless its text would vanish in it.
        if (c != o.Style->Color && c != o.Style->Font.color) {
          auto copy = std::make_unique<TqpxIEMStyle>(*o.Style);
          copy->Color = c;
          o.StyleIndex = AddStyle(std::move(copy));
          o.Style = styles_[o.StyleIndex].get();
        }
      }
    }
    for (int y = item.y; y < item.y + item.dy && y < height_; ++y)
      for (int x = item.x; x < item.x + item.dx && x < width_; ++x)
        grid_[static_cast<std::size_t>(y) * width_ + x] = static_cast<int>(id);
  }
}

// Removes row y. Later boundaries move up by the row's height, objects below move up one row, and
// objects spanning it lose one row but keep at least one.
void TqpxIEMatrix::DeleteMatrixLine(int y) {
  if (y < 0 || y >= height_) return;
  const long double h = y + 1 < static_cast<int>(yPos_.size()) ? yPos_[y + 1] - yPos_[y] : 0;
  for (std::size_t i = static_cast<std::size_t>(y) + 1; i < yPos_.size(); ++i) yPos_[i] -= h;
  yPos_.erase(yPos_.begin() + y);
  grid_.erase(grid_.begin() + static_cast<std::ptrdiff_t>(y) * width_,
              grid_.begin() + static_cast<std::ptrdiff_t>(y + 1) * width_);
  for (auto& item : objects_) {
    if (item.y > y) --item.y;
    else if (item.y <= y && item.y + item.dy > y && item.dy > 1) --item.dy;
  }
  --height_;
}

void TqpxIEMatrix::RemoveEmptyLines() {
  // Removing from the bottom keeps the rows still to visit where they are.
  std::vector<long double> heights;
  std::vector<char> keep(static_cast<std::size_t>(height_), 1);
  // A row survives when any of its cells holds an object. The last row is always kept, because its
  // boundary closes the grid.
  for (int y = 0; y + 1 < height_; ++y) {
    const int* row = grid_.data() + static_cast<std::size_t>(y) * width_;
    keep[y] = std::any_of(row, row + width_, [](int id) { return id >= 0; });
  }
  if (std::all_of(keep.begin(), keep.end(), [](char k) { return k; })) return;
  std::vector<long double> newY;
  std::vector<int> newGrid;
  // rowMap gives each kept row its new index, or -1 for a removed row; shift accumulates the
  // heights removed above.
  std::vector<int> rowMap(static_cast<std::size_t>(height_), -1);
  long double shift = 0;
  for (int y = 0; y < height_; ++y) {
    const long double h = y + 1 < height_ ? yPos_[y + 1] - yPos_[y] : 0;
    if (!keep[y]) {
      shift += h;
      continue;
    }
    rowMap[y] = static_cast<int>(newY.size());
    newY.push_back(yPos_[y] - shift);
    newGrid.insert(newGrid.end(), grid_.begin() + static_cast<std::ptrdiff_t>(y) * width_,
                   grid_.begin() + static_cast<std::ptrdiff_t>(y + 1) * width_);
  }
  // Each object is moved onto its first kept row and spans as many kept rows as it covered.
  for (auto& item : objects_) {
    int first = -1, count = 0;
    for (int y = item.y; y < item.y + item.dy && y < height_; ++y)
      if (rowMap[y] >= 0) {
        if (first < 0) first = rowMap[y];
        ++count;
      }
    if (first >= 0) {
      item.y = first;
      item.dy = count;
    }
  }
  yPos_.swap(newY);
  grid_.swap(newGrid);
  height_ = static_cast<int>(yPos_.size());
}

void TqpxIEMatrix::MakeFragments() {
  // Objects from this index on are fragments made during this pass.
  const std::size_t original = objects_.size();
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const int id = grid_[static_cast<std::size_t>(y) * width_ + x];
      // Looks for the largest rectangle of equal ids that starts at each cell: the run along the
      // first row, extended down while the following rows repeat at least that run.
      if (id < 0 || objects_[id].Exist) continue;
      // The rectangle of equal ids starting here.
      int w = 0;
      while (x + w < width_ && grid_[static_cast<std::size_t>(y) * width_ + x + w] == id) ++w;
      int h = 1;
      while (y + h < height_) {
        int run = 0;
        while (x + run < width_ && grid_[static_cast<std::size_t>(y + h) * width_ + x + run] == id) ++run;
        if (run < w) break;
        ++h;
      }
      TqpxIEMObjectList& item = objects_[id];
      // An object whose cells are all still visible is exported whole and marked Exist.
      if (w == item.dx && h == item.dy && x == item.x && y == item.y) {
        item.Exist = true;
        continue;
      }
      if (static_cast<std::size_t>(id) >= original) {
        item.Exist = true;
        continue;
      }
      TqpxIEMObject& o = *item.Obj;
      auto frag = std::make_unique<TqpxIEMObject>();
      frag->Style = o.Style;
      frag->StyleIndex = o.StyleIndex;
      frag->IsText = o.IsText;
      frag->IsRichText = o.IsRichText;
      frag->HTMLTags = o.HTMLTags;
      frag->Parent = &o;
      frag->Name = o.Name;
      frag->Left = GetCellXPos(x);
      frag->Top = GetCellYPos(y);
      frag->Width = GetCellXPos(x + w) - frag->Left;
      frag->Height = GetCellYPos(y + h) - frag->Top;
      const long double oRight = o.Left + o.Width, oBottom = o.Top + o.Height;
      // A fragment qualifies when the object reaches more than a third of its height below the
      // fragment's top and more than a third of its width right of its left. The first fragment
      // that qualifies takes the content.
      const bool qualifies = oBottom - frag->Top > o.Height / 3 && oRight - frag->Left > o.Width / 3;
      if (qualifies && (!o.Memo.empty() || o.ImageIndex >= 0 || o.Link)) {
        frag->Memo = std::move(o.Memo);
        o.Memo.clear();
        frag->ImageIndex = o.ImageIndex;
        frag->Image = std::move(o.Image);
        frag->Link = o.Link;
        frag->URL = o.URL;
        frag->IsText = o.IsText;
        o.ImageIndex = -1;
        o.Image.reset();
        o.Link = nullptr;
        o.IsText = true;
        // After the move the object has no text, picture or link, so later fragments of it do not
        // qualify again.
        o.Counter = -1;  // marks that the content has moved
      }
      // A fragment keeps only the object's sides that lie on its own edges. A fully framed object
      // cut to its left part keeps the left, top and bottom sides, but not the right one.
      if (o.Style) {
        int sides = 0;
        const int own = o.Style->FrameTyp;
        auto near = [](long double a, long double b) { return std::fabs(a - b) < 1e-9L; };
        if ((own & fsLeftSide) && near(frag->Left, GetCellXPos(item.x))) sides |= fsLeftSide;
        if ((own & fsTopSide) && near(frag->Top, GetCellYPos(item.y))) sides |= fsTopSide;
        if ((own & fsRightSide) && near(frag->Left + frag->Width, GetCellXPos(item.x + item.dx))) sides |= fsRightSide;
        if ((own & fsBottomSide) && near(frag->Top + frag->Height, GetCellYPos(item.y + item.dy))) sides |= fsBottomSide;
        if (sides != own) {
          auto copy = std::make_unique<TqpxIEMStyle>(*o.Style);
          copy->FrameTyp = sides;
          frag->StyleIndex = AddStyle(std::move(copy));
          frag->Style = styles_[frag->StyleIndex].get();
        }
      }
      TqpxIEMObjectList fitem;
      fitem.Obj = std::move(frag);
      fitem.x = x;
      fitem.y = y;
      fitem.dx = w;
      fitem.dy = h;
      fitem.Exist = true;
      objects_.push_back(std::move(fitem));
      const int fid = static_cast<int>(objects_.size()) - 1;
      // Writing the fragment's id into its cells makes the scan skip them, since fragments are
      // already marked Exist.
      for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx) grid_[static_cast<std::size_t>(yy) * width_ + xx] = fid;
    }
  }
  // A covered object whose content went nowhere: the largest of its fragments takes it, so that
  // no text is lost.
  std::vector<int> best(original, -1);
  // indexOf maps each parent object to its index, so each fragment can find its parent's entry in
  // best.
  std::vector<long double> bestArea(original, -1);
  std::unordered_map<const TqpxIEMObject*, std::size_t> indexOf;
  for (std::size_t i = original; i < objects_.size(); ++i)
    if (objects_[i].Obj->Parent) indexOf.emplace(objects_[i].Obj->Parent, 0);
  for (std::size_t p = 0; p < original; ++p)
    if (auto it = indexOf.find(objects_[p].Obj.get()); it != indexOf.end()) it->second = p;
  for (std::size_t i = original; i < objects_.size(); ++i) {
    TqpxIEMObject* parent = objects_[i].Obj->Parent;
    if (!parent) continue;
    const std::size_t p = indexOf[parent];
    // Areas are measured in cells. Content that no fragment took goes to the largest fragment;
    // objects hidden completely have no fragment and keep their content.
    const long double area = static_cast<long double>(objects_[i].dx) * objects_[i].dy;
    if (area > bestArea[p]) bestArea[p] = area, best[p] = static_cast<int>(i);
  }
  for (std::size_t p = 0; p < original; ++p) {
    TqpxIEMObject& o = *objects_[p].Obj;
    if (best[p] < 0 || o.Counter == -1 || objects_[p].Exist) continue;
    if (o.Memo.empty() && o.ImageIndex < 0 && !o.Link) continue;
    TqpxIEMObject& f = *objects_[best[p]].Obj;
    f.Memo = std::move(o.Memo);
    o.Memo.clear();
    f.ImageIndex = o.ImageIndex;
    f.Image = std::move(o.Image);
    f.Link = o.Link;
    f.URL = o.URL;
    f.IsText = o.IsText;
    o.ImageIndex = -1;
    o.Link = nullptr;
    o.IsText = true;
  }
  // The -1 marker is only meant for this pass, so it is reset to 0 afterwards.
  for (std::size_t p = 0; p < original; ++p)
    if (objects_[p].Obj->Counter == -1) objects_[p].Obj->Counter = 0;
}

// A top or left side is dropped when the neighbouring object already draws a matching bottom or
// right side. This is checked per cell, and the changed style counts for the object's later cells.
void TqpxIEMatrix::OptimizeFrames() {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const int id = grid_[static_cast<std::size_t>(y) * width_ + x];
      if (id < 0) continue;
      TqpxIEMObject& o = *objects_[id].Obj;
      if (!o.Style) continue;
      int sides = o.Style->FrameTyp;
      if (y > 0) {
        const int up = grid_[static_cast<std::size_t>(y - 1) * width_ + x];
        if (up >= 0 && up != id && objects_[up].Obj->Style) {
          const TqpxIEMStyle& u = *objects_[up].Obj->Style;
          if ((sides & fsTopSide) && (u.FrameTyp & fsBottomSide) && u.BottomLine.Width == o.Style->TopLine.Width &&
              u.BottomLine.Color == o.Style->TopLine.Color)
            sides &= ~fsTopSide;
        }
      }
      if (x > 0) {
        const int lt = grid_[static_cast<std::size_t>(y) * width_ + x - 1];
        if (lt >= 0 && lt != id && objects_[lt].Obj->Style) {
          const TqpxIEMStyle& l = *objects_[lt].Obj->Style;
          if ((sides & fsLeftSide) && (l.FrameTyp & fsRightSide) && l.RightLine.Width == o.Style->LeftLine.Width &&
              l.RightLine.Color == o.Style->LeftLine.Color)
            sides &= ~fsLeftSide;
        }
      }
      if (sides != o.Style->FrameTyp) {
        auto copy = std::make_unique<TqpxIEMStyle>(*o.Style);
        copy->FrameTyp = sides;
        o.StyleIndex = AddStyle(std::move(copy));
        o.Style = styles_[o.StyleIndex].get();
      }
    }
  }
}

void TqpxIEMatrix::Prepare() {
  // The area fill is inserted first so that FillGrid writes it before all other objects, and every
  // other object covers it. It reaches from 0, or from the smallest corner with CropAreaFill, over
  // the width and height of all content.
  if (AreaFill) {
    auto s = std::make_unique<TqpxIEMStyle>();
    s->Color = clWhite;
    auto obj = std::make_unique<TqpxIEMObject>();
    obj->IsText = true;
    obj->StyleIndex = AddStyle(std::move(s));
    obj->Style = styles_[obj->StyleIndex].get();
    obj->Left = CropAreaFill ? minLeft_ : 0;
    obj->Top = CropAreaFill ? minTop_ : 0;
    obj->Width = maxWidth_;
    obj->Height = maxHeight_;
    TqpxIEMObjectList item;
    item.Obj = std::move(obj);
    objects_.insert(objects_.begin(), std::move(item));
    AddPos(xPos_, 0);
    AddPos(yPos_, 0);
  }
  // Columns fixed by a column pass replace the boundaries collected now, so every export made with
  // them shares the same columns.
  if (fixedColumns_) xPos_ = fixedX_;
  else Normalize(xPos_, MaxCellWidth, "columns");
  Normalize(yPos_, MaxCellHeight, "rows");
  // Exist is reset so that MakeFragments decides again for each object in this grid.
  for (auto& item : objects_) {
    item.Exist = false;
    Place(item);
  }
  width_ = static_cast<int>(xPos_.size());
  height_ = static_cast<int>(yPos_.size());
  FillGrid();
  if (!EmptyLines) RemoveEmptyLines();
  MakeFragments();
  if (FramesOptimization) OptimizeFrames();
}

// ---- reading ---------------------------------------------------------------------------------------

int TqpxIEMatrix::GetCell(int x, int y) const noexcept {
  // Returns -1 outside the grid or before Prepare has built it.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || grid_.empty()) return -1;
  return grid_[static_cast<std::size_t>(y) * width_ + x];
}

// Keeps at most one picture loaded: moving to another object releases the previous one's image,
// and the new one is loaded from the cache. This applies only to objects with an ImageIndex above
// 0.
void TqpxIEMatrix::UnloadPrevious(TqpxIEMObject* next) {
  if (previous_ && previous_ != next && previous_->ImageIndex > 0) {
    previous_->Image.reset();
    previous_->IsMetaFile = false;
  }
  previous_ = next;
  if (next && !next->Image && next->ImageIndex > 0 && cache_)
    next->Image = cache_->GetSharedPicture(cgOriginal, next->ImageIndex);
}

// Has a side effect: the previous object returned by this or GetObject loses its loaded image, so
// callers must finish with a picture before asking for the next object.
TqpxIEMObject* TqpxIEMatrix::GetObjectById(int id) {
  if (id < 0 || id >= static_cast<int>(objects_.size())) return nullptr;
  TqpxIEMObject* o = objects_[id].Obj.get();
  UnloadPrevious(o);
  return o;
}

TqpxIEMObject* TqpxIEMatrix::GetObject(int x, int y) { return GetObjectById(GetCell(x, y)); }

TqpxIEMStyle* TqpxIEMatrix::GetStyleById(int id) {
  if (id < 0 || id >= static_cast<int>(styles_.size())) return nullptr;
  return styles_[id].get();
}

// Reads the style without going through UnloadPrevious, so loaded pictures stay as they are.
TqpxIEMStyle* TqpxIEMatrix::GetStyle(int x, int y) {
  const int id = GetCell(x, y);
  if (id < 0) return nullptr;
  return objects_[id].Obj->Style;
}

bool TqpxIEMatrix::GetObjectPos(int id, int& x, int& y, int& dx, int& dy) const {
  if (id < 0 || id >= static_cast<int>(objects_.size())) return false;
  const auto& item = objects_[id];
  x = item.x;
  y = item.y;
  dx = item.dx;
  dy = item.dy;
  return true;
}

bool TqpxIEMatrix::IsExist(int id) const {
  return id >= 0 && id < static_cast<int>(objects_.size()) && objects_[id].Exist;
}

// Gives 0 for any index outside the boundary list.
long double TqpxIEMatrix::GetCellXPos(int x) const {
  return x >= 0 && x < static_cast<int>(xPos_.size()) ? xPos_[x] : 0;
}

long double TqpxIEMatrix::GetCellYPos(int y) const {
  return y >= 0 && y < static_cast<int>(yPos_.size()) ? yPos_[y] : 0;
}

TqpxRect TqpxIEMatrix::GetObjectBounds(const TqpxIEMObject& obj) const {
  return {obj.Left, obj.Top, obj.Left + obj.Width, obj.Top + obj.Height};
}

// This and the page accessors below give null, 0 or false for a page index that does not exist.
const TqpxIEMPage* TqpxIEMatrix::GetIEPages(int i) const {
  return i >= 0 && i < static_cast<int>(pages_.size()) ? &pages_[i] : nullptr;
}

long double TqpxIEMatrix::GetPageBreak(int i) const { return GetIEPages(i) ? pages_[i].Value : 0; }
long double TqpxIEMatrix::GetPageWidth(int i) const { return GetIEPages(i) ? pages_[i].Width : 0; }
long double TqpxIEMatrix::GetPageHeight(int i) const { return GetIEPages(i) ? pages_[i].Height : 0; }
long double TqpxIEMatrix::GetPageLMargin(int i) const { return GetIEPages(i) ? pages_[i].LeftMargin : 0; }
long double TqpxIEMatrix::GetPageTMargin(int i) const { return GetIEPages(i) ? pages_[i].TopMargin : 0; }
long double TqpxIEMatrix::GetPageRMargin(int i) const { return GetIEPages(i) ? pages_[i].RightMargin : 0; }
long double TqpxIEMatrix::GetPageBMargin(int i) const { return GetIEPages(i) ? pages_[i].BottomMargin : 0; }
bool TqpxIEMatrix::GetPageMirrorMargin(int i) const { return GetIEPages(i) ? pages_[i].MirrorMargin : false; }
int TqpxIEMatrix::GetPageOrientation(int i) const { return GetIEPages(i) ? pages_[i].Orientation : 0; }

}  // namespace qpx
