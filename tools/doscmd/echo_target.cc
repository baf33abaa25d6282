// doscmd's echo targets, on POSIX.  Every descriptor is opened non-blocking, so no open
// waits for carrier or for a FIFO reader, and every write waits in poll()
// against one deadline instead of blocking in write().
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "echo_target.h"
#include "io/dos_text.h"
#include "platform/dos_name_posix.h"
#include "platform/failure.h"
#include "platform/file_system_posix.h"
#include "platform/posix_fd.h"

namespace dupward::doscmd {
namespace {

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
  if (WriteAll(target.get(), bytes.data(), bytes.size(), deadline.Remaining())) return;
  if (errno == EAGAIN) throw Failure("gave up writing to " + target.path + ": no room in time");
  if (errno == EPIPE) throw Failure("cannot write " + target.path + ": the line is gone");
  ThrowSystemFailure("cannot write " + target.path, errno);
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
    if (got == 1 && last == kCtrlZ) --position;
  }
  if (::lseek(file.get(), position, SEEK_SET) < 0) {
    ThrowSystemFailure("cannot position in " + file.path, errno);
  }
}

}  // namespace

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
  LockExclusive(file.get(), path, deadline.Remaining(), LockWaitMayBlock(file.get()));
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

}  // namespace dupward::doscmd
