/*
 * Maps a transfer's node tree onto the file system. Folders and streams below BasePath are opened
 * through a cached descriptor of the base folder (BaseFd) and a cache of the last folder used. The
 * main file named by FileName is opened at its own path instead. A temporary container replaces
 * BasePath with a private folder whose entries get mode 0700, and the whole folder is removed when
 * the container is freed. The compressed-save transport only switches the report's Compressed
 * option on and takes its default extension from its filter string.
 */
#include "delivery/IOTransportFile.h"

#include <filesystem>

#include "core/report/Report.h"
#include "platform/Texts.h"

namespace qpx {

TqpxIOTransportFile::~TqpxIOTransportFile() {
  Unregister();
  FreeTempContainer();
}

std::string TqpxIOTransportFile::GetDescription() const { return Tr("163", "File"); }

// The base is reopened when none is open or when BasePath has changed since the last open. The
// folder cache is cleared first because its descriptors belong to the old base.
int TqpxIOTransportFile::BaseFd() {
  if (!baseFd_ || baseFdPath_ != BasePath) {
    folder_.Clear();
    baseFd_ = OpenBaseFolder(BasePath);
    baseFdPath_ = BasePath;
  }
  return baseFd_.Get();
}

bool TqpxIOTransportFile::DoCreateNodeContainer(TqpxNode& node) {
  // Reading needs no folders, so any access other than faWrite succeeds without touching the disk.
  if (FilterAccess != faWrite) return true;
  if (!node.Parent()) {
    if (!BasePath.empty()) {
      std::error_code ec;
      // For the root only the base folder itself is made. An existing folder is kept, and a failed
      // create_directories throws with the system's message.
      if (!std::filesystem::is_directory(BasePath, ec) && !std::filesystem::create_directories(BasePath, ec) && ec)
        throw StreamError("SStreamError", Tr("SCannotCreateDir", "Cannot create folder") + " \"" + BasePath +
                                              "\": " + ec.message());
    }
    return true;
  }
  std::vector<std::string> pieces;
  // Collects the names from below the root down to this node; for example, node b under a gives
  // {"a", "b"}, opened below the base descriptor.
  for (const TqpxNode* n = &node; n && n->Parent(); n = n->Parent()) pieces.insert(pieces.begin(), n->Name);
  // Folders made inside a temporary container get mode 0700 so that staged files stay private;
  // elsewhere 0777 is asked for.
  OpenFolderBelow(BaseFd(), pieces, pieces.size(), true, tempCreated_ ? 0700 : 0777, FullPathOf(node));
  return true;
}

bool TqpxIOTransportFile::DoDeleteNodeContainer(TqpxNode& node) {
  // The cache may hold a descriptor of the folder being deleted, so it is dropped first.
  folder_.Clear();
  // The parent's folder is opened without creating anything, and the node's own folder is removed
  // by name from it, so a link in its place is never followed.
  if (tempCreated_ && node.Parent()) {
    std::vector<std::string> pieces;
    for (const TqpxNode* n = node.Parent(); n && n->Parent(); n = n->Parent()) pieces.insert(pieces.begin(), n->Name);
    UniqueFd dir = OpenFolderBelow(BaseFd(), pieces, pieces.size(), false, 0700, FullPathOf(node));
    RemoveBelowNoFollow(dir.Get(), node.Name);
  }
  return true;
}

std::unique_ptr<Stream> TqpxIOTransportFile::DoCreateStream(const std::string& fullPath, const std::string&) {
  if (!FileName.empty() && fullPath == MainPath()) {
    if (FilterAccess == faWrite) return CreateReplacingTarget(fullPath);
    // Outside faWrite the chosen file is only opened for reading; for writing, the target is
    // replaced rather than written below the base.
    return OpenReadTarget(fullPath);
  }
  auto pieces = SplitTransportPath(fullPath, BasePath, true);
  // A path that cannot be split below BasePath, or that names nothing, throws, so no stream is
  // opened outside the base folder.
  if (!pieces || pieces->empty()) throw EIOTransportError("SStreamError", UnableToParsePathText(fullPath));
  bool write = FilterAccess == faWrite;
  int base = BaseFd();
  // Every piece but the last is a folder; the cache reuses the open folder when consecutive
  // streams lie in the same one.
  int dir = folder_.Open(base, *pieces, pieces->size() - 1, write, tempCreated_ ? 0700 : 0777, fullPath);
  const std::string& name = pieces->back();
  if (!write) return OpenReadBelow(dir, name, fullPath);
  // Inside a temporary container files are created private; elsewhere an existing file of that
  // name is replaced.
  if (tempCreated_) return CreatePrivateBelow(dir, name, fullPath);
  return CreateReplacingBelow(dir, name, fullPath);
}

void TqpxIOTransportFile::CreateTempContainer() {
  if (tempCreated_) return;
  BasePath = MakePrivateTempFolder();
  tempCreated_ = true;
  // CreateContainer makes folders only under faWrite (see DoCreateNodeContainer), so access is
  // switched to write for the root and restored afterwards.
  TqpxFilterAccess saved = FilterAccess;
  FilterAccess = faWrite;
  CreateContainer("", false);
  FilterAccess = saved;
}

void TqpxIOTransportFile::FreeTempContainer() {
  if (!tempCreated_) return;
  // The tree is cleared and the descriptors are closed before the folder is removed, so no stream
  // or descriptor still points into it.
  RootNode().Clear();
  folder_.Clear();
  baseFd_ = UniqueFd();
  baseFdPath_.clear();
  RemoveTreeNoFollow(BasePath);
  tempCreated_ = false;
}

void TqpxIOTransportFile::CloseFilter() {
  TqpxCustomIOTransport::CloseFilter();
  folder_.Clear();
  // A temporary base stays open until FreeTempContainer; otherwise the base descriptor is dropped
  // together with the transfer.
  if (!tempCreated_) {
    baseFd_ = UniqueFd();
    baseFdPath_.clear();
  }
}

// ---- compressed save ---------------------------------------------------------------------------

TqpxSaveToCompressedFilter::TqpxSaveToCompressedFilter() {
  DefaultExt = ".qv3";
  FilterString = GetFilterString();
}

TqpxSaveToCompressedFilter::~TqpxSaveToCompressedFilter() { Unregister(); }

std::string TqpxSaveToCompressedFilter::GetDescription() const {
  return Tr("dsComprRepFilter", "Compressed report (*.qt3)|*.qt3");
}

std::string TqpxSaveToCompressedFilter::GetFilterString() {
  // Until SetIsQT3File is called, the choice follows CreatedFrom: a transport made for the preview
  // gets the prepared-report text.
  bool templateText = isQT3Chosen_ ? isQT3File_ : CreatedFrom != fvPreview;
  return templateText ? Tr("dsComprRepFilter", "Compressed report (*.qt3)|*.qt3")
                      : Tr("clComprPreparedRepFilter", "Compressed prepared report (*.qv3)|*.qv3");
}

void TqpxSaveToCompressedFilter::TakeDefaultExt() {
  FilterString = GetFilterString();
  // The mask after the first "|*" becomes the extension; for example, "Compressed prepared report
  // (*.qv3)|*.qv3" gives ".qv3".
  auto p = FilterString.find("|*");
  if (p != std::string::npos) DefaultExt = FilterString.substr(p + 2);
}

void TqpxSaveToCompressedFilter::SetIsQT3File(bool value) {
  isQT3File_ = value;
  isQT3Chosen_ = true;
  TakeDefaultExt();
}

void TqpxSaveToCompressedFilter::AssignFilter(const TqpxCustomIOTransport& source) {
  // After another transport's settings are copied, the filter string and extension are recomputed
  // from this transport's own state.
  TqpxIOTransportFile::AssignFilter(source);
  TakeDefaultExt();
}

bool TqpxSaveToCompressedFilter::OpenFilter() {
  if (Report) Report->ReportOptions().Compressed = true;
  return true;
}

}  // namespace qpx
