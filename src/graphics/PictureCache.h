#pragma once
// The picture cache of a prepared report: every picture is stored once, encoded, in large
// append-only segments (memory or temporary files), and objects keep only its 1-based index.
// Pictures are decoded when drawn, and a decoded picture is shared by everything that shows it.
// An optional second store keeps reduced copies ("thumbnails").
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Picture.h"
#include "platform/Stream.h"

namespace qpx {

class TqpxXMLItem;

enum TqpxThumbnailBuildType { tbtNone, tbtOriginal, tbtAtPrepare, tbtAtSave, tbtAtPreview };
enum TqpxCachedGraphicType { cgNone, cgOriginal, cgThumbnail };
enum TqpxThumbnailUpdateState { tusAdded, tusClear };

// One quality reducer.
class TqpxPictureConverterOptions {
public:
  int GetMinWidth() const noexcept { return minWidth_; }
  void SetMinWidth(int v) { minWidth_ = v < 32 ? 32 : v; }
  int GetMaxWidth() const noexcept { return maxWidth_; }
  void SetMaxWidth(int v) { maxWidth_ = v; }
  int GetMinHeight() const noexcept { return minHeight_; }
  void SetMinHeight(int v) { minHeight_ = v < 32 ? 32 : v; }
  int GetMaxHeight() const noexcept { return maxHeight_; }
  void SetMaxHeight(int v) { maxHeight_ = v; }
  int GetReducePecent() const noexcept { return reducePercent_; }
  void SetReducePecent(int v) { reducePercent_ = v < 0 ? 0 : v > 100 ? 100 : v; }

  // How many per cent a picture of w x h pixels is reduced by.
  int ReductionPercent(int w, int h) const;
  // The stored size of such a picture (a side that would become 0 keeps its size).
  void TargetSize(int w, int h, int& tw, int& th) const;

private:
  int minWidth_ = 32, maxWidth_ = INT_MAX, minHeight_ = 32, maxHeight_ = INT_MAX, reducePercent_ = 0;
};

class TqpxPictureCacheOptions {
public:
  TqpxThumbnailBuildType CachedImagesBuildType = tbtNone;
  TqpxPictureConverterOptions OriginalQualityReducer;
  TqpxPictureConverterOptions ThumbnailQualityReducer;
  void Assign(const TqpxPictureCacheOptions& o) { *this = o; }
};

// One store of encoded pictures.
class TqpxInternalPictureCache {
public:
  // A segment is closed once it passes this size, so offsets stay 32-bit.
  static constexpr std::int64_t kSegmentLimit = 1789569705;

  TqpxInternalPictureCache() = default;
  ~TqpxInternalPictureCache();
  TqpxInternalPictureCache(const TqpxInternalPictureCache&) = delete;
  TqpxInternalPictureCache& operator=(const TqpxInternalPictureCache&) = delete;

  // Stores the picture (as PNG); the new 1-based index, 0 for a missing or empty picture.
  int AddPicture(const Picture* graphic);
  // Stores encoded bytes as they are (loading a prepared report, copies between stores).
  int AddEncoded(std::string_view bytes);
  // A newly decoded picture, or nullptr (bad index, incomplete item, undecodable bytes).
  std::unique_ptr<Picture> GetPicture(int index);
  bool GetPicture(Picture& into, int index);
  // The stored bytes of a picture (empty for a bad index).
  std::string GetBytes(int index);
  bool IsExist(int index);
  int Count();
  void Clear();
  // Writes every item as "item" with its bytes in upper-case hexadecimal (children replaced).
  void SaveToXML(TqpxXMLItem& element);
  // Clears, then reads the items; bad hexadecimal throws a FormatError naming the item.
  void LoadFromXML(TqpxXMLItem& element);

  bool GetUseFileCache() const noexcept { return useFileCache_; }
  // Both take effect only while there is no segment.
  void SetUseFileCache(bool v);
  const std::string& GetTempDir() const noexcept { return tempDir_; }
  void SetTempDir(const std::string& v);
  // Tests use a small limit to see several segments.
  void SetSegmentLimit(std::int64_t v) { segmentLimit_ = v; }
  int SegmentCount();
  // The temporary files in use (file segments only).
  std::vector<std::string> TempFiles();

private:
  struct Item {
    int segment = 0;
    std::uint32_t offset = 0;
    bool incomplete = true;
  };
  struct Segment {
    std::unique_ptr<Stream> stream;
    std::string fileName;  // empty for memory
  };
  Item& NewItem();
  std::int64_t ItemSize(std::size_t i);
  std::string ReadItem(std::size_t i);
  void ClearLocked();

  std::mutex lock_;
  std::vector<Item> items_;
  std::vector<Segment> segments_;
  bool useFileCache_ = false;
  std::string tempDir_;
  std::int64_t segmentLimit_ = kSegmentLimit;
};

// A decoded picture shared by every object that shows it; it leaves the cache's list when the last
// user lets it go.
struct TqpxAutoRefGraphic {
  std::shared_ptr<const Picture> Graphic;
  int ImageIndex = 0;
  TqpxCachedGraphicType CacheType = cgNone;
};

class TqpxPictureCache {
public:
  TqpxPictureCache();
  ~TqpxPictureCache();
  TqpxPictureCache(const TqpxPictureCache&) = delete;
  TqpxPictureCache& operator=(const TqpxPictureCache&) = delete;

  TqpxPictureCacheOptions& PictureCacheOptions() noexcept { return options_; }
  TqpxInternalPictureCache& Originals() noexcept { return originals_; }
  TqpxInternalPictureCache& Thumbnails() noexcept { return thumbnails_; }

  // The original's index (0 when nothing was stored).
  int AddPicture(const Picture* graphic);
  // The shared decoded picture of an index, or nullptr. A missing thumbnail falls back to the
  // original.
  std::shared_ptr<TqpxAutoRefGraphic> GetCahedBitmap(TqpxCachedGraphicType type, int index);
  // The same as a picture pointer that keeps the shared picture alive.
  std::shared_ptr<const Picture> GetSharedPicture(TqpxCachedGraphicType type, int index);
  bool GetPicture(Picture& into, int index) { return originals_.GetPicture(into, index); }
  // Thumbnails for the originals that have none yet; stops at the first undecodable original.
  void BuildThumbnails();
  void BuildFinished();
  void Clear();
  // "picturecache" (and, with tbtAtSave, "thumbnailcache") children of the root.
  void SaveToXML(TqpxXMLItem& root);
  void LoadFromXML(TqpxXMLItem& root);
  void SetUseFileCache(bool v) { originals_.SetUseFileCache(v); }
  void SetTempDir(const std::string& v) { originals_.SetTempDir(v); }
  bool Updating() const noexcept { return updating_; }

  std::function<void(TqpxPictureCache&, TqpxThumbnailUpdateState)> OnThumbnailUpdated;
  // How many pictures were decoded so far (every decode, whichever store).
  int DecodeCount() const noexcept { return decodeCount_; }

private:
  int AddTo(TqpxInternalPictureCache& store, const Picture& graphic, const TqpxPictureConverterOptions& reducer);
  std::unique_ptr<Picture> Decode(TqpxCachedGraphicType type, int index);

  TqpxPictureCacheOptions options_;
  TqpxInternalPictureCache originals_, thumbnails_;
  std::mutex listLock_;
  struct Entry {
    std::weak_ptr<TqpxAutoRefGraphic> ref;
    TqpxCachedGraphicType type = cgNone;
  };
  std::map<int, Entry> decoded_;
  bool updating_ = false;
  std::atomic<int> decodeCount_{0};
};

}  // namespace qpx
