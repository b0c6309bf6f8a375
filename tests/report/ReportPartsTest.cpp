// The report's settings store and connection names, the loader of older formats, the frame and fill
// of style items, the options' picture, and the inherited names of variables and styles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestUtil.h"
#include "core/report/Report.h"
#include "platform/Picture.h"
#include "platform/Settings.h"

namespace qpx {
namespace {

const char* kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n";

class ReportPartsTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterReportClasses();
    // The user settings directory is moved into the temp dir, so the settings store writes under
    // dir/quillpress. The old value is kept so that TearDown can put it back or unset it.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    oldConfig_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    oldMachine_ = MachineSettingsFile();
    // Machine-wide settings are read from a file in the temp dir. The previous file name is
    // restored in TearDown.
    SetMachineSettingsFile(dir.File("machine.ini"));
    // Load and template errors are collected in report.Errors() rather than thrown, which the
    // error checks below rely on.
    report.EngineOptions().NewSilentMode = simSilent;
  }
  void TearDown() override {
    if (oldConfig_)
      setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    SetMachineSettingsFile(oldMachine_);
    // Unregisters the legacy loader so that it is not offered streams in later tests.
    RegisterLegacyTemplateLoader(nullptr);
  }
  bool Load(const std::string& text) {
    MemoryStream s(text);
    report.LoadFromStream(s);
    // StreamLoaded tells whether the last load succeeded, since LoadFromStream reports nothing
    // itself under simSilent.
    return report.StreamLoaded();
  }
  std::string Save() {
    MemoryStream s;
    report.SaveToStream(s);
    return s.TakeData();
  }

  test::TempDir dir;
  TqpxReport report;
  std::optional<std::string> oldConfig_;
  std::string oldMachine_;
};

TEST_F(ReportPartsTest, IniFileNamesTheSettingsStore) {
  // A name beginning with a backslash is not a file path. The test expects it to map to
  // quillworks.ini under the user settings directory, with sections prefixed by "Designer".
  report.IniFile = "\\Software\\Quillworks\\Designer";
  auto store = report.GetIniFile();
  EXPECT_EQ(store->FilePath(), std::filesystem::path(dir.Path()) / "quillpress" / "quillworks.ini");
  store->WriteString("Form1", "Left", "10");
  EXPECT_NE(test::Slurp(store->FilePath().string()).find("[Designer\\Form1]"), std::string::npos);

  // A plain path is used as the settings file itself.
  report.IniFile = dir.File("own.ini");
  auto file = report.GetIniFile();
  EXPECT_EQ(file->FilePath(), std::filesystem::path(dir.File("own.ini")));
  file->WriteString("Form1", "Left", "20");
  // A fresh store from GetIniFile reads back the value written through the previous one, so writes
  // reach the file.
  EXPECT_EQ(report.GetIniFile()->ReadString("Form1", "Left"), "20");
}

TEST_F(ReportPartsTest, ConnectionNamesComeFromTheSettings) {
  test::Write(dir.File("machine.ini"), "[Connections]\nSales=machine-sales\n[ConnectionsFIB]\nSales=machine-fib\n");
  std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "quillpress");
  test::Write(dir.File("quillpress/quillworks.ini"), "[Connections]\nSales=user-sales\nOther=user-other\n");
  std::vector<std::string> given;
  report.OnSetConnection = [&](const std::string& s) { given.push_back(s); };

  // Lookup ignores case: "sales" finds "Sales". Each match goes to the handler in this order:
  // machine [Connections], user [Connections], then machine [ConnectionsFIB].
  report.ReportOptions().SetConnectionName("sales");
  EXPECT_EQ(given, (std::vector<std::string>{"machine-sales", "user-sales", "machine-fib"}));
  given.clear();
  // An unknown name and an empty one both hand nothing to the handler.
  report.ReportOptions().SetConnectionName("Nowhere");
  report.ReportOptions().SetConnectionName("");
  EXPECT_TRUE(given.empty());

  // A template naming a connection asks for it as it loads.
  ASSERT_TRUE(Load(std::string(kHeader) + "<TqpxReport ReportOptions.ConnectionName=\"Other\"/>"));
  // Only the user file lists Other, so loading the template passes exactly one name. The
  // template's value itself is kept as written.
  EXPECT_EQ(given, (std::vector<std::string>{"user-other"}));
  EXPECT_EQ(report.ReportOptions().ConnectionName, "Other");
  // Without a handler nothing is looked up, and nothing fails.
  report.OnSetConnection = nullptr;
  report.ReportOptions().SetConnectionName("Sales");
  // The size is still 1 from the load above, so nothing was passed or thrown.
  EXPECT_EQ(given.size(), 1u);
}

TEST_F(ReportPartsTest, LegacyLoaderTakesWhatItKnows) {
  int offered = 0;
  // The loader is offered every stream before the normal reader. It declines by returning false
  // after checking a six-byte prefix, and throws to fail the load.
  RegisterLegacyTemplateLoader([&](TqpxReport& r, Stream& s) {
    ++offered;
    std::string head(6, '\0');
    if (s.Read(head.data(), 6) != 6 || head != "OLDFMT") return false;
    std::string rest = s.ReadToEnd();
    if (rest == "!") throw FormatError("old template: damaged at offset 6");
    auto* c = TqpxComponent::Create<TqpxReportComponent>(&r);
    c->SetName(rest);
    return true;
  });
  // A stream the loader accepts skips the template reader, but the after-load steps still run.
  ASSERT_TRUE(Load("OLDFMTLegacy1"));
  EXPECT_NE(report.FindObject("Legacy1"), nullptr);
  EXPECT_NE(report.FindObject("Data"), nullptr);  // the usual after-load steps ran
  // Anything else is read as a template from where the loader found it.
  ASSERT_TRUE(Load(std::string(kHeader) + "<TqpxReport><TqpxReportComponent Name=\"Plain\"/></TqpxReport>"));
  // The legacy loader declined this one. Its earlier object is gone, so a load replaces the
  // report's contents.
  EXPECT_NE(report.FindObject("Plain"), nullptr);
  EXPECT_EQ(report.FindObject("Legacy1"), nullptr);
  // A loader's failure is the load's failure.
  EXPECT_FALSE(Load("OLDFMT!"));
  ASSERT_EQ(report.Errors().size(), 1u);
  EXPECT_NE(report.Errors()[0].find("damaged at offset 6"), std::string::npos);
  EXPECT_EQ(report.FindObject("Plain"), nullptr);
  // One offer for each of the three loads, including the XML one.
  EXPECT_EQ(offered, 3);
}

TEST_F(ReportPartsTest, StyleItemsKeepFrameAndFill) {
  TqpxStyleItem& title = report.Styles().Add();
  // The four sides together are expected to save as Frame.Typ 15 and to read back with mask 15.
  title.Frame().SetTyp(TqpxFrameTypes{ftLeft, ftRight, ftTop, ftBottom});
  title.Frame().SetWidth(2.5L);
  title.SetFillType(ftGradient);
  static_cast<TqpxGradientFill&>(title.Fill()).SetStartColor(0x0000FF);
  TqpxStyleItem& plain = report.Styles().Add();
  // On a brush-filled style, SetColor sets the brush fill's BackColor: 0x00FF00 saves as 65280.
  plain.SetColor(0x00FF00);
  EXPECT_EQ(plain.GetColor(), 0x00FF00u);
  EXPECT_EQ(static_cast<TqpxBrushFill&>(plain.Fill()).GetBackColor(), 0x00FF00u);

  // The gradient's 0x0000FF start colour saves as 255, written right after its FillType.
  std::string text = Save();
  EXPECT_NE(text.find("Frame.Typ=\"15\""), std::string::npos) << text;
  EXPECT_NE(text.find("FillType=\"ftGradient\" Fill.StartColor=\"255\""), std::string::npos) << text;
  EXPECT_NE(text.find("Fill.BackColor=\"65280\""), std::string::npos) << text;

  ASSERT_TRUE(Load(text));
  ASSERT_EQ(report.Styles().Count(), 2);
  TqpxStyleItem& back = report.Styles().Items(0);
  EXPECT_EQ(back.Frame().GetTyp().Mask(), 15u);
  EXPECT_EQ(back.Frame().GetWidth(), 2.5L);
  ASSERT_EQ(back.GetFillType(), ftGradient);
  EXPECT_EQ(static_cast<TqpxGradientFill&>(back.Fill()).GetStartColor(), 0x0000FFu);
  EXPECT_EQ(report.Styles().Items(1).GetColor(), 0x00FF00u);
  // Written again, read again: the same bytes (the first load added the data page).
  std::string again = Save();
  ASSERT_TRUE(Load(again));
  EXPECT_EQ(Save(), again);

  // Style files carry them too, and a bad fill kind is an error line, not a crash.
  report.Styles().SaveToFile(dir.File("styles.qs3"));
  TqpxStyles loaded;
  loaded.LoadFromFile(dir.File("styles.qs3"));
  EXPECT_EQ(loaded.Items(0).GetFillType(), ftGradient);
  // An unknown fill kind falls back to ftBrush and adds one error naming the value. The item's
  // other attributes, such as Frame.Width 3, still load.
  ASSERT_TRUE(Load(std::string(kHeader) +
                   "<TqpxReport><Styles><item Name=\"S\" FillType=\"ftPlaid\" Frame.Width=\"3\"/></Styles></TqpxReport>"));
  EXPECT_EQ(report.Styles().Items(0).GetFillType(), ftBrush);
  EXPECT_EQ(report.Styles().Items(0).Frame().GetWidth(), 3.0L);
  ASSERT_EQ(report.Errors().size(), 1u);
  EXPECT_NE(report.Errors()[0].find("ftPlaid"), std::string::npos) << report.Errors()[0];
}

TEST_F(ReportPartsTest, OptionsPictureTravelsWithTheTemplate) {
  // A 2×3 picture, stored through its encoded bytes so that the byte-for-byte check after
  // reloading can use them.
  Picture pic(2, 3, 0xFF0000FFu);
  std::vector<std::uint8_t> png = EncodePng(pic);
  std::string bytes(png.begin(), png.end());
  report.ReportOptions().Picture().LoadFromBytes(bytes);
  EXPECT_EQ(report.ReportOptions().Picture().Width(), 2);

  std::string text = Save();
  // The picture is written as one PropData attribute of the options.
  EXPECT_NE(text.find(" ReportOptions.Picture.PropData=\""), std::string::npos) << text;
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(report.ReportOptions().Picture().Bytes(), bytes);
  EXPECT_EQ(report.ReportOptions().Picture().Height(), 3);
  std::string again = Save();
  ASSERT_TRUE(Load(again));
  EXPECT_EQ(Save(), again);

  // An info load keeps the description and the picture only for the file-open dialog...
  report.ReportOptions().Info = true;
  ASSERT_TRUE(Load(text));
  EXPECT_FALSE(report.ReportOptions().Picture().Empty());
  // ...a full Clear drops it.
  report.ReportOptions().Info = false;
  report.Clear();
  EXPECT_TRUE(report.ReportOptions().Picture().Empty());

  // Damaged picture data: the picture is dropped, the template still loads.
  std::string damaged = text;
  std::size_t at = damaged.find("89504E47");
  ASSERT_NE(at, std::string::npos);
  damaged.replace(at, 8, "00000000");
  ASSERT_TRUE(Load(damaged));
  EXPECT_TRUE(report.ReportOptions().Picture().Empty());
  try {
    // Undecodable bytes throw a FormatError that carries the given file name.
    report.ReportOptions().Picture().LoadFromBytes("not a picture", "logo.png");
    FAIL() << "undecodable bytes were taken";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find("logo.png"), std::string::npos) << e.what();
  }
}

TEST_F(ReportPartsTest, ChildTemplatesNameInheritedVariablesAndStyles) {
  test::Write(dir.File("parent.qt3"), std::string(kHeader) +
                                          "<TqpxReport>\r\n  <Variables>\r\n"
                                          "    <item Name=\"A\" Value=\"1\"/>\r\n    <item Name=\"B\" Value=\"2\"/>\r\n"
                                          "  </Variables>\r\n  <Styles>\r\n    <item Name=\"Head\" Font.Size=\"20\"/>\r\n"
                                          "  </Styles>\r\n</TqpxReport>\r\n");
  test::Write(dir.File("child.qt3"), std::string(kHeader) + "<TqpxReport ParentReport=\"parent.qt3\"/>\r\n");
  // The parent's variables and styles are merged into the child as it loads.
  ASSERT_TRUE(report.LoadFromFile(dir.File("child.qt3")));
  report.Variables().Set("B", Value("20"));
  report.Variables().Set("C", Value("3"));
  report.Styles().Find("Head")->Font().SetSize(24);
  report.SaveToFile(dir.File("child.qt3"));
  std::string saved = test::Slurp(dir.File("child.qt3"));
  // Items that came from the parent are saved with an InheritedName and a uin. C is new in the
  // child and gets only the next uin, 3.
  EXPECT_NE(saved.find("<item InheritedName=\"qpxUIN2\" Name=\"B\" Value=\"20\" uin=\"2\"/>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<item Name=\"C\" Value=\"3\" uin=\"3\"/>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<item InheritedName=\"qpxUIN1\" Name=\"Head\""), std::string::npos) << saved;

  // The parent gains a variable later: the child keeps its own changes and sees the new one.
  test::Write(dir.File("parent.qt3"), std::string(kHeader) +
                                          "<TqpxReport>\r\n  <Variables>\r\n"
                                          "    <item Name=\"A\" Value=\"10\"/>\r\n    <item Name=\"B\" Value=\"2\"/>\r\n"
                                          "    <item Name=\"D\" Value=\"4\"/>\r\n"
                                          "  </Variables>\r\n  <Styles>\r\n    <item Name=\"Head\" Font.Size=\"20\"/>\r\n"
                                          "  </Styles>\r\n</TqpxReport>\r\n");
  // The parent now has A=10 and a new D.
  TqpxReport back;
  back.EngineOptions().NewSilentMode = simSilent;
  ASSERT_TRUE(back.LoadFromFile(dir.File("child.qt3"))) << (back.Errors().empty() ? "" : back.Errors()[0]);
  std::vector<std::string> names;
  for (int i = 0; i < back.Variables().Count(); ++i)
    names.push_back(back.Variables().Items(i).Name + "=" + back.Variables().Items(i).Value.ToString());
  // A is written by the child too (with its value then), so the child's value stands.
  EXPECT_EQ(names, (std::vector<std::string>{"A=1", "B=20", "D=4", "C=3"}));
  // Head is still one style, and the child's font size 24 wins over the parent's 20.
  ASSERT_EQ(back.Styles().Count(), 1);
  EXPECT_EQ(back.Styles().Items(0).Font().GetSize(), 24);

  // A child written before inherited names existed lists every variable plainly: no duplicates.
  test::Write(dir.File("old-child.qt3"), std::string(kHeader) +
                                             "<TqpxReport ParentReport=\"parent.qt3\">\r\n  <Variables>\r\n"
                                             "    <item Name=\"A\" Value=\"1\"/>\r\n    <item Name=\"B\" Value=\"5\"/>\r\n"
                                             "  </Variables>\r\n</TqpxReport>\r\n");
  TqpxReport old;
  old.EngineOptions().NewSilentMode = simSilent;
  ASSERT_TRUE(old.LoadFromFile(dir.File("old-child.qt3")));
  // The old child's plain A and B match the parent's A and B by name, so A, B and D give 3
  // variables. The child's B=5 wins.
  EXPECT_EQ(old.Variables().Count(), 3);
  EXPECT_EQ(old.Variables().Get("B").ToString(), "5");
}

}  // namespace
}  // namespace qpx
