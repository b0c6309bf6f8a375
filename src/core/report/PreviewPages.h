#pragma once
// The prepared-pages stores of a report. The store itself lives in a higher layer (it needs the
// engine and the picture cache); the report knows it only through TqpxCustomPreviewPages and makes
// new stores through the factory that layer registers at start-up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "meta/Object.h"
#include "platform/Stream.h"

namespace qpx {

class Canvas;
class TqpxComponent;
class TqpxReport;

// What the report, the preview, printing and the exports see of a prepared-pages store.
class TqpxCustomPreviewPages : public Object {
public:
  explicit TqpxCustomPreviewPages(TqpxReport* report) : report_(report) {}
  ~TqpxCustomPreviewPages() override = default;
  std::string_view ClassName() const override { return "TqpxCustomPreviewPages"; }

  TqpxReport* Report() const noexcept { return report_; }

  virtual int GetCount() = 0;
  // The prepared page as an object tree (owned by the store), or nullptr outside 0..GetCount()-1.
  virtual TqpxComponent* GetPage(int index) = 0;
  virtual void Clear() = 0;
  virtual void Initialize() = 0;
  // Reads a prepared report, plain or in a gzip layer.
  virtual void LoadFromStream(Stream& stream, bool allowPartialLoading = false) = 0;
  // Writes the prepared report, as one gzip member named "1.qv3" when the report's options say
  // Compressed (the transports rely on the store adding that layer, never twice).
  virtual void SaveToStream(Stream& stream) = 0;
  // False when the file does not exist and `exceptionIfNotFound` is off.
  virtual bool LoadFromFile(const std::string& fileName, bool exceptionIfNotFound = false) = 0;
  virtual void SaveToFile(const std::string& fileName) = 0;
  // The outline of the pages (the script's "Outline"), when the store keeps one.
  virtual Object* GetOutline() { return nullptr; }
  // Paper size of a page in report units; 0 x 0 outside the pages.
  virtual void GetPageSize(int /*index*/, long double& width, long double& height) { width = height = 0; }
  // Draws a page as the preview shows it (scale and offset map report units onto the canvas).
  virtual void DrawPage(int /*index*/, Canvas& /*canvas*/, long double /*scaleX*/, long double /*scaleY*/,
                        long double /*offsetX*/, long double /*offsetY*/, bool /*highlightEditable*/ = false) {}
  // Keeps a page read with GetPage alive in the page cache while it is printed or exported.
  virtual void LockPage(int /*index*/) {}
  virtual void UnlockPage() {}
  // The build has ended: pages are served through the page cache from now on.
  virtual void Finish() {}

private:
  TqpxReport* report_;
};

// Makes the stores of every report; registered once at start-up by the layer that implements them.
using TqpxPreviewPagesFactory = std::function<std::unique_ptr<TqpxCustomPreviewPages>(TqpxReport&)>;
void RegisterPreviewPagesFactory(TqpxPreviewPagesFactory factory);
bool HasPreviewPagesFactory();

// One or more stores: index 0 is the main one, and one of them is current. The main store is made
// on first use, so a report made before the factory was registered still gets one; without any
// factory, asking for a store throws "prepared pages are not available".
class TqpxPreviewPagesList {
public:
  explicit TqpxPreviewPagesList(TqpxReport& report);
  ~TqpxPreviewPagesList();
  TqpxPreviewPagesList(const TqpxPreviewPagesList&) = delete;
  TqpxPreviewPagesList& operator=(const TqpxPreviewPagesList&) = delete;

  int Count();
  // std::out_of_range outside 0..Count()-1.
  TqpxCustomPreviewPages& Items(int index);
  int IndexOf(const TqpxCustomPreviewPages* pages) const noexcept;
  int CurrentIndex();
  // The current store, and the main one (index 0).
  TqpxCustomPreviewPages& Current();
  TqpxCustomPreviewPages& Main();
  // Whether the main store exists yet (it is made on first use).
  bool HasStores() const noexcept { return !items_.empty(); }

  // Appends a new store made by the factory (and returns it).
  TqpxCustomPreviewPages* Add();
  TqpxCustomPreviewPages* AddAsCurrent();
  // Takes over a store made elsewhere (a test's fake, a store loaded from a file).
  TqpxCustomPreviewPages* Add(std::unique_ptr<TqpxCustomPreviewPages> pages);
  // Frees a store, never the last one. When it was current the last store becomes current;
  // otherwise the current index moves to the last entry.
  void Delete(int index);
  // Frees every store but the main one, which becomes current.
  void Clear();
  // Makes `pages` the main store at index 0: moved there when listed, else inserted (taken over).
  // The current store stays current.
  void SetMain(TqpxCustomPreviewPages* pages);
  void SetMain(std::unique_ptr<TqpxCustomPreviewPages> pages);
  void SetCurrent(int index);
  void SetCurrent(TqpxCustomPreviewPages* pages);

  // Told whenever another store becomes current (the engine follows it, the preview repaints).
  std::function<void(TqpxCustomPreviewPages&)> OnCurrentChanged;

private:
  std::unique_ptr<TqpxCustomPreviewPages> Make();
  void EnsureMain();
  void Select(int index);

  TqpxReport& report_;
  std::vector<std::unique_ptr<TqpxCustomPreviewPages>> items_;
  int current_ = -1;
};

}  // namespace qpx
