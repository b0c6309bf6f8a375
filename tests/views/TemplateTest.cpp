// Pages, bands and views through the template writer and reader, and `qpx render --design`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "core/XMLSerializer.h"
#include "core/pages/Page.h"
#include "core/report/Report.h"
#include "core/views/View.h"
#include "platform/Stream.h"
#include "support/QpxRun.h"

namespace qpx {
namespace {

namespace fs = std::filesystem;

// Registers the report and view classes once for the whole suite, before any test builds, writes
// or reads a template.
class Templates : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterReportClasses();
    RegisterViewClasses();
  }
};

// Serializes the component tree under root into an in-memory stream and returns the text. The
// round-trip test compares two such strings, so for the same tree the output must be byte-for-byte
// the same.
std::string Write(TqpxComponent& root) {
  MemoryStream s;
  TqpxXMLSerializer w(&s);
  w.Owner = &root;
  w.WriteRootComponent(&root);
  return s.Data();
}

// A page with two bands, a child chain and one object of each simple kind.
void Build(TqpxReport& report) {
  // The page is parented to the report and every band to the page, so FindObject on the report can
  // later reach each object by the name given here.
  auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
  page->SetName("Page1");
  page->SetOrientation(poLandscape);
  page->SetLeftMargin(15);
  page->SetColor(clSilver);
  page->BackPictureView().Frame().SetTyp({ftLeft, ftRight, ftTop, ftBottom});
  auto* data = TqpxComponent::Create<TqpxMasterData>(page);
  data->SetName("MasterData1");
  data->SetBounds(0, 60, 700, 120);
  data->SetRowCount(5);
  data->SetFillType(ftGradient);
  // The cast to the gradient fill holds only because SetFillType(ftGradient) ran first; the same
  // order is used for the glass fill of the shape below.
  static_cast<TqpxGradientFill&>(data->Fill()).SetGradientStyle(gsVertCenter);
  data->FillGap().Left = 3;
  auto* child = TqpxComponent::Create<TqpxChild>(page);
  child->SetName("Child1");
  child->SetBounds(0, 200, 700, 30);
  // Links the master data band to the child band by object, which the writer stores as the child's
  // name (Child="Child1").
  data->SetChild(child);

  auto* shape = TqpxComponent::Create<TqpxShapeView>(data);
  shape->SetName("Shape1");
  shape->SetBounds(10, 10, 120, 60);
  shape->SetShape(skEllipse);
  shape->SetFillType(ftGlass);
  auto& glass = static_cast<TqpxGlassFill&>(shape->Fill());
  glass.SetColor(clNavy);
  glass.SetBlend(0.25);
  glass.SetHatch(true);
  shape->Frame().SetColor(clRed);
  shape->Frame().SetWidth(2);
  shape->Frame().LeftLine().SetColor(clGreen);
  // The "#Summary" URL is expected in the template as a hyperlink of kind hkAnchor.
  shape->SetURL("#Summary");

  auto* line = TqpxComponent::Create<TqpxLineView>(data);
  line->SetName("Line1");
  line->SetBounds(150, 10, 100, 50);
  line->ApplyPaletteKind(4);
  line->SetArrowLength(12.5);

  auto* pic = TqpxComponent::Create<TqpxPictureView>(data);
  pic->SetName("Picture1");
  pic->SetBounds(300, 10, 64, 32);
  pic->SetCenter(true);
  // A 4×2 picture of one colour; after the round trip its pixel (3, 1) is expected to read as
  // clLime.
  pic->SetPicture(std::make_shared<Picture>(4, 2, 0x00FF00FFu));
  pic->SetTagStr("[Line#]");
}

TEST_F(Templates, PageBandsAndViewsRoundTrip) {
  TqpxReport a;
  Build(a);
  // Each string below must appear in the first write. Each is a property that differs from its
  // default, including PropData for the picture's data.
  const std::string first = Write(a);
  for (const char* expected :
       {"Orientation=\"poLandscape\"", "FillType=\"ftGradient\"", "Fill.GradientStyle=\"gsVertCenter\"",
        "FillGap.Left=\"3\"", "Child=\"Child1\"", "Shape=\"skEllipse\"", "Fill.Blend=\"0.25\"",
        "Frame.LeftLine.Color=\"32768\"", "Hyperlink.Kind=\"hkAnchor\"", "ArrowLength=\"12.5\"", "PropData=\"",
        "Center=\"True\"", "RowCount=\"5\""}) {
    EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
  }
  // Defaults stay out of the template.
  for (const char* absent : {"PaperSize=", "Frame.TopLine.Color", "Bin=", "ShadowWidth", "ArrowWidth", "KeepAspectRatio"})
    EXPECT_EQ(first.find(absent), std::string::npos) << absent << "\n" << first;

  // Reads the text back into a fresh report. Writing that report again must give the identical
  // text, so every written property has to be read back in full.
  TqpxReport b;
  MemoryStream in(first);
  TqpxXMLSerializer r(&in);
  r.Owner = &b;
  r.ReadRootComponent(&b);
  EXPECT_TRUE(r.Errors().empty()) << r.Errors().front();
  EXPECT_EQ(Write(b), first);

  auto* page = dynamic_cast<TqpxReportPage*>(b.FindObject("Page1"));
  ASSERT_TRUE(page);
  // Paper width 297 and a page width of 1123 follow from the landscape orientation read from the
  // template.
  EXPECT_EQ(page->GetOrientation(), poLandscape);
  EXPECT_EQ(page->GetPaperWidth(), 297);
  EXPECT_EQ(page->GetLeftMargin(), 15);  // read as written, not rotated again
  EXPECT_EQ(page->GetPaperSize(), 9);
  EXPECT_EQ(page->GetWidth(), 1123);
  auto* data = dynamic_cast<TqpxMasterData*>(b.FindObject("MasterData1"));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetChild(), b.FindObject("Child1"));
  auto* shape = dynamic_cast<TqpxShapeView*>(b.FindObject("Shape1"));
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->Frame().LeftLine().GetColor(), clGreen);
  EXPECT_EQ(shape->Frame().TopLine().GetColor(), clRed);
  auto* pic = dynamic_cast<TqpxPictureView*>(b.FindObject("Picture1"));
  ASSERT_TRUE(pic && pic->GetPicture());
  EXPECT_EQ(pic->GetPicture()->PixelColor(3, 1), clLime);
}

// The fixture file chains Child1 and Child2 to each other. Loading must report the cycle in
// Errors() and leave at most one of the two child links set, so the chain is broken.
TEST_F(Templates, CircularChildChainInATemplateIsAnErrorLine) {
  TqpxReport report;
  // Silent mode is set before loading; the check below then looks for the message among the
  // report's collected errors.
  report.EngineOptions().NewSilentMode = simSilent;
  const std::string file = std::string(QPX_TEST_DATA) + "/views/circular-child.qt3";
  report.LoadFromFile(file);
  bool found = false;
  for (const auto& e : report.Errors()) found |= e.find("Circular child reference is not allowed") != std::string::npos;
  EXPECT_TRUE(found);
  auto* a = dynamic_cast<TqpxBand*>(report.FindObject("Child1"));
  auto* b = dynamic_cast<TqpxBand*>(report.FindObject("Child2"));
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->GetChild() && b->GetChild());
}

// `qpx render ARGS`: its exit code, with standard output and error together in `output`.
int RunRender(std::vector<std::string> args, std::string* output = nullptr) {
  // Prefixes the subcommand. The result is only the exit code; stdout and stderr go together into
  // output when a pointer is given.
  args.insert(args.begin(), "render");
  test::RunResult r = test::RunQpx(args);
  if (output) *output = r.Output();
  return r.exitCode;
}

TEST_F(Templates, RenderDesignDrawsObjectsWhereTheTemplatePutsThem) {
  // Skips the test when the qpx executable is absent, since every check here runs it as a separate
  // process.
  if (!fs::exists(QPX_QPX_EXE)) GTEST_SKIP() << "qpx not built";
  const fs::path dir = fs::temp_directory_path() / ("qpx-views-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TqpxReport report;
  Build(report);
  // Plain colours that a probe can find: a solid red rectangle and a blue one.
  auto* data = dynamic_cast<TqpxComponent*>(report.FindObject("MasterData1"));
  auto* red = TqpxComponent::Create<TqpxShapeView>(data);
  red->SetName("Red");
  red->SetBounds(400, 20, 80, 40);
  red->SetColor(clRed);
  // Turns the hatch off so the probe points inside the ellipse see plain glass colours.
  static_cast<TqpxGlassFill&>(dynamic_cast<TqpxShapeView*>(report.FindObject("Shape1"))->Fill()).SetHatch(false);
  const std::string tpl = (dir / "t.qt3").string(), png = (dir / "t.png").string();
  report.SaveToFile(tpl);

  std::string out;
  // Rendering at 192 dpi doubles every coordinate, which is why the lambda below scales by 2. For
  // example, the page width of 1123 becomes 2246 pixels.
  ASSERT_EQ(RunRender({tpl, "--design", "--dpi", "192", "-o", png}, &out), 0) << out;
  Picture pic = DecodePictureFile(png);
  // Landscape A4 at 192 dpi.
  EXPECT_EQ(pic.Width(), 2 * 1123);
  EXPECT_EQ(pic.Height(), 2 * 794);
  const long double ox = 15 * qp01cm, oy = 10 * qp01cm;  // margins of the landscape page
  // Maps a point in band-relative page units to an image pixel by adding the margins and doubling.
  // For example, the red rectangle's centre is at x 400+40=440 and y band top 60 plus 20+20 inside
  // the band.
  auto at = [&](long double x, long double y) {
    return pic.PixelColor(int(std::lrint(double(2 * (ox + x)))), int(std::lrint(double(2 * (oy + y)))));
  };
  EXPECT_EQ(at(440, 60 + 40), clRed);             // inside the red rectangle
  // Ellipse bounds (10, 10, 120, 60) in a band at y 60: centre x is 10+60=70; y 60+10+45 is in the
  // lower half and 60+10+15 in the upper half.
  EXPECT_EQ(at(70, 60 + 10 + 45), clNavy);  // the ellipse's glass colour (lower half)
  EXPECT_EQ(at(70, 60 + 10 + 15), ColorLighten(clNavy, 0.25L));  // its light upper half
  // Centre of the picture box (300, 10, 64, 32): x 300+32=332, y 60+10+16. The 4×2 picture is
  // expected to be stretched over the whole box.
  EXPECT_EQ(at(332, 60 + 10 + 16), clLime);  // the picture, filling its box
  EXPECT_EQ(at(-2, -2), clWhite);            // outside the printable area

  std::string err;
  // The template has a single page, so asking for page 3 fails with exit code 1 and an error
  // naming the page.
  EXPECT_EQ(RunRender({tpl, "--design", "--page", "3", "-o", png}, &err), 1);
  EXPECT_NE(err.find("page 3"), std::string::npos) << err;
  // Without --design the template render is expected to end with exit code 2.
  EXPECT_EQ(RunRender({tpl, "-o", png}, &err), 2) << err;
  EXPECT_EQ(RunRender({(dir / "missing.qt3").string(), "--design", "--output", "x.png"}, &err), 1);
  EXPECT_NE(err.find("missing.qt3"), std::string::npos) << err;
  fs::remove_all(dir);
}

TEST_F(Templates, RenderDesignFixture) {
  if (!fs::exists(QPX_QPX_EXE)) GTEST_SKIP() << "qpx not built";
  const fs::path png = fs::temp_directory_path() / ("qpx-views-fixture-" + std::to_string(::getpid()) + ".png");
  std::string out;
  ASSERT_EQ(RunRender({std::string(QPX_TEST_DATA) + "/views/design.qt3", "--design", "-o", png.string()}, &out), 0)
      << out;
  Picture pic = DecodePictureFile(png.string());
  fs::remove(png);
  // At the default resolution no scaling applies, so probes below only add the margin of 10·qp01cm
  // on each axis.
  EXPECT_EQ(pic.Width(), 567);  // 150 x 100 mm
  EXPECT_EQ(pic.Height(), 378);
  const long double o = 10 * qp01cm;
  auto at = [&](long double x, long double y) {
    return pic.PixelColor(int(std::lrint(double(o + x))), int(std::lrint(double(o + y))));
  };
  EXPECT_EQ(at(70, 50), clYellow);                    // the rounded rectangle on the title
  EXPECT_EQ(at(225, 50), clRed);                      // the straightened line, 3 wide
  EXPECT_EQ(at(300, 110), RGBColor(224, 167, 48));    // the data band's caption strip above it
  EXPECT_EQ(at(150, 165), clRed);                     // the triangle
  EXPECT_EQ(at(300, 270), RGBColor(255, 255, 128));   // the child band's background
}

TEST_F(Templates, GetDataExpandsTagAndHyperlink) {
  TqpxReport report;
  // Supplies values for bracketed names. The name Who carries an apostrophe to show how each
  // script language quotes it.
  report.OnGetValue = [](const std::string& name, Value& v) {
    if (name == "Who") v = Value(std::string("O'Hara"));
    if (name == "Id") v = Value(std::int32_t{7});
  };
  auto* page = TqpxComponent::Create<TqpxReportPage>(&report);
  auto* band = TqpxComponent::Create<TqpxMasterData>(page);
  auto* v = TqpxComponent::Create<TqpxShapeView>(band);
  v->SetTagStr("Hi [Who], no [bracket");
  v->Hyperlink().Value = "a[Id];b[Id]";
  // BeforePrint keeps the unexpanded texts and GetData expands [Name] through OnGetValue. An
  // unclosed "[bracket" stays as written, and AfterPrint restores the originals.
  v->BeforePrint();
  v->GetData();
  EXPECT_EQ(v->GetTagStr(), "Hi O'Hara, no [bracket");
  EXPECT_EQ(v->Hyperlink().Value, "a7;b7");
  v->AfterPrint();
  EXPECT_EQ(v->GetTagStr(), "Hi [Who], no [bracket");
  EXPECT_EQ(v->Hyperlink().Value, "a[Id];b[Id]");

  // For a detail-page link the value is built from the semicolon-separated Expression, not from
  // Value. Each text result is a quoted literal: by default with the apostrophe doubled, under
  // JScript in double quotes. The number stays unquoted.
  v->Hyperlink().Kind = hkDetailPage;
  v->Hyperlink().Expression = "Who;Id";
  v->GetData();
  EXPECT_EQ(v->Hyperlink().Value, "'O''Hara';7");
  report.ScriptLanguage = "JScript";
  v->GetData();
  EXPECT_EQ(v->Hyperlink().Value, "\"O'Hara\";7");
}

}  // namespace
}  // namespace qpx
