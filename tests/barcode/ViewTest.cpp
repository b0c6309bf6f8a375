// The barcode object: sizing, rotation, sample texts, errors drawn in red and what it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "Fixture.h"
#include "addins/barcode/BarCodeView.h"
#include "meta/ClassInfo.h"
#include "platform/RecordingCanvas.h"

namespace qpx {
namespace {

// What DrawView collected from one drawing. Only FillRects whose colour equals the view's bar
// colour count as bars; glyph runs carry positions already shifted by the active translation.
struct Drawn {
  std::vector<RectD> bars;  // FillRects in the bar colour
  std::vector<GlyphRun> glyphs;
  int outlines = 0;  // strokes and outlined shapes
};

// Draws with the same scale on both axes and zero offset onto a RecordingCanvas, then walks the
// records once, in order.
Drawn DrawView(TqpxBarCodeView& v, double scale = 1) {
  RecordingCanvas rec;
  v.Draw(rec, scale, scale, 0, 0);
  Drawn d;
  // Glyphs are placed in the translated frame (unrotated drawings only are checked by place).
  std::vector<PointD> frames{{0, 0}};
  // frames is a stack of accumulated translations. Save pushes a copy of the top entry, Restore
  // pops it, and the bottom entry is never popped. Translate adds to the top entry only, so a
  // translation made inside a Save/Restore pair does not outlast it.
  for (const auto& r : rec.Records()) {
    if (std::holds_alternative<rec::Save>(r)) frames.push_back(frames.back());
    if (std::holds_alternative<rec::Restore>(r) && frames.size() > 1) frames.pop_back();
    if (auto* t = std::get_if<rec::Translate>(&r)) frames.back().x += t->dx, frames.back().y += t->dy;
    // Bar rectangles are stored exactly as recorded; the frame offset is applied only to glyphs.
    if (auto* f = std::get_if<rec::FillRect>(&r); f && f->color == v.GetColorBar()) d.bars.push_back(f->rect);
    if (auto* g = std::get_if<rec::DrawGlyphs>(&r)) {
      GlyphRun run = g->run;
      // Example: after Translate(10, 5), a glyph recorded at (2, 0) is stored at (12, 5).
      for (Glyph& gl : run.glyphs) gl.x += frames.back().x, gl.y += frames.back().y;
      d.glyphs.push_back(run);
    }
    // Any stroked rectangle, polygon or line counts, whatever its colour.
    if (std::holds_alternative<rec::Rectangle>(r) || std::holds_alternative<rec::Polygon>(r) ||
        std::holds_alternative<rec::Line>(r))
      ++d.outlines;
  }
  return d;
}

// Registration must run before the Registry lookup at the end can find the class name.
TEST(BarcodeView, DefaultsAndDescription) {
  RegisterBarcodeClasses();
  TqpxBarCodeView v;
  EXPECT_EQ(v.GetBarType(), bcCode39);
  EXPECT_EQ(v.GetText(), "12345678");
  EXPECT_EQ(v.GetWideBarRatio(), 2);
  EXPECT_EQ(v.GetZoom(), 1);
  EXPECT_TRUE(v.GetAutoSize());
  EXPECT_TRUE(v.GetShowText());
  EXPECT_EQ(v.Font().GetName(), "Arial");
  EXPECT_EQ(v.Font().GetSize(), 9);
  EXPECT_EQ(TqpxBarCodeView::GetDescription(), "Barcode object");
  v.Font().SetSize(20);
  // The 20 set above does not change the reported font size, which stays at 9.
  EXPECT_EQ(v.Font().GetSize(), 9);
  EXPECT_NE(Registry().Find("TqpxBarCodeView"), nullptr);
}

// Bars are filled rectangles of exactly their module width, without outlines, in every rotation.
TEST(BarcodeView, BarsAreExactRectanglesInEveryRotation) {
  // The 12-digit text with CalcCheckSum on makes the view compute the thirteenth digit. AutoSize
  // is on by default, so the 120 set below is replaced by the symbol's own length.
  for (int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    TqpxBarCodeView v;
    v.SetBarType(bcCodeEAN13);
    v.SetText("590123412345");
    v.SetCalcCheckSum(true);
    v.SetRotation(rotation);
    v.SetWidth(120);
    v.SetHeight(120);
    v.SetShowText(false);
    // At scale 2, each module is two device units, so every bar thickness must be an even number.
    const Drawn d = DrawView(v, 2);
    EXPECT_EQ(v.ErrorText(), "");
    EXPECT_EQ(d.outlines, 0);
    // 95 modules plus 8 for the leading digit, along the bars.
    EXPECT_EQ(rotation % 180 == 0 ? v.GetWidth() : v.GetHeight(), 103);
    ASSERT_EQ(d.bars.size(), 30u);  // 3 + 3 guards' bars, 2 per digit
    double lo = 1e9, hi = -1e9;
    for (const RectD& r : d.bars) {
      // At 90 and 270 degrees the bars lie horizontally, so thickness is the height and the extent
      // is measured from top to bottom.
      const bool horizontal = rotation % 180 == 0;
      const double w = horizontal ? r.Width() : r.Height();
      EXPECT_EQ(std::fmod(w, 2.0), 0.0);  // whole modules at scale 2
      lo = std::min(lo, horizontal ? r.left : r.top);
      hi = std::max(hi, horizontal ? r.right : r.bottom);
    }
    EXPECT_EQ(hi - lo, 2 * 95);  // from the first guard bar to the last
  }
}

TEST(BarcodeView, SampleTextOnlyAfterTheUsersTypeChange) {
  TqpxBarCodeView loaded;
  // SetBarType alone keeps the default text 12345678, and its 8 digits fail ITF-14's length check
  // when drawn.
  loaded.SetBarType(bcCode_ITF_14);  // as a template or a script sets it
  DrawView(loaded);
  EXPECT_EQ(loaded.GetText(), "12345678");
  EXPECT_EQ(loaded.ErrorText(), "The length should be 14");

  TqpxBarCodeView designed;
  // The user's change supplies a sample text valid for the new type, 14 digits here, so the
  // drawing reports no error.
  designed.ChangeBarTypeByUser(bcCode_ITF_14);
  DrawView(designed);
  EXPECT_EQ(designed.GetText(), "12345678912345");
  EXPECT_EQ(designed.ErrorText(), "");
  // Only the first drawing after the change.
  designed.SetText("1");
  DrawView(designed);
  EXPECT_EQ(designed.ErrorText(), "The length should be 14");

  TqpxBarCodeView leit;
  // For the Leitcode, the user's change also turns CalcCheckSum on, and the 13-digit sample is
  // accepted with it.
  leit.ChangeBarTypeByUser(bcDeutsche_Post_Leitcode);
  DrawView(leit);
  EXPECT_EQ(leit.GetText(), "0123456789012");
  EXPECT_TRUE(leit.GetCalcCheckSum());
  EXPECT_EQ(leit.ErrorText(), "");
}

TEST(BarcodeView, RatioIsClampedInTheEncoderOnly) {
  TqpxBarCodeView v;
  v.SetBarType(bcCode_2_5_interleaved);
  v.SetWideBarRatio(5);
  DrawView(v);
  // The encoder, read back through BarCode() after drawing, uses 3, while the view keeps the 5
  // that was set.
  EXPECT_EQ(v.BarCode().GetRatio(), 3);
  EXPECT_EQ(v.GetWideBarRatio(), 5);
}

// One invalid configuration: a label for SCOPED_TRACE, a captureless lambda (convertible to the
// function pointer) that applies it, and the exact ErrorText expected after drawing.
struct BadSetting {
  const char* what;
  void (*apply)(TqpxBarCodeView&);
  const char* message;
};

// Absurd settings draw a message in red instead of bars; nothing divides by zero or allocates
// without bound.
TEST(BarcodeView, BadSettingsDrawARedMessage) {
  const BadSetting cases[] = {
      {"rotation 45", [](TqpxBarCodeView& v) { v.SetRotation(45); }, "Rotation 45 is not allowed: use 0, 90, 180 or 270"},
      {"zoom NaN", [](TqpxBarCodeView& v) { v.SetZoom(std::numeric_limits<long double>::quiet_NaN()); },
       "Zoom must be a number up to 100"},
      {"zoom 1e9", [](TqpxBarCodeView& v) { v.SetZoom(1e9L); }, "Zoom must be a number up to 100"},
      {"unknown type", [](TqpxBarCodeView& v) { v.SetBarType(static_cast<TqpxBarcodeType>(99)); },
       "TqpxBarcode: wrong BarcodeType"},
      {"zero size",
       [](TqpxBarCodeView& v) {
         v.SetAutoSize(false);
         v.SetWidth(0);
       },
       "The barcode object has no room for its bars"},
      {"empty text", [](TqpxBarCodeView& v) { v.SetText(""); }, "Barcode text is empty"},
      {"lower case", [](TqpxBarCodeView& v) { v.SetText("abc"); }, "Character \"a\" at position 1 cannot be encoded in Code39"},
      {"long text", [](TqpxBarCodeView& v) { v.SetText(std::string(5000, 'A')); },
       "The barcode text has 5000 characters; at most 1000 are allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TqpxBarCodeView v;
    // Every case starts from a 150 by 60 default Code39 view holding 12345678, so only the applied
    // setting can cause the error.
    v.SetWidth(150);
    v.SetHeight(60);
    c.apply(v);
    const Drawn d = DrawView(v);
    EXPECT_EQ(v.ErrorText(), c.message);
    EXPECT_TRUE(d.bars.empty());
    // The zero-size case leaves the width at 0, so no glyphs are demanded there. Every other case
    // must draw at least one glyph run, and each run must be red.
    if (v.GetWidth() > 0) {
      ASSERT_FALSE(d.glyphs.empty());
      for (const GlyphRun& g : d.glyphs) EXPECT_EQ(g.color, clRed);
    }
  }
  // A zoom of 0 means 1.
  TqpxBarCodeView z;
  // Unlike NaN or 1e9, a zoom of 0 draws without error, and the stored zoom itself reads back as
  // 1.
  z.SetZoom(0);
  DrawView(z);
  EXPECT_EQ(z.ErrorText(), "");
  EXPECT_EQ(z.GetZoom(), 1);
}

// EAN-8 is 67 modules wide, so AutoSize at zoom 2 sets the width to 134. Right alignment keeps the
// right edge fixed, so Left becomes 300 + 200 - 134 = 366.
TEST(BarcodeView, AutoSizeZoomAndAlignment) {
  TqpxBarCodeView v;
  v.SetBarType(bcCodeEAN8);
  v.SetText("9638507");
  v.SetCalcCheckSum(true);
  v.SetZoom(2);
  v.SetLeft(300);
  v.SetWidth(200);
  v.SetHAlign(haRight);
  DrawView(v);
  EXPECT_EQ(v.GetWidth(), 2 * 67);
  EXPECT_EQ(v.GetLeft(), 300 + 200 - 2 * 67);
  // Without AutoSize the zoom follows the size.
  v.SetAutoSize(false);
  v.SetWidth(201);
  DrawView(v);
  // With AutoSize off, the zoom is derived from the width: 201 / 67 gives exactly 3.
  EXPECT_EQ(v.GetZoom(), 3);
}

// By default ITF-14 draws bearer bars: a top and a bottom bar spanning the full width, 5 units
// thick, and two 5-wide end bars the full height of 80.
TEST(BarcodeView, Itf14BearerBarsAndTestLine) {
  TqpxBarCodeView v;
  v.SetBarType(bcCode_ITF_14);
  v.SetText("12345678901231");
  v.SetShowText(false);
  v.SetWidth(200);
  v.SetHeight(80);
  const Drawn withBearers = DrawView(v);
  // The width is read after drawing because AutoSize has replaced the 200.
  const long L = static_cast<long>(v.GetWidth());
  int full = 0, ends = 0;
  for (const RectD& r : withBearers.bars) {
    if (r.Width() == L && r.Height() == 5) ++full;  // frame width 1 + 4
    if (r.Width() == 5 && r.Height() == 80) ++ends;
  }
  EXPECT_EQ(full, 2);
  EXPECT_EQ(ends, 2);
  // TestLine removes the vertical end bearers; the horizontal ones are not rechecked.
  v.SetTestLine(true);
  ends = 0;
  for (const RectD& r : DrawView(v).bars)
    if (r.Width() == 5 && r.Height() == 80) ++ends;
  EXPECT_EQ(ends, 0);
}

TEST(BarcodeView, TextUnderTheBars) {
  TqpxBarCodeView v;
  v.SetBarType(bcCodeUPC_A);
  v.SetText("03600029145");
  v.SetCalcCheckSum(true);
  v.SetHeight(80);
  const Drawn d = DrawView(v);
  std::u32string all;
  std::size_t glyphs = 0;
  for (const GlyphRun& g : d.glyphs) glyphs += g.glyphs.size();
  EXPECT_EQ(glyphs, 12u);  // every digit, the outside ones included
  // The auto-sized width adds 8 units before and 9 after the 95 bar modules, which makes room for
  // the outer digits.
  EXPECT_EQ(v.GetWidth(), 8 + 95 + 9);
  // The first digit stands left of the bars, the last right of them.
  double minX = 1e9, maxX = -1e9;
  for (const GlyphRun& g : d.glyphs)
    for (const Glyph& gl : g.glyphs) minX = std::min(minX, gl.x), maxX = std::max(maxX, gl.x);
  double barsLeft = 1e9, barsRight = -1e9;
  for (const RectD& r : d.bars) barsLeft = std::min(barsLeft, r.left), barsRight = std::max(barsRight, r.right);
  EXPECT_LT(minX, barsLeft);
  EXPECT_GT(maxX, barsRight);
}

// The four pages are BarCode1 to BarCode4: EAN-13 with letters, a Code39 expression that yields
// lower case, a valid expression, and rotation 45. The build still exits 0, and each bad object
// writes a warning to stderr that names the object and its page.
TEST(BarcodeView, BuildWarnsAndDrawsTheMessage) {
  const auto dir = bctest::TempFolder("bc-bad");
  const auto tpl = dir / "bad.qt3";
  bctest::WriteFile(tpl, bctest::FixtureTemplate({{"bcCodeEAN13", "12ab", false, 0, ""},
                                                  {"bcCode39", "ok", false, 0, "Expression=\"'lower'\""},
                                                  {"bcCode39", "OK", false, 0, "Expression=\"'AB' + 'C'\""},
                                                  {"bcCode39", "OK", false, 45, ""}}));
  auto r = test::RunQpx({"build", tpl.string(), "-o", (dir / "b.png").string(), "--dpi", "150"});
  EXPECT_EQ(r.exitCode, 0) << r.Output();
  EXPECT_NE(r.err.find("warning: BarCode1 on page 1: Barcode must be numeric"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("warning: BarCode2 on page 2: Character \"l\" at position 1 cannot be encoded in Code39"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("warning: BarCode4 on page 4: Rotation 45 is not allowed"), std::string::npos) << r.err;
  // The valid page gives no warning, and it decodes to the expression's result ABC, not to its
  // Text attribute OK.
  EXPECT_EQ(r.err.find("BarCode3"), std::string::npos) << r.err;
  EXPECT_EQ(bctest::Zbar((dir / "b-3.png").string()), "CODE-39:ABC");
  // The message is drawn in red where the bars would be.
  const Picture p = DecodePictureFile((dir / "b-1.png").string());
  // Counts strongly red pixels on page 1, reading the first three bytes of each 4-byte pixel as
  // red, green and blue. More than 50 such pixels shows that the message was drawn.
  int red = 0;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) {
      const std::uint8_t* px = p.Row(y) + x * 4;
      if (px[0] > 200 && px[1] < 80 && px[2] < 80) ++red;
    }
  EXPECT_GT(red, 50);
  std::filesystem::remove_all(dir);
}

// Templates keep the object's settings, prepared reports keep its drawing.
TEST(BarcodeView, TemplateAndPreparedReportRoundTrip) {
  const auto dir = bctest::TempFolder("bc-trip");
  const auto tpl = dir / "t.qt3";
  bctest::WriteFile(tpl, bctest::FixtureTemplate({{"bcCodeUPC_A", "03600029145", true, 90, "Zoom=\"1.5\" ShowText=\"False\""}}));
  auto r = test::RunQpx({"convert", tpl.string(), (dir / "copy.qt3").string()});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  std::ifstream in(dir / "copy.qt3");
  const std::string copy((std::istreambuf_iterator<char>(in)), {});
  // Zoom is matched only up to its first digit, so any spelling of 1.5 passes.
  for (const char* attr : {"BarType=\"bcCodeUPC_A\"", "Text=\"03600029145\"", "CalcCheckSum=\"True\"", "Rotation=\"90\"",
                           "Zoom=\"1", "ShowText=\"False\""})
    EXPECT_NE(copy.find(attr), std::string::npos) << attr << "\n" << copy;
  // The converted copy is built into a prepared report and page 1 is rendered from it. The
  // 90-degree UPC-A must decode with its computed check digit 2.
  r = test::RunQpx({"build", (dir / "copy.qt3").string(), "-o", (dir / "p.qv3").string()});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  r = test::RunQpx({"render", (dir / "p.qv3").string(), "--page", "1", "--dpi", "300", "-o", (dir / "p.png").string()});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  EXPECT_EQ(bctest::Zbar((dir / "p.png").string()), "UPC-A:036000291452");
  std::filesystem::remove_all(dir);
}

// A barcode may wait for its value like a text object: the title's deferred copy shows the count
// of rows printed after it, its twin the count at the time the title printed.
TEST(BarcodeView, DeferredValueComesWhenTheReportFinishes) {
  const auto dir = bctest::TempFolder("bc-deferred");
  const auto tpl = dir / "deferred.qt3";
  // In this Pascal script, T increments the global Counter. Line breaks are written as &#13;&#10;
  // so they survive inside the XML attribute.
  const std::string script =
      "var Counter: Integer;&#13;&#10;procedure T(Sender: TqpxComponent);&#13;&#10;begin&#13;&#10;"
      "  Counter := Counter + 1;&#13;&#10;end;&#13;&#10;begin&#13;&#10;end.";
  // Both objects share this Code 128B symbol: N followed by the counter. Deferred evaluates after
  // the three rows run T, so it shows N3; Now evaluates while the title prints, so it shows N0.
  const std::string symbol = " BarType=\"bcCode128B\" Expression=\"'N' + IntToStr(Counter)\"";
  bctest::WriteFile(
      tpl, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TqpxReport ScriptLanguage=\"PascalScript\" ScriptText.Text=\"" +
               script +
               "\">\n  <TqpxReportPage Name=\"Page1\" PaperWidth=\"100\" PaperHeight=\"100\" PaperSize=\"256\">\n"
               "    <TqpxReportTitle Name=\"Title1\" Top=\"20\" Width=\"302\" Height=\"150\">\n"
               "      <TqpxBarCodeView Name=\"Deferred\" Left=\"40\" Top=\"10\" Width=\"100\" Height=\"50\"" +
               symbol + " Processing.ProcessAt=\"paReportFinished\"/>\n" +
               "      <TqpxBarCodeView Name=\"Now\" Left=\"40\" Top=\"80\" Width=\"100\" Height=\"50\"" + symbol +
               "/>\n    </TqpxReportTitle>\n"
               "    <TqpxMasterData Name=\"Rows\" Top=\"200\" Width=\"302\" Height=\"20\" RowCount=\"3\" "
               "OnBeforePrint=\"T\"/>\n  </TqpxReportPage>\n</TqpxReport>\n");
  auto r = test::RunQpx({"build", tpl.string(), "-o", (dir / "d.qv3").string()});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  const auto png = dir / "d.png";
  r = test::RunQpx({"render", (dir / "d.qv3").string(), "--page", "1", "--dpi", "300", "-o", png.string()});
  ASSERT_EQ(r.exitCode, 0) << r.Output();
  std::string read = bctest::Zbar(png.string());
  std::vector<std::string> symbols;
  // Splits zbar's output into lines and skips empty ones. The bound at <= size keeps the last
  // line, which has no newline.
  for (std::size_t at = 0; at <= read.size();) {
    std::size_t nl = read.find('\n', at);
    if (nl == std::string::npos) nl = read.size();
    if (nl > at) symbols.push_back(read.substr(at, nl - at));
    at = nl + 1;
  }
  // Sorting makes the comparison independent of the order in which zbar reports the two symbols.
  std::sort(symbols.begin(), symbols.end());
  EXPECT_EQ(symbols, (std::vector<std::string>{"CODE-128:N0", "CODE-128:N3"})) << read;
  std::filesystem::remove_all(dir);
}

TEST(BarcodeView, VectorGraphicWidensForLongText) {
  TqpxBarCodeView v;
  v.SetBarType(bcCode128C);
  v.SetText("1234");
  v.SetLeft(50);
  // Code 128C 1234 is 46 modules wide, wider than its text, so the export bounds match the
  // object's own, starting at Left 50.
  v.GetVectorGraphic(true);
  // 46 modules; the text is narrower: nothing widens.
  EXPECT_EQ(v.GetExportBounds().Left, 50);
  EXPECT_EQ(v.GetExportBounds().Right, 50 + v.GetWidth());
  // Pharmacode 1 is one module wide, its text "1" several.
  v.SetBarType(bcPharmacode);
  v.SetText("1");
  const auto rec = v.GetVectorGraphic(true);
  EXPECT_EQ(v.GetWidth(), 1);
  // The 1-wide Pharmacode's text is wider than the object, so the export bounds grow by the same e
  // on each side: left 50 - e, right 51 + e, and the recorded graphic is 1 + 2e wide.
  const long double e = 50 - v.GetExportBounds().Left;
  EXPECT_GE(e, 2);
  EXPECT_EQ(v.GetExportBounds().Right, 51 + e);
  EXPECT_EQ(rec->DeviceWidth(), 1 + 2 * e);
  // The real bounds also extend past the 1-wide object on both sides.
  const TqpxRect real = v.GetRealBounds();
  EXPECT_LT(real.Left, 50);
  EXPECT_GT(real.Right, 51);
}

}  // namespace
}  // namespace qpx
