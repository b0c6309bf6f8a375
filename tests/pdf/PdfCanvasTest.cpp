// The page canvas against the raster canvas: the same drawing calls, rendered by MuPDF and by
// Cairo, light the same pixels; CFF faces go into /FontFile3.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>

#include "export/pdf/PdfDocument.h"
#include "platform/CairoCanvas.h"
#include "platform/Picture.h"
#include "platform/RecordingCanvas.h"
#include "platform/Stream.h"
#include "platform/fonts/LoadedFont.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Builds a path in the system temp directory whose name carries the process id, so two processes
// running these tests at once get different files; the same name always gives the same path, which
// is how callers find the file again to delete it.
std::string Temp(const std::string& name) {
  return (fs::temp_directory_path() / ("qpx-pdfcanvas-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Fixes the creation time and file id in the properties that every writer in this file is built
// from.
TqpxPDFProperties Fixed() {
  TqpxPDFProperties p;
  p.CreationTime = 0;
  p.FileId = "00000000000000000000000000000000";
  return p;
}

// Writes the recording as a one-page PDF of w x h units and renders it at 96 dpi.
Picture RenderThroughPdf(const RecordingCanvas& rec, int w, int h, const std::string& name) {
  // Every shape case passes the same name "case"; that works only because both files are removed
  // before this returns and the cases run one after another.
  const std::string pdf = Temp(name + ".pdf"), png = Temp(name + ".png");
  // The writer lives only inside the callback: Start, StartPage, the replay onto the page canvas,
  // then Finish, in that order, while the stream is open.
  WriteFileAtomically(pdf, [&](Stream& s) {
    TqpxPDFWriter writer(Fixed());
    writer.Start(s);
    writer.StartPage(w, h);
    rec.Replay(writer.PageCanvas());
    writer.Finish();
  });
  // qpdf validates the structure first, so a malformed file fails here with qpdf's own output
  // rather than only as a pixel mismatch further down.
  auto check = test::RunProgram("/usr/bin/qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.Output();
  // Mismatch expects the PNG to be as large as the raster canvas it is compared with, so at 96 dpi
  // one page unit must come out as one pixel, e.g. 200 by 100 units as 200 by 100 pixels.
  auto draw = test::RunProgram("/usr/bin/mutool", {"draw", "-q", "-r", "96", "-o", png, pdf});
  EXPECT_EQ(draw.exitCode, 0) << draw.Output();
  // Each occurrence of the ICC line is removed; any other text mutool prints on stderr fails the
  // test.
  EXPECT_EQ(std::regex_replace(draw.err, std::regex("warning: ICC support is not available\n"), ""), "");
  Picture pic = DecodePictureFile(png);
  // Removed only after decoding, since DecodePictureFile reads the PNG from disk.
  fs::remove(pdf);
  fs::remove(png);
  return pic;
}

// Share of pixels whose colours differ by more than `tolerance` in some channel.
double Mismatch(const Picture& a, const Picture& b, int tolerance) {
  // A size difference is reported, but the comparison still goes on over the area both pictures
  // share.
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  // Only the common top-left area is compared: 200 by 100 against 200 by 98 compares 200 by 98
  // pixels.
  const int w = std::min(a.Width(), b.Width()), h = std::min(a.Height(), b.Height());
  long bad = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Color p = a.PixelColor(x, y), q = b.PixelColor(x, y);
      // One channel beyond the tolerance is enough: with tolerance 60, red 255 against 200 passes,
      // but 255 against 190 differs by 65 and counts.
      if (std::abs(ColorRed(p) - ColorRed(q)) > tolerance || std::abs(ColorGreen(p) - ColorGreen(q)) > tolerance ||
          std::abs(ColorBlue(p) - ColorBlue(q)) > tolerance)
        ++bad;
    }
  // An empty overlap returns 1.0, which fails every threshold below 1 instead of dividing by zero;
  // otherwise 600 bad pixels of 200 by 100 give 0.03, already too many for EXPECT_LT(..., 0.03).
  return w > 0 && h > 0 ? static_cast<double>(bad) / (w * h) : 1.0;
}

// Each case records its calls once and replays that one recording onto both canvases, so any
// difference comes from the two renderers and not from two sets of calls.
TEST(PdfCanvas, ShapesLinesAndFillsMatchTheRasterCanvas) {
  struct Case {
    const char* name;
    std::function<void(Canvas&)> draw;
  };
  const std::vector<Case> cases = {
      {"rectangles",
       [](Canvas& c) {
         // Pen and brush stay set for later calls: Rectangle fills with the brush and strokes with
         // the pen, while FillRect takes its own colour.
         c.SetBrush(Brush{RGBColor(0, 160, 0), BrushStyle::Solid});
         c.SetPen(Pen{RGBColor(200, 0, 0), 3});
         c.Rectangle(RectD{10, 10, 90, 60});
         c.FillRect(RectD{100, 10, 180, 60}, RGBColor(0, 0, 255));
       }},
      {"ellipse and round rect",
       [](Canvas& c) {
         c.SetBrush(Brush{RGBColor(250, 200, 0), BrushStyle::Solid});
         c.SetPen(Pen{clBlack, 2});
         c.Ellipse(RectD{10, 10, 110, 70});
         c.RoundRect(RectD{120, 10, 190, 70}, 20, 20);
       }},
      {"lines and dashes",
       [](Canvas& c) {
         c.SetPen(Pen{clBlack, 1});
         c.Line(PointD{10, 10}, PointD{190, 10});
         c.SetPen(Pen{RGBColor(0, 0, 200), 4, PenStyle::Dash, LineCap::Flat});
         c.Line(PointD{10, 30}, PointD{190, 30});
         std::vector<PointD> pts = {{10, 70}, {60, 40}, {110, 70}, {160, 40}};
         c.SetPen(Pen{RGBColor(0, 128, 0), 2});
         c.Polyline(pts);
         // Arc draws with the green 2-wide pen still set from the polyline.
         c.Arc(RectD{120, 50, 180, 90}, 0, 180);
       }},
      {"hatch and polygon",
       [](Canvas& c) {
         c.SetPen(Pen{clBlack, 1});
         // The hatched brush is filled by both renderers and outlined by the 1-wide black pen.
         c.SetBrush(Brush{RGBColor(200, 0, 0), BrushStyle::Cross, 6});
         c.Rectangle(RectD{10, 10, 90, 80});
         c.SetBrush(Brush{RGBColor(0, 0, 200), BrushStyle::Solid});
         std::vector<PointD> tri = {{110, 80}, {150, 10}, {190, 80}};
         c.Polygon(tri);
       }},
      {"clip and transform",
       [](Canvas& c) {
         // The clip cuts the magenta fill down to its overlap with the clip, from (20, 20) to
         // (100, 50); PopClip lets the later fills draw unclipped.
         c.PushClip(RectD{0, 0, 100, 50});
         c.FillRect(RectD{20, 20, 180, 80}, RGBColor(255, 0, 255));
         c.PopClip();
         // Save and Restore bracket the translation and rotation, so the last FillRect is placed
         // in plain page coordinates again.
         c.Save();
         c.Translate(140, 60);
         // After the 90-degree turn about (140, 60), the 30 by 10 rectangle is drawn 10 wide and
         // 30 tall.
         c.Rotate(90);
         c.FillRect(RectD{0, 0, 30, 10}, RGBColor(0, 200, 200));
         c.Restore();
         c.FillRect(RectD{10, 85, 40, 95}, RGBColor(0, 0, 0), 0.5);
       }},
      {"picture with alpha",
       [](Canvas& c) {
         // Only two of the eight pixels get their own alpha, 0 and 255, and the 4 by 2 image is
         // stretched to 160 by 60, so each source pixel covers a 40 by 30 block in both
         // renderings.
         auto pic = std::make_shared<Picture>(4, 2, 0xFF0000FFu);
         pic->SetPixel(0, 0, RGBColor(0, 0, 255), 0);
         pic->SetPixel(3, 1, RGBColor(0, 255, 0), 255);
         c.DrawPicture(pic, RectD{20, 20, 180, 80}, PictureQuality::Fast);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCanvas rec;
    c.draw(rec);
    // The raster canvas has the same 200 by 100 size as the page handed to RenderThroughPdf.
    CairoCanvas raster(200, 100);
    rec.Replay(raster);
    Picture pdf = RenderThroughPdf(rec, 200, 100, "case");
    // Edges may be anti-aliased differently; the bodies must agree.
    EXPECT_LT(Mismatch(pdf, raster.ToPicture(), 60), 0.03) << c.name;
  }
}

TEST(PdfCanvas, TextRunsLandWhereTheLayoutPutThem) {
  const std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The font is used here only to look up glyph indices and advances at size 40.
  LoadedFont& face = LoadedFont::Get(file, 0);
  RecordingCanvas rec;
  GlyphRun run;
  run.face = FontFace{file, 0};
  run.size = 40;
  run.color = RGBColor(0, 0, 160);
  double x = 10;
  // One glyph per character, each with its own one-character text.
  for (char32_t ch : std::u32string(U"Hamburg")) {
    const std::uint32_t g = face.GlyphIndex(ch);
    run.glyphs.push_back(Glyph{g, x, 60});
    // Of returns the advance in 1/65536 units: an advance of 1572864 becomes 24, so the next glyph
    // starts 27 units further on.
    x += face.Advances(40).Of(g) / 65536.0 + 3;  // letter-spaced: the gaps go into TJ
    run.texts.push_back(std::u32string(1, ch));
  }
  run.style = kGlyphUnderline;
  // The run's width runs from the start at 10 to the position after the last glyph, so it includes
  // the last 3-unit gap.
  run.advance = x - 10;
  rec.DrawGlyphs(run);
  // The second run keeps the glyphs and texts, moved to y 100, with the bold and italic flags in
  // place of the underline.
  run.style = kGlyphBold | kGlyphItalic;
  for (Glyph& g : run.glyphs) g.y = 100;
  rec.DrawGlyphs(run);
  CairoCanvas raster(220, 120);
  rec.Replay(raster);
  Picture pdf = RenderThroughPdf(rec, 220, 120, "text");
  // Tolerance 100 accepts larger channel differences than the 60 used for shapes.
  EXPECT_LT(Mismatch(pdf, raster.ToPicture(), 100), 0.03);
}

TEST(PdfCanvas, CffFacesGoIntoFontFile3) {
  const std::string file = "/usr/share/fonts/opentype/font-awesome/FontAwesome.otf";
  // Skipped rather than failed where that font file is absent.
  if (!fs::exists(file)) GTEST_SKIP() << "no CFF font installed";
  const std::string pdf = Temp("cff.pdf");
  WriteFileAtomically(pdf, [&](Stream& s) {
    TqpxPDFWriter writer(Fixed());
    writer.Start(s);
    writer.StartPage(200, 100);
    GlyphRun run;
    run.face = FontFace{file, 0};
    run.size = 30;
    // Raw glyph indices 10 and 20 with no texts attached.
    run.glyphs = {Glyph{10, 10, 50}, Glyph{20, 50, 50}};
    writer.PageCanvas().DrawGlyphs(run);
    writer.Finish();
  });
  auto check = test::RunProgram("/usr/bin/qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.Output();
  auto fonts = test::RunProgram("/usr/bin/pdffonts", {pdf});
  // Expects a six-capital subset tag before the font name, the type CID Type 0C, Identity-H
  // encoding, and yes for embedded and for subset.
  EXPECT_TRUE(std::regex_search(fonts.out, std::regex(R"([A-Z]{6}\+FontAwesome\s+CID Type 0C\s+Identity-H\s+yes\s+yes)")))
      << fonts.out;
  const std::string bytes = ReadFileToString(pdf);
  // The face must go into /FontFile3 and never into /FontFile2.
  EXPECT_NE(bytes.find("/FontFile3"), std::string::npos);
  EXPECT_EQ(bytes.find("/FontFile2"), std::string::npos);
  // The rendering is checked only for its exit code; no pixels are compared here.
  auto draw = test::RunProgram("/usr/bin/mutool", {"draw", "-q", "-o", Temp("cff.png"), pdf});
  EXPECT_EQ(draw.exitCode, 0) << draw.Output();
  fs::remove(Temp("cff.png"));
  fs::remove(pdf);
}

}  // namespace
}  // namespace qpx

#include "core/views/View.h"

namespace qpx {
namespace {

TEST(PdfPictures, JpegSourcesKeepTheirBytesAndBadOnesStayOut) {
  // Registers the view classes before any view is built.
  RegisterViewClasses();
  Picture src(16, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) src.SetPixel(x, y, RGBColor(200, 40, 40));
  // A uniform colour survives JPEG compression within the 12 of tolerance checked at the end.
  const std::vector<std::uint8_t> encoded = EncodeJpeg(src, 90);
  const std::string jpeg(encoded.begin(), encoded.end());
  // Half of the encoded bytes: a prefix of the good JPEG that its loader refuses.
  std::string damaged = jpeg.substr(0, jpeg.size() / 2);

  const std::string pdf = Temp("jpeg.pdf");
  std::vector<std::string> warnings;
  WriteFileAtomically(pdf, [&](Stream& s) {
    TqpxPDFWriter writer(Fixed());
    writer.Start(s);
    writer.StartPage(200, 100);
    // Good and twice load the same bytes under different names; the file must still hold those
    // bytes only once, so the writer has to share the image between them.
    TqpxPictureView good, twice, bad;
    good.SetName("Good");
    good.SetBounds(10, 10, 80, 40);
    good.LoadPicture(jpeg, "good.jpg");
    twice.SetBounds(100, 10, 40, 20);
    twice.LoadPicture(jpeg, "again.jpg");
    bad.SetName("Bad");
    bad.SetBounds(10, 60, 80, 30);
    // Bytes the decoder refuses never reach the file: the view has no picture to draw.
    EXPECT_THROW(bad.LoadPicture(damaged, "bad.jpg"), FormatError);
    writer.ExportObject(good, 0, 0);
    writer.ExportObject(twice, 0, 0);
    writer.ExportObject(bad, 0, 0);
    writer.Finish();
    // Read inside the callback, while the writer still exists.
    warnings = writer.Warnings();
  });
  EXPECT_TRUE(warnings.empty());
  const std::string bytes = ReadFileToString(pdf);
  EXPECT_NE(bytes.find(jpeg), std::string::npos);  // the very bytes, once
  EXPECT_EQ(bytes.find(jpeg, bytes.find(jpeg) + 1), std::string::npos);
  // The damaged bytes are a prefix of the good ones and would match at the good image's own
  // position, so the search starts just past it.
  EXPECT_EQ(bytes.find(damaged.substr(0, 200), bytes.find(jpeg) + jpeg.size()), std::string::npos);
  auto check = test::RunProgram("/usr/bin/qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.Output();
  auto images = test::RunProgram("/usr/bin/pdfimages", {"-list", pdf});
  EXPECT_NE(images.out.find("jpeg"), std::string::npos) << images.out;
  const std::string png = Temp("jpeg.png");
  auto draw = test::RunProgram("/usr/bin/mutool", {"draw", "-q", "-r", "96", "-o", png, pdf});
  EXPECT_EQ(draw.exitCode, 0) << draw.Output();
  Picture shown = DecodePictureFile(png);
  // (50, 30) lies inside Good's bounds at one pixel per page unit.
  Color c = shown.PixelColor(50, 30);
  EXPECT_NEAR(ColorRed(c), 200, 12);
  EXPECT_NEAR(ColorGreen(c), 40, 12);
  fs::remove(png);
  fs::remove(pdf);
}

}  // namespace
}  // namespace qpx
