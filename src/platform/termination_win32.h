// Termination requests on Windows: the console control events.
#pragma once

#include <windows.h>

#include <atomic>

namespace dupward {

// After a close, logoff or shutdown event, how long the run is given to end
// by itself before the system is let end the process.  Windows itself ends a
// console program about five seconds after the event.
inline constexpr DWORD kRunEndGraceMilliseconds = 3000;
// How much longer an entry on its way into a file may keep the process from
// being ended after that; only a write that is stuck takes so long.
inline constexpr DWORD kHoldGraceMilliseconds = 1500;

// Console control events taken as termination requests (Env::
// TerminationRequested and its holds).
//
// Ctrl-C and Ctrl-Break are handled: they only set the request, and the run
// goes on to its end.  A close, logoff or shutdown event sets it too, but the
// system ends the process as soon as the handler returns, so the handler
// waits: up to the run-end grace for the run to end by itself (the process's
// exit ends the handler's thread with it), and beyond that while a hold is
// open, up to the hold grace more, so a write that is stuck never keeps the
// node from being ended.
class ConsoleControlRequests {
 public:
  explicit ConsoleControlRequests(DWORD run_end_grace_milliseconds = kRunEndGraceMilliseconds,
                                  DWORD hold_grace_milliseconds = kHoldGraceMilliseconds);
  ~ConsoleControlRequests();
  ConsoleControlRequests(const ConsoleControlRequests&) = delete;
  ConsoleControlRequests& operator=(const ConsoleControlRequests&) = delete;

  // The requests of this process, answering its console control events from
  // the first call on.  Never destroyed: a handler may still be waiting in
  // it while the process exits.
  static ConsoleControlRequests& OfThisProcess();

  bool Requested() const { return requested_.load(); }
  // Holds nest; Release ends the outermost one.  Never fail.
  void Hold();
  void Release();
  // A manual-reset event, signalled from the first request on.
  HANDLE arrival() const { return arrived_; }

  // Calls `start` unless a request has arrived, and says whether it did.  A
  // request that comes meanwhile is taken only once `start` has returned,
  // so none comes between the look and the start: what `start` starts, it
  // starts before the request or not at all.
  template <typename Start>
  bool StartUnlessRequested(Start&& start) {
    const ArrivalsHeld held(arrivals_);
    if (Requested()) return false;
    start();
    return true;
  }

  // What the console control handler does with `event`, as described above.
  // Returns whether the event was handled; an event it does not know goes on
  // to the next handler.
  bool Answer(DWORD event);

 private:
  class ArrivalsHeld {
   public:
    explicit ArrivalsHeld(CRITICAL_SECTION& arrivals) : arrivals_(arrivals) {
      EnterCriticalSection(&arrivals_);
    }
    ~ArrivalsHeld() { LeaveCriticalSection(&arrivals_); }
    ArrivalsHeld(const ArrivalsHeld&) = delete;
    ArrivalsHeld& operator=(const ArrivalsHeld&) = delete;

   private:
    CRITICAL_SECTION& arrivals_;
  };

  const DWORD run_end_grace_;
  const DWORD hold_grace_;
  std::atomic<bool> requested_{false};
  std::atomic<int> holds_{0};
  HANDLE arrived_;
  // Signalled when the outermost hold ends.
  HANDLE released_;
  // Held while a request is taken, and while StartUnlessRequested starts.
  CRITICAL_SECTION arrivals_;
};

}  // namespace dupward
