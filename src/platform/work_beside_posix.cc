#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/work_beside.h"

namespace dupward {

struct WorkBeside::Thread {
  std::thread thread;
};

namespace {

// The processors this process may run on (taskset, a container's share).
int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// Blocks, for its lifetime, every signal on this thread but those a fault
// raises (SIGBUS among them, which a mapped window's reader takes), so a
// thread started meanwhile starts with them blocked.  Termination requests
// and the SIGALRM that ends a blocking lock wait every slice must reach
// the thread that waits (platform/termination_posix.h,
// platform/posix_fd.cc): were they given to the second thread, the first
// would not see them until its wait ended by itself.
class AsynchronousSignalsBlocked {
 public:
  AsynchronousSignalsBlocked() {
    sigset_t signals;
    sigfillset(&signals);
    for (const int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&signals, fault);
    ::pthread_sigmask(SIG_BLOCK, &signals, &before_);
  }
  ~AsynchronousSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  AsynchronousSignalsBlocked(const AsynchronousSignalsBlocked&) = delete;
  AsynchronousSignalsBlocked& operator=(const AsynchronousSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

WorkBeside::WorkBeside(std::function<void()> work) : work_(std::move(work)) {
  if (UsableProcessors() < 2) return;
  auto thread = std::make_unique<Thread>();
  const AsynchronousSignalsBlocked blocked;
  try {
    thread->thread = std::thread([this] {
      try {
        work_();
      } catch (...) {
        thrown_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return;  // no thread to be had: the work is done in Finish
  }
  thread_ = std::move(thread);
}

WorkBeside::~WorkBeside() {
  if (thread_) thread_->thread.join();
}

void WorkBeside::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!thread_) {
    work_();
    return;
  }
  thread_->thread.join();
  thread_.reset();
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void WorkBeside::Pause() {
  timespec left{0, 50'000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace dupward
