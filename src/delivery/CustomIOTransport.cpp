/*
 * Implements the transport base and its process-wide registry. Each transport keeps a tree of
 * nodes under root_ with a current container. Names go through SplitTransportPath to nodes, which
 * are created where asked, with DoCreateNodeContainer making the real folders. GetStream stores
 * the stream made by DoCreateStream on a file node. FreeStream, CloseAllStreams and replacing a
 * stream go through FinishStream, which commits writing streams unless the transfer failed.
 * Temporary and staging filters are made on first use by a replaceable maker; staged streams are
 * created in the internal filter's folder but owned by this tree.
 */
#include "delivery/CustomIOTransport.h"

#include <algorithm>
#include <filesystem>

#include "delivery/IOTransportFile.h"

namespace qpx {

namespace {

// Function-local statics, so the maker and its lock exist from first use regardless of static
// initialisation order.
std::mutex& TempClassMutex() {
  static std::mutex m;
  return m;
}

TqpxTransportMaker& TempClass() {
  static TqpxTransportMaker maker;
  return maker;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string BaseName(const std::string& path) {
  auto p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

// An empty maker brings back the default file transport in MakeTempTransport.
void SetDefaultTempTransportClass(TqpxTransportMaker maker) {
  std::lock_guard lock(TempClassMutex());
  TempClass() = std::move(maker);
}

// The maker is copied under the lock and called after it is released, so a maker that calls
// SetDefaultTempTransportClass does not deadlock on the non-recursive mutex.
std::unique_ptr<TqpxCustomIOTransport> MakeTempTransport() {
  TqpxTransportMaker maker;
  {
    std::lock_guard lock(TempClassMutex());
    maker = TempClass();
  }
  if (maker) return maker();
  return TqpxCustomIOTransport::CreateNoRegister<TqpxIOTransportFile>();
}

// ---- registry -------------------------------------------------------------------------------------

TqpxIOTransportsCollection& TqpxIOTransportsCollection::Instance() {
  static TqpxIOTransportsCollection list;
  return list;
}

// Null and already listed transports are ignored, so a transport is listed at most once;
// registered_ is set under the same lock.
void TqpxIOTransportsCollection::Add(TqpxCustomIOTransport* t) {
  std::lock_guard lock(mutex_);
  if (!t || std::find(items_.begin(), items_.end(), t) != items_.end()) return;
  items_.push_back(t);
  t->registered_ = true;
}

// Erases every occurrence; registered_ is cleared even when the transport was not listed.
void TqpxIOTransportsCollection::Remove(TqpxCustomIOTransport* t) {
  std::lock_guard lock(mutex_);
  items_.erase(std::remove(items_.begin(), items_.end(), t), items_.end());
  if (t) t->registered_ = false;
}

int TqpxIOTransportsCollection::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(items_.size());
}

bool TqpxIOTransportsCollection::Contains(const TqpxCustomIOTransport* t) const {
  std::lock_guard lock(mutex_);
  return std::find(items_.begin(), items_.end(), t) != items_.end();
}

std::vector<TqpxCustomIOTransport*> TqpxIOTransportsCollection::Snapshot() const {
  std::lock_guard lock(mutex_);
  return items_;
}

// Iterates over a copy, so `fn` may Add or Remove on the same thread (the mutex is recursive)
// without invalidating the loop; other threads wait until it returns.
void TqpxIOTransportsCollection::ForEachOffered(TqpxFilterVisibleState state,
                                                const std::function<void(TqpxCustomIOTransport&)>& fn) {
  std::lock_guard lock(mutex_);
  std::vector<TqpxCustomIOTransport*> items = items_;
  for (TqpxCustomIOTransport* t : items)
    if (VisibilityHas(t->GetVisibility(), state)) fn(*t);
}

std::vector<std::string> TqpxIOTransportsCollection::Offered(TqpxFilterVisibleState state) {
  std::vector<std::string> out;
  ForEachOffered(state, [&](TqpxCustomIOTransport& t) { out.push_back(t.GetDescription()); });
  return out;
}

// ---- the transport --------------------------------------------------------------------------------

TqpxCustomIOTransport::TqpxCustomIOTransport() : root_(std::make_unique<TqpxNode>()) {
  // The current container starts at the root, so relative names resolve from the base until
  // SetCurrentContainer or CreateContainer moves it.
  current_ = root_.get();
  FilterAccess = faRead;
}

// Leaves the list first; the node handlers are then cleared and both private folders freed before
// the members, root_ among them, are destroyed.
TqpxCustomIOTransport::~TqpxCustomIOTransport() {
  Unregister();
  root_->OnAddItem = nullptr;
  root_->OnRemoveItem = nullptr;
  if (internalFilter_) internalFilter_->FreeTempContainer();
  if (tempFilter_) tempFilter_->FreeTempContainer();
}

void TqpxCustomIOTransport::Unregister() noexcept {
  TqpxIOTransportsCollection::Instance().Remove(this);
}

void TqpxCustomIOTransport::Register() {
  if (!noRegister_) TqpxIOTransportsCollection::Instance().Add(this);
}

// The defaults accept every container and open no stream; transport classes override them.
bool TqpxCustomIOTransport::DoCreateNodeContainer(TqpxNode&) { return true; }
bool TqpxCustomIOTransport::DoDeleteNodeContainer(TqpxNode&) { return true; }
std::unique_ptr<Stream> TqpxCustomIOTransport::DoCreateStream(const std::string&, const std::string&) {
  return nullptr;
}

// For example, FileName "out.pdf" with BasePath "/tmp/x" gives "/tmp/x/out.pdf", while
// "docs/out.pdf" or an empty BasePath returns FileName unchanged.
std::string TqpxCustomIOTransport::MainPath() const {
  // A bare name lies in the base folder; a name with a folder is taken as it stands.
  std::filesystem::path f(FileName);
  if (f.has_parent_path() || BasePath.empty()) return FileName;
  return (std::filesystem::path(BasePath) / f).string();
}

bool TqpxCustomIOTransport::IsMainName(const std::string& name) const {
  // The emptiness check keeps an empty FileName from letting the base folder's own path count as
  // the main file.
  return name.empty() || name == FileName || (!FileName.empty() && name == MainPath());
}

// Trailing separators are trimmed from the base, except a lone one: base "/out//" with "a/b.txt"
// gives "/out/a/b.txt", and base "/" gives "/a/b.txt" rather than "//a/b.txt".
std::string TqpxCustomIOTransport::FullPathOf(const TqpxNode& node) const {
  std::string rel = node.RelativePath('/');
  if (BasePath.empty()) return rel;
  std::string base = BasePath;
  while (base.size() > 1 && IsSep(base.back())) base.pop_back();
  if (rel.empty()) return base;
  return base == "/" ? "/" + rel : base + "/" + rel;
}

TqpxNode* TqpxCustomIOTransport::PathToNode(const std::string& path, bool create, bool isFile) {
  if (path.empty()) return root_.get();
  // Mirrors the path into the staging tree first; the node found there is not used.
  if (internalFilter_) internalFilter_->PathToNode(path, create, isFile);
  bool fromBase = false;
  auto pieces = SplitTransportPath(path, BasePath, isFile, &fromBase);
  if (!pieces) return nullptr;
  if (pieces->empty()) return root_.get();
  // Names given with the base start at the root; others at the current container.
  TqpxNode* node = fromBase ? root_.get() : current_;
  // With `create`, every missing piece but the last becomes a folder, and the last is a folder
  // only when !isFile: "a/b/c.txt" adds folders a and b and file c.txt. A folder whose container
  // is refused or throws is removed again; folders added earlier in the same call stay.
  for (std::size_t i = 0; i < pieces->size(); ++i) {
    const std::string& piece = (*pieces)[i];
    TqpxNode* child = node->Find(piece);
    if (!child) {
      if (!create) return nullptr;
      bool folder = i + 1 < pieces->size() || !isFile;
      child = node->Add(piece, nullptr, folder);
      if (folder) {
        bool ok = false;
        try {
          ok = DoCreateNodeContainer(*child);
        } catch (...) {
          node->RemoveNode(child);
          throw;
        }
        if (!ok) {
          node->RemoveNode(child);
          return nullptr;
        }
      }
    }
    node = child;
  }
  return node;
}

// The main name is added whole at the root, because it may lie outside the base; any other name is
// created below the base, and a name that resolves to the base itself is refused.
Stream* TqpxCustomIOTransport::GetStream(const std::string& fileName) {
  std::string name = fileName.empty() ? FileName : fileName;
  TqpxNode* node = nullptr;
  std::string full;
  if (IsMainName(fileName)) {
    // The main file the user chose: it may lie anywhere, so it is not cut into pieces.
    full = MainPath();
    if (full.empty() || HasControlChars(full)) throw EIOTransportError("SStreamError", UnableToParsePathText(name));
    node = root_->Add(full, nullptr, false);
  } else {
    node = PathToNode(name, true, true);
    if (!node || node == root_.get()) throw EIOTransportError("SStreamError", UnableToParsePathText(name));
    full = FullPathOf(*node);
  }
  // An existing stream is handed back when it was opened with the same access, or always when this
  // transport does not free streams.
  if (Stream* have = node->ObjectData(); have && (node->FilterAccess == FilterAccess || !FreeStreamsOnFree))
    return have;
  // A stream opened with the other access is finished, and committed if it writes, before it is
  // freed and replaced.
  if (node->ObjectData()) {
    FinishStream(*node);
    node->FreeObject();
  }
  std::unique_ptr<Stream> s = DoCreateStream(full, BaseName(name));
  // The full path becomes the node's original name, which CopyStreamsNames, LoadClosedStreams and
  // NoteWritten work from.
  node->SetOriginalName(full);
  node->FilterAccess = FilterAccess;
  Stream* raw = s.release();
  node->SetObjectData(raw);
  if (!node->OwnObject) {
    // The node did not take it: nobody else will, so it must not leak.
    node->OwnObject = true;
    node->ReleaseObject();
    node->SetObjectData(raw);
  }
  return raw;
}

void TqpxCustomIOTransport::FinishStream(TqpxNode& node) {
  auto* ts = dynamic_cast<TqpxTransportStream*>(node.ObjectData());
  // Readers, non-transport streams and streams of a failed transfer are not committed, so freeing
  // them leaves the previous file in place; a Commit that throws skips NoteWritten.
  if (!ts || !ts->Writes() || Failed()) return;
  ts->Commit();
  NoteWritten(node.OriginalName());
}

void TqpxCustomIOTransport::FreeStream(Stream* stream, const std::string&) {
  if (!stream) return;
  TqpxNode* node = root_->Find(stream, true);
  if (node && node->ObjectData()) {
    // The guard frees the stream even when Commit throws.
    struct Free {
      TqpxNode* n;
      ~Free() { n->FreeObject(); }
    } free{node};
    FinishStream(*node);
  }
  // A staged stream is owned by this tree and already freed above, so the staging node only
  // releases its pointer.
  if (internalFilter_)
    if (TqpxNode* inner = internalFilter_->root_->Find(stream, true)) inner->ReleaseObject();
}

void TqpxCustomIOTransport::CloseAllStreams() {
  if (!FreeStreamsOnFree) return;
  // Nodes are collected first and finished afterwards, so the walk does not run while streams are
  // being freed; a Commit that throws ends the loop, leaving later nodes with their streams.
  std::vector<TqpxNode*> open;
  root_->ForEach([&](TqpxNode& n) {
    if (n.ObjectData()) open.push_back(&n);
  });
  for (TqpxNode* n : open) {
    struct Free {
      TqpxNode* n;
      ~Free() { n->FreeObject(); }
    } free{n};
    FinishStream(*n);
  }
}

void TqpxCustomIOTransport::CloseFilter() {
  if (internalFilter_) {
    internalFilter_->FreeTempContainer();
    internalFilter_.reset();
  }
  if (tempFilter_) {
    tempFilter_->FreeTempContainer();
    tempFilter_.reset();
  }
  // Streams never given back belong to an unfinished transfer: discarded, not put in place.
  root_->Clear();
  // Clear drops every node, so current_ must go back to the root or it would point into freed
  // nodes.
  current_ = root_.get();
  ResetTransfer();
}

bool TqpxCustomIOTransport::CreateContainer(const std::string& path, bool setCurrent) {
  if (path.empty()) return DoCreateNodeContainer(*root_);
  std::string p = path;
  while (p.size() > 1 && IsSep(p.back())) p.pop_back();
  auto cut = p.find_last_of("\\/");
  std::string parentPath = cut == std::string::npos ? std::string() : p.substr(0, cut);
  std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
  // The new name is checked alone, with no base, so it must be exactly one valid piece.
  auto checked = SplitTransportPath(name, {}, false);
  if (!checked || checked->size() != 1) throw EIOTransportError("SStreamError", UnableToParsePathText(path));
  // The parent must already exist: it is resolved without creating, and a bare name goes into the
  // current container.
  TqpxNode* parent = parentPath.empty() ? current_ : PathToNode(parentPath, false, false);
  if (!parent) throw EIOTransportError("SStreamError", UnableToParsePathText(path));
  // An existing container counts as success and is only selected when `setCurrent`.
  if (TqpxNode* have = parent->Find(name)) {
    if (setCurrent) current_ = have;
    return true;
  }
  TqpxNode* child = parent->Add(name, nullptr, true);
  bool ok = false;
  try {
    ok = DoCreateNodeContainer(*child);
  } catch (...) {
    parent->RemoveNode(child);
    throw;
  }
  if (!ok) {
    parent->RemoveNode(child);
    return false;
  }
  if (setCurrent) current_ = child;
  return true;
}

void TqpxCustomIOTransport::DeleteContainer(const std::string& name) {
  TqpxNode* node = current_->Find(name);
  // Only children of the current container can be deleted; a refused deletion leaves the node in
  // the tree.
  if (!node || !DoDeleteNodeContainer(*node)) return;
  for (TqpxNode* n = current_; n; n = n->Parent())
    if (n == node) current_ = node->Parent();
  current_->RemoveNode(node);
}

bool TqpxCustomIOTransport::SetCurrentContainer(const std::string& path) {
  if (path.empty()) {
    current_ = root_.get();
    return true;
  }
  // Only existing nodes are walked, so nothing is created, and a missing piece leaves the current
  // container as it was.
  auto pieces = SplitTransportPath(path, BasePath, false);
  if (!pieces) return false;
  TqpxNode* node = current_;
  for (const auto& piece : *pieces) {
    node = node->Find(piece);
    if (!node) return false;
  }
  current_ = node;
  return true;
}

TqpxNode* TqpxCustomIOTransport::GetFileNode() {
  TqpxNode* found = nullptr;
  root_->ForEach([&](TqpxNode& n) {
    // The first file node in walk order; nullptr when the tree holds none.
    if (!found && n.IsFile()) found = &n;
  });
  return found;
}

void TqpxCustomIOTransport::CopyStreamsNames(std::vector<std::string>& list, bool openedOnly) {
  root_->ForEach([&](TqpxNode& n) {
    // Appends to `list` without clearing it.
    if (n.IsFile() && !n.OriginalName().empty() && (!openedOnly || n.ObjectData())) list.push_back(n.OriginalName());
  });
}

void TqpxCustomIOTransport::LoadStreamsList(std::vector<std::pair<std::string, Stream*>>& list) {
  root_->ForEach([&](TqpxNode& n) {
    if (n.ObjectData()) list.emplace_back(n.OriginalName(), n.ObjectData());
  });
}

void TqpxCustomIOTransport::LoadClosedStreams() {
  std::vector<TqpxNode*> closed;
  root_->ForEach([&](TqpxNode& n) {
    if (n.IsFile() && !n.ObjectData() && !n.OriginalName().empty()) closed.push_back(&n);
  });
  // FilterAccess is faRead while the streams are made and is restored by the guard, also when
  // DoCreateStream throws.
  TqpxFilterAccess saved = FilterAccess;
  FilterAccess = faRead;
  struct Restore {
    TqpxFilterAccess& a;
    TqpxFilterAccess v;
    ~Restore() { a = v; }
  } restore{FilterAccess, saved};
  for (TqpxNode* n : closed) {
    std::unique_ptr<Stream> s = DoCreateStream(n->OriginalName(), BaseName(n->OriginalName()));
    n->FilterAccess = faRead;
    n->SetObjectData(s.release());
  }
}

TqpxCustomIOTransport& TqpxCustomIOTransport::TempFilter() {
  if (!tempFilter_) {
    tempFilter_ = MakeTempTransport();
    // The temporary filter takes this transport's access; the internal filter below always writes.
    tempFilter_->FilterAccess = FilterAccess;
    tempFilter_->CreateTempContainer();
  }
  return *tempFilter_;
}

TqpxCustomIOTransport& TqpxCustomIOTransport::InternalFilter() {
  if (!internalFilter_) {
    internalFilter_ = MakeTempTransport();
    internalFilter_->FilterAccess = faWrite;
    internalFilter_->CreateTempContainer();
  }
  return *internalFilter_;
}

Stream* TqpxCustomIOTransport::GetStagedStream(const std::string& relativeName) {
  TqpxCustomIOTransport& inner = InternalFilter();
  // The name is checked with no base, so it must be relative and name a file.
  auto pieces = SplitTransportPath(relativeName, {}, true);
  if (!pieces || pieces->empty()) throw EIOTransportError("SStreamError", UnableToParsePathText(relativeName));
  // Prefixing the internal filter's base makes the name resolve from that filter's root; either
  // separator works, since pieces are cut at both.
  Stream* s = inner.GetStream(inner.BasePath + "\\" + relativeName);
  // This transport's tree owns it from now on; the staging tree only remembers where it is.
  TqpxNode* innerNode = inner.root_->Find(s, true);
  // The tree here only mirrors the staged names: no real folders are made for it.
  TqpxNode* node = root_.get();
  for (std::size_t i = 0; i < pieces->size(); ++i) node = node->Add((*pieces)[i], nullptr, i + 1 < pieces->size());
  if (innerNode) {
    std::string original = innerNode->OriginalName();
    // The staging node gives up ownership but keeps the pointer, so FreeStream can still find it
    // there and only release it.
    innerNode->ReleaseObject();
    innerNode->OwnObject = false;
    innerNode->SetObjectData(s);
    // The mirrored node takes the staged file's real path as its original name; it gets none when
    // the staging node is not found.
    node->SetOriginalName(original);
  }
  node->FilterAccess = faWrite;
  node->SetObjectData(s);
  return s;
}

void TqpxCustomIOTransport::AssignFilter(const TqpxCustomIOTransport& source) {
  // Only the report and dialog settings are copied; BasePath and the tree are not.
  Report = source.Report;
  ShowDialog = source.ShowDialog;
  OverwritePrompt = source.OverwritePrompt;
  DefaultPath = source.DefaultPath;
  FileName = source.FileName;
  DefaultExt = source.DefaultExt;
  ExtDescription = source.ExtDescription;
}

std::unique_ptr<TqpxCustomIOTransport> TqpxCustomIOTransport::CreateFilterClone(TqpxFilterVisibleState createdFrom) {
  std::unique_ptr<TqpxCustomIOTransport> clone = NewInstance();
  clone->noRegister_ = true;
  clone->CreatedFrom = createdFrom;
  clone->AssignFilter(*this);
  clone->AssignSharedProperties(*this);
  // A clone of an unregistered clone points at that clone's own original, so every clone chain
  // leads back to the registered transport.
  clone->originalCopy_ = ObjectRef(registered_ ? this : OriginalCopy());
  return clone;
}

}  // namespace qpx
