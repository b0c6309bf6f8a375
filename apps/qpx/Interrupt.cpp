#include "Interrupt.h"

#include <atomic>
#include <csignal>

#include "core/report/Report.h"

namespace qpx::cli {

namespace {

std::atomic<TqpxReport*> gTarget{nullptr};
volatile std::sig_atomic_t gInterrupted = 0;

extern "C" void OnInterrupt(int) {
  gInterrupted = 1;
  // A lock-free atomic store: safe in a signal handler; the run sees it at its next check.
  if (TqpxReport* r = gTarget.load()) r->Terminated.store(true);
}

}  // namespace

InterruptGuard::InterruptGuard(TqpxReport& report) {
  gInterrupted = 0;
  gTarget.store(&report);
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &oldInt_);
  sigaction(SIGTERM, &sa, &oldTerm_);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  gTarget.store(nullptr);
}

bool InterruptGuard::Interrupted() { return gInterrupted != 0; }

}  // namespace qpx::cli
