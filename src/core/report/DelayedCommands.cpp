/*
 * Runs the report commands that have been put off, keeping them in a vector sorted by class name
 * with at most one per class name. AddCommand drops any waiting command of the same class and
 * inserts the new one at its sorted place. RunAll takes and runs the front command until the
 * vector is empty. While RunAll runs, the running_ flag makes further RunAll and AddCommand calls
 * return at once.
 */
#include "core/report/DelayedCommands.h"

#include <algorithm>

#include "core/report/Report.h"

namespace qpx {

void TqpxLoadFromFileCommand::Run(TqpxReport& report) { report.LoadFromFile(FileName, RaiseIfMissing); }

void TqpxLoadFromStreamCommand::Run(TqpxReport& report) {
  MemoryStream s(Data);
  report.LoadFromStream(s);
}

void TqpxEngineCommand::RestoreOptions(TqpxReport& report) {
  report.EngineOptions().Assign(Options);
  report.EngineOptions().AssignThreadProps(Options);
}

void TqpxPrepareReportCommand::Run(TqpxReport& report) {
  RestoreOptions(report);
  report.PrepareReport(ClearLast);
}

void TqpxShowReportCommand::Run(TqpxReport& report) {
  RestoreOptions(report);
  report.ShowReport(ClearLast);
}

void TqpxRefreshReportCommand::Run(TqpxReport& report) {
  RestoreOptions(report);
  report.RefreshActivePreviewedReport();
}

void TqpxDelayedCommandManager::AddCommand(std::shared_ptr<TqpxDelayedCommand> command) {
  if (running_ || !command) return;
  // A waiting command of the same class is removed, so the newer command and the options it
  // carries replace it.
  auto same = std::find_if(commands_.begin(), commands_.end(),
                           [&](const auto& c) { return c->ClassName() == command->ClassName(); });
  if (same != commands_.end()) commands_.erase(same);
  // upper_bound keeps the vector sorted by class name.
  auto pos = std::upper_bound(commands_.begin(), commands_.end(), command,
                              [](const auto& a, const auto& b) { return a->ClassName() < b->ClassName(); });
  commands_.insert(pos, std::move(command));
}

void TqpxDelayedCommandManager::RunAll(TqpxReport& report) {
  if (running_) return;
  running_ = true;
  // The guard clears running_ even if a command's Run throws, so later calls are not shut out.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{running_};
  while (!commands_.empty()) {
    // The command is copied out and erased before it runs, and the shared_ptr copy keeps it alive
    // during Run.
    std::shared_ptr<TqpxDelayedCommand> first = commands_.front();
    commands_.erase(commands_.begin());
    first->Run(report);
  }
}

std::vector<std::string> TqpxDelayedCommandManager::Pending() const {
  std::vector<std::string> out;
  for (const auto& c : commands_) out.emplace_back(c->ClassName());
  return out;
}

}  // namespace qpx
