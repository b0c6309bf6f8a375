/*
 * Stores pictures as encoded bytes appended to segments and hands out 1-based indexes.
 * TqpxPictureCache keeps an originals store and a thumbnails store side by side. Each item is a
 * segment number plus an offset; its length runs to the next item in the same segment, or to the
 * segment's end. Decoded pictures are shared through a weak map keyed by index, so a picture is
 * decoded again only after every holder has released it. Reducers shrink pictures before they are
 * stored.
 */
#include "graphics/PictureCache.h"

#include <filesystem>
#include <span>

#include "core/PropData.h"
#include "xml/XML.h"

namespace qpx {

// ---- reducers ----------------------------------------------------------------------------------------

int TqpxPictureConverterOptions::ReductionPercent(int w, int h) const {
  // Minimums below 32 count as 32. A picture is reduced when either side lies in its range: with
  // default limits and 50 per cent, 1000 x 10 is reduced but 20 x 20 is not.
  const int minW = minWidth_ < 32 ? 32 : minWidth_;
  const int minH = minHeight_ < 32 ? 32 : minHeight_;
  if ((w >= minW && w <= maxWidth_) || (h >= minH && h <= maxHeight_)) return reducePercent_;
  return 0;
}

void TqpxPictureConverterOptions::TargetSize(int w, int h, int& tw, int& th) const {
  const int p = ReductionPercent(w, h);
  // The products are computed in 64 bits. For example, 1 x 100 at 50 per cent gives 0 x 50; the
  // zero side keeps its size, so the result is 1 x 50.
  tw = static_cast<int>(static_cast<std::int64_t>(w) * (100 - p) / 100);
  th = static_cast<int>(static_cast<std::int64_t>(h) * (100 - p) / 100);
  if (tw == 0) tw = w;
  if (th == 0) th = h;
}

// ---- one store ----------------------------------------------------------------------------------------

TqpxInternalPictureCache::~TqpxInternalPictureCache() {
  // Any exception from Clear is swallowed so that destruction does not throw.
  try {
    Clear();
  } catch (...) {
  }
}

void TqpxInternalPictureCache::SetUseFileCache(bool v) {
  std::lock_guard g(lock_);
  // Ignored once a segment exists, so a store's segments all share one kind and one temporary
  // folder.
  if (segments_.empty()) useFileCache_ = v;
}

void TqpxInternalPictureCache::SetTempDir(const std::string& v) {
  std::lock_guard g(lock_);
  if (segments_.empty()) tempDir_ = v;
}

int TqpxInternalPictureCache::SegmentCount() {
  std::lock_guard g(lock_);
  return static_cast<int>(segments_.size());
}

std::vector<std::string> TqpxInternalPictureCache::TempFiles() {
  std::lock_guard g(lock_);
  std::vector<std::string> out;
  for (const auto& s : segments_)
    if (!s.fileName.empty()) out.push_back(s.fileName);
  return out;
}

TqpxInternalPictureCache::Item& TqpxInternalPictureCache::NewItem() {
  // Called with lock_ held. A new segment starts when there is none or the last one has grown past
  // the limit, so a segment can end beyond the limit by up to one item.
  if (segments_.empty() || segments_.back().stream->Size() > segmentLimit_) {
    Segment seg;
    if (useFileCache_) {
      auto file = FileStream::CreateTemporary(tempDir_, "qpxpic");
      seg.fileName = file->FileName();
      seg.stream = std::move(file);
    } else {
      seg.stream = std::make_unique<MemoryStream>();
    }
    segments_.push_back(std::move(seg));
  }
  Stream& s = *segments_.back().stream;
  const std::int64_t size = s.Size();
  Item item;
  item.segment = static_cast<int>(segments_.size()) - 1;
  // The item starts at the segment's current end. The returned reference is valid only until
  // items_ grows again.
  item.offset = static_cast<std::uint32_t>(size);
  s.SetPosition(size);
  items_.push_back(item);
  return items_.back();
}

int TqpxInternalPictureCache::AddEncoded(std::string_view bytes) {
  std::lock_guard g(lock_);
  Item& item = NewItem();
  Stream& s = *segments_[static_cast<std::size_t>(item.segment)].stream;
  try {
    s.Write(bytes);
  } catch (...) {
    // A failed write leaves no half item behind.
    s.SetSize(item.offset);
    items_.pop_back();
    throw;
  }
  // Only a completed write clears the flag. The new 1-based index equals the item count.
  item.incomplete = false;
  return static_cast<int>(items_.size());
}

int TqpxInternalPictureCache::AddPicture(const Picture* graphic) {
  // A null picture, a 0 x 0 picture or an empty picture stores nothing and returns 0.
  if (!graphic || (graphic->Width() == 0 && graphic->Height() == 0) || graphic->Empty()) return 0;
  const std::vector<std::uint8_t> png = EncodePng(*graphic, 6);
  return AddEncoded(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

std::int64_t TqpxInternalPictureCache::ItemSize(std::size_t i) {
  const Item& it = items_[i];
  // With items at offsets 0 and 100 in one segment, the first is 100 bytes long and the second
  // runs to the segment's end.
  if (i + 1 < items_.size() && items_[i + 1].segment == it.segment)
    return static_cast<std::int64_t>(items_[i + 1].offset) - it.offset;
  return segments_[static_cast<std::size_t>(it.segment)].stream->Size() - it.offset;
}

std::string TqpxInternalPictureCache::ReadItem(std::size_t i) {
  // Exactly the item's bytes: a decoder never reads into the next picture.
  Stream& s = *segments_[static_cast<std::size_t>(items_[i].segment)].stream;
  const std::int64_t size = ItemSize(i);
  std::string bytes(static_cast<std::size_t>(size < 0 ? 0 : size), '\0');
  s.SetPosition(items_[i].offset);
  if (!bytes.empty()) s.ReadExact(bytes.data(), bytes.size());
  s.Seek(0, SeekOrigin::End);
  return bytes;
}

std::string TqpxInternalPictureCache::GetBytes(int index) {
  std::lock_guard g(lock_);
  // Indexes are 1-based. Out-of-range indexes and incomplete items give empty bytes.
  if (index < 1 || index > static_cast<int>(items_.size()) || segments_.empty()) return {};
  if (items_[static_cast<std::size_t>(index - 1)].incomplete) return {};
  return ReadItem(static_cast<std::size_t>(index - 1));
}

std::unique_ptr<Picture> TqpxInternalPictureCache::GetPicture(int index) {
  std::string bytes = GetBytes(index);
  if (bytes.empty()) return nullptr;
  try {
    return std::make_unique<Picture>(
        DecodePicture(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "picturecache"));
  } catch (const std::exception&) {
    return nullptr;
  }
}

bool TqpxInternalPictureCache::GetPicture(Picture& into, int index) {
  auto p = GetPicture(index);
  if (!p) return false;
  into = std::move(*p);
  return true;
}

bool TqpxInternalPictureCache::IsExist(int index) {
  std::lock_guard g(lock_);
  return index >= 1 && index <= static_cast<int>(items_.size()) && !items_[static_cast<std::size_t>(index - 1)].incomplete;
}

int TqpxInternalPictureCache::Count() {
  std::lock_guard g(lock_);
  return static_cast<int>(items_.size());
}

void TqpxInternalPictureCache::ClearLocked() {
  for (auto& seg : segments_) {
    // The stream is released before its file is removed, and removal errors are ignored.
    seg.stream.reset();
    if (!seg.fileName.empty()) {
      std::error_code ec;
      std::filesystem::remove(seg.fileName, ec);
    }
  }
  segments_.clear();
  items_.clear();
}

void TqpxInternalPictureCache::Clear() {
  std::lock_guard g(lock_);
  ClearLocked();
}

void TqpxInternalPictureCache::SaveToXML(TqpxXMLItem& element) {
  element.Clear();
  const int n = Count();
  for (int i = 1; i <= n; ++i) {
    TqpxXMLItem* child = element.Add("item");
    child->Text = "stream=\"" + BytesToHex(GetBytes(i)) + "\"";
  }
}

void TqpxInternalPictureCache::LoadFromXML(TqpxXMLItem& element) {
  // Clearing first means the store holds exactly the loaded items, numbered from 1 in document
  // order. On bad hexadecimal the store is cleared again, so no partial store remains.
  Clear();
  std::string bytes;
  for (std::size_t i = 0; i < element.Count(); ++i) {
    TqpxXMLItem& child = element[i];
    bool found = false;
    const std::string_view hex = child.GetRawProp("stream", &found);
    if (!HexToBytes(hex, bytes)) {
      Clear();
      throw FormatError("\"" + element.Name + "\" item " + std::to_string(i + 1) +
                        ": the \"stream\" attribute is not hexadecimal");
    }
    AddEncoded(bytes);
  }
}

// ---- the cache ------------------------------------------------------------------------------------------

TqpxPictureCache::TqpxPictureCache() = default;
TqpxPictureCache::~TqpxPictureCache() = default;

int TqpxPictureCache::AddTo(TqpxInternalPictureCache& store, const Picture& graphic,
                            const TqpxPictureConverterOptions& reducer) {
  int tw = graphic.Width(), th = graphic.Height();
  reducer.TargetSize(graphic.Width(), graphic.Height(), tw, th);
  // The picture is scaled only when a build type other than tbtNone is set and the reducer changes
  // its size.
  if (options_.CachedImagesBuildType != tbtNone && (tw != graphic.Width() || th != graphic.Height())) {
    const Picture scaled = ScalePicture(graphic, tw, th);
    return store.AddPicture(&scaled);
  }
  return store.AddPicture(&graphic);
}

int TqpxPictureCache::AddPicture(const Picture* graphic) {
  if (!graphic || graphic->Empty()) return 0;
  const int index = AddTo(originals_, *graphic, options_.OriginalQualityReducer);
  // An item enters both stores at the same index only while their counts match.
  if (index > 0 && options_.CachedImagesBuildType == tbtAtPrepare && thumbnails_.Count() == index - 1) {
    // Only while both stores are in step; otherwise the thumbnail is missing and the original
    // serves in its place.
    AddTo(thumbnails_, *graphic, options_.ThumbnailQualityReducer);
    if (OnThumbnailUpdated) OnThumbnailUpdated(*this, tusAdded);
  }
  return index;
}

std::unique_ptr<Picture> TqpxPictureCache::Decode(TqpxCachedGraphicType type, int index) {
  std::unique_ptr<Picture> p;
  if (type == cgThumbnail) {
    // While updating_ is set, thumbnails are not served, so GetCahedBitmap falls back to the
    // original.
    if (updating_) return nullptr;
    p = thumbnails_.GetPicture(index);
  } else {
    p = originals_.GetPicture(index);
  }
  // Counted on every attempt, including attempts that produce nothing.
  ++decodeCount_;
  return p;
}

std::shared_ptr<TqpxAutoRefGraphic> TqpxPictureCache::GetCahedBitmap(TqpxCachedGraphicType type, int index) {
  if (index < 1 || type == cgNone) return nullptr;
  std::lock_guard g(listLock_);
  // A live entry of the requested type is returned without decoding. An expired entry is erased
  // and the picture is decoded again.
  auto it = decoded_.find(index);
  if (it != decoded_.end()) {
    std::shared_ptr<TqpxAutoRefGraphic> ref = it->second.ref.lock();
    if (ref && it->second.type == type) return ref;
    if (ref) {
      // Decoded from the other store: a new shared picture, so holders of the old one keep theirs.
      std::unique_ptr<Picture> p = Decode(type, index);
      // If the requested store cannot decode the picture, the live picture of the other type is
      // returned instead.
      if (!p) return ref;
      auto fresh = std::make_shared<TqpxAutoRefGraphic>();
      fresh->Graphic = std::shared_ptr<const Picture>(std::move(p));
      fresh->ImageIndex = index;
      fresh->CacheType = type;
      it->second = Entry{fresh, type};
      return fresh;
    }
    decoded_.erase(it);
  }
  std::unique_ptr<Picture> p = Decode(type, index);
  TqpxCachedGraphicType got = type;
  // The entry records the type actually decoded, which is cgOriginal after a fallback.
  if (!p && type != cgOriginal) {
    p = Decode(cgOriginal, index);
    got = cgOriginal;
  }
  if (!p) return nullptr;
  auto ref = std::make_shared<TqpxAutoRefGraphic>();
  ref->Graphic = std::shared_ptr<const Picture>(std::move(p));
  ref->ImageIndex = index;
  ref->CacheType = got;
  decoded_[index] = Entry{ref, got};
  return ref;
}

std::shared_ptr<const Picture> TqpxPictureCache::GetSharedPicture(TqpxCachedGraphicType type, int index) {
  std::shared_ptr<TqpxAutoRefGraphic> ref = GetCahedBitmap(type, index);
  if (!ref || !ref->Graphic) return nullptr;
  // The picture pointer shares ownership of the whole shared entry.
  return std::shared_ptr<const Picture>(ref, ref->Graphic.get());
}

void TqpxPictureCache::BuildThumbnails() {
  const int n = originals_.Count();
  // Starts after the last existing thumbnail, so only the remaining originals are processed.
  for (int i = thumbnails_.Count() + 1; i <= n; ++i) {
    std::unique_ptr<Picture> p = originals_.GetPicture(i);
    if (!p) break;
    AddTo(thumbnails_, *p, options_.ThumbnailQualityReducer);
  }
  if (OnThumbnailUpdated) OnThumbnailUpdated(*this, tusAdded);
}

void TqpxPictureCache::BuildFinished() {
  // With tbtAtPreview, thumbnails are no longer served until Clear resets updating_.
  if (options_.CachedImagesBuildType == tbtAtPreview) updating_ = true;
}

void TqpxPictureCache::Clear() {
  {
    // Only the map is cleared; holders of shared pictures keep theirs alive.
    std::lock_guard g(listLock_);
    decoded_.clear();
  }
  originals_.Clear();
  thumbnails_.Clear();
  updating_ = false;
  if (OnThumbnailUpdated) OnThumbnailUpdated(*this, tusClear);
}

void TqpxPictureCache::SaveToXML(TqpxXMLItem& root) {
  originals_.SaveToXML(*root.FindItem("picturecache"));
  if (options_.CachedImagesBuildType == tbtAtSave) {
    // updating_ blocks thumbnail decoding while the thumbnails are built, and it is reset on both
    // the normal path and the exception path.
    updating_ = true;
    try {
      BuildThumbnails();
    } catch (...) {
      updating_ = false;
      throw;
    }
    updating_ = false;
    thumbnails_.SaveToXML(*root.FindItem("thumbnailcache"));
  }
}

void TqpxPictureCache::LoadFromXML(TqpxXMLItem& root) {
  const long pc = root.Find("picturecache");
  if (pc >= 0) originals_.LoadFromXML(root[static_cast<std::size_t>(pc)]);
  const long tc = root.Find("thumbnailcache");
  if (tc >= 0) {
    thumbnails_.LoadFromXML(root[static_cast<std::size_t>(tc)]);
    // A loaded thumbnail store moves the build type off tbtNone, so later AddTo calls apply the
    // reducers.
    if (options_.CachedImagesBuildType == tbtNone) options_.CachedImagesBuildType = tbtOriginal;
  }
}

}  // namespace qpx
