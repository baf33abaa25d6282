// Hang-ups on the built program.  When the caller drops carrier the BBS
// sends the door SIGHUP (or SIGTERM, or SIGINT from the keyboard), and it
// can come at any moment.  The program is traced system call by system
// call, and the signal is sent at each stop in turn (entry and exit of every
// call): every run must leave every file with its old bytes and whole
// entries, end as usual with status 0, and start no command for the caller
// after the signal.  Before the program has taken the signals over it may
// still be killed by one, and then it must have touched nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board_files.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"

namespace dupward {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT};
// A board in the current folder whose caller is found again (lockout) or is
// new (registration), with earlier entries in every file.  The command
// interpreter is a script that logs each command line.
RunOptions PrepareBoard(const std::string& folder, bool lockout) {
  WriteBoardWithEarlierEntries(lockout);
  WriteWholeFile("COMMAND.SH", "#!/bin/sh\nprintf '%s\\n' \"$2\" >> \"$PWD/COMMANDS.LOG\"\n");
  ::chmod("COMMAND.SH", 0755);
  RunOptions options;
  // The sweep stops the program where a leak check of a sanitizer build
  // would need to trace it itself.
  options.environment = {{"COMSPEC", folder + "/COMMAND.SH"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  options.stopped_for_tracer = true;
  options.time_limit_seconds = 30;
  return options;
}

bool StartsAProcess(uint64_t number) {
  if (number == SYS_clone) return true;
#ifdef SYS_clone3
  if (number == SYS_clone3) return true;
#endif
#ifdef SYS_fork
  if (number == SYS_fork || number == SYS_vfork) return true;
#endif
  return false;
}

struct Traced {
  ProgramResult result;
  long stops = 0;
  // The signal was delivered (its handler, or its default action, was about
  // to run); a signal sent as the program ends may never be.
  bool delivered = false;
  // Processes it had started when the signal was sent: fewer than `started`
  // when the program held the signal back until a start was done.
  int started_when_sent = 0;
  // The program had asked for the signal to be handled by the time it was
  // delivered.
  bool taken_over = false;
  // Processes it had started by then.
  int started = 0;
};

// Runs the program traced and sends `signal` at system-call stop `moment`
// (from 1), and goes on tracing until the signal is delivered, which may be
// later when the program holds it; then lets it run untraced to its end.
// With a moment past its last stop it is not signalled and `stops` counts
// them all.
Traced RunSignalledAt(RunningProgram running, long moment, int signal) {
  Traced traced;
  const pid_t pid = running.pid;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool sent = false;
  int pass_on = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, pass_on) != 0) {
      ADD_FAILURE() << "ptrace failed";
      break;
    }
    pass_on = 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      // It ended while traced: collected here, not by CollectProgram.
      traced.result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      traced.result.signalled = WIFSIGNALED(status);
      running.pid = -1;
      for (int fd : {running.stdout_fd, running.stderr_fd}) {
        char buffer[65536];
        ssize_t got;
        while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0) {
          traced.result.output.append(buffer, static_cast<size_t>(got));
        }
        if (fd >= 0) ::close(fd);
      }
      return traced;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (sent && WSTOPSIG(status) == signal) {
        // Delivered now: let it go on with the signal.
        traced.delivered = true;
        ::ptrace(PTRACE_DETACH, pid, nullptr, signal);
        break;
      }
      pass_on = WSTOPSIG(status);  // a signal of its own, such as SIGCHLD
      continue;
    }
    ++traced.stops;
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      if (StartsAProcess(info.entry.nr)) ++traced.started;
      if (info.entry.nr == SYS_rt_sigaction &&
          info.entry.args[0] == static_cast<uint64_t>(signal) && info.entry.args[1] != 0) {
        traced.taken_over = true;
      }
    }
    if (traced.stops == moment) {
      ::kill(pid, signal);
      sent = true;
      traced.started_when_sent = traced.started;
    }
  }
  traced.result = CollectProgram(running);
  return traced;
}

class HangupTest : public ::testing::TestWithParam<bool> {};

TEST_P(HangupTest, ASignalAtAnyMomentLeavesOnlyWholeEntriesAndEndsTheRunAsUsual) {
  const bool lockout = GetParam();
  // The run without a signal, for its output, files and commands.
  BoardFiles before, after;
  std::string output;
  std::vector<std::string> commands;
  long stops = 0;
  {
    ScratchDir dir;
    const RunOptions options = PrepareBoard(dir.path(), lockout);
    before = SnapshotBoardFiles();
    const Traced clean = RunSignalledAt(StartDupward(dir.path(), options), -1, SIGHUP);
    ASSERT_EQ(clean.result.exit_status, 0);
    stops = clean.stops;
    output = clean.result.output;
    after = SnapshotBoardFiles();
    commands = LoggedCommands();
    ASSERT_EQ(commands.size(), lockout ? 11u : 4u);
    ASSERT_NE(before, after);
  }

  long killed = 0;
  long held = 0;
  for (long moment = 1; moment <= stops; ++moment) {
    const int signal = kSignals[moment % 3];
    SCOPED_TRACE("signal " + std::to_string(signal) + " at stop " + std::to_string(moment) +
                 " of " + std::to_string(stops));
    ScratchDir dir;
    const RunOptions options = PrepareBoard(dir.path(), lockout);
    const Traced traced = RunSignalledAt(StartDupward(dir.path(), options), moment, signal);
    ASSERT_FALSE(traced.result.timed_out);
    if (traced.result.signalled) {
      // Only before the signals were taken over, and before any file.
      ASSERT_FALSE(traced.taken_over);
      EXPECT_EQ(SnapshotBoardFiles(), before);
      EXPECT_FALSE(FileExists("COMMANDS.LOG"));
      ++killed;
      continue;
    }
    held += traced.started > traced.started_when_sent;
    ASSERT_EQ(traced.result.exit_status, 0);
    EXPECT_EQ(traced.result.output, output);
    EXPECT_EQ(SnapshotBoardFiles(), after);
    // Exactly the commands started before the signal was delivered: none
    // starts after it, and each one started before it ran to its end.
    const std::vector<std::string> run =
        FileExists("COMMANDS.LOG") ? LoggedCommands() : std::vector<std::string>{};
    EXPECT_EQ(run.size(), static_cast<size_t>(traced.started)) << traced.delivered;
    EXPECT_EQ(run, std::vector<std::string>(
                       commands.begin(), commands.begin() + std::min(run.size(), commands.size())));
  }
  std::printf(
      "%s: signal sent at %ld system-call stops, %ld before the signals were taken over, %ld "
      "held back while a command started\n",
      lockout ? "lockout" : "registration", stops, killed, held);
}

INSTANTIATE_TEST_SUITE_P(Runs, HangupTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Lockout") : std::string("Registration");
                         });

}  // namespace
}  // namespace dupward
