#include "platform/posix_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/failure.h"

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

bool WriteAll(int fd, const char* data, size_t n, int wait_milliseconds) {
  // Not every device wakes a poller when room frees up, so the wait goes in
  // short slices with a fresh write after each.
  constexpr long long kSliceMilliseconds = 100;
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
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const long long left = give_up - MonotonicMilliseconds();
    if (left <= 0) {
      errno = EAGAIN;
      return false;
    }
    // Room that poll() reports but a write does not find must not make
    // this spin until the time is up.
    if (room_reported) SleepMilliseconds(10);
    pollfd room{fd, POLLOUT, 0};
    const int ready = ::poll(&room, 1, static_cast<int>(std::min(left, kSliceMilliseconds)));
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (room.revents & POLLOUT) == 0) {
      errno = EPIPE;
      return false;
    }
    room_reported = ready > 0;
  }
  return true;
}

UniqueFd OpenWithoutWaiting(const std::string& path, int flags) {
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
  struct stat info;
  if (::fstat(fd, &info) != 0) ThrowSystemFailure("cannot examine " + path, errno);
  if (S_ISDIR(info.st_mode)) throw Failure(path + " is a directory");
  return opened;
}

void LockExclusive(int fd, const std::string& path, int wait_milliseconds) {
  int waited = 0;
  int pause = 1;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) ThrowSystemFailure("cannot lock " + path, errno);
    if (waited >= wait_milliseconds) throw Failure("gave up waiting for the lock on " + path);
    SleepMilliseconds(pause);
    waited += pause;
    pause = pause < 32 ? pause * 2 : 32;
  }
}

}  // namespace dupward
