#pragma once
// The prepared pages store: the finished pages of a run, kept as one XML document whose root is
// "preparedreport" (the same structure in memory, in the file cache and in .qv3 files). Template
// objects are copied once into source pages; prepared objects store only their differences from
// those copies. Pages are read back as object trees through a small cache of recent pages.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/report/PreviewPages.h"
#include "graphics/PictureCache.h"
#include "platform/Error.h"
#include "preview/Dictionary.h"
#include "preview/Outline.h"
#include "preview/PostProcessor.h"

namespace qpx {

class TqpxBand;
class TqpxReportPage;
class TqpxXMLDocument;
class TqpxXMLItem;

// A prepared report that cannot be loaded; the text names the file and the element.
class EPreparedReportError : public FormatError {
public:
  using FormatError::FormatError;
};

enum TqpxAddPageAction { apWriteOver, apAdd };

// What the store needs to know about the run that fills it (the band engine sets it).
struct TqpxPreviewPagesRunState {
  bool Running = false;
  bool DoublePass = false;
  bool FinalPass = true;
  long double CurY = 0;
  int TotalPages = 0;
};

class TqpxPreviewPages : public TqpxCustomPreviewPages {
public:
  // Limits of what a loaded file may ask for.
  static constexpr long double kMaxPaperMillimetres = 10000;
  static constexpr int kMaxOutlineDepth = 256;

  explicit TqpxPreviewPages(TqpxReport* report);
  ~TqpxPreviewPages() override;
  std::string_view ClassName() const override { return "TqpxPreviewPages"; }

  // ---- reading ----
  int GetCount() override;
  TqpxComponent* GetPage(int index) override;
  void GetPageSize(int index, long double& width, long double& height) override;
  void DrawPage(int index, Canvas& canvas, long double scaleX, long double scaleY, long double offsetX,
                long double offsetY, bool highlightEditable = false) override;
  void LockPage(int index) override;
  void UnlockPage() override;
  Object* GetOutline() override { return &outline_; }
  TqpxOutline& Outline() noexcept { return outline_; }

  // ---- building ----
  void Clear() override;
  void Initialize() override;
  void Finish() override;
  void AddSourcePage(TqpxReportPage* page);
  void AddToSourcePage(TqpxComponent* obj);
  void AddPage(TqpxReportPage* page);
  void AddObject(TqpxComponent* obj);
  int AddPicture(const Picture* picture);
  std::shared_ptr<const Picture> GetPicture(int index);
  void BeginPass();
  void ClearFirstPassPages();
  int GetCurPosition();
  void CutObjects(int position);
  void PasteObjects(long double x, long double y);
  void DeleteObjects(int position);
  long double GetLastY(long double columnPosition = 0);
  bool BandExists(TqpxBand* band);
  void IncLogicalPageNumber();
  void ResetLogicalPageNumber();
  int GetLogicalPageNo();
  int GetLogicalTotalPages();

  // Anchors of hyperlinks: "item" elements with text, page and top.
  void AddAnchor(const std::string& text);
  int GetAnchorCurPosition();
  // The anchors after `from` move to `page` and by newTop - (top of the first of them).
  void ShiftAnchors(int from, long newTop, int page);
  void DeleteAnchors(int from);
  // Index of the last anchor of that text (case ignored), or -1.
  int FindAnchor(const std::string& text);
  // Its page + 1, or 1 when there is none.
  int GetAnchorPage(const std::string& text);

  // ---- editing ----
  void AddEmptyPage(int index);
  // False when it is the only page.
  bool DeletePage(int index);
  void ModifyPage(int index, TqpxReportPage& page);
  void ModifyObject(TqpxComponent& component);
  void AddFrom(TqpxPreviewPages& other);

  // ---- files ----
  void LoadFromStream(Stream& stream, bool allowPartialLoading = false) override;
  void SaveToStream(Stream& stream) override;
  bool LoadFromFile(const std::string& fileName, bool exceptionIfNotFound = false) override;
  void SaveToFile(const std::string& fileName) override;
  // Writes the document uncompressed whatever the report's options say.
  void SaveXML(Stream& stream);

  // ---- state ----
  TqpxPreviewPagesRunState Run;
  TqpxAddPageAction AddPageAction = apWriteOver;
  int CurPage() const noexcept { return curPage_; }
  void SetCurPage(int index) { curPage_ = index; }
  int FirstPage = 0;
  int CopyNo = 0;
  long double PrintScale = 1;
  // File caching (taken from the report's options by Initialize; tests set them directly).
  bool UseFileCache = false;
  int MaxMemSize = 10;   // MiB of page elements kept before older pages go to the cache file
  int PagesInCache = 50;
  std::string TempDir;
  // Drawing a picture that cannot be decoded shows this placeholder.
  static std::shared_ptr<const Picture> PlaceholderPicture();

  TqpxDictionary& Dictionary() noexcept { return d_->dictionary; }
  TqpxPictureCache& PictureCache() noexcept { return *d_->pictures; }
  TqpxPagesPostProcessor& PostProcessor() noexcept { return *d_->postProcessor; }
  TqpxXMLDocument& Document() noexcept { return *d_->doc; }
  const std::vector<std::unique_ptr<TqpxReportPage>>& SourcePages() const noexcept { return d_->sourcePages; }
  // Pages existing as objects now, and page elements whose subtree is in the cache file.
  int PagesInCacheNow() const noexcept { return static_cast<int>(pageCache_.size()); }
  int UnloadedPageCount();
  std::int64_t XMLSize() const noexcept { return xmlSize_; }

private:
  // Everything a load replaces at once.
  struct Data {
    Data();
    ~Data();
    std::unique_ptr<TqpxXMLDocument> doc;
    TqpxXMLItem* pagesItem = nullptr;
    TqpxDictionary dictionary;
    std::vector<std::unique_ptr<TqpxReportPage>> sourcePages;
    std::unique_ptr<TqpxPictureCache> pictures;
    std::unique_ptr<TqpxPagesPostProcessor> postProcessor;
    // What Assign would write for each source page (read back into every page made from it);
    // emptied whenever a source page changes.
    std::vector<std::string> sourcePageXML;
  };
  struct CachedPage {
    int index;
    std::unique_ptr<TqpxReportPage> page;
  };

  std::unique_ptr<Data> NewData();
  void Attach();
  TqpxXMLItem& Section(std::string_view name);
  TqpxXMLItem* PageItem(int index);
  TqpxXMLItem& CurPageItem();
  void EnsureLoaded(TqpxXMLItem& item);
  void UnloadPages();
  void ClearPageCache();
  void DropCachedPage(int index);
  std::unique_ptr<TqpxReportPage> ReadPage(TqpxXMLItem& pageItem);
  void ReadObjects(TqpxXMLItem& item, TqpxComponent* parent, TqpxReportPage& page);
  void WriteObject(TqpxComponent* obj, TqpxXMLItem& parent, bool wholePage);
  void RegisterSource(TqpxComponent* templ, TqpxComponent* copy, int sourceIndex);
  void WritePageComponent(TqpxXMLItem& item, TqpxReportPage& page);
  void Validate(Data& data, const std::string& source);
  void WriteDocument(Stream& stream);

  std::unique_ptr<Data> d_;
  TqpxOutline outline_;
  // Preview and export may read pages on their own threads: the page cache (and the pages it
  // hands out, which drawing changes for a moment) is used by one reader at a time.
  std::recursive_mutex readLock_;
  std::list<CachedPage> pageCache_;
  std::vector<std::unique_ptr<TqpxReportPage>> retired_;
  int lockedPage_ = -1;
  int lastReturned_ = -1;
  int curPage_ = -1;
  std::int64_t xmlSize_ = 0;
  long double lastY_ = 0;
  int firstPageIndex_ = -1, firstObjectIndex_ = 0, firstOutlineIndex_ = 0;
  int logicalPageN_ = 0;
  int passFirstLogical_ = 0;
  // Pictures of template objects that did not change since they were last stored.
  struct LastPicture {
    std::shared_ptr<const Picture> picture;
    int index = 0;
  };
  std::map<const TqpxComponent*, LastPicture> lastPictures_;
  std::map<std::string, bool> classAllowed_;
};

// Makes every report's stores TqpxPreviewPages from now on.
void RegisterPreviewPages();

}  // namespace qpx
