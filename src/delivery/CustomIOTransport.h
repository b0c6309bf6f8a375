#pragma once
// The transport base of the delivery layer: the container tree of one transfer, names resolved
// below the base folder, streams handed out and taken back, temporary and staging containers, and
// the process-wide list of registered transports that dialogs offer.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/report/IOTransport.h"
#include "delivery/ConfinedFiles.h"
#include "delivery/Node.h"

namespace qpx {

enum TqpxFilterVisibleState {
  fvDesigner,
  fvPreview,
  fvExport,
  fvDesignerFileFilter,
  fvPreviewFileFilter,
  fvExportFileFilter,
  fvOther
};
// A set of TqpxFilterVisibleState, one bit per state.
using TqpxFilterVisibility = unsigned;
constexpr TqpxFilterVisibility VisibilityOf(TqpxFilterVisibleState s) noexcept { return 1u << s; }
constexpr bool VisibilityHas(TqpxFilterVisibility v, TqpxFilterVisibleState s) noexcept {
  return (v & VisibilityOf(s)) != 0;
}
constexpr TqpxFilterVisibility kDefaultVisibility =
    VisibilityOf(fvDesigner) | VisibilityOf(fvPreview) | VisibilityOf(fvExport);

enum TqpxSupportedStream : unsigned { tsIORead = 1, tsIOWrite = 2 };

class TqpxCustomIOTransport : public TqpxIOTransportBase {
public:
  ~TqpxCustomIOTransport() override;
  std::string_view ClassName() const override { return "TqpxCustomIOTransport"; }

  // A new instance entered in the global list (once), or one that is never listed.
  template <class T>
  static std::unique_ptr<T> Create() {
    auto t = std::make_unique<T>();
    t->Register();
    return t;
  }
  template <class T>
  static std::unique_ptr<T> CreateNoRegister() {
    auto t = std::make_unique<T>();
    t->noRegister_ = true;
    return t;
  }
  // An unregistered instance of the same class; every transport class answers with its own.
  virtual std::unique_ptr<TqpxCustomIOTransport> NewInstance() const = 0;

  // ---- fields ----
  TqpxFilterVisibleState CreatedFrom = fvOther;
  bool FreeStreamsOnFree = true;  // the transport frees the streams it handed out
  bool ClosedLoadLock = false;
  unsigned SupportedStreams = tsIORead | tsIOWrite;
  bool NoRegister() const noexcept { return noRegister_; }
  // The registered instance this one was cloned from (nullptr when gone or none).
  TqpxCustomIOTransport* OriginalCopy() const { return originalCopy_.As<TqpxCustomIOTransport>(); }

  // ---- virtual operations, in slot order ----
  virtual std::string GetFilterString() { return FilterString; }
  virtual TqpxFilterVisibility GetVisibility() { return visibility_; }
  virtual void SetVisibility(TqpxFilterVisibility v) { visibility_ = v; }
  // Makes the real folder of a new container node; false refuses the node.
  virtual bool DoCreateNodeContainer(TqpxNode& node);
  virtual bool DoDeleteNodeContainer(TqpxNode& node);
  // Opens the real stream of a file (nullptr: none).
  virtual std::unique_ptr<Stream> DoCreateStream(const std::string& fullPath, const std::string& fileName);
  virtual void CreateTempContainer() {}
  virtual void FreeTempContainer() {}
  Stream* GetStream(const std::string& fileName = {}) override;
  void FreeStream(Stream* stream, const std::string& fileName = {}) override;
  virtual bool AllInOneContainer() { return false; }
  bool OpenFilter() override { return true; }
  void CloseFilter() override;
  virtual void AssignFilter(const TqpxCustomIOTransport& source);
  virtual void AssignSharedProperties(const TqpxCustomIOTransport& source) { (void)source; }
  virtual std::string GetDescription() const { return {}; }

  // ---- the tree ----
  TqpxNode& RootNode() noexcept { return *root_; }
  // Resolves a name to its node (Algorithm of the path); nullptr when refused or missing.
  TqpxNode* PathToNode(const std::string& path, bool create, bool isFile);
  // Adds the container `path` (its parent must exist); false when refused.
  bool CreateContainer(const std::string& path, bool setCurrent = false);
  void DeleteContainer(const std::string& name);
  TqpxNode& CurrentContainer() noexcept { return *current_; }
  // Selects the container at `path` below the current one (empty: the root); false when missing.
  bool SetCurrentContainer(const std::string& path);
  TqpxNode* GetFileNode();
  // Original names of the file nodes (only those holding a stream with `openedOnly`).
  void CopyStreamsNames(std::vector<std::string>& list, bool openedOnly);
  // The file nodes holding a stream: (original name, stream).
  void LoadStreamsList(std::vector<std::pair<std::string, Stream*>>& list);
  // Reopens, for reading, every file node that holds no stream.
  void LoadClosedStreams();
  // Gives every stream back (written files are put in place) and keeps the nodes.
  void CloseAllStreams();

  // A temporary file transport with its own private folder, made on first use.
  TqpxCustomIOTransport& TempFilter();
  bool HasTempFilter() const noexcept { return tempFilter_ != nullptr; }
  // Staging of transports that deliver elsewhere: a stream `relativeName` in the internal
  // filter's private folder, handed out (and owned) by this transport's tree.
  TqpxCustomIOTransport& InternalFilter();
  bool HasInternalFilter() const noexcept { return internalFilter_ != nullptr; }
  Stream* GetStagedStream(const std::string& relativeName);

  // An unregistered copy of the same class made for `createdFrom`, with this one's settings.
  std::unique_ptr<TqpxCustomIOTransport> CreateFilterClone(TqpxFilterVisibleState createdFrom);
  std::unique_ptr<TqpxIOTransportBase> CloneTransport() override { return CreateFilterClone(CreatedFrom); }

  // The path a name of this transport is opened under: the main file itself (when `name` is empty
  // or FileName), else BasePath joined with the pieces below it.
  std::string MainPath() const;
  bool IsMainName(const std::string& name) const;

protected:
  TqpxCustomIOTransport();
  void Register();
  // Leaves the global list; every transport class calls it first in its destructor, so that no
  // walk of the list reaches an instance that is being torn down.
  void Unregister() noexcept;
  // Puts a freed write stream in place (unless the transfer failed) and notes it.
  void FinishStream(TqpxNode& node);
  std::string FullPathOf(const TqpxNode& node) const;

private:
  friend class TqpxIOTransportsCollection;
  std::unique_ptr<TqpxNode> root_;
  TqpxNode* current_ = nullptr;
  TqpxFilterVisibility visibility_ = kDefaultVisibility;
  bool noRegister_ = false;
  bool registered_ = false;
  ObjectRef originalCopy_;
  std::unique_ptr<TqpxCustomIOTransport> tempFilter_;
  std::unique_ptr<TqpxCustomIOTransport> internalFilter_;
};

// Helper for the transport classes: their NewInstance.
template <class Derived, class Base>
class TqpxTransportClass : public Base {
public:
  std::unique_ptr<TqpxCustomIOTransport> NewInstance() const override { return std::make_unique<Derived>(); }
};

// The process-wide ordered list of registered transports. Exports on worker threads create
// transports too, so every access takes the lock.
class TqpxIOTransportsCollection {
public:
  static TqpxIOTransportsCollection& Instance();
  // Lists the transport once.
  void Add(TqpxCustomIOTransport* t);
  void Remove(TqpxCustomIOTransport* t);
  int Count() const;
  bool Contains(const TqpxCustomIOTransport* t) const;
  std::vector<TqpxCustomIOTransport*> Snapshot() const;
  // Calls `fn` under the lock for every transport offered in `state`, in list order.
  void ForEachOffered(TqpxFilterVisibleState state, const std::function<void(TqpxCustomIOTransport&)>& fn);
  // Descriptions of the transports offered in `state`, in list order.
  std::vector<std::string> Offered(TqpxFilterVisibleState state);

private:
  mutable std::recursive_mutex mutex_;
  std::vector<TqpxCustomIOTransport*> items_;
};

// The class of the temporary and staging filters (the file transport unless set).
using TqpxTransportMaker = std::function<std::unique_ptr<TqpxCustomIOTransport>()>;
void SetDefaultTempTransportClass(TqpxTransportMaker maker);
std::unique_ptr<TqpxCustomIOTransport> MakeTempTransport();

}  // namespace qpx
