#include "platform/posix_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

UniqueFd OpenWithoutWaiting(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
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
