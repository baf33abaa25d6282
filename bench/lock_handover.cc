// Measures how soon a node waiting for DUPWARD.DAT's lock takes it once its
// holder lets go: this process holds the lock on FILE, a child waits for it
// through the door's own lock wait, and the time from the release to the
// child's taking it is noted, ROUNDS times (default 20) after holds of 30 to
// 60 ms.  Prints "handover MS MS MS" (least, median, most).  Linux only; not
// a test.
//
//   dupward_lock_handover FILE [ROUNDS]
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "platform/env.h"
#include "platform/file_system_posix.h"
#include "platform/posix_fd.h"

namespace {

long long Nanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: dupward_lock_handover FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  std::vector<double> handovers;
  for (int round = 0; round < rounds; ++round) {
    const int holder = ::open(argv[1], O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    int taken[2];
    if (holder < 0 || ::flock(holder, LOCK_EX) != 0 || ::pipe(taken) != 0) {
      std::perror(argv[1]);
      return 2;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(holder);
      const auto env = dupward::NewSystemEnv();
      const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
      try {
        dupward::LockExclusive(fd, argv[1], dupward::kLockWaitMilliseconds,
                               dupward::LockWaitMayBlock(fd));
      } catch (const std::exception& failure) {
        std::fprintf(stderr, "dupward_lock_handover: %s\n", failure.what());
        ::_exit(1);
      }
      const long long at = Nanoseconds();
      ::_exit(::write(taken[1], &at, sizeof at) == sizeof at ? 0 : 1);
    }
    ::usleep(static_cast<useconds_t>(30'000 + round * 30'000 / std::max(rounds, 1)));
    const long long released = Nanoseconds();
    ::close(holder);
    long long at = 0;
    const bool read_it = ::read(taken[0], &at, sizeof at) == sizeof at;
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(taken[0]);
    ::close(taken[1]);
    if (!read_it || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    handovers.push_back(static_cast<double>(at - released) / 1e6);
  }
  std::sort(handovers.begin(), handovers.end());
  std::printf("handover %.3f %.3f %.3f\n", handovers.front(), handovers[handovers.size() / 2],
              handovers.back());
  return 0;
}
