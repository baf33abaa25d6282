/*
 * Runs a child process and gathers its two output streams through pipes until both end or the time
 * limit passes, then reaps it. The argument and environment arrays are built before the fork, so
 * the child only makes system calls before execve. The parent closes its copies of the write ends,
 * since a read reports the end of a stream only when no writer is left.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace dupward::doscmd {
namespace {

// The monotonic clock keeps a change of the wall clock from moving the deadline.
long long NowMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& environment,
                     int time_limit_seconds) {
  std::vector<std::string> strings{program};
  strings.insert(strings.end(), args.begin(), args.end());
  // These pointers lead into the strings above, so the strings must be complete first: growing the
  // vector afterwards could move them.
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Close-on-exec drops the child's original pipe ends at execve; the copies dup2 makes do not
  // carry the flag and stay open.
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);

  ChildResult result;
  // Fixed once for the whole run, so a child that keeps writing gains no extra time.
  const long long deadline = NowMilliseconds() + time_limit_seconds * 1000LL;
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  char buffer[4096];
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    const long long left = deadline - NowMilliseconds();
    if (left <= 0) {
      ::kill(child, SIGKILL);
      result.timed_out = true;
      break;
    }
    // Whether the wait ran out or was interrupted, the loop works out the time left again.
    if (::poll(streams, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      const ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(streams[i].fd);
        // poll skips a negative descriptor, so the entry can stay and index 0 still means standard
        // output.
        streams[i].fd = -1;
        continue;
      }
      (i == 0 ? result.output : result.errors).append(buffer, static_cast<size_t>(got));
    }
  }
  for (pollfd& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, such as the SIGKILL above, keeps the default -1; a failed execve
  // shows as 127.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace dupward::doscmd
