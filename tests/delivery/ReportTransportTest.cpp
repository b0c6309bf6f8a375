// The report, prepared reports and exports going through transports.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "DeliveryTestUtil.h"
#include "core/TemplateContainers.h"
#include "core/report/Report.h"
#include "delivery/IOTransportFile.h"
#include "delivery/Startup.h"
#include "support/QpxRun.h"

namespace qpx::test {
namespace {

// A prepared-pages store of one XML text: enough to see what a save through a transport writes.
class FakePages : public TqpxCustomPreviewPages {
public:
  using TqpxCustomPreviewPages::TqpxCustomPreviewPages;
  std::string xml = "<?xml version=\"1.0\"?>\r\n<preparedreport><page1/></preparedreport>\r\n";
  std::string loaded;
  int GetCount() override { return 1; }
  TqpxComponent* GetPage(int) override { return nullptr; }
  void Clear() override {}
  void Initialize() override {}
  void LoadFromStream(Stream& s, bool) override {
    if (!TqpxGZipCompressor::IsCompressed(s)) {
      loaded = s.ReadToEnd();
      return;
    }
    MemoryStream plain;
    TqpxGZipCompressor().Decompress(s, plain);
    plain.SetPosition(0);
    loaded = plain.ReadToEnd();
  }
  // As the real store does: one gzip member named "1.qv3" when the report says Compressed.
  void SaveToStream(Stream& s) override {
    if (!Report() || !Report()->ReportOptions().Compressed) {
      s.Write(xml);
      return;
    }
    MemoryStream in(xml);
    TqpxGZipCompressor gz;
    gz.IsQT3File = false;
    gz.Compress(in, s);
  }
  bool LoadFromFile(const std::string&, bool) override { return false; }
  void SaveToFile(const std::string&) override {}
};

class ReportTransportTest : public ScratchTest {
protected:
  void SetUp() override {
    ScratchTest::SetUp();
    RegisterReportClasses();
    RegisterDeliveryTransports();
  }
  // Runs a program on a file and returns its standard output.
  static std::string Run(const std::string& program, const std::vector<std::string>& args) {
    auto r = RunProgram(program, args);
    EXPECT_EQ(r.exitCode, 0) << r.Output();
    return r.out;
  }
};

TEST_F(ReportTransportTest, TemplatesAreSavedAndLoadedThroughTheFileTransport) {
  ASSERT_TRUE(HasIOTransportKind(tkFile));
  fs::path file = Dir() / "t.qt3";
  {
    TqpxReport report;
    report.ScriptText().SetText("{ saved through a transport }");
    report.SaveToFile(file.string());
    EXPECT_EQ(report.FileName, file.string());
  }
  EXPECT_NE(ReadAll(file).find("saved through a transport"), std::string::npos);
  TqpxReport loaded;
  loaded.EngineOptions().NewSilentMode = simSilent;
  EXPECT_TRUE(loaded.LoadFromFile(file.string()));
  EXPECT_NE(loaded.ScriptText().GetText().find("saved through a transport"), std::string::npos);
  // A missing file: false without a message, or the platform's error when asked to raise.
  EXPECT_FALSE(loaded.LoadFromFile((Dir() / "missing.qt3").string()));
  EXPECT_THROW(loaded.LoadFromFile((Dir() / "missing.qt3").string(), true), StreamError);
  // A save into a folder that does not exist names the file and leaves nothing.
  try {
    loaded.SaveToFile((Dir() / "no-such-folder" / "t.qt3").string());
    ADD_FAILURE() << "saved into a missing folder";
  } catch (const StreamError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-folder"), std::string::npos) << e.what();
  }
  ExpectTmpEmpty();
}

TEST_F(ReportTransportTest, ACompressedPreparedReportIsOneGzipMemberNamed1Qv3) {
  TqpxReport report;
  FakePages pages(&report);
  auto compressed = TqpxCustomIOTransport::Create<TqpxSaveToCompressedFilter>();
  auto forPreview = compressed->CreateFilterClone(fvPreview);
  fs::path file = Dir() / ("saved" + forPreview->DefaultExt);
  ASSERT_TRUE(SavePreviewPagesToFilter(pages, *forPreview, file.string()));
  EXPECT_TRUE(report.ReportOptions().Compressed);
  EXPECT_EQ(file.extension(), ".qv3");

  // gzip itself: a sound member, and the stored name.
  Run("/usr/bin/gzip", {"-t", file.string()});
  std::string listing = Run("/usr/bin/gzip", {"-lN", file.string()});
  EXPECT_NE(listing.find("1.qv3"), std::string::npos) << listing;
  // Python: exactly one member, the name in the header, the XML inside.
  const char* script =
      "import sys, zlib\n"
      "d = open(sys.argv[1], 'rb').read()\n"
      "assert d[:3] == b'\\x1f\\x8b\\x08', d[:3]\n"
      "flg = d[3]; assert flg & 8, flg\n"
      "p = 10\n"
      "if flg & 4: p += 2 + d[10] + 256 * d[11]\n"
      "end = d.index(b'\\0', p)\n"
      "o = zlib.decompressobj(31); data = o.decompress(d)\n"
      "assert o.eof and not o.unused_data, 'more than one member'\n"
      "sys.stdout.write(d[p:end].decode() + '|' + data.decode())\n";
  std::string py = Run("/usr/bin/python3", {"-c", script, file.string()});
  EXPECT_EQ(py, "1.qv3|" + pages.xml);

  // Loading it back takes the gzip layer off.
  FakePages back(&report);
  auto reader = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
  ASSERT_TRUE(LoadPreviewPagesFromFilter(back, *reader, file.string()));
  EXPECT_EQ(back.loaded, pages.xml);
  ExpectTmpEmpty();
}

TEST_F(ReportTransportTest, ALoadAskedForWhileTheScriptRunsHappensAfterTheRun) {
  fs::path file = Dir() / "later.qt3";
  {
    TqpxReport source;
    source.ScriptText().SetText("{ loaded later }");
    source.SaveToFile(file.string());
  }
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  auto transport = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
  bool answer = true;
  std::vector<std::string> pending;
  report.AddFunction("procedure LoadIt");
  report.ReportScript().OnUserFunction = [&](const std::string&, Value&) -> Value {
    answer = report.LoadFromFilter(*transport, file.string());
    pending = report.CommandManager().Pending();
    return Value();
  };
  report.ScriptText().SetText("begin\r\n  LoadIt;\r\nend.");
  report.PrepareReport();  // no band engine here: the script's main block runs, then it stops
  EXPECT_FALSE(answer);
  EXPECT_EQ(pending, (std::vector<std::string>{"TqpxLoadFromCommand"}));
  EXPECT_TRUE(report.CommandManager().Empty());
  EXPECT_NE(report.ScriptText().GetText().find("loaded later"), std::string::npos);
  EXPECT_EQ(report.FileName, file.string());
  // The command used its own copy of the transport: the caller's was never opened.
  EXPECT_EQ(transport->Report, nullptr);
  EXPECT_EQ(transport->FileName, "");
}

// A filter writing a workbook of parts assembled in a container, failing on page `failOn`.
bool RunTestExport(const fs::path& target, int pages, int failOn) {
  auto transport = MakeIOTransport(tkFile);
  transport->FileName = target.string();
  transport->BasePath = target.parent_path().string();
  transport->FilterAccess = faWrite;
  auto& file = dynamic_cast<TqpxCustomIOTransport&>(*transport);
  bool ok = true;
  if (!transport->OpenFilter()) {
    transport->CloseFilter();
    return false;
  }
  Stream* out = transport->GetStream();
  try {
    TqpxCustomIOTransport& parts = file.TempFilter();
    parts.CreateContainer("xl");
    for (int page = 1; page <= pages; ++page) {
      if (page == failOn) throw Exception("page " + std::to_string(page) + " failed");
      Stream* s = parts.GetStream("xl\\sheet" + std::to_string(page) + ".xml");
      s->Write("<sheet" + std::to_string(page) + "/>");
    }
    parts.CloseAllStreams();
    parts.LoadClosedStreams();
    std::vector<std::pair<std::string, Stream*>> list;
    parts.LoadStreamsList(list);
    for (auto& [name, s] : list) out->CopyFrom(*s);
  } catch (const Exception&) {
    ok = false;
    transport->TransferFailed();
  }
  transport->FreeStream(out);  // the filter finishes after a partial export too
  transport->CloseFilter();
  return ok;
}

TEST_F(ReportTransportTest, AnExportFailingOnPage3KeepsThePreviousFileAndLeavesNoTemporaryFolder) {
  fs::path target = Dir() / "out.xlsx";
  ASSERT_TRUE(RunTestExport(target, 4, 0));
  std::string previous = ReadAll(target);
  EXPECT_EQ(previous, "<sheet1/><sheet2/><sheet3/><sheet4/>");
  ExpectTmpEmpty();
  EXPECT_FALSE(RunTestExport(target, 4, 3));
  EXPECT_EQ(ReadAll(target), previous);
  EXPECT_EQ(ListTree(Dir()), (std::set<std::string>{"out.xlsx", "tmp"}));
  ExpectTmpEmpty();
}

TEST_F(ReportTransportTest, OpenAfterExportPassesExactlyTheWrittenFileAsOneArgument) {
  // A recording xdg-open first on PATH.
  fs::path bin = Dir() / "bin";
  fs::create_directory(bin);
  fs::path record = Dir() / "record.txt";
  WriteAll(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.string() + ".part'\nmv '" +
                                 record.string() + ".part' '" + record.string() + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  fs::path work = Dir() / "work";
  fs::create_directory(work);
  fs::path target = work / "a; touch pwned.pdf";
  auto transport = MakeIOTransport(tkFile);
  transport->FileName = target.string();
  transport->BasePath = work.string();
  transport->FilterAccess = faWrite;
  ASSERT_TRUE(transport->OpenFilter());
  Stream* s = transport->GetStream();
  s->Write("%PDF-1.4");
  transport->FreeStream(s);
  // A file the transfer did not write is never opened.
  WriteAll(work / "other.pdf", "x");
  EXPECT_FALSE(OpenAfterExport((work / "other.pdf").string(), *transport));
  EXPECT_TRUE(OpenAfterExport(target.string(), *transport));
  transport->CloseFilter();

  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(ReadAll(record), "1\n" + target.string() + "\n");
  EXPECT_FALSE(fs::exists(work / "pwned.pdf"));
  EXPECT_FALSE(fs::exists("pwned.pdf"));
  EXPECT_FALSE(fs::exists(bin / "pwned.pdf"));
}

TEST_F(ReportTransportTest, QpxConvertReadsAndWritesThroughTheFileTransport) {
  fs::path in = Dir() / "in.qt3";
  {
    TqpxReport source;
    source.ScriptText().SetText("{ converted }");
    source.SaveToFile(in.string());
  }
  RunOptions opts;
  opts.env = {{"TMPDIR", Tmp().string()}};
  fs::path out = Dir() / "out.qt3";
  auto ok = RunQpx({"convert", in.string(), out.string(), "--compress"}, opts);
  EXPECT_EQ(ok.exitCode, 0) << ok.Output();
  std::string listing = Run("/usr/bin/gzip", {"-lN", out.string()});
  EXPECT_NE(listing.find("1.qt3"), std::string::npos) << listing;
  // An output that cannot be written: the platform's error naming it, the old file kept.
  WriteAll(Dir() / "keep.qt3", "old");
  auto bad = RunQpx({"convert", in.string(), (Dir() / "keep.qt3" / "x.qt3").string()}, opts);
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_NE(bad.err.find("x.qt3"), std::string::npos) << bad.Output();
  EXPECT_EQ(ReadAll(Dir() / "keep.qt3"), "old");
  ExpectTmpEmpty();
}

}  // namespace
}  // namespace qpx::test
