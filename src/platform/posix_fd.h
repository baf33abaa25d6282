// Descriptor handling shared by the POSIX parts of the platform layer.
#pragma once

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
// in all at most.  Returns false with errno set when a write fails: EAGAIN
// when the wait ran out, EPIPE when poll() reports the other end gone.
bool WriteAll(int fd, const char* data, size_t n, int wait_milliseconds = 0);

// Opens `path` with `flags` plus O_CLOEXEC, O_NOCTTY and O_NONBLOCK, so that
// neither a FIFO without a reader nor a line without carrier holds the open.
// The descriptor stays non-blocking.  A directory is refused.  An open that
// creates (O_CREAT without O_EXCL) is tried once more when it fails with
// EEXIST, as it does on some network file systems when another host created
// the file at the same moment.  Throws Failure.
UniqueFd OpenWithoutWaiting(const std::string& path, int flags);

// Takes an exclusive flock on `fd`, waiting at most `wait_milliseconds` for
// another holder to let go.  Throws Failure naming `path`.
void LockExclusive(int fd, const std::string& path, int wait_milliseconds);

}  // namespace dupward
