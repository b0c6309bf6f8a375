#pragma once
// Delivery transports as the report, the prepared-pages store and the exports see them. The
// transports themselves (file, file dialog, compressed save, mail) live in a higher layer, which
// registers the plain-file and file-dialog kinds at start-up; this layer only calls them in the
// order of one transfer: OpenFilter, GetStream, DoFilterProcessStream, FreeStream, CloseFilter.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/report/DelayedCommands.h"
#include "meta/Object.h"
#include "platform/Stream.h"

namespace qpx {

class TqpxCustomPreviewPages;
class TqpxReport;

enum TqpxFilterAccess { faRead, faWrite };

class TqpxIOTransportBase : public Object {
public:
  ~TqpxIOTransportBase() override = default;

  TqpxReport* Report = nullptr;
  bool ShowDialog = true;
  bool OverwritePrompt = false;
  std::string DefaultPath;
  std::string BasePath;
  std::string FileName;
  std::string DefaultExt;
  std::string ExtDescription;
  std::string FilterString;
  TqpxFilterAccess FilterAccess = faRead;

  // False cancels the transfer before any stream is asked for.
  virtual bool OpenFilter() = 0;
  // Ends the transfer in every case, also after an error; streams still open are discarded.
  virtual void CloseFilter() = 0;
  // The stream of a file of the transfer (empty: the main file, FileName).
  virtual Stream* GetStream(const std::string& fileName = {}) = 0;
  // Gives the stream back; a written file is in place once this returns (unless the transfer
  // was marked failed).
  virtual void FreeStream(Stream* stream, const std::string& fileName = {}) = 0;
  // True when the transport read or wrote `processing` itself, so the caller skips its own I/O.
  virtual bool DoFilterProcessStream(Stream& stream, Object* processing) {
    (void)stream;
    (void)processing;
    return false;
  }
  // Says that the data of this transfer is incomplete: written files are not put in place, so the
  // previous targets stay as they were.
  void TransferFailed() noexcept { failed_ = true; }
  bool Failed() const noexcept { return failed_; }
  // The targets this transfer put in place, in order (what "open after export" may open).
  const std::vector<std::string>& WrittenFiles() const noexcept { return written_; }
  // An unregistered copy with the same settings (kept by a delayed load).
  virtual std::unique_ptr<TqpxIOTransportBase> CloneTransport() = 0;

protected:
  void ResetTransfer() noexcept {
    failed_ = false;
    written_.clear();
  }
  void NoteWritten(const std::string& path) { written_.push_back(path); }

private:
  bool failed_ = false;
  std::vector<std::string> written_;
};

// The transport kinds the report and the exports make for themselves.
enum TqpxIOTransportKind { tkFile, tkFileDialog };
using TqpxIOTransportFactory = std::function<std::unique_ptr<TqpxIOTransportBase>()>;
// Registered once at start-up by the delivery layer; an empty function removes a kind.
void RegisterIOTransportKind(TqpxIOTransportKind kind, TqpxIOTransportFactory factory);
bool HasIOTransportKind(TqpxIOTransportKind kind);
// A new unregistered transport of that kind, or nullptr when none is registered.
std::unique_ptr<TqpxIOTransportBase> MakeIOTransport(TqpxIOTransportKind kind);

// A load through a transport asked for while the report was busy: a copy of the transport and the
// file name. It sorts first among the delayed commands.
class TqpxLoadFromCommand : public TqpxDelayedCommand {
public:
  TqpxLoadFromCommand(std::unique_ptr<TqpxIOTransportBase> transport, std::string fileName)
      : Transport(std::move(transport)), FileName(std::move(fileName)) {}
  std::string_view ClassName() const override { return "TqpxLoadFromCommand"; }
  void Run(TqpxReport& report) override;
  std::unique_ptr<TqpxIOTransportBase> Transport;
  std::string FileName;
};

// Prepared reports through a transport. Saving writes the store's XML, as one gzip member named
// "1.qv3" when the report's Compressed option is on; loading takes the gzip layer off when present.
// False when the transport was cancelled; errors of the store or the file are raised.
bool SavePreviewPagesToFilter(TqpxCustomPreviewPages& pages, TqpxIOTransportBase& transport,
                              const std::string& fileName);
bool LoadPreviewPagesFromFilter(TqpxCustomPreviewPages& pages, TqpxIOTransportBase& transport,
                                const std::string& fileName);

// Opening a produced file with the user's default application; registered by the delivery layer.
using TqpxShellOpenHost = std::function<bool(const std::string& fileName)>;
void RegisterShellOpenHost(TqpxShellOpenHost host);
TqpxShellOpenHost ShellOpenHost();
// "Open after export": opens `fileName`, or directory + name + ".1" + extension when the format
// split its output into numbered parts. Only a file that `transport` wrote in this transfer is
// opened (nothing else the name might point at). False when nothing was opened.
bool OpenAfterExport(const std::string& fileName, const TqpxIOTransportBase& transport);

}  // namespace qpx
