#pragma once
// The export matrix: absolutely positioned objects of many pages turned into one grid of rows and
// columns with merged cells and a table of distinct cell styles, for the table-like formats.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Font.h"
#include "core/views/DisplayFormat.h"
#include "core/views/View.h"
#include "platform/Color.h"
#include "platform/Error.h"
#include "platform/Picture.h"
#include "text/DrawText.h"

namespace qpx {

class TqpxBand;
class TqpxComponent;
class TqpxPictureCache;
class TqpxReport;

// The grid or a split would be too large to build.
class EMatrixTooLarge : public Exception {
public:
  using Exception::Exception;
};

struct TqpxIEMFrameLine {
  qpx::Color Color = clBlack;
  TqpxFrameStyle Style = fsSolid;
  long double Width = 1;
  bool operator==(const TqpxIEMFrameLine&) const = default;
};

struct TqpxIEMDisplayFormat {
  TqpxFormatKind Kind = fkText;
  std::string DecimalSeparator;
  std::string ThousandSeparator;
  std::string FormatStr;
};

enum TqpxIEMFrameSide { fsLeftSide = 1, fsRightSide = 2, fsTopSide = 4, fsBottomSide = 8 };

class TqpxIEMStyle {
public:
  FontData Font;
  long double LineSpacing = 0;
  TqpxVAlign VAlign = vaTop;
  THAlign HAlign = haLeft;
  int FrameTyp = 0;  // TqpxIEMFrameSide bits
  TqpxIEMFrameLine LeftLine, TopLine, RightLine, BottomLine;
  qpx::Color Color = clTransparent;
  int Rotation = 0;
  TqpxBrushStyle BrushStyle = bsSolid;
  long double ParagraphGap = 0, GapX = 0, GapY = 0, CharSpacing = 0;
  bool WordBreak = false;
  int Charset = 1;
  TqpxIEMDisplayFormat DisplayFormat;
  bool WordWrap = true;

  // The fields the matrix compares when it looks a style up.
  bool Equals(const TqpxIEMStyle& o) const;
};

class TqpxIEMObject {
public:
  std::vector<std::string> Memo;
  std::string URL;
  int StyleIndex = -1;
  TqpxIEMStyle* Style = nullptr;
  bool IsText = true;
  bool IsRichText = false;
  bool IsDialogObject = false;
  long double Left = 0, Top = 0, Width = 0, Height = 0;
  // Loaded from the picture cache on demand and dropped when the next object is handed out.
  std::shared_ptr<const Picture> Image;
  int ImageIndex = -1;
  TqpxIEMObject* Parent = nullptr;
  int Counter = 0;
  Object* Link = nullptr;
  bool RTL = false;
  std::string Anchor;
  bool Header = false, Footer = false;
  std::string Name;
  bool HTMLTags = false;
  bool IsMetaFile = true;
  long double LineSpacing = 0;

  // The lines joined by CR LF (no line end after the last one).
  std::string Text() const;
};

struct TqpxIEMObjectList {
  std::unique_ptr<TqpxIEMObject> Obj;
  int x = 0, y = 0, dx = 1, dy = 1;
  bool Exist = false;
};

struct TqpxIEMPos {
  long double Value = 0;
};

struct TqpxIEMPage {
  long double Value = 0;
  int Orientation = 0;
  long double Width = 0, Height = 0;
  long double LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
  bool MirrorMargin = false;
  bool PrintOnPreviousPage = false;
  std::string PageName;
};

class TqpxIEMatrix {
public:
  // Limits that keep a hostile prepared report from exhausting memory.
  static constexpr std::uint64_t kMaxCells = 64ull * 1024 * 1024;
  static constexpr std::size_t kMaxPositions = 4u * 1024 * 1024;
  static constexpr std::size_t kMaxSplitsPerGap = 100000;
  // An object whose page position lies beyond this (or is not finite) is not placed: no paper is
  // that large, though nested bands of a hostile report can add up to it.
  static constexpr long double kMaxCoordinate = 1e8L;

  explicit TqpxIEMatrix(bool useFileCache = false, const std::string& tempDir = {}, int cacheType = 0);
  ~TqpxIEMatrix();
  TqpxIEMatrix(const TqpxIEMatrix&) = delete;
  TqpxIEMatrix& operator=(const TqpxIEMatrix&) = delete;

  // ---- options ----
  bool ShowProgress = true;
  long double MaxCellHeight = 0, MaxCellWidth = 0;
  long double Inaccuracy = 0;
  bool RotatedAsImage = false;
  bool RichText = false;
  bool PlainRich = true;
  bool AreaFill = false;
  bool CropAreaFill = false;
  bool FramesOptimization = false;
  bool DeleteHTMLTags = false;
  bool BackgroundImage = false;
  bool Background = false;
  bool Printable = true;
  bool Images = true;
  bool WrapText = false;
  bool EmptyLines = true;
  bool BrushAsBitmap = true;
  bool EMFPictures = false;
  bool DotMatrix = false;
  // Text objects give their whole text without tags rather than the lines they wrap into (values
  // of formats that have no cells of a width, where wrapping would lose the blank at each break).
  bool UnwrappedText = false;
  TqpxReport* Report = nullptr;

  // ---- building ----
  void AddObject(TqpxComponent* view);
  void AddDialogObject(Object* obj);
  void AddPage(int orientation, long double width, long double height, long double leftMargin,
               long double topMargin, long double rightMargin, long double bottomMargin, bool mirrorMargins,
               int index);
  void SetPageHeader(TqpxBand* band) { pageHeader_ = band; }
  void SetPageFooter(TqpxBand* band) { pageFooter_ = band; }
  void Prepare();
  void Clear();

  // ---- page by page ----
  // A first pass over the selected pages records only column boundaries (no objects are kept);
  // EndColumnPass fixes them, and every later Prepare places objects against those columns, so
  // that a page prepared alone has the columns of one Prepare over all pages. ClearColumns ends it.
  void BeginColumnPass();
  void EndColumnPass();
  void ClearColumns();
  bool HasFixedColumns() const noexcept { return fixedColumns_; }

  // ---- reading ----
  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  long double MaxWidth() const noexcept { return maxWidth_; }
  long double MaxHeight() const noexcept { return maxHeight_; }
  long double MinLeft() const noexcept { return minLeft_; }
  long double MinTop() const noexcept { return minTop_; }
  long double Left() const noexcept { return left_; }
  long double Top() const noexcept { return top_; }
  long double DeltaY() const noexcept { return deltaY_; }
  int GetCell(int x, int y) const noexcept;
  TqpxIEMObject* GetObject(int x, int y);
  TqpxIEMObject* GetObjectById(int id);
  TqpxIEMStyle* GetStyle(int x, int y);
  TqpxIEMStyle* GetStyleById(int id);
  bool GetObjectPos(int id, int& x, int& y, int& dx, int& dy) const;
  bool IsExist(int id) const;
  long double GetCellXPos(int x) const;
  long double GetCellYPos(int y) const;
  long double GetXPosById(int i) const { return GetCellXPos(i); }
  long double GetYPosById(int i) const { return GetCellYPos(i); }
  TqpxRect GetObjectBounds(const TqpxIEMObject& obj) const;
  int GetFontCharset(const FontData& font);
  void DeleteMatrixLine(int y);
  int GetPagesCount() const noexcept { return static_cast<int>(pages_.size()); }
  int GetStylesCount() const noexcept { return static_cast<int>(styles_.size()); }
  int GetObjectsCount() const noexcept { return static_cast<int>(objects_.size()); }
  const TqpxIEMPage* GetIEPages(int i) const;
  long double GetPageBreak(int i) const;
  long double GetPageWidth(int i) const;
  long double GetPageHeight(int i) const;
  long double GetPageLMargin(int i) const;
  long double GetPageTMargin(int i) const;
  long double GetPageRMargin(int i) const;
  long double GetPageBMargin(int i) const;
  bool GetPageMirrorMargin(int i) const;
  int GetPageOrientation(int i) const;

  // Problems met while adding objects (skipped coordinates, pictures that did not render), capped.
  const std::vector<std::string>& Warnings() const noexcept { return warnings_; }
  void ClearWarnings() { warnings_.clear(); }
  static constexpr std::size_t kMaxWarnings = 100;

  // The position lists as they stand (boundaries after Prepare).
  const std::vector<long double>& XPositions() const noexcept { return xPos_; }
  const std::vector<long double>& YPositions() const noexcept { return yPos_; }

private:
  struct Placement;
  int AddStyle(std::unique_ptr<TqpxIEMStyle> style);
  int AddInternalObject(std::unique_ptr<TqpxIEMObject> obj, long double x, long double y, long double w,
                        long double h);
  void AddPos(std::vector<long double>& list, long double v);
  std::unique_ptr<TqpxIEMStyle> StyleOf(TqpxComponent* view, bool asText);
  void AddView(TqpxComponent* view);
  void AddScratchRect(TqpxComponent* view, long double left, long double top, long double w, long double h,
                      Color color, const TqpxFrame* frame, const std::string& name);
  void RenderPicture(TqpxComponent* view, TqpxIEMObject& obj);
  void Warn(std::string text);
  void Normalize(std::vector<long double>& list, long double maxCell, const char* what);
  void Place(TqpxIEMObjectList& item);
  void FillGrid();
  void RemoveEmptyLines();
  void MakeFragments();
  void OptimizeFrames();
  void UnloadPrevious(TqpxIEMObject* next);
  TqpxPictureCache& Cache();

  std::vector<TqpxIEMObjectList> objects_;
  std::vector<std::unique_ptr<TqpxIEMStyle>> styles_;
  std::vector<long double> xPos_, yPos_;
  std::vector<long double> fixedX_;
  bool fixedColumns_ = false;
  bool columnPass_ = false;
  std::vector<TqpxIEMPage> pages_;
  int width_ = 0, height_ = 0;
  long double maxWidth_ = 0, maxHeight_ = 0;
  long double minLeft_ = 100000, minTop_ = 100000;
  long double left_ = 0, top_ = 0;
  std::vector<int> grid_;
  long double deltaY_ = 0;
  std::map<std::string, int> fontList_;
  TqpxIEMObject* previous_ = nullptr;
  std::unique_ptr<TqpxPictureCache> cache_;
  bool useFileCache_;
  std::string tempDir_;
  TqpxBand* pageHeader_ = nullptr;
  TqpxBand* pageFooter_ = nullptr;
  std::vector<std::string> warnings_;
};

}  // namespace qpx
