#include "Interrupt.h"

#include <atomic>
#include <csignal>

#include "core/report/Report.h"

namespace qpx::cli {

namespace {

std::atomic<TqpxReport*> gTarget{nullptr};
volatile std::sig_atomic_t gInterrupted = 0;
int gDepth = 0;  // guards alive; only the outermost one starts afresh

extern "C" void OnInterrupt(int) {
  gInterrupted = 1;
  // A lock-free atomic store: safe in a signal handler; the run sees it at its next check.
  if (TqpxReport* r = gTarget.load()) r->Terminated.store(true);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  if (gDepth++ == 0) gInterrupted = 0;
  previous_ = gTarget.load();
  Install();
}

InterruptGuard::InterruptGuard(TqpxReport& report) {
  if (gDepth++ == 0) gInterrupted = 0;
  previous_ = gTarget.load();
  gTarget.store(&report);
  // A signal that came while the report was being loaded still stops it.
  if (gInterrupted) report.Terminated.store(true);
  Install();
}

void InterruptGuard::Install() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &oldInt_);
  sigaction(SIGTERM, &sa, &oldTerm_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  gTarget.store(previous_);
  --gDepth;
}

bool InterruptGuard::Interrupted() { return gInterrupted != 0; }

}  // namespace qpx::cli
