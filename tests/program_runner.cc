/*
 * Starts a program in a child process and gathers its output, errors and exit status on POSIX
 * systems. StartProgram prepares standard output for the chosen target, forks, and hands the
 * child's pid, read ends and timing to a RunningProgram. CollectProgram then drains those
 * descriptors, enforces the time limit and reaps the child. Ownership is marked by -1: a
 * descriptor or pid that has been released is set to it, so the RunningProgram destructor cleans
 * up only what is left.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace dupward {
namespace {

int64_t MonotonicNanoseconds() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

void MakePipe(int fds[2]) {
  // Close-on-exec keeps stray pipe ends out of the started program; the copies dup2 makes in the
  // child lose the flag and survive execve.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

bool CanTarget(StdoutTarget) { return true; }

const ProgramsAtOnce kProgramsAtOnce = {32, 24, 3};

RunningProgram::~RunningProgram() {
  if (stdout_fd >= 0) ::close(stdout_fd);
  if (stderr_fd >= 0) ::close(stderr_fd);
  // The guard matters after a collection or a move has set pid to -1, because kill(-1, ...) would
  // signal every process this one may signal.
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

RunningProgram StartProgram(const std::string& program, const std::string& directory,
                            const RunOptions& options) {
  std::vector<std::string> entries;
  // All entries are built before any pointer is taken, since a growing vector moves its strings
  // and would leave envp dangling.
  for (const auto& [name, value] : options.environment) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int stdout_child = -1;
  size_t filled = 0;
  switch (options.stdout_target) {
    case StdoutTarget::kCaptured:
      MakePipe(out);
      stdout_child = out[1];
      break;
    case StdoutTarget::kDevFull:
      stdout_child = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (stdout_child < 0) throw std::runtime_error("cannot open /dev/full");
      break;
    case StdoutTarget::kFullNonBlockingPipe:
    case StdoutTarget::kFullBlockingPipe: {
      MakePipe(out);
      // O_NONBLOCK belongs to the open pipe end, not to one descriptor, so the child shares
      // whatever is set here. The saved flags are put back for the blocking target once the pipe
      // is full.
      const int flags = ::fcntl(out[1], F_GETFL);
      ::fcntl(out[1], F_SETFL, flags | O_NONBLOCK);
      const std::string fill(4096, '#');
      for (;;) {
        const ssize_t written = ::write(out[1], fill.data(), fill.size());
        if (written > 0) {
          // For example, an empty 65536-byte pipe takes 16 writes of 4096, which makes filled
          // 65536; CollectProgram later drops that many bytes from the output.
          filled += static_cast<size_t>(written);
        } else if (written < 0 && errno == EAGAIN) {
          // A page-sized write may not fit where single bytes still do.
          if (::write(out[1], fill.data(), 1) != 1) break;
          ++filled;
        } else {
          throw std::runtime_error("cannot fill the pipe");
        }
      }
      if (options.stdout_target == StdoutTarget::kFullBlockingPipe) {
        ::fcntl(out[1], F_SETFL, flags);
      }
      stdout_child = out[1];
      break;
    }
    case StdoutTarget::kStoppedTerminal: {
      out[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      char name[128];
      if (out[0] < 0 || ::grantpt(out[0]) != 0 || ::unlockpt(out[0]) != 0 ||
          ::ptsname_r(out[0], name, sizeof name) != 0) {
        throw std::runtime_error("no pseudo-terminal");
      }
      stdout_child = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (stdout_child < 0 || ::tcflow(stdout_child, TCOOFF) != 0) {
        throw std::runtime_error("cannot stop the pseudo-terminal");
      }
      break;
    }
    case StdoutTarget::kClosedPipe:
      // The reader is closed before the child exists, so no write can land.
      MakePipe(out);
      ::close(out[0]);
      // With -1 here, stdout_fd is -1 too, and CollectProgram has no output to read.
      out[0] = -1;
      stdout_child = out[1];
      break;
  }
  if (options.capture_stderr) MakePipe(err);

  std::vector<std::string> words = options.arguments;
  words.insert(words.begin(), program);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Only async-signal-safe calls from here: the parent may have threads.
    if (!options.on_this_console) ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(stdout_child, STDOUT_FILENO);
    if (err[1] >= 0) ::dup2(err[1], STDERR_FILENO);
    if (options.stderr_as_stdout) ::dup2(stdout_child, STDERR_FILENO);
    // An ignored signal stays ignored across execve, which is how the choice made here reaches the
    // program.
    if (options.file_size_limit) {
      ::signal(SIGXFSZ, options.ignore_file_size_signal ? SIG_IGN : SIG_DFL);
      const rlim_t bytes = static_cast<rlim_t>(*options.file_size_limit);
      const rlimit limit{bytes, bytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    // This precedes execve, so a relative program path is looked up from `directory`. Setup
    // failures show as exit statuses: 124 for tracing, 125 for the size limit, 126 for the
    // directory and 127 for execve.
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (options.stopped_for_tracer && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      ::_exit(124);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(stdout_child);
  // The parent gives up its write ends, or reading would not reach end of file when the program
  // exits.
  if (err[1] >= 0) ::close(err[1]);
  RunningProgram running;
  running.pid = child;
  running.stdout_fd = out[0];
  running.stderr_fd = err[0];
  running.time_limit_seconds = options.time_limit_seconds;
  running.started_ns = MonotonicNanoseconds();
  // A delay of 250 milliseconds adds 250,000,000 ns.
  running.read_from_ns = running.started_ns + options.stdout_read_delay_milliseconds * 1'000'000L;
  running.output_skip = filled;
  if (options.stopped_for_tracer) {
    // The stop after execve, or the end of a child that could not get there.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFSTOPPED(status))
      throw std::runtime_error("the traced program did not start (may it be traced here?)");
  }
  return running;
}

ProgramResult CollectProgram(RunningProgram& running) {
  ProgramResult result;
  // Counted from the start, not from this call, so a read delay uses up part of the limit.
  const int64_t deadline = running.started_ns + running.time_limit_seconds * 1'000'000'000L;
  char buffer[65536];
  while (MonotonicNanoseconds() < running.read_from_ns) {
    timespec pause{0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
  auto over_time = [&] {
    if (MonotonicNanoseconds() < deadline) return false;
    ::kill(running.pid, SIGKILL);
    result.timed_out = true;
    return true;
  };
  // Read both streams to their end, so a full pipe never stalls the program.
  while (running.stdout_fd >= 0 || running.stderr_fd >= 0) {
    if (over_time()) break;
    pollfd ready[2] = {{running.stdout_fd, POLLIN, 0}, {running.stderr_fd, POLLIN, 0}};
    // The 200 ms timeout brings the loop back to the deadline check even when the program is
    // silent. poll ignores a negative descriptor, so a finished stream can stay in the array.
    if (::poll(ready, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (ready[i].fd < 0 || ready[i].revents == 0) continue;
      const ssize_t got = ::read(ready[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // A read error ends the stream just as end of file does.
      if (got <= 0) {
        ::close(ready[i].fd);
        (i == 0 ? running.stdout_fd : running.stderr_fd) = -1;
        continue;
      }
      (i == 0 ? result.output : result.errors).append(buffer, static_cast<size_t>(got));
    }
  }
  // The min covers a run cut off early: with 65536 bytes to skip and only 4096 read, all 4096 go
  // and the output is empty.
  result.output.erase(0, std::min(running.output_skip, result.output.size()));
  if (running.stdout_fd >= 0) ::close(running.stdout_fd);
  if (running.stderr_fd >= 0) ::close(running.stderr_fd);
  running.stdout_fd = running.stderr_fd = -1;

  // With no output pipe to watch, the deadline is kept by polling the child.
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(running.pid, &status, WNOHANG);
    if (done == running.pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    // SIGKILL has already been sent, so a blocking wait is enough.
    if (result.timed_out) {
      while (::waitpid(running.pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    over_time();
    timespec pause{0, 5'000'000};
    ::nanosleep(&pause, nullptr);
  }
  // A program ended by a signal keeps the default exit_status of -1.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.signalled = WIFSIGNALED(status);
  // The child is reaped and its pid may be reused, so the destructor must not signal it.
  running.pid = -1;
  return result;
}

}  // namespace dupward
