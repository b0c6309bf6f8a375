#pragma once
// Loads, preparations, shows and refreshes asked for while a report is busy are kept as commands and
// run when the current preparation ends. At most one command per kind waits: a newer one replaces it.
// Commands run in the order of their class names (load from a transport, from a file, from a
// stream, prepare, refresh, show).
#include <memory>
#include <string>
#include <vector>

#include "core/report/ReportOptions.h"

namespace qpx {

class TqpxReport;

class TqpxDelayedCommand {
public:
  virtual ~TqpxDelayedCommand() = default;
  virtual std::string_view ClassName() const = 0;
  virtual void Run(TqpxReport& report) = 0;
};

class TqpxLoadFromFileCommand : public TqpxDelayedCommand {
public:
  TqpxLoadFromFileCommand(std::string fileName, bool raiseIfMissing)
      : FileName(std::move(fileName)), RaiseIfMissing(raiseIfMissing) {}
  std::string_view ClassName() const override { return "TqpxLoadFromFileCommand"; }
  void Run(TqpxReport& report) override;
  std::string FileName;
  bool RaiseIfMissing;
};

class TqpxLoadFromStreamCommand : public TqpxDelayedCommand {
public:
  // A copy of the stream from its position to its end.
  explicit TqpxLoadFromStreamCommand(std::string data) : Data(std::move(data)) {}
  std::string_view ClassName() const override { return "TqpxLoadFromStreamCommand"; }
  void Run(TqpxReport& report) override;
  std::string Data;
};

// Prepare, show and refresh carry the engine options of the moment they were asked for.
class TqpxEngineCommand : public TqpxDelayedCommand {
public:
  TqpxEngineCommand(bool clearLast, const TqpxEngineOptions& options) : ClearLast(clearLast) {
    Options.Assign(options);
    Options.AssignThreadProps(options);
  }
  bool ClearLast;
  TqpxEngineOptions Options;

protected:
  void RestoreOptions(TqpxReport& report);
};

class TqpxPrepareReportCommand : public TqpxEngineCommand {
public:
  using TqpxEngineCommand::TqpxEngineCommand;
  std::string_view ClassName() const override { return "TqpxPrepareReportCommand"; }
  void Run(TqpxReport& report) override;
};

class TqpxShowReportCommand : public TqpxEngineCommand {
public:
  using TqpxEngineCommand::TqpxEngineCommand;
  std::string_view ClassName() const override { return "TqpxShowReportCommand"; }
  void Run(TqpxReport& report) override;
};

class TqpxRefreshReportCommand : public TqpxEngineCommand {
public:
  using TqpxEngineCommand::TqpxEngineCommand;
  std::string_view ClassName() const override { return "TqpxRefreshReportCommand"; }
  void Run(TqpxReport& report) override;
};

class TqpxDelayedCommandManager {
public:
  // Ignored while the manager runs its commands; otherwise replaces a waiting command of its kind.
  void AddCommand(std::shared_ptr<TqpxDelayedCommand> command);
  // Runs and removes the first command until none is left.
  void RunAll(TqpxReport& report);
  bool Running() const noexcept { return running_; }
  bool Empty() const noexcept { return commands_.empty(); }
  // Class names of the waiting commands, in running order.
  std::vector<std::string> Pending() const;
  void Clear() noexcept { commands_.clear(); }

private:
  std::vector<std::shared_ptr<TqpxDelayedCommand>> commands_;
  bool running_ = false;
};

}  // namespace qpx
