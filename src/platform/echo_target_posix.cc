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
#include "platform/posix_fd.h"

namespace dupward {
namespace {

constexpr char kEndOfFileMark = '\x1a';

long long MonotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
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

// An open target and the path it is reported by.
struct Target {
  UniqueFd fd;
  std::string path;
  int get() const { return fd.get(); }
};

// Writes all of `bytes`, waiting for room until `deadline`.
void WriteBefore(const Target& target, std::string_view bytes, const Deadline& deadline) {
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
    if (written == 0) ThrowSystemFailure("cannot write " + target.path, EIO);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ThrowSystemFailure("cannot write " + target.path, errno);
    }
    const int left = deadline.Remaining();
    if (left == 0) throw Failure("gave up writing to " + target.path + ": no room in time");
    // A device that reports room a write then does not find must not make
    // us spin until the deadline.
    if (room_reported) SleepMilliseconds(10);
    pollfd room{target.get(), POLLOUT, 0};
    const int ready = ::poll(&room, 1, left < kSliceMilliseconds ? left : kSliceMilliseconds);
    if (ready < 0 && errno != EINTR) ThrowSystemFailure("cannot wait for " + target.path, errno);
    if (ready > 0 && (room.revents & POLLOUT) == 0) {
      throw Failure("cannot write " + target.path + ": the line is gone");
    }
    room_reported = ready > 0;
  }
}

// Moves to where appended text starts: the end, or the final Ctrl-Z.
void PositionForAppend(const Target& file) {
  struct stat info;
  if (::fstat(file.get(), &info) != 0) ThrowSystemFailure("cannot examine " + file.path, errno);
  if (!S_ISREG(info.st_mode)) return;
  off_t position = info.st_size;
  if (position > 0) {
    char last = 0;
    ssize_t got;
    do {
      got = ::pread(file.get(), &last, 1, position - 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0) ThrowSystemFailure("cannot read " + file.path, errno);
    if (got == 1 && last == kEndOfFileMark) --position;
  }
  if (::lseek(file.get(), position, SEEK_SET) < 0) {
    ThrowSystemFailure("cannot position in " + file.path, errno);
  }
}

}  // namespace

std::optional<std::string> ComPortDevicePath(int, const std::optional<std::string>& mapping) {
  if (mapping && !mapping->empty()) return *mapping;
  return std::nullopt;
}

std::string UnmappedPortMessage(int port) {
  const std::string variable = "COM" + std::to_string(port);
  return variable + " is not mapped: set " + variable + " to the caller's device, e.g. " +
         variable + "=/dev/ttyS" + std::to_string(port - 1);
}

void WriteToDevice(const std::string& path, std::string_view bytes, int limit_milliseconds) {
  const Deadline deadline(limit_milliseconds);
  // O_APPEND only matters for a capture file standing in for the port.
  Target device{OpenWithoutWaiting(path, O_WRONLY | O_APPEND), path};
  WriteBefore(device, bytes, deadline);
  device.fd.Close(path);
}

void WriteToDosFile(std::string_view name, std::string_view bytes, FileRedirection how,
                    int limit_milliseconds) {
  const Deadline deadline(limit_milliseconds);
  const std::string path = MapDosName(name);
  // Read access for the look at the last byte; emptying waits for the lock.
  Target file{OpenWithoutWaiting(path, O_RDWR | O_CREAT), path};
  LockExclusive(file.get(), path, deadline.Remaining());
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
  file.fd.Close(path);
}

}  // namespace dupward
