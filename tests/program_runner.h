// Runs the built dupward program as the BBS would, but detached from any
// terminal (its own session, or on Windows no console) unless the options
// keep it on this one, so clearing and colour have nowhere to go.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dupward {

struct ProgramResult {
  std::string output;  // everything written to standard output
  std::string errors;  // standard error, when RunOptions::capture_stderr
  int exit_status = -1;
  bool signalled = false;
  bool timed_out = false;  // killed after the time limit
  // Windows: how many processes the program had started and not seen end
  // when it was killed after the time limit (the POSIX runner does not count).
  int left_running = 0;
};

// Where the program's standard output goes.  Not every system has every
// one: see CanTarget.
enum class StdoutTarget {
  kCaptured,    // a pipe read into ProgramResult::output
  kDevFull,     // /dev/full: every write fails with ENOSPC
  kClosedPipe,  // a pipe whose reader is gone before the program starts
  // A non-blocking pipe (so every write that finds no room fails with
  // EAGAIN), already full when the program starts, and read only from
  // RunOptions::stdout_read_delay_milliseconds after the start.  The bytes
  // that filled it are not in ProgramResult::output.
  kFullNonBlockingPipe,
  // The same, but blocking, as a BBS leaves a pipe nobody reads: a write
  // that finds no room waits.
  kFullBlockingPipe,
  // A pseudo-terminal whose output is stopped, as flow control stops it when
  // the caller presses Ctrl-S (POSIX only).  Nothing written reaches
  // ProgramResult::output.
  kStoppedTerminal,
};

// Whether this system's runner can give a program `target`.
bool CanTarget(StdoutTarget target);

// How many copies of the program the tests start at once, and how many times
// over: Wine starts programs slowly.
struct ProgramsAtOnce {
  int registrations;  // all for one new caller
  int lockouts;       // each for a caller of its own
  int rounds;
};
extern const ProgramsAtOnce kProgramsAtOnce;

struct RunOptions {
  // Arguments after argv[0].
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  StdoutTarget stdout_target = StdoutTarget::kCaptured;
  bool capture_stderr = false;
  // Standard error is standard output's device too (not with
  // capture_stderr), as when both go to one console.
  bool stderr_as_stdout = false;
  // Sets RLIMIT_FSIZE in the child.
  std::optional<uint64_t> file_size_limit;
  // Ignores SIGXFSZ in the child, so a write past the limit fails with EFBIG
  // unless the program itself asks for the signal.
  bool ignore_file_size_signal = true;
  int time_limit_seconds = 60;
  int stdout_read_delay_milliseconds = 0;
  // The child asks to be traced before it runs the program: StartProgram
  // returns with it stopped in ptrace's stop after the program was loaded,
  // for the caller to trace and then let go (PTRACE_DETACH) before it
  // collects it.
  bool stopped_for_tracer = false;
  // The program stays on this process's console (Windows) or in its session
  // (POSIX) instead of being detached from it, so a console control event or
  // a signal from the terminal reaches it as well.
  bool on_this_console = false;
};

// A program started by StartProgram and not yet collected.  One that is
// dropped uncollected (a test that stopped early) is killed and reaped, so no
// test leaves a process behind.
struct RunningProgram {
  RunningProgram() = default;
  RunningProgram(RunningProgram&& other) noexcept
      : pid(std::exchange(other.pid, -1)),
        stdout_fd(std::exchange(other.stdout_fd, -1)),
        stderr_fd(std::exchange(other.stderr_fd, -1)),
        time_limit_seconds(other.time_limit_seconds),
        started_ns(other.started_ns),
        read_from_ns(other.read_from_ns),
        output_skip(other.output_skip),
        tree(std::exchange(other.tree, 0)) {}
  RunningProgram& operator=(RunningProgram&&) = delete;
  ~RunningProgram();

  pid_t pid = -1;
  int stdout_fd = -1;  // read end, or -1
  int stderr_fd = -1;
  int time_limit_seconds = 60;
  int64_t started_ns = 0;
  int64_t read_from_ns = 0;  // no output is read before this time
  size_t output_skip = 0;    // bytes at the start of the output not reported
  // Windows: the job object that holds the program and all it starts, so
  // that nothing it leaves running outlives its collection; 0 elsewhere.
  intptr_t tree = 0;
};

// Starts `program` in `directory` with standard input from /dev/null and
// exactly `options.environment` as its environment, and returns at once.
RunningProgram StartProgram(const std::string& program, const std::string& directory,
                            const RunOptions& options);

// Reads the program's output until it ends and waits for it; kills it once
// its time limit has passed since it started.
ProgramResult CollectProgram(RunningProgram& running);

// Runs `program` as StartProgram starts it and collects it.
inline ProgramResult RunProgram(const std::string& program, const std::string& directory,
                                const RunOptions& options) {
  RunningProgram running = StartProgram(program, directory, options);
  return CollectProgram(running);
}

// Runs `program` in `directory` with standard output captured, standard input
// from /dev/null and exactly `environment` as its environment.  Kills it after
// 60 seconds.
inline ProgramResult RunProgram(const std::string& program, const std::string& directory,
                                const std::map<std::string, std::string>& environment = {}) {
  RunOptions options;
  options.environment = environment;
  return RunProgram(program, directory, options);
}

// Same, for build/dupward.
inline ProgramResult RunDupward(const std::string& directory,
                                const std::map<std::string, std::string>& environment = {}) {
  return RunProgram(DUPWARD_BINARY, directory, environment);
}

inline RunningProgram StartDupward(const std::string& directory, const RunOptions& options) {
  return StartProgram(DUPWARD_BINARY, directory, options);
}

}  // namespace dupward
