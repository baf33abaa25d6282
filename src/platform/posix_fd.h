// Descriptor handling shared by the POSIX parts of the platform layer.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <utility>

namespace dupward {

// A descriptor that is closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1);
  // Closes now and throws Failure naming `path` when the system reports an
  // error (no retry on EINTR: on Linux the descriptor is gone either way).
  void Close(const std::string& path);

 private:
  int fd_;
};

void SleepMilliseconds(int milliseconds);

// Milliseconds on a clock that only goes forward.
long long MonotonicMilliseconds();

// Writes all `n` bytes to `fd`, retrying EINTR.  While the descriptor takes
// nothing for the moment (EAGAIN: it is non-blocking, perhaps made so by
// another program sharing it), waits for room in poll(), `wait_milliseconds`
// in all at most; a termination request (platform/termination_posix.h) ends
// the wait at once.  Returns false with errno set when a write fails: EAGAIN
// when the wait ran out or was ended, EPIPE when poll() reports the other end
// gone.
bool WriteAll(int fd, const char* data, size_t n, int wait_milliseconds = 0);

// WriteAll for a descriptor this program shares with others and must not
// change, such as its standard output: one that blocks (a pipe nobody reads,
// a terminal stopped by flow control) is given no longer than one that does
// not.  While a write to anything but a regular file is under way, SIGALRM
// interrupts it every kWriteSliceMilliseconds, and each time the wait and
// termination requests are looked at again: the write gives up once
// `wait_milliseconds` have passed (but no sooner than
// kLeastWriteMilliseconds) or a termination request has arrived, with errno
// EAGAIN.
bool WriteShared(int fd, const char* data, size_t n, int wait_milliseconds);

// read() from a descriptor this program shares with others, such as its
// standard input, retrying EINTR; one that blocks gives up, returning -1
// with errno EINTR, once a termination request has arrived (looked at every
// kWriteSliceMilliseconds).
ssize_t ReadShared(int fd, char* buffer, size_t n);

// How often a wait of WriteAll, WriteShared and ReadShared looks again.
inline constexpr int kWriteSliceMilliseconds = 100;
// How long a write to a descriptor that blocks may take when it may not
// wait: one that does not block is done long before.
inline constexpr int kLeastWriteMilliseconds = 10;

// Opens `path` with `flags` plus O_CLOEXEC, O_NOCTTY and O_NONBLOCK, so that
// neither a FIFO without a reader nor a line without carrier holds the open.
// The descriptor stays non-blocking.  A directory is refused.  An open that
// creates (O_CREAT without O_EXCL) is tried once more when it fails with
// EEXIST, as it does on some network file systems when another host created
// the file at the same moment.  Throws Failure.  `info`, when given,
// receives the opened file's fstat().
UniqueFd OpenWithoutWaiting(const std::string& path, int flags, struct stat* info = nullptr);

// Takes an exclusive flock on `fd`, waiting at most `wait_milliseconds` for
// another holder to let go; a termination request ends the wait (within
// 10 ms).  `wait_may_block` (LockWaitMayBlock) lets the wait block in the
// kernel, which hands the lock over the moment it is freed; otherwise it
// tries again after pauses.  Throws Failure naming `path`.
void LockExclusive(int fd, const std::string& path, int wait_milliseconds, bool wait_may_block);

}  // namespace dupward
