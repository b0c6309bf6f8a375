#pragma once
// Ctrl-C (or SIGTERM) while qpx builds or exports: the report is told to stop at its next check
// instead of the process dying half-way, so nothing partial is left behind.
#include <signal.h>

namespace qpx {
class TqpxReport;
}

namespace qpx::cli {

// Installs the handler for its lifetime and puts the previous ones back afterwards. A command
// holds one from its start, so that a signal during loading is not fatal either; an inner guard
// names the report to stop.
class InterruptGuard {
public:
  InterruptGuard();
  explicit InterruptGuard(TqpxReport& report);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Whether a signal arrived since the latest guard was set up.
  static bool Interrupted();

private:
  void Install();
  struct sigaction oldInt_ {}, oldTerm_ {};
  TqpxReport* previous_ = nullptr;
};

}  // namespace qpx::cli
