#include "platform/posix_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/failure.h"
#include "platform/termination_posix.h"

namespace dupward {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void UniqueFd::Close(const std::string& path) {
  if (::close(release()) != 0) ThrowSystemFailure("cannot close " + path, errno);
}

void SleepMilliseconds(int milliseconds) {
  timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

long long MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

namespace {

void OnTick(int) {}

// SIGALRM only interrupts what this process is doing, without SA_RESTART,
// so a write that blocks returns.  Set up on first use.
bool TicksInstalled() {
  static const bool installed = [] {
    struct sigaction tick {};
    tick.sa_handler = OnTick;
    sigemptyset(&tick.sa_mask);
    tick.sa_flags = 0;
    if (::sigaction(SIGALRM, &tick, nullptr) != 0) return false;
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    return ::sigprocmask(SIG_UNBLOCK, &alarm, nullptr) == 0;
  }();
  return installed;
}

// SIGALRM after `first_milliseconds` (at most a slice), then every
// `slice_milliseconds` (at most a second) while it lives.  Timers are not
// inherited by the programs this one starts.
class Ticks {
 public:
  explicit Ticks(int first_milliseconds, int slice_milliseconds = kWriteSliceMilliseconds) {
    const suseconds_t slice = slice_milliseconds * 1000;
    const suseconds_t first = std::clamp(first_milliseconds, 1, slice_milliseconds) * 1000;
    const itimerval every{{0, slice}, {0, first}};
    armed_ = TicksInstalled() && ::setitimer(ITIMER_REAL, &every, nullptr) == 0;
  }
  ~Ticks() {
    const itimerval off{};
    if (armed_) ::setitimer(ITIMER_REAL, &off, nullptr);
  }
  Ticks(const Ticks&) = delete;
  Ticks& operator=(const Ticks&) = delete;

  bool armed() const { return armed_; }

 private:
  bool armed_ = false;
};

bool IsRegularFile(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// WriteAll; with `interruptible`, a write that a signal interrupts counts as
// one that found no room.
bool WriteWithin(int fd, const char* data, size_t n, int wait_milliseconds, bool interruptible) {
  // Not every device wakes a poller when room frees up, so the wait goes in
  // short slices with a fresh write after each.
  const long long give_up = MonotonicMilliseconds() + wait_milliseconds;
  bool room_reported = false;
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written > 0) {
      data += written;
      n -= static_cast<size_t>(written);
      continue;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    const bool interrupted = errno == EINTR;
    if (interrupted && !interruptible) continue;
    if (!interrupted && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (TerminationRequestPending() || give_up - MonotonicMilliseconds() <= 0) {
      errno = EAGAIN;
      return false;
    }
    if (interrupted) continue;
    // Room that poll() reports but a write does not find must not make
    // this spin until the time is up.
    if (room_reported) SleepMilliseconds(10);
    const long long slice =
        std::min<long long>(give_up - MonotonicMilliseconds(), kWriteSliceMilliseconds);
    pollfd room{fd, POLLOUT, 0};
    int ready;
    {
      // A request that comes before the wait still ends it.
      const TerminationSignalsBlocked blocked;
      if (TerminationRequestPending()) {
        errno = EAGAIN;
        return false;
      }
      const timespec pause{0, (slice > 0 ? slice : 0) * 1'000'000L};
      ready = ::ppoll(&room, 1, &pause, blocked.unblocked());
    }
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (room.revents & POLLOUT) == 0) {
      errno = EPIPE;
      return false;
    }
    room_reported = ready > 0;
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, const char* data, size_t n, int wait_milliseconds) {
  return WriteWithin(fd, data, n, wait_milliseconds, false);
}

bool WriteShared(int fd, const char* data, size_t n, int wait_milliseconds) {
  bool written;
  int error;
  {
    std::optional<Ticks> ticks;
    if (!IsRegularFile(fd)) ticks.emplace(std::max(wait_milliseconds, kLeastWriteMilliseconds));
    written = WriteWithin(fd, data, n, wait_milliseconds, true);
    error = errno;
  }
  errno = error;
  return written;
}

ssize_t ReadShared(int fd, char* buffer, size_t n) {
  ssize_t got;
  int error;
  {
    std::optional<Ticks> ticks;
    if (!IsRegularFile(fd)) ticks.emplace(kWriteSliceMilliseconds);
    do {
      got = ::read(fd, buffer, n);
    } while (got < 0 && errno == EINTR && !TerminationRequestPending());
    error = errno;
  }
  errno = error;
  return got;
}

UniqueFd OpenWithoutWaiting(const std::string& path, int flags, struct stat* info) {
  // Without O_EXCL, EEXIST means another host of a network file system
  // created the file between our look-up and our create; the file is there
  // now, so a second open finds it.
  bool retried = false;
  int fd;
  for (;;) {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    const bool created_elsewhere = errno == EEXIST && (flags & (O_CREAT | O_EXCL)) == O_CREAT;
    if (!created_elsewhere || retried) break;
    retried = true;
  }
  if (fd < 0) ThrowSystemFailure("cannot open " + path, errno);
  UniqueFd opened(fd);
  struct stat own;
  if (info == nullptr) info = &own;
  if (::fstat(fd, info) != 0) ThrowSystemFailure("cannot examine " + path, errno);
  if (S_ISDIR(info->st_mode)) throw Failure(path + " is a directory");
  return opened;
}

namespace {

// How often a lock wait that blocks in the kernel looks at the time and for
// a termination request.
constexpr int kLockSliceMilliseconds = 10;

[[noreturn]] void GiveUpWaitingForTheLock(const std::string& path) {
  throw Failure("gave up waiting for the lock on " + path +
                (TerminationRequestPending() ? ": asked to end" : ""));
}

}  // namespace

void LockExclusive(int fd, const std::string& path, int wait_milliseconds, bool wait_may_block) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
  if (errno == EWOULDBLOCK && wait_may_block) {
    // SIGALRM ends the blocking call every slice, so the wait still ends at
    // its time or on a termination request (one that comes just before the
    // call is seen a slice later at most).  Without the timer, the wait
    // tries again after pauses, as below.
    const long long give_up = MonotonicMilliseconds() + wait_milliseconds;
    const Ticks ticks(kLockSliceMilliseconds, kLockSliceMilliseconds);
    while (ticks.armed()) {
      if (TerminationRequestPending() || MonotonicMilliseconds() >= give_up) {
        GiveUpWaitingForTheLock(path);
      }
      if (::flock(fd, LOCK_EX) == 0) return;
      if (errno != EINTR) ThrowSystemFailure("cannot lock " + path, errno);
    }
  }
  int waited = 0;
  int pause = 1;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) ThrowSystemFailure("cannot lock " + path, errno);
    if (waited >= wait_milliseconds || !SleepUnlessTerminated(pause)) {
      GiveUpWaitingForTheLock(path);
    }
    waited += pause;
    pause = pause < 32 ? pause * 2 : 32;
  }
}

}  // namespace dupward
