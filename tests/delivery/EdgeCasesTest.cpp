// The transport's edge cases, one row each.
#include <algorithm>
#include <functional>

#include "DeliveryTestUtil.h"
#include "core/report/Report.h"
#include "delivery/FileDialog.h"
#include "delivery/IOTransportFile.h"

namespace qpx::test {
namespace {

// Records the container hook and the root's item events.
class RecordingTransport : public TqpxTransportClass<RecordingTransport, TqpxIOTransportFile> {
public:
  // Names of the nodes the container hook was called for, in call order.
  std::vector<std::string> hooked;
  // Records the name, then defers to the base class so the folder is still created.
  bool DoCreateNodeContainer(TqpxNode& node) override {
    hooked.push_back(node.Name);
    return TqpxIOTransportFile::DoCreateNodeContainer(node);
  }
};

// A transport offered in some file-filter states, with its own file type.
class OfferedTransport : public TqpxTransportClass<OfferedTransport, TqpxIOTransportFile> {
public:
  // Gives the transport its own filter entry and extension, which the dialog test expects in the
  // merged filter.
  OfferedTransport() {
    FilterString = "Offered (*.off)|*.off";
    DefaultExt = ".off";
  }
  // Visibility is whatever vis holds, so one instance can be hidden by setting it.
  TqpxFilterVisibility GetVisibility() override { return vis; }
  void SetVisibility(TqpxFilterVisibility v) override { vis = v; }
  std::string GetDescription() const override { return "Offered"; }
  // Counts openings instead of touching files, so the dialog test can check that the inner
  // transport was opened exactly once.
  bool OpenFilter() override {
    ++opened;
    return true;
  }
  TqpxFilterVisibility vis = VisibilityOf(fvPreviewFileFilter);
  int opened = 0;
};

// Same behaviour with a different filter entry, to check which transport the dialog picks by
// filter index.
class SecondTransport : public TqpxTransportClass<SecondTransport, OfferedTransport> {
public:
  SecondTransport() {
    FilterString = "Second (*.sec)|*.sec";
    DefaultExt = ".sec";
  }
};

struct EdgeCase {
  const char* name;
  // Receives a fresh work folder inside the scratch folder.
  std::function<void(const fs::path& dir)> run;
};

// Makes gtest print a parameter by its name in failure messages.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// With an empty stream name the transport uses FileName itself: the single root node carries the
// full path as both names, holds the stream, and is the file node.
void EmptyNameWithFullPathFileName(const fs::path& dir) {
  auto t = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
  t->FileName = (dir / "report.xml").string();
  t->BasePath = dir.string();
  t->FilterAccess = faWrite;
  ASSERT_TRUE(t->OpenFilter());
  Stream* s = t->GetStream("");
  s->Write("hello");
  EXPECT_EQ(t->RootNode().Count(), 1);
  EXPECT_EQ(t->RootNode().FilesCount(), 1);
  TqpxNode* node = t->RootNode().Items(0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Name, t->FileName);
  EXPECT_EQ(node->OriginalName(), t->FileName);
  EXPECT_EQ(node->ObjectData(), s);
  EXPECT_EQ(t->GetFileNode(), node);
  t->FreeStream(s);
  t->CloseFilter();
  EXPECT_EQ(ReadAll(dir / "report.xml"), "hello");
}

void SameStreamTwice(const fs::path& dir) {
  auto t = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
  t->BasePath = dir.string();
  t->FilterAccess = faWrite;
  // No OpenFilter is needed: GetStream works on a bare transport that has a BasePath.
  Stream* a = t->GetStream("part.bin");
  EXPECT_EQ(t->GetStream("PART.BIN"), a);  // names compare without case
  a->Write("written");
  // Changing the access before asking again is what makes the transport replace the node's stream
  // with a new one.
  t->FilterAccess = faRead;
  Stream* b = t->GetStream("part.bin");
  // The first one was freed (and its file put in place): the node holds the reader now.
  EXPECT_EQ(b->ReadToEnd(), "written");
  EXPECT_EQ(t->RootNode().FilesCount(), 1);
  EXPECT_EQ(t->RootNode().Find("part.bin")->FilterAccess, faRead);
  // Without freeing on free, the stream held is returned whatever the access.
  t->FreeStreamsOnFree = false;
  t->FilterAccess = faWrite;
  EXPECT_EQ(t->GetStream("part.bin"), b);
  t->CloseFilter();
}

// Opening a\b\c.xml creates both folder nodes, calling the hook for each. OnAddItem fires for each
// folder, for the file node, and again once the stream is attached (the entry marked *).
void TreeOfTwoFoldersAndAFile(const fs::path& dir) {
  auto t = TqpxCustomIOTransport::CreateNoRegister<RecordingTransport>();
  t->BasePath = dir.string();
  t->FilterAccess = faWrite;
  std::vector<std::string> added;
  t->RootNode().OnAddItem = [&](const std::string& name, bool folder, Stream* obj) {
    added.push_back(name + (folder ? "/" : "") + (obj ? "*" : ""));
  };
  Stream* s = t->GetStream("a\\b\\c.xml");
  EXPECT_EQ(t->hooked, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(added, (std::vector<std::string>{"a/", "b/", "c.xml", "c.xml*"}));
  TqpxNode* a = t->RootNode().Find("a");
  ASSERT_NE(a, nullptr);
  TqpxNode* b = a->Find("b");
  ASSERT_NE(b, nullptr);
  TqpxNode* c = b->Find("C.XML");
  ASSERT_NE(c, nullptr);
  // FilesCount counts the files below a node, so the root and both folders each report the one
  // file.
  EXPECT_EQ(t->RootNode().FilesCount(), 1);
  EXPECT_EQ(a->FilesCount(), 1);
  EXPECT_EQ(b->FilesCount(), 1);
  EXPECT_EQ(c->ObjectData(), s);
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
  // A second file in the same folders: counts go up the chain, no hook for existing folders.
  t->FreeStream(s);
  // Forward slashes work like backslashes here; both folders already exist, so the hook stays at
  // two calls.
  t->FreeStream(t->GetStream("a/b/d.xml"));
  EXPECT_EQ(t->hooked.size(), 2u);
  EXPECT_EQ(a->FilesCount(), 2);
  std::vector<std::string> names;
  // With false, freed files are listed too, as full paths below BasePath.
  t->CopyStreamsNames(names, false);
  EXPECT_EQ(names, (std::vector<std::string>{(dir / "a/b/c.xml").string(), (dir / "a/b/d.xml").string()}));
  t->CloseFilter();
  // Closing removes the file nodes from the tree.
  EXPECT_EQ(t->RootNode().FilesCount(), 0);
}

// Three registered transports, one hidden from the preview file filter. The dialog appends the
// entries of the visible ones after its own, and the scripted answer picks entry 3, counted from 1
// (qv3, off, sec): Second.
void FileDialogWithTwoVisibleTransports(const fs::path& dir) {
  auto first = TqpxCustomIOTransport::Create<OfferedTransport>();
  auto second = TqpxCustomIOTransport::Create<SecondTransport>();
  auto hidden = TqpxCustomIOTransport::Create<OfferedTransport>();
  hidden->vis = VisibilityOf(fvExportFileFilter);
  RegisterFileDialogFactory([] { return std::make_unique<TqpxScriptedFileDialog>(); });
  TqpxScriptedFileDialog::Reset();
  TqpxScriptedFileDialog::Push({true, (dir / "chosen.qv3").string(), 3});

  auto d = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFileDialog>();
  // fvPreview decides which registered transports the dialog offers; the one visible only in the
  // export filter is left out.
  d->CreatedFrom = fvPreview;
  d->FilterString = "Prepared report (*.qv3)|*.qv3";
  d->DefaultExt = ".qv3";
  d->FilterAccess = faWrite;
  d->OverwritePrompt = true;
  d->FileName = (dir / "proposal.qv3").string();
  ASSERT_TRUE(d->OpenFilter());
  auto shown = TqpxScriptedFileDialog::TakeShown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].filter, "Prepared report (*.qv3)|*.qv3|Offered (*.off)|*.off|Second (*.sec)|*.sec");
  EXPECT_TRUE(shown[0].save);
  EXPECT_TRUE(shown[0].overwritePrompt);
  // The dialog gets the proposal's name without folder or extension, and its folder separately.
  EXPECT_EQ(shown[0].fileName, "proposal");
  EXPECT_EQ(shown[0].initialDir, dir.string());
  // Choosing another transport's entry makes the dialog run an unregistered clone of it, and the
  // chosen name's extension becomes that transport's .sec.
  auto* inner = dynamic_cast<SecondTransport*>(d->InnerTransport());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->FilterString, "Second (*.sec)|*.sec");
  EXPECT_EQ(inner->OriginalCopy(), second.get());
  EXPECT_EQ(inner->opened, 1);
  EXPECT_FALSE(TqpxIOTransportsCollection::Instance().Contains(inner));
  EXPECT_EQ(d->FileName, (dir / "chosen.sec").string());
  EXPECT_EQ(inner->FileName, d->FileName);
  EXPECT_EQ(inner->BasePath, dir.string());
  Stream* s = d->GetStream();
  s->Write("x");
  d->FreeStream(s);
  d->CloseFilter();
  EXPECT_EQ(ReadAll(dir / "chosen.sec"), "x");
  // CloseFilter releases the inner clone.
  EXPECT_EQ(d->InnerTransport(), nullptr);
  // Unregisters the factory so later tests get no scripted dialogs.
  RegisterFileDialogFactory(nullptr);
}

// Both scripted dialogs are cancelled. Saving and loading each return false, record no error,
// leave Report unset on the transport and create nothing in dir.
void CancelLeavesNoFile(const fs::path& dir) {
  RegisterFileDialogFactory([] { return std::make_unique<TqpxScriptedFileDialog>(); });
  TqpxScriptedFileDialog::Reset();
  TqpxScriptedFileDialog::Push({false, {}, 1});
  TqpxScriptedFileDialog::Push({false, {}, 1});
  TqpxReport report;
  report.EngineOptions().NewSilentMode = simSilent;
  auto d = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFileDialog>();
  d->DefaultExt = ".qt3";
  EXPECT_FALSE(report.SaveToFilter(*d, (dir / "never.qt3").string()));
  EXPECT_FALSE(report.LoadFromFilter(*d, (dir / "never.qt3").string()));
  EXPECT_EQ(report.Errors().size(), 0u);
  EXPECT_EQ(d->Report, nullptr);
  EXPECT_TRUE(ListTree(dir).empty());
  RegisterFileDialogFactory(nullptr);
}

// Create adds a transport to the global collection and destroying it removes it; CreateNoRegister
// and clones stay out.
void RegistryAddRemove(const fs::path&) {
  auto& list = TqpxIOTransportsCollection::Instance();
  int before = list.Count();
  auto t = TqpxCustomIOTransport::Create<OfferedTransport>();
  auto unlisted = TqpxCustomIOTransport::CreateNoRegister<OfferedTransport>();
  EXPECT_EQ(list.Count(), before + 1);
  // Adding a transport that is already listed does not duplicate it.
  list.Add(t.get());  // once only
  EXPECT_EQ(list.Count(), before + 1);
  EXPECT_TRUE(list.Contains(t.get()));
  EXPECT_FALSE(list.Contains(unlisted.get()));
  auto offered = list.Offered(fvPreviewFileFilter);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "Offered"), 1);
  // A clone is never listed, and knows its registered original.
  auto clone = t->CreateFilterClone(fvExport);
  EXPECT_FALSE(list.Contains(clone.get()));
  EXPECT_EQ(clone->OriginalCopy(), t.get());
  EXPECT_EQ(clone->CreatedFrom, fvExport);
  t.reset();
  EXPECT_EQ(list.Count(), before);
  EXPECT_EQ(clone->OriginalCopy(), nullptr);
}

// One registered compressed filter serves as .qv3 for the preview and .qt3 for the designer,
// chosen by the CreatedFrom given to each clone; SetIsQT3File switches an existing clone.
void CompressedQv3VersusQt3(const fs::path&) {
  auto registered = TqpxCustomIOTransport::Create<TqpxSaveToCompressedFilter>();
  EXPECT_TRUE(VisibilityHas(registered->GetVisibility(), fvPreviewFileFilter));
  EXPECT_TRUE(VisibilityHas(registered->GetVisibility(), fvDesignerFileFilter));
  EXPECT_FALSE(VisibilityHas(registered->GetVisibility(), fvExportFileFilter));
  auto forPreview = registered->CreateFilterClone(fvPreview);
  auto forDesigner = registered->CreateFilterClone(fvDesigner);
  EXPECT_EQ(forPreview->DefaultExt, ".qv3");
  EXPECT_EQ(forPreview->GetFilterString(), "Compressed prepared report (*.qv3)|*.qv3");
  EXPECT_EQ(forDesigner->DefaultExt, ".qt3");
  EXPECT_EQ(forDesigner->GetFilterString(), "Compressed report (*.qt3)|*.qt3");
  auto* c = dynamic_cast<TqpxSaveToCompressedFilter*>(forPreview.get());
  ASSERT_NE(c, nullptr);
  c->SetIsQT3File(true);
  EXPECT_EQ(c->DefaultExt, ".qt3");
  // Opening turns the report's compression on.
  TqpxReport report;
  c->Report = &report;
  EXPECT_FALSE(report.ReportOptions().Compressed);
  EXPECT_TRUE(c->OpenFilter());
  EXPECT_TRUE(report.ReportOptions().Compressed);
  // The file transport is never offered on its own, whatever is set.
  auto file = TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
  file->SetVisibility(kDefaultVisibility);
  // The plain file transport reports no visibility bits even after being given the default set.
  EXPECT_EQ(file->GetVisibility(), 0u);
  EXPECT_EQ(file->GetDescription(), "File");
}

// Each EdgeCase row runs in the scratch folder with TMPDIR pointed at its tmp folder.
class EdgeCaseTest : public ScratchTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeCaseTest, Holds) {
  fs::path dir = Dir() / "work";
  fs::create_directory(dir);
  GetParam().run(dir);
  // Every row must leave TMPDIR empty, which catches temporary folders a transport did not remove.
  ExpectTmpEmpty();
}

// The name generator turns each row's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Transport, EdgeCaseTest,
    ::testing::Values(EdgeCase{"EmptyNameWithFullPathFileName", EmptyNameWithFullPathFileName},
                      EdgeCase{"SameStreamTwice", SameStreamTwice},
                      EdgeCase{"TreeOfTwoFoldersAndAFile", TreeOfTwoFoldersAndAFile},
                      EdgeCase{"FileDialogWithTwoVisibleTransports", FileDialogWithTwoVisibleTransports},
                      EdgeCase{"CancelLeavesNoFile", CancelLeavesNoFile},
                      EdgeCase{"RegistryAddRemove", RegistryAddRemove},
                      EdgeCase{"CompressedQv3VersusQt3", CompressedQv3VersusQt3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qpx::test
