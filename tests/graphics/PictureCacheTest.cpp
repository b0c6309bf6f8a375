// The picture cache: append-only stores in memory or temporary files, quality reducers,
// thumbnails, shared decoded pictures and the hexadecimal XML form.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "graphics/PictureCache.h"
#include "platform/Files.h"
#include "xml/XML.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Builds a one-coloured picture. rgba holds red, green, blue and alpha from the high byte down, as
// 0x00FF00FF reading back as RGBColor(0, 255, 0) shows.
Picture Solid(int w, int h, std::uint32_t rgba) { return Picture(w, h, rgba); }

// Indexes start at 1 and grow by one per stored picture, while an empty picture or null adds
// nothing and returns 0. Any index outside 1 to Count gives null, and Clear drops every picture.
TEST(InternalPictureCache, AppendsAndReadsBack) {
  TqpxInternalPictureCache store;
  const Picture a = Solid(3, 2, 0xFF0000FFu), b = Solid(5, 4, 0x00FF00FFu);
  EXPECT_EQ(store.AddPicture(&a), 1);
  EXPECT_EQ(store.AddPicture(&a), 2);  // identical pictures are not detected here
  EXPECT_EQ(store.AddPicture(&b), 3);
  const Picture empty;
  EXPECT_EQ(store.AddPicture(&empty), 0);
  EXPECT_EQ(store.AddPicture(nullptr), 0);
  EXPECT_EQ(store.Count(), 3);
  for (int i : {0, 4, -1}) EXPECT_EQ(store.GetPicture(i), nullptr) << i;
  auto p = store.GetPicture(3);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Width(), 5);
  EXPECT_EQ(p->PixelColor(4, 3), RGBColor(0, 255, 0));
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.GetPicture(1), nullptr);
}

// The segment limit decides where the next picture goes. a is stored in segment 0, which then
// passes the limit of 10, so b opens segment 1; after the limit is raised, c joins b there.
TEST(InternalPictureCache, PictureInALaterSegmentDecodesFromItsOwnBytes) {
  TqpxInternalPictureCache store;
  store.SetSegmentLimit(10);  // every picture passes it: the next one opens a new segment
  const Picture a = Solid(3, 3, 0xFF0000FFu), b = Solid(6, 2, 0x0000FFFFu), c = Solid(2, 7, 0x00FF00FFu);
  store.AddPicture(&a);
  store.AddPicture(&b);
  EXPECT_EQ(store.SegmentCount(), 2);
  store.SetSegmentLimit(1 << 20);
  store.AddPicture(&c);  // follows b in segment 1
  EXPECT_EQ(store.SegmentCount(), 2);
  auto pb = store.GetPicture(2);
  ASSERT_TRUE(pb);
  EXPECT_EQ(pb->Width(), 6);
  EXPECT_EQ(pb->PixelColor(0, 0), RGBColor(0, 0, 255));
  // Exactly b's bytes: a PNG decoder that read on would see c's signature after b's end.
  const std::string bytes = store.GetBytes(2);
  // A PNG ends with the IEND chunk type followed by its four-byte CRC. Those four bytes sit eight
  // from the end only if GetBytes stops at b's end.
  EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND");
  auto pc = store.GetPicture(3);
  ASSERT_TRUE(pc);
  EXPECT_EQ(pc->Height(), 7);
}

// With the file cache on, segments live in files under the given directory, readable by the owner
// only. Each file is removed when the store is cleared or destroyed.
TEST(InternalPictureCache, FileSegmentsArePrivateAndRemoved) {
  const fs::path dir = fs::temp_directory_path() / ("qpx-piccache-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::string> files;
  {
    TqpxInternalPictureCache store;
    store.SetUseFileCache(true);
    store.SetTempDir(dir.string());
    const Picture a = Solid(4, 4, 0x123456FFu);
    ASSERT_EQ(store.AddPicture(&a), 1);
    files = store.TempFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).parent_path(), dir);
    struct stat st {};
    ASSERT_EQ(::stat(files[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Changing the kind of store is refused while segments exist.
    store.SetUseFileCache(false);
    // The file store stays in use and still serves the picture.
    EXPECT_TRUE(store.GetUseFileCache());
    EXPECT_EQ(store.GetPicture(1)->PixelColor(1, 1), RGBColor(0x12, 0x34, 0x56));
    store.Clear();
    EXPECT_FALSE(fs::exists(files[0]));
    store.AddPicture(&a);
    // A new picture added after Clear opens a fresh file.
    files = store.TempFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(fs::exists(files[0]));
  }
  EXPECT_FALSE(fs::exists(files[0]));  // removed when the store goes
  fs::remove_all(dir);
}

// Each picture becomes one item whose stream property holds its encoded bytes in upper-case
// hexadecimal, and loading gives back the same bytes.
TEST(InternalPictureCache, XMLRoundTripAndBadHexadecimal) {
  TqpxInternalPictureCache store;
  const Picture a = Solid(2, 2, 0xABCDEFFFu);
  store.AddPicture(&a);
  TqpxXMLItem element("picturecache");
  store.SaveToXML(element);
  ASSERT_EQ(element.Count(), 1u);
  const std::string hex = element[0].GetProp("stream");
  EXPECT_EQ(hex.substr(0, 16), "89504E470D0A1A0A");  // upper-case PNG signature
  TqpxInternalPictureCache other;
  other.LoadFromXML(element);
  EXPECT_EQ(other.GetBytes(1), store.GetBytes(1));

  // The three bad texts hold a non-hex character, an odd length and a space. The first item is
  // good, so the error must name item 2, counting from 1.
  for (const char* bad : {"8950Z4", "895", "89 50"}) {
    TqpxXMLItem broken("picturecache");
    broken.Add("item")->SetProp("stream", hex);
    broken.Add("item")->SetProp("stream", bad);
    try {
      other.LoadFromXML(broken);
      ADD_FAILURE() << bad;
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find("item 2"), std::string::npos) << e.what();
    }
    // Loading is all or nothing: neither the good first item nor the picture other held before
    // survives the failed load.
    EXPECT_EQ(other.Count(), 0) << "nothing half loaded";
  }
  // Bytes that are no picture: kept, but decoding yields nothing.
  TqpxXMLItem junk("picturecache");
  junk.Add("item")->SetProp("stream", "00112233");
  other.LoadFromXML(junk);
  EXPECT_EQ(other.Count(), 1);
  EXPECT_EQ(other.GetPicture(1), nullptr);
}

// A reduce percent of 70 keeps 30% of each side, so 1000 x 20 becomes 300 x 6. The 40-pixel-wide
// picture is under the minimum width of 64 and is stored unchanged.
TEST(PictureCache, QualityReducers) {
  TqpxPictureCache cache;
  auto& o = cache.PictureCacheOptions();
  o.CachedImagesBuildType = tbtOriginal;
  o.OriginalQualityReducer.SetReducePecent(70);
  o.OriginalQualityReducer.SetMinWidth(64);
  const Picture wide = Solid(1000, 20, 0xFFFFFFFFu), small = Solid(40, 20, 0xFFFFFFFFu);
  ASSERT_EQ(cache.AddPicture(&wide), 1);
  ASSERT_EQ(cache.AddPicture(&small), 2);
  auto p1 = cache.Originals().GetPicture(1);
  auto p2 = cache.Originals().GetPicture(2);
  EXPECT_EQ(p1->Width(), 300);
  EXPECT_EQ(p1->Height(), 6);
  EXPECT_EQ(p2->Width(), 40);
  EXPECT_EQ(p2->Height(), 20);
  // Minimums below 32 are stored as 32; a side reduced to 0 keeps its size.
  TqpxPictureConverterOptions r;
  r.SetMinWidth(5);
  EXPECT_EQ(r.GetMinWidth(), 32);
  r.SetReducePecent(100);
  int tw = 0, th = 0;
  r.TargetSize(50, 50, tw, th);
  EXPECT_EQ(tw, 50);
  EXPECT_EQ(th, 50);
  // tbtNone never scales.
  TqpxPictureCache plain;
  plain.PictureCacheOptions().OriginalQualityReducer.SetReducePecent(50);
  plain.AddPicture(&wide);
  EXPECT_EQ(plain.Originals().GetPicture(1)->Width(), 1000);
}

// With tbtAtSave the thumbnails are made when saving: 50% turns 100 into 50, and the XML gets a
// thumbnailcache with one item per picture.
TEST(PictureCache, ThumbnailsAtSaveAndOnLoad) {
  TqpxPictureCache cache;
  cache.PictureCacheOptions().CachedImagesBuildType = tbtAtSave;
  cache.PictureCacheOptions().ThumbnailQualityReducer.SetReducePecent(50);
  const Picture a = Solid(100, 100, 0xFF0000FFu), b = Solid(64, 64, 0x00FF00FFu);
  cache.AddPicture(&a);
  cache.AddPicture(&b);
  TqpxXMLItem root("preparedreport");
  cache.SaveToXML(root);
  ASSERT_GE(root.Find("thumbnailcache"), 0);
  EXPECT_EQ(root[static_cast<std::size_t>(root.Find("thumbnailcache"))].Count(), 2u);
  TqpxPictureCache loaded;
  loaded.LoadFromXML(root);
  // Since the loaded thumbnails already exist, the loaded cache reports tbtOriginal.
  EXPECT_EQ(loaded.PictureCacheOptions().CachedImagesBuildType, tbtOriginal);
  EXPECT_EQ(loaded.Thumbnails().Count(), 2);
  EXPECT_EQ(loaded.GetCahedBitmap(cgThumbnail, 1)->Graphic->Width(), 50);
  EXPECT_EQ(loaded.GetCahedBitmap(cgOriginal, 1)->Graphic->Width(), 100);
}

// AddEncoded stores raw bytes as original 1 without checking them, so BuildThumbnails fails on it
// and builds none.
TEST(PictureCache, AtPrepareReturnsTheOriginalIndexAndFallsBack) {
  TqpxPictureCache cache;
  cache.PictureCacheOptions().CachedImagesBuildType = tbtAtPrepare;
  cache.PictureCacheOptions().ThumbnailQualityReducer.SetReducePecent(50);
  const Picture a = Solid(64, 64, 0xFF0000FFu);
  // An original that cannot be decoded stops thumbnail building: the stores are out of step.
  cache.Originals().AddEncoded("not a picture");
  cache.BuildThumbnails();
  EXPECT_EQ(cache.Thumbnails().Count(), 0);
  const int index = cache.AddPicture(&a);
  EXPECT_EQ(index, 2);  // the original's index, not the thumbnail store's
  // The thumbnail lookup falls back to the original, which is why the width is 64 and not halved.
  auto thumb = cache.GetCahedBitmap(cgThumbnail, 2);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->Graphic->Width(), 64);  // no thumbnail: the original serves
  EXPECT_EQ(cache.GetCahedBitmap(cgOriginal, 1), nullptr);
}

// Decoded pictures are shared while some caller holds one, so the second request reuses the first
// decode. DecodeCount rises only after every holder has let go.
TEST(PictureCache, DecodedPicturesAreSharedAndReleased) {
  TqpxPictureCache cache;
  const Picture a = Solid(8, 8, 0xFF0000FFu);
  ASSERT_EQ(cache.AddPicture(&a), 1);
  auto first = cache.GetSharedPicture(cgOriginal, 1);
  auto second = cache.GetSharedPicture(cgOriginal, 1);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(cache.DecodeCount(), 1);
  first.reset();
  second.reset();
  auto third = cache.GetSharedPicture(cgOriginal, 1);
  EXPECT_EQ(cache.DecodeCount(), 2);  // the last user let it go
  // Index 0 and an index past the last picture both give null.
  EXPECT_EQ(cache.GetCahedBitmap(cgOriginal, 0), nullptr);
  EXPECT_EQ(cache.GetCahedBitmap(cgOriginal, 9), nullptr);
  // Clear detaches pictures still in use.
  cache.Clear();
  EXPECT_EQ(third->Width(), 8);
  EXPECT_EQ(cache.GetCahedBitmap(cgOriginal, 1), nullptr);
}

// The twenty pictures are 4 to 23 pixels wide, so index i is 3 + i wide. Two threads read them at
// once, alternating thumbnail and original requests, and both kinds must give the full width here.
TEST(PictureCache, ReadersOnSeveralThreads) {
  TqpxPictureCache cache;
  for (int i = 0; i < 20; ++i) {
    const Picture p = Solid(4 + i, 4, 0x102030FFu);
    cache.AddPicture(&p);
  }
  auto reader = [&] {
    for (int round = 0; round < 20; ++round)
      for (int i = 1; i <= 20; ++i) {
        auto p = cache.GetSharedPicture(round % 2 ? cgThumbnail : cgOriginal, i);
        ASSERT_TRUE(p);
        ASSERT_EQ(p->Width(), 3 + i);
      }
  };
  std::thread t1(reader), t2(reader);
  t1.join();
  t2.join();
}

}  // namespace
}  // namespace qpx
