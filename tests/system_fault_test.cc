// Failures the real system produces, on the built program: a file-size limit
// that stops a write half way, a standard output that takes nothing, and a
// lock that is never let go.  Every run must end by itself with status 0 and
// leave no part of an entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board_files.h"
#include "door_runner.h"
#include "entries.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

RunOptions Options(uint64_t file_size_limit = 0) {
  RunOptions options = FaultOptions();
  options.file_size_limit = file_size_limit;
  return options;
}

// The report of a run whose console failed, on one line of its own.
void ExpectOneLineReport(const std::string& errors) {
  EXPECT_TRUE(errors.starts_with("\r\n") && errors.ends_with("\r\n")) << errors;
  EXPECT_EQ(errors.find_first_of("\r\n", 2), errors.size() - 2) << errors;
}

// A file-size limit stops a write part way, as a full disk does.  Wherever
// it falls, the entry being written is taken back whole, the entries before
// it stay, and the files after it are not touched.
TEST(SystemFaultTest, AFileSizeLimitMidEntryTakesTheWholeEntryBack) {
  const std::string old_jokers = "OLD JOKER\r\nRECORD 0001\r\n";
  const struct {
    const char* what;
    const char* lockout_switch;
    uint64_t limit;
    const std::string& output;
    std::map<std::string, std::optional<std::string>> files;
  } cases[] = {
      {"in the joker entry",
       "Y",
       old_jokers.size() + 15,
       transcript::kLockoutFailsAtJokerList,
       {{"JOKER.DAT", old_jokers}, {"CALLERS.LOG", std::nullopt}, {"SYSOP.BBS", std::nullopt}}},
      {"in the callers-log block",
       "Y",
       300,
       transcript::kLockoutFailsAtCallersLog,
       {{"JOKER.DAT", old_jokers + kCallerJokerEntry},
        {"CALLERS.LOG", ""},
        {"SYSOP.BBS", std::nullopt}}},
      {"in the quiet alert block",
       "N",
       300,
       transcript::kQuietFailsAtSysopScreen,
       {{"JOKER.DAT", old_jokers}, {"CALLERS.LOG", std::nullopt}, {"SYSOP.BBS", ""}}},
  };
  // A BBS may start the program with SIGXFSZ at its default, which would
  // kill it in the middle of the write, so it must not depend on it being
  // ignored.
  for (bool ignored : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) +
                   (ignored ? ", SIGXFSZ ignored" : ", SIGXFSZ at its default"));
      ScratchDir dir;
      WriteWholeFile("DUPWARD.CFG", ConfigBytes(c.lockout_switch));
      WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
      WriteWholeFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
      WriteWholeFile("JOKER.DAT", old_jokers);
      RunOptions options = Options(c.limit);
      options.ignore_file_size_signal = ignored;
      const ProgramResult result = DoorWith(dir.path(), options);
      EXPECT_EQ(result.output, c.output);
      for (const auto& [name, bytes] : c.files) {
        EXPECT_EQ(FileExists(name), bytes.has_value()) << name;
        if (bytes) {
          EXPECT_EQ(ReadWholeFile(name), *bytes) << name;
        }
      }
      EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kEarlierRecordOfTheNumber);
    }
  }
}

TEST(SystemFaultTest, AFileSizeLimitKeepsTheDatabaseAndItsEndMark) {
  const std::string database = "555-0001 ALICE Calling From Here\r\n\x1a";
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", database);
  const ProgramResult result = DoorWith(dir.path(), Options(database.size() + 10));
  EXPECT_EQ(result.output, transcript::kDropFileFailure);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), database);
}

// True once `pid` is seen waiting in (or about to enter again) one of the
// system calls `numbers`; false when it has not been within 10 seconds.
bool SeenIn(pid_t pid, std::initializer_list<long> numbers) {
  const std::string call = "/proc/" + std::to_string(pid) + "/syscall";
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string seen = ReadWholeFile(call);
    for (const long number : numbers) {
      if (seen.starts_with(std::to_string(number) + " ")) return true;
    }
    ::usleep(10'000);
  }
  return false;
}

// Milliseconds from now until `pid` has ended (it is not reaped), or -1 when
// it has not within 20 seconds.
long long MillisecondsUntilItEnds(pid_t pid) {
  const auto start = std::chrono::steady_clock::now();
  for (int tries = 0; tries < 2000; ++tries) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - start)
          .count();
    }
    ::usleep(10'000);
  }
  return -1;
}

// A console that takes nothing for good, because its terminal is stopped
// (the caller pressed Ctrl-S) or because nobody reads its pipe, blocking or
// made non-blocking by another program sharing it: each console write waits
// 5 seconds and is then given up, and the run ends as with a failed console,
// having written nothing.  A hang-up or SIGTERM during the wait ends it at
// once.
class StalledConsoleTest : public ::testing::TestWithParam<StdoutTarget> {};

TEST_P(StalledConsoleTest, IsGivenUpAfterItsWaitOrAtOnceOnAHangUp) {
  for (const int signal : {0, SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal == 0 ? "no signal" : strsignal(signal));
    ScratchDir dir;
    WriteKnownCallersBoard();
    RunOptions options = Options();
    options.stdout_target = GetParam();
    // A stopped terminal passes nothing on, so it is read all along; the
    // pipe only once the run is over.
    if (GetParam() != StdoutTarget::kStoppedTerminal) {
      options.stdout_read_delay_milliseconds = signal == 0 ? 7000 : 4500;
    }
    RunningProgram running = StartDupward(dir.path(), options);
    // Writing, or waiting for room.
    ASSERT_TRUE(SeenIn(running.pid, {SYS_write, SYS_ppoll}));
    if (signal != 0) ::kill(running.pid, signal);
    const long long took = MillisecondsUntilItEnds(running.pid);
    const ProgramResult result = CollectProgram(running);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.signalled || result.timed_out);
    if (signal == 0) {
      EXPECT_GE(took, 4000);
      EXPECT_LE(took, 15000);
    } else {
      // Long before the wait would have ended by itself.
      EXPECT_GE(took, 0);
      EXPECT_LT(took, 4000);
    }
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(result.errors.starts_with("\r\nDupWard stopped: cannot write to the console: "))
        << result.errors;
    ExpectOneLineReport(result.errors);
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kEarlierRecordOfTheNumber);
    EXPECT_FALSE(FileExists("JOKER.DAT"));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, StalledConsoleTest,
                         ::testing::Values(StdoutTarget::kStoppedTerminal,
                                           StdoutTarget::kFullBlockingPipe,
                                           StdoutTarget::kFullNonBlockingPipe),
                         [](const ::testing::TestParamInfo<StdoutTarget>& info) {
                           switch (info.param) {
                             case StdoutTarget::kStoppedTerminal:
                               return std::string("StoppedTerminal");
                             case StdoutTarget::kFullBlockingPipe:
                               return std::string("FullBlockingPipe");
                             default:
                               return std::string("FullNonBlockingPipe");
                           }
                         });

// Another program holds DUPWARD.DAT's lock and does not let go (a node that
// hangs, an editor): the door and --find wait for it, but a hang-up or a
// Ctrl-C ends the wait at once, with the message of a lock not had.
TEST(SystemFaultTest, AHangUpEndsAWaitForALockAtOnce) {
  const struct {
    std::vector<std::string> arguments;
    int signal;
    int exit_status;
    std::string output;
  } cases[] = {
      {{},
       SIGHUP,
       0,
       transcript::kBanner +
           "\r\nTRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!\r\n\r\n" +
           transcript::kCredits},
      {{"--find", "555-1234"},
       SIGINT,
       1,
       "cannot read DUPWARD.DAT: gave up waiting for the lock on DUPWARD.DAT: asked to end\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "the door" : c.arguments[0]);
    ScratchDir dir;
    WriteKnownCallersBoard();
    const int holder = ::open("DUPWARD.DAT", O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    RunOptions options = Options();
    options.arguments = c.arguments;
    RunningProgram running = StartDupward(dir.path(), options);
    // Waiting for the lock: in the kernel on a local disk, between two tries
    // elsewhere.
    ASSERT_TRUE(SeenIn(running.pid, {SYS_flock, SYS_ppoll}));
    ::kill(running.pid, c.signal);
    const long long took = MillisecondsUntilItEnds(running.pid);
    const ProgramResult result = CollectProgram(running);
    ::close(holder);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 15000);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kEarlierRecordOfTheNumber);
  }
}

}  // namespace
}  // namespace dupward
