/*
 * Records console control events as a request and delays the answer to those that end the process.
 * The handler passes each event to one process-wide object, which sets the request under a lock
 * and, for close, logoff and shutdown, then waits on the hold count. Holds come and go on other
 * threads meanwhile, so the count is atomic.
 */
#include "platform/termination_win32.h"

#include "platform/win32_handle.h"

namespace dupward {
namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  return ConsoleControlRequests::OfThisProcess().Answer(event) ? TRUE : FALSE;
}

}  // namespace

ConsoleControlRequests::ConsoleControlRequests(DWORD run_end_grace_milliseconds,
                                               DWORD hold_grace_milliseconds)
    : run_end_grace_(run_end_grace_milliseconds),
      hold_grace_(hold_grace_milliseconds),
      arrived_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      released_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
  InitializeCriticalSection(&arrivals_);
}

ConsoleControlRequests::~ConsoleControlRequests() {
  DeleteCriticalSection(&arrivals_);
  if (arrived_ != nullptr) CloseHandle(arrived_);
  if (released_ != nullptr) CloseHandle(released_);
}

ConsoleControlRequests& ConsoleControlRequests::OfThisProcess() {
  static ConsoleControlRequests* const requests = [] {
    auto* made = new ConsoleControlRequests();
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    return made;
  }();
  return *requests;
}

void ConsoleControlRequests::Hold() { holds_.fetch_add(1); }

void ConsoleControlRequests::Release() {
  // A failed exchange reloads `holds`, so the test against zero is made afresh and an unmatched
  // release changes nothing. Afterwards `holds` is the count before the decrement: 2 signals
  // nothing, 1 was the outermost.
  int holds = holds_.load();
  while (holds > 0 && !holds_.compare_exchange_weak(holds, holds - 1)) {
  }
  if (holds == 1 && released_ != nullptr) SetEvent(released_);
}

bool ConsoleControlRequests::Answer(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return false;
  }
  {
    // Let go before the waits below, so StartUnlessRequested is not kept out for the whole grace.
    const ArrivalsHeld held(arrivals_);
    requested_.store(true);
    if (arrived_ != nullptr) SetEvent(arrived_);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return true;

  // The process ends once this returns.
  const ULONGLONG start = MonotonicMilliseconds();
  Sleep(run_end_grace_);
  // Counted from `start`: with the defaults 3000 + 1500 = 4500 ms, so a sleep that took 3000
  // leaves at most 1500.
  const ULONGLONG limit = static_cast<ULONGLONG>(run_end_grace_) + hold_grace_;
  // The event may still be signalled from an earlier release, so the count decides after each
  // wake.
  while (holds_.load() > 0) {
    const ULONGLONG waited = MonotonicMilliseconds() - start;
    if (waited >= limit || released_ == nullptr) break;
    WaitForSingleObject(released_, static_cast<DWORD>(limit - waited));
  }
  return true;
}

}  // namespace dupward
