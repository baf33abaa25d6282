// Termination requests on a real Windows console (under Wine, a console on a
// pseudo-terminal): Ctrl-C, the one console control event Wine delivers, sent
// with GenerateConsoleCtrlEvent to every program on this console.  A wait for
// a key ends when it arrives, and a whole run that it reaches at any moment
// goes on to its end with every file whole, but starts no further command for
// the caller.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board_files.h"
#include "platform/env.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// The tests send Ctrl-C to their own console, and must outlive it.
BOOL WINAPI KeepRunning(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

bool SendCtrlC() { return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0; }

TEST(ConsoleControlEvent, AWaitForAKeyEndsWhenCtrlCArrives) {
  const auto env = NewSystemEnv();
  ASSERT_TRUE(env->StdinIsTerminal());
  EXPECT_FALSE(env->TerminationRequested());
  // The terminal Wine's console stands on sends a byte soon after it starts
  // (script(1) passing on the end of its own input), which the console takes
  // for a key: the wait is for Ctrl-C, so that key is let come and dropped.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  WaitForSingleObject(input, 3'000);
  Sleep(100);
  FlushConsoleInputBuffer(input);
  const HANDLE waited_out = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread sender([&] {
    Sleep(300);
    EXPECT_TRUE(SendCtrlC());
    // Should the wait not end, a key ends it, and the test fails on time.
    if (WaitForSingleObject(waited_out, 10'000) == WAIT_OBJECT_0) return;
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wVirtualKeyCode = 'X';
    key.Event.KeyEvent.uChar.AsciiChar = 'x';
    DWORD written;
    WriteConsoleInputA(input, &key, 1, &written);
  });
  const auto start = Clock::now();
  env->WaitForKey();
  const auto waited = Clock::now() - start;
  SetEvent(waited_out);
  EXPECT_TRUE(env->TerminationRequested());
  EXPECT_GE(waited, milliseconds(250));
  EXPECT_LT(waited, milliseconds(5'000));
  // Once it has arrived, no wait begins.
  const auto again = Clock::now();
  env->WaitForKey();
  EXPECT_LT(Clock::now() - again, milliseconds(1'000));
  sender.join();
  CloseHandle(waited_out);
}

// A board in the current folder whose caller is found again (lockout) or is
// new (registration), with earlier entries in every file.  The command
// interpreter is the stand-in, taking a while over each command, as a real
// one writing to a serial line does.
RunOptions PrepareBoard(const std::string& folder, bool lockout) {
  WriteBoardWithEarlierEntries(lockout);
  RunOptions options;
  options.environment = {{"COMSPEC", TRUE_BINARY},
                         {"DUPWARD_COMMAND_LOG", folder + "\\COMMANDS.LOG"},
                         {"DUPWARD_STAND_IN_DELAY", "40"}};
  options.on_this_console = true;
  // Under Wine an interpreter that a Ctrl-C reaches as it starts may hang for
  // good, holding what it inherited: its standard error must be a pipe of the
  // runner's, not the test's own, or the test would never be seen to end.
  options.capture_stderr = true;
  // A run takes about a second; one still going after this waits for such
  // an interpreter.
  options.time_limit_seconds = 20;
  return options;
}

// True when `part` is `whole` with some of its entries left out.
bool InOrderWithin(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  size_t next = 0;
  for (const std::string& entry : part) {
    while (next < whole.size() && whole[next] != entry) ++next;
    if (next == whole.size()) return false;
    ++next;
  }
  return true;
}

class ConsoleControlEventRun : public ::testing::TestWithParam<bool> {};

TEST_P(ConsoleControlEventRun, CtrlCAtAnyMomentLeavesWholeEntriesAndEndsTheRunAsUsual) {
  ASSERT_TRUE(SetConsoleCtrlHandler(KeepRunning, TRUE));
  const bool lockout = GetParam();
  // The run without a request, for its output, files, commands and length.
  BoardFiles before, after;
  std::string output;
  std::vector<std::string> commands;
  milliseconds length{};
  {
    ScratchDir dir;
    const RunOptions options = PrepareBoard(dir.path(), lockout);
    before = SnapshotBoardFiles();
    const auto start = Clock::now();
    const ProgramResult clean = RunProgram(DUPWARD_BINARY, dir.path(), options);
    length = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    ASSERT_EQ(clean.exit_status, 0);
    output = clean.output;
    after = SnapshotBoardFiles();
    commands = LoggedCommands();
    ASSERT_EQ(commands.size(), lockout ? 11u : 4u);
    ASSERT_NE(before, after);
  }

  // Moments spread over the whole run, from its start to its end.
  constexpr int kMoments = 16;
  int ended_early = 0;
  int shortened = 0;
  int hung_interpreters = 0;
  for (int moment = 0; moment < kMoments; ++moment) {
    const DWORD delay = static_cast<DWORD>(length.count() * moment / kMoments);
    SCOPED_TRACE("Ctrl-C " + std::to_string(delay) + " ms after the start of a run of " +
                 std::to_string(length.count()) + " ms");
    std::optional<ScratchDir> dir;
    ProgramResult result;
    for (int attempt = 1;; ++attempt) {
      dir.reset();
      dir.emplace();
      const RunOptions options = PrepareBoard(dir->path(), lockout);
      RunningProgram running = StartProgram(DUPWARD_BINARY, dir->path(), options);
      Sleep(delay);
      ASSERT_TRUE(SendCtrlC());
      result = CollectProgram(running);
      // The program waits for every command it starts, and the stand-in
      // interpreter ends at once: one still running when the time is up was
      // hung as it started (Wine does so now and then), which is no fault of
      // the program's, and the moment is tried again.
      if (!result.timed_out || result.left_running == 0 || attempt == 3) break;
      ++hung_interpreters;
    }
    ASSERT_FALSE(result.timed_out);
    // Before the program has taken the events over, the system's own answer
    // ends it: a status of its own on Windows, 0 under Wine, and nothing
    // printed either way.  It must have touched no file.
    if (result.signalled || result.output.empty()) {
      EXPECT_EQ(SnapshotBoardFiles(), before);
      EXPECT_FALSE(FileExists("COMMANDS.LOG"));
      ++ended_early;
      continue;
    }
    ASSERT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output, output);
    EXPECT_EQ(SnapshotBoardFiles(), after);
    const std::vector<std::string> run =
        FileExists("COMMANDS.LOG") ? LoggedCommands() : std::vector<std::string>{};
    // The Ctrl-C reaches the interpreter too, and one it ends while it
    // starts logs nothing, so the commands logged are the full list in its
    // order with perhaps one missing where the request came.
    EXPECT_TRUE(InOrderWithin(run, commands)) << ::testing::PrintToString(run);
    shortened += run.size() < commands.size();
  }
  // Some requests came while the caller was being told: no command after them.
  EXPECT_GT(shortened, 0);
  std::printf(
      "%s of %lld ms: Ctrl-C at %d moments, %d before the events were taken over, %d "
      "runs that started fewer commands, %d moments tried again after a hung interpreter\n",
      lockout ? "lockout" : "registration", static_cast<long long>(length.count()), kMoments,
      ended_early, shortened, hung_interpreters);
}

// The door waits for another node's lock on DUPWARD.DAT, for a program that
// holds it open without sharing it, or for a console pipe nobody reads; a
// Ctrl-C ends each wait at once, long before the wait would end by itself
// (60 and 5 seconds), and the run ends as after a failure there.
TEST(ConsoleControlEvent, CtrlCEndsAWaitForALockOrForTheConsoleAtOnce) {
  ASSERT_TRUE(SetConsoleCtrlHandler(KeepRunning, TRUE));
  const std::string known = "555-1234 FIRST CALLER Calling From Home\r\n";
  enum class Waits { kForALock, kForAFileNotShared, kForTheConsole };
  for (const Waits waits : {Waits::kForALock, Waits::kForAFileNotShared, Waits::kForTheConsole}) {
    const bool lock = waits != Waits::kForTheConsole;  // a wait for DUPWARD.DAT
    SCOPED_TRACE(waits == Waits::kForALock            ? "a lock held by another process"
                 : waits == Waits::kForAFileNotShared ? "the file held open without sharing"
                                                      : "a console pipe nobody reads");
    ScratchDir dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("DUPWARD.DAT", known);
    const DWORD sharing =
        waits == Waits::kForAFileNotShared ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE holder = CreateFileA("DUPWARD.DAT", GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    OVERLAPPED whole_file{};
    if (waits == Waits::kForALock) {
      ASSERT_TRUE(LockFileEx(holder, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole_file));
    }
    RunOptions options;
    options.environment = {{"COMSPEC", TRUE_BINARY}, {"DUPWARD_LOG", "RUN.LOG"}};
    options.on_this_console = true;
    options.capture_stderr = true;
    if (!lock) {
      options.stdout_target = StdoutTarget::kFullBlockingPipe;
      options.stdout_read_delay_milliseconds = 9'000;
    }
    RunningProgram running = StartProgram(DUPWARD_BINARY, dir.path(), options);
    // Well into the wait, and long after the program has taken the events over.
    Sleep(1'000);
    ASSERT_TRUE(SendCtrlC());
    const auto sent = Clock::now();
    const DWORD ended = WaitForSingleObject(reinterpret_cast<HANDLE>(running.pid), 20'000);
    const auto took = Clock::now() - sent;
    const ProgramResult result = CollectProgram(running);
    if (waits == Waits::kForALock) UnlockFileEx(holder, 0, MAXDWORD, MAXDWORD, &whole_file);
    CloseHandle(holder);
    EXPECT_EQ(ended, static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_LT(took, milliseconds(lock ? 15'000 : 3'000));
    EXPECT_EQ(result.exit_status, 0);
    if (lock) {
      EXPECT_EQ(result.output,
                transcript::kBanner +
                    "\r\nTRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!\r\n\r\n" +
                    transcript::kCredits);
    } else {
      EXPECT_EQ(result.output, "");
      EXPECT_TRUE(result.errors.starts_with("\r\nDupWard stopped: cannot write to the console: "))
          << result.errors;
    }
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), known);
    if (waits == Waits::kForAFileNotShared) {
      EXPECT_NE(ReadWholeFile("RUN.LOG").find(
                    "DUPWARD.DAT, which another program holds open without sharing it: asked to "
                    "end"),
                std::string::npos)
          << ReadWholeFile("RUN.LOG");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ConsoleControlEventRun, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Lockout") : std::string("Registration");
                         });

}  // namespace
}  // namespace dupward
