// Echo targets on POSIX.  Every descriptor is opened non-blocking, so no open
// waits for carrier or for a FIFO reader, and every write waits in poll()
// against one deadline instead of blocking in write().
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos_name_posix.h"
#include "platform/echo_target.h"
#include "platform/failure.h"

namespace dupward {
namespace {

constexpr char kEndOfFileMark = '\x1a';

long long MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void SleepMilliseconds(int milliseconds) {
  timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

// A point in time after which an echo is given up.
class Deadline {
 public:
  explicit Deadline(int limit_milliseconds)
      : end_(MonotonicMilliseconds() + (limit_milliseconds < 0 ? 0 : limit_milliseconds)) {}
  // Milliseconds left, never negative.
  int Remaining() const {
    const long long left = end_ - MonotonicMilliseconds();
    return left > 0 ? static_cast<int>(left) : 0;
  }

 private:
  long long end_;
};

// Closes its descriptor on destruction unless Close() has already done so.
class Descriptor {
 public:
  Descriptor(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  Descriptor(Descriptor&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes and reports an error the system gives for it (no retry on EINTR:
  // on Linux the descriptor is gone either way).
  void Close() {
    if (::close(std::exchange(fd_, -1)) != 0) ThrowSystemFailure("cannot close " + path_, errno);
  }

 private:
  int fd_;
  std::string path_;
};

Descriptor OpenNonBlocking(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowSystemFailure("cannot open " + path, errno);
  Descriptor opened(fd, path);
  struct stat info;
  if (::fstat(fd, &info) != 0) ThrowSystemFailure("cannot examine " + path, errno);
  if (S_ISDIR(info.st_mode)) throw Failure(path + " is a directory");
  return opened;
}

// Writes all of `bytes`, waiting for room until `deadline`.
void WriteBefore(const Descriptor& target, std::string_view bytes, const Deadline& deadline) {
  // Not every device wakes a poller when room frees up, so the wait goes in
  // short slices with a fresh write after each.
  constexpr int kSliceMilliseconds = 100;
  bool room_reported = false;
  while (!bytes.empty()) {
    const ssize_t written = ::write(target.get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<size_t>(written));
      continue;
    }
    if (written == 0) ThrowSystemFailure("cannot write " + target.path(), EIO);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ThrowSystemFailure("cannot write " + target.path(), errno);
    }
    const int left = deadline.Remaining();
    if (left == 0) throw Failure("gave up writing to " + target.path() + ": no room in time");
    // A device that reports room a write then does not find must not make
    // us spin until the deadline.
    if (room_reported) SleepMilliseconds(10);
    pollfd room{target.get(), POLLOUT, 0};
    const int ready = ::poll(&room, 1, left < kSliceMilliseconds ? left : kSliceMilliseconds);
    if (ready < 0 && errno != EINTR) ThrowSystemFailure("cannot wait for " + target.path(), errno);
    if (ready > 0 && (room.revents & POLLOUT) == 0) {
      throw Failure("cannot write " + target.path() + ": the line is gone");
    }
    room_reported = ready > 0;
  }
}

void LockBefore(const Descriptor& file, const Deadline& deadline) {
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) ThrowSystemFailure("cannot lock " + file.path(), errno);
    if (deadline.Remaining() == 0) throw Failure("gave up waiting for the lock on " + file.path());
    SleepMilliseconds(5);
  }
}

// Moves to where appended text starts: the end, or the final Ctrl-Z.
void PositionForAppend(const Descriptor& file) {
  struct stat info;
  if (::fstat(file.get(), &info) != 0) ThrowSystemFailure("cannot examine " + file.path(), errno);
  if (!S_ISREG(info.st_mode)) return;
  off_t position = info.st_size;
  if (position > 0) {
    char last = 0;
    ssize_t got;
    do {
      got = ::pread(file.get(), &last, 1, position - 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0) ThrowSystemFailure("cannot read " + file.path(), errno);
    if (got == 1 && last == kEndOfFileMark) --position;
  }
  if (::lseek(file.get(), position, SEEK_SET) < 0) {
    ThrowSystemFailure("cannot position in " + file.path(), errno);
  }
}

}  // namespace

void WriteToDevice(const std::string& path, std::string_view bytes, int limit_milliseconds) {
  const Deadline deadline(limit_milliseconds);
  // O_APPEND only matters for a capture file standing in for the port.
  Descriptor device = OpenNonBlocking(path, O_WRONLY | O_APPEND);
  WriteBefore(device, bytes, deadline);
  device.Close();
}

void WriteToDosFile(std::string_view name, std::string_view bytes, FileRedirection how,
                    int limit_milliseconds) {
  const Deadline deadline(limit_milliseconds);
  const std::string path = MapDosName(name);
  // Read access for the look at the last byte; emptying waits for the lock.
  Descriptor file = OpenNonBlocking(path, O_RDWR | O_CREAT);
  LockBefore(file, deadline);
  if (how == FileRedirection::kReplace) {
    struct stat info;
    if (::fstat(file.get(), &info) != 0) ThrowSystemFailure("cannot examine " + path, errno);
    if (S_ISREG(info.st_mode)) {
      while (::ftruncate(file.get(), 0) != 0) {
        if (errno != EINTR) ThrowSystemFailure("cannot empty " + path, errno);
      }
    }
  } else {
    PositionForAppend(file);
  }
  WriteBefore(file, bytes, deadline);
  file.Close();
}

}  // namespace dupward
