/*
 * Tests for the picture codecs and helpers. PNG and JPEG are encoded from a Picture and decoded
 * back, and BMP and GIF bytes built by the qpxtest helpers go through DecodePicture, which sniffs
 * the format first. Damaged or oversized input must raise FormatError with a message that starts
 * with the name given to the decoder. PNG output is also checked by an outside Python reader.
 * Further tests cover a length-prefixed database header, scaling and making one colour
 * transparent.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "ImageBytes.h"
#include "platform/Error.h"
#include "platform/Files.h"
#include "platform/Picture.h"

namespace {

using qpx::Picture;
using qpxtest::Bytes;

// Builds a 3×2 picture with six distinct colours, one half-transparent pixel, one fully
// transparent pixel and 150 dpi, so a round trip can compare every pixel and the resolution.
Picture Sample() {
  Picture p(3, 2, 0);
  p.SetPixel(0, 0, qpx::clRed);
  p.SetPixel(1, 0, qpx::clLime);
  p.SetPixel(2, 0, qpx::clBlue);
  p.SetPixel(0, 1, qpx::clWhite, 128);
  p.SetPixel(1, 1, qpx::clBlack);
  p.SetPixel(2, 1, qpx::RGBColor(10, 20, 30), 0);
  p.SetDpi(150, 150);
  return p;
}

// Runs f and returns the FormatError message. Any other exception comes back prefixed with "wrong
// exception type: ", and a normal return yields "no error", so substring checks against the
// expected text fail in both cases.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const qpx::FormatError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong exception type: ") + e.what();
  }
  return "no error";
}

// Appends one PNG chunk: a 4-byte big-endian data length, the 4-byte type, the data, then a
// big-endian CRC-32 over type plus data, as the PNG format requires.
void PutChunk(Bytes& b, const char* type, const Bytes& data) {
  qpxtest::Bytes len;
  std::uint32_t n = static_cast<std::uint32_t>(data.size());
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(n >> s));
  b.insert(b.end(), body.begin(), body.end());
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(crc >> s));
}

// Writes w and then h as 4-byte big-endian values, which form the first eight bytes of an IHDR
// body.
Bytes BigEndian32(std::uint32_t w, std::uint32_t h) {
  Bytes b;
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  return b;
}

TEST(Picture, PngRoundTripKeepsPixelsAlphaAndResolution) {
  Picture p = Sample();
  Bytes png = qpx::EncodePng(p);
  EXPECT_EQ(qpx::SniffPictureFormat(png), qpx::PictureFormat::Png);
  Picture q = qpx::DecodePicture(png, "sample.png");
  ASSERT_EQ(q.Width(), 3);
  ASSERT_EQ(q.Height(), 2);
  // Pixels must match exactly, including the colour stored under the zero-alpha pixel.
  EXPECT_EQ(q.Pixels(), p.Pixels());
  EXPECT_NEAR(q.DpiX(), 150, 0.1);
}

TEST(Picture, PngIsReadableByAnOutsideReader) {
  qpx::TempFolder dir;
  std::string path = (dir.Path() / "sample.png").string();
  qpx::WriteFileAtomically(path, qpx::EncodePng(Sample()));
  // Python's zlib inflates the image data: 2 rows of a filter byte and 3 RGBA pixels.
  std::string cmd =
      "python3 -c \"import sys,struct,zlib\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n"
      "p=8;idat=b'';hdr=None\n"
      "while p<len(d):\n"
      "  n,t=struct.unpack('>I4s',d[p:p+8]);body=d[p+8:p+8+n]\n"
      "  assert struct.unpack('>I',d[p+8+n:p+12+n])[0]==zlib.crc32(t+body)\n"
      "  hdr=body if t==b'IHDR' else hdr\n"
      "  idat+=body if t==b'IDAT' else b''\n"
      "  p+=12+n\n"
      "w,h,depth,ctype=struct.unpack('>IIBB',hdr[:10])\n"
      "assert (w,h,depth,ctype)==(3,2,8,6),(w,h,depth,ctype)\n"
      "assert len(zlib.decompress(idat))==2*(1+3*4)\n\" " + path;
  // The script checks the signature and every chunk's CRC, checks that IHDR gives 3×2 at 8 bits
  // with colour type 6 (RGBA), and checks that the inflated data is 2×(1+3×4) = 26 bytes.
  // std::system returns 0 only when python3 exits cleanly.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Picture, JpegRoundTripIsClose) {
  Picture p(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) p.SetPixel(x, y, x < 8 ? qpx::RGBColor(200, 30, 30) : qpx::RGBColor(20, 40, 220));
  p.SetDpi(300, 300);
  Bytes jpg = qpx::EncodeJpeg(p, 95);
  Picture q = qpx::DecodePicture(jpg, "photo.jpg");
  ASSERT_EQ(q.Width(), 16);
  ASSERT_EQ(q.Height(), 16);
  EXPECT_EQ(q.DpiX(), 300);
  // The probes sit inside each half, away from the red–blue edge between x = 7 and x = 8 where
  // JPEG smears colour. A tolerance of 8 per channel allows for the loss at quality 95.
  for (auto [x, y] : {std::pair{2, 2}, {13, 13}}) {
    qpx::Color want = p.PixelColor(x, y), got = q.PixelColor(x, y);
    EXPECT_NEAR(qpx::ColorRed(got), qpx::ColorRed(want), 8);
    EXPECT_NEAR(qpx::ColorGreen(got), qpx::ColorGreen(want), 8);
    EXPECT_NEAR(qpx::ColorBlue(got), qpx::ColorBlue(want), 8);
    EXPECT_EQ(q.PixelAlpha(x, y), 255);
  }
}

TEST(Picture, JpegBlendsTransparencyOntoTheBackground) {
  Picture p(8, 8, 0);  // fully transparent
  // The third EncodeJpeg argument is the colour that transparent pixels are painted onto, so an
  // all-transparent picture decodes close to white; 245 leaves room for compression error.
  Picture q = qpx::DecodeJpeg(qpx::EncodeJpeg(p, 90, qpx::clWhite));
  EXPECT_GT(qpx::ColorRed(q.PixelColor(4, 4)), 245);
}

// One BMP fixture: the file bytes, the size it must decode to, the pixels to check as ((x, y),
// colour), and the expected alpha of pixel (0, 0).
struct BmpCase {
  const char* name;
  Bytes file;
  int width, height;
  std::vector<std::pair<std::pair<int, int>, qpx::Color>> probes;
  int alphaAt00 = 255;
};

std::vector<BmpCase> BmpCases() {
  using qpxtest::MakeBmp;
  // Palette entries are four bytes each, in blue, green, red, spare order.
  Bytes pal2{0, 0, 0, 0, 255, 255, 255, 0};                                    // black, white
  Bytes pal4{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};     // red, green, blue, white
  // Each stored row is padded to a multiple of four bytes. The 2-pixel 24-bit rows use 6 data
  // bytes plus 2 of padding, and the 1-, 4- and 16-bit rows carry zeros after their data. The
  // fifth MakeBmp argument selects compression: 0 for none, 1 for RLE8 and 2 for RLE4. In the RLE8
  // case the first run fills the bottom stored row (y = 1) with index 1, and the absolute run
  // gives row 0 red, blue, red.
  std::vector<BmpCase> cases;
  // 24-bit, bottom-up: stored rows are (blue, green) then (red, white).
  cases.push_back({"24-bit bottom-up",
                   MakeBmp(2, 2, 24, 0, {}, {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0}), 2, 2,
                   {{{0, 1}, qpx::clBlue}, {{1, 1}, qpx::clLime}, {{0, 0}, qpx::clRed}, {{1, 0}, qpx::clWhite}}});
  // 8-bit palette, top-down (negative height).
  cases.push_back({"8-bit top-down", MakeBmp(3, -1, 8, 0, pal4, {0, 1, 2, 0}), 3, 1,
                   {{{0, 0}, qpx::clRed}, {{1, 0}, qpx::clLime}, {{2, 0}, qpx::clBlue}}});
  // 1-bit: 0b10100000 = white, black, white.
  cases.push_back({"1-bit", MakeBmp(3, 1, 1, 0, pal2, {0xA0, 0, 0, 0}), 3, 1,
                   {{{0, 0}, qpx::clWhite}, {{1, 0}, qpx::clBlack}, {{2, 0}, qpx::clWhite}}});
  // 4-bit: nibbles 3, 1.
  cases.push_back({"4-bit", MakeBmp(2, 1, 4, 0, pal4, {0x31, 0, 0, 0}), 2, 1,
                   {{{0, 0}, qpx::clWhite}, {{1, 0}, qpx::clLime}}});
  // 16-bit 5-5-5: red = 0x7C00.
  cases.push_back({"16-bit", MakeBmp(1, 1, 16, 0, {}, {0x00, 0x7C, 0, 0}), 1, 1, {{{0, 0}, qpx::clRed}}});
  // 32-bit with alpha in the spare byte.
  cases.push_back({"32-bit alpha", MakeBmp(1, 1, 32, 0, {}, {0, 0, 255, 128}), 1, 1, {{{0, 0}, qpx::clRed}}, 128});
  // 32-bit with a zero spare byte everywhere is opaque.
  cases.push_back({"32-bit opaque", MakeBmp(1, 1, 32, 0, {}, {255, 0, 0, 0}), 1, 1, {{{0, 0}, qpx::clBlue}}, 255});
  // RLE8: a run of 3 of index 1, end of line; absolute run of 3 (0,2,0) padded; end of bitmap.
  cases.push_back({"RLE8", MakeBmp(3, 2, 8, 1, pal4, {3, 1, 0, 0, 0, 3, 0, 2, 0, 0, 0, 1}), 3, 2,
                   {{{0, 1}, qpx::clLime}, {{2, 1}, qpx::clLime}, {{0, 0}, qpx::clRed}, {{1, 0}, qpx::clBlue}}});
  // RLE4: a run of 3 pixels alternating nibbles 2 and 3.
  cases.push_back({"RLE4", MakeBmp(3, 1, 4, 2, pal4, {3, 0x23, 0, 1}), 3, 1,
                   {{{0, 0}, qpx::clBlue}, {{1, 0}, qpx::clWhite}, {{2, 0}, qpx::clBlue}}});
  return cases;
}

TEST(Picture, BmpVariantsDecode) {
  for (const BmpCase& c : BmpCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qpx::SniffPictureFormat(c.file), qpx::PictureFormat::Bmp);
    Picture p = qpx::DecodePicture(c.file, c.name);
    ASSERT_EQ(p.Width(), c.width);
    ASSERT_EQ(p.Height(), c.height);
    for (const auto& [at, color] : c.probes) EXPECT_EQ(p.PixelColor(at.first, at.second), color) << at.first << "," << at.second;
    // Only pixel (0, 0) is checked for alpha; cases that state no value expect 255.
    EXPECT_EQ(p.PixelAlpha(0, 0), c.alphaAt00);
  }
}

TEST(Picture, BmpResolutionComesFromTheHeader) {
  // The header stores resolution in pixels per metre, and 3780 × 0.0254 ≈ 96.01, hence the
  // expected 96 dpi.
  Picture p = qpx::DecodeBmp(qpxtest::MakeBmp(1, 1, 24, 0, {}, {0, 0, 0, 0}, 3780));
  EXPECT_NEAR(p.DpiX(), 96, 0.1);
}

TEST(Picture, GifFirstFrameWithTransparency) {
  std::vector<std::uint8_t> rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  // The index list runs row by row, so (1, 1) gets index 3, the last colour in rgb.
  Bytes gif = qpxtest::MakeGif(2, 2, rgb, {0, 1, 2, 3}, 3);
  EXPECT_EQ(qpx::SniffPictureFormat(gif), qpx::PictureFormat::Gif);
  Picture p = qpx::DecodePicture(gif, "anim.gif");
  ASSERT_EQ(p.Width(), 2);
  ASSERT_EQ(p.Height(), 2);
  EXPECT_EQ(p.PixelColor(0, 0), qpx::clRed);
  EXPECT_EQ(p.PixelColor(1, 0), qpx::clLime);
  EXPECT_EQ(p.PixelColor(0, 1), qpx::clBlue);
  EXPECT_EQ(p.PixelAlpha(0, 1), 255);
  EXPECT_EQ(p.PixelAlpha(1, 1), 0);  // index 3 is the transparent one
}

TEST(Picture, DatabaseHeaderIsStrippedOnlyWhenItsLengthMatches) {
  Bytes png = qpx::EncodePng(Sample());
  // Four fixed bytes are followed by the picture's length written by Put32. StripDatabaseHeader
  // removes those eight bytes only when that length equals the size of what follows.
  Bytes withHeader{1, 0, 0, 1};
  qpxtest::Put32(withHeader, static_cast<std::uint32_t>(png.size()));
  withHeader.insert(withHeader.end(), png.begin(), png.end());
  EXPECT_EQ(qpx::StripDatabaseHeader(withHeader).size(), png.size());
  EXPECT_EQ(qpx::DecodePicture(withHeader, "field Photo").Width(), 3);

  Bytes wrongLength = withHeader;
  // Byte 4 is the first byte of the length field, so flipping its low bit makes the stored length
  // disagree with the PNG size. The header then stays in place, and the data no longer sniffs as
  // any known format.
  wrongLength[4] ^= 1;
  EXPECT_EQ(qpx::StripDatabaseHeader(wrongLength).size(), wrongLength.size());
  EXPECT_NE(ErrorOf([&] { qpx::DecodePicture(wrongLength, "field Photo"); }).find("unknown picture format"),
            std::string::npos);
}

TEST(Picture, BadDataGivesClearErrors) {
  Bytes png = qpx::EncodePng(Sample());
  Picture big(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) big.SetPixel(x, y, qpx::RGBColor(x * 4, y * 4, (x * y) & 255));
  Bytes jpg = qpx::EncodeJpeg(big);
  Bytes gif = qpxtest::MakeGif(2, 2, {1, 2, 3}, {0, 0, 0, 0});
  Bytes bmp = qpxtest::MakeBmp(4, 4, 24, 0, {}, Bytes(48, 7));

  // A PNG header claiming 100,000 x 100,000 pixels.
  Bytes hugePng(png.begin(), png.begin() + 8);
  // 100000 × 100000 is 10^10 pixels, far above the 64-megapixel limit the error names. The IHDR
  // body continues with depth 8, colour type 6 and three zero method bytes.
  Bytes ihdr = BigEndian32(100000, 100000);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PutChunk(hugePng, "IHDR", ihdr);
  // The IDAT body is only filler, because the size must be refused from the header alone.
  PutChunk(hugePng, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  PutChunk(hugePng, "IEND", {});
  // The JPEG's frame header patched to 60000 x 60000.
  Bytes hugeJpg = jpg;
  // Finds the first baseline (C0) or progressive (C2) start-of-frame marker. After the marker, the
  // length and the precision byte, bytes i+5 to i+8 hold height and width, and the bound i + 8 <
  // size keeps those writes in range.
  for (std::size_t i = 0; i + 8 < hugeJpg.size(); ++i)
    if (hugeJpg[i] == 0xFF && (hugeJpg[i + 1] == 0xC0 || hugeJpg[i + 1] == 0xC2)) {
      hugeJpg[i + 5] = 0xEA, hugeJpg[i + 6] = 0x60, hugeJpg[i + 7] = 0xEA, hugeJpg[i + 8] = 0x60;
      break;
    }
  Bytes hugeGif = gif;
  // Bytes 6 to 9 of a GIF hold the 16-bit screen width and height, so 0xFFFF for each gives about
  // 4.3 × 10^9 pixels.
  hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;
  // Only 12 pixel bytes follow a header claiming 100000 × 100000, so the expected "64 megapixels"
  // error shows that the size is checked before the rows are read.
  Bytes hugeBmp = qpxtest::MakeBmp(100000, 100000, 24, 0, {}, Bytes(12, 0));

  struct Case {
    const char* name;
    Bytes data;
    const char* expect;
  };
  std::vector<Case> cases = {
      {"empty", {}, "empty"},
      {"unknown", {'h', 'e', 'l', 'l', 'o'}, "unknown picture format"},
      {"png truncated", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), "corrupt or truncated"},
      {"png bad crc", [&] { Bytes b = png; b[20] ^= 0xFF; return b; }(), "corrupt or truncated"},
      {"png huge", hugePng, "64 megapixels"},
      {"jpeg truncated", Bytes(jpg.begin(), jpg.begin() + static_cast<long>(jpg.size() / 2)), "corrupt or truncated"},
      {"jpeg header only", Bytes(jpg.begin(), jpg.begin() + 4), "corrupt or truncated"},
      {"jpeg huge", hugeJpg, "64 megapixels"},
      {"gif truncated", Bytes(gif.begin(), gif.end() - 6), "corrupt or truncated"},
      {"gif signature only", Bytes(gif.begin(), gif.begin() + 6), "corrupt or truncated"},
      {"gif huge", hugeGif, "64 megapixels"},
      {"bmp truncated", Bytes(bmp.begin(), bmp.end() - 10), "truncated"},
      {"bmp header only", Bytes(bmp.begin(), bmp.begin() + 20), "corrupt or truncated"},
      {"bmp huge", hugeBmp, "64 megapixels"},
      {"bmp zero width", qpxtest::MakeBmp(0, 4, 24, 0, {}, Bytes(4, 0)), "invalid size"},
      {"bmp bad depth", qpxtest::MakeBmp(1, 1, 7, 0, {}, Bytes(4, 0)), "bit depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = ErrorOf([&] { qpx::DecodePicture(c.data, "in.dat"); });
    EXPECT_NE(message.find(c.expect), std::string::npos) << message;
    // rfind(prefix, 0) == 0 holds only when the message starts with the name passed to
    // DecodePicture.
    EXPECT_EQ(message.rfind("in.dat: ", 0), 0u) << message;
  }
}

TEST(Picture, DecodePictureFileNamesTheFile) {
  qpx::TempFolder dir;
  auto path = dir.Path() / "broken.png";
  // Seventeen bytes: the eight-byte PNG signature followed by " garbage", so sniffing succeeds and
  // decoding fails.
  qpx::WriteFileAtomically(path, std::string_view("\x89PNG\r\n\x1a\n garbage", 17));
  std::string message = ErrorOf([&] { qpx::DecodePictureFile(path.string()); });
  EXPECT_EQ(message.rfind(path.string() + ": ", 0), 0u) << message;
  // A missing file may raise any Exception rather than a FormatError, so ErrorOf is not used for
  // it.
  EXPECT_THROW(qpx::DecodePictureFile((dir.Path() / "missing.png").string()), qpx::Exception);
}

TEST(Picture, ScalingAveragesAndKeepsSolidColours) {
  Picture solid(10, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) solid.SetPixel(x, y, qpx::RGBColor(40, 80, 120));
  // Halving a single colour must reproduce that colour exactly, with no rounding drift.
  Picture half = qpx::ScalePicture(solid, 5, 3);
  ASSERT_EQ(half.Width(), 5);
  ASSERT_EQ(half.Height(), 3);
  EXPECT_EQ(half.PixelColor(2, 1), qpx::RGBColor(40, 80, 120));
  EXPECT_EQ(half.PixelAlpha(0, 0), 255);

  Picture stripes(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) stripes.SetPixel(x, y, x % 2 ? qpx::clWhite : qpx::clBlack);
  // Each output pixel covers four columns, two black and two white, so the average red is about
  // 127.5; the tolerance of 12 allows for other filters.
  Picture grey = qpx::ScalePicture(stripes, 2, 2);
  EXPECT_NEAR(qpx::ColorRed(grey.PixelColor(0, 0)), 128, 12);
}

TEST(Picture, TransparentColourClearsMatchingPixelsOnly) {
  Picture p = Sample();
  // Only the lime pixel at (1, 0) matches, so red at (0, 0) keeps its full alpha.
  p.MakeColorTransparent(qpx::clLime);
  EXPECT_EQ(p.PixelAlpha(1, 0), 0);
  EXPECT_EQ(p.PixelAlpha(0, 0), 255);
}

}  // namespace
