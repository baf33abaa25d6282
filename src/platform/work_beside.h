// A piece of work done beside the caller's, on a second thread, where the
// system lets it go on at the same time.
#pragma once

#include <exception>
#include <functional>
#include <memory>

namespace dupward {

// Runs `work` on a thread of its own while the caller goes on, where that
// saves time and changes nothing else: the process may run on two
// processors or more (on one, the two threads would only take turns, and
// whatever the caller holds meanwhile, a lock say, it would hold longer),
// and the system lets a file be read through one handle while another
// holds its lock (on Windows a byte-range lock is mandatory, so there the
// work is never started early).  Otherwise, or when no thread can be
// started, the work is done in Finish, on the caller's thread.  What the
// work uses, nothing else may use until Finish returns.  The thread takes
// no signal but those a fault raises, so the caller's waits still end on a
// termination request as they would without it.
class WorkBeside {
 public:
  explicit WorkBeside(std::function<void()> work);
  // Waits for a work that was started and not finished; what it threw is
  // dropped then, as no one asked for its result (the caller is giving up,
  // on a failure of its own say).
  ~WorkBeside();
  WorkBeside(const WorkBeside&) = delete;
  WorkBeside& operator=(const WorkBeside&) = delete;

  // Returns once the work is done, doing it here if it was not started, and
  // throws what it threw (a Failure as it would have thrown it on the
  // caller's thread).  The work is done once: a second call does nothing.
  void Finish();

  // Whether the work is being done on a thread of its own: where it is not,
  // the caller may do better than leave it all to Finish.
  bool beside() const { return thread_ != nullptr; }

  // Pauses the calling thread a moment (some 50 microseconds), for a work
  // that keeps behind what the caller does.
  static void Pause();

 private:
  struct Thread;
  std::function<void()> work_;
  std::unique_ptr<Thread> thread_;
  std::exception_ptr thrown_;
  bool finished_ = false;
};

}  // namespace dupward
