// --forget on the built program, killed (SIGKILL, which nothing can catch)
// at every system call in turn, entry and exit: a node on another folder
// of the board, reaching the shared DUPWARD.DAT through a link of its own,
// then takes the lock, and finds the file exactly as it was or exactly as
// the --forget leaves it, never half rewritten.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "sysop_runner.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

constexpr char kOlderCopy[] = "an older copy\r\n";
// More than one block of every copy, and several stretches to take out.
const SecondAccounts kAccounts = DatabaseWithSecondAccounts(1600);

// The shared DUPWARD.DAT in `shared`, and two node folders with links to it:
// NODE1, where the sysop runs --forget, and NODE2, whose caller is found in
// a record that stays (a lockout, which leaves DUPWARD.DAT as it is).
void PrepareBoard(const std::string& shared) {
  fs::create_directory(shared);
  WriteWholeFile(shared + "/DUPWARD.DAT", kAccounts.database);
  for (const char* node : {"NODE1", "NODE2"}) {
    fs::create_directory(node);
    fs::create_symlink("../" + shared + "/DUPWARD.DAT", std::string(node) + "/DUPWARD.DAT");
    WriteWholeFile(std::string(node) + "/DUPWARD.CFG", ConfigBytes("Y"));
    Caller caller;
    caller.telephone = "555-0100100";
    WriteWholeFile(std::string(node) + "/TRIBBS.SYS", DropFileBytes(caller));
  }
  WriteWholeFile("NODE1/DUPWARD.BAK", kOlderCopy);
}

// Runs --forget in NODE1 traced, and kills it at system-call stop `moment`
// (from 1).  Returns the stops it passed; with a moment past its last one it
// runs to its end, and `exit_status` is its status.
long ForgetKilledAt(const std::string& root, long moment, int& exit_status) {
  RunOptions options;
  options.arguments = {"--forget", "555-7777"};
  // A sanitizer build's leak check would need to trace the program itself.
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  options.stopped_for_tracer = true;
  RunningProgram running = StartProgram(DUPWARD_BINARY, root + "/NODE1", options);
  const pid_t pid = running.pid;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  long stops = 0;
  int pass_on = 0;
  exit_status = -1;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, pass_on) != 0) {
      ADD_FAILURE() << "ptrace failed";
      return stops;
    }
    pass_on = 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      running.pid = -1;
      return stops;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_on = WSTOPSIG(status);
      continue;
    }
    if (++stops == moment) {
      // Killed where it stands; the runner reaps it.
      ::kill(pid, SIGKILL);
      return stops;
    }
  }
}

struct Left {
  std::string database;
  std::string backup;
  bool journal = false;
};

Left LeftOnTheBoard(const std::string& shared) {
  return {ReadWholeFile(shared + "/DUPWARD.DAT"), ReadWholeFile("NODE1/DUPWARD.BAK"),
          FileExists(shared + "/DUPWARD.JNL") || FileExists("NODE1/DUPWARD.JNL") ||
              FileExists("NODE2/DUPWARD.JNL")};
}

// The shared folder's name plain, and with characters no DOS name may
// hold: the journal goes beside the file all the same.
class ForgetKillTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ForgetKillTest, AKillAtAnySystemCallLeavesTheOldFileOrTheNewToTheNextNode) {
  const std::string shared = GetParam();
  long stops = 0;
  {
    ScratchDir dir;
    PrepareBoard(shared);
    int status = -1;
    stops = ForgetKilledAt(dir.path(), -1, status);
    ASSERT_EQ(status, 0);
    const Left left = LeftOnTheBoard(shared);
    ASSERT_EQ(left.database, kAccounts.kept);
    ASSERT_EQ(left.backup, kAccounts.database);
    ASSERT_FALSE(left.journal);
  }

  long rolled_back = 0;
  long rewritten = 0;
  for (long moment = 1; moment <= stops; ++moment) {
    // The node that comes next: a call, or --find.
    const bool call = moment % 2 == 0;
    SCOPED_TRACE("killed at stop " + std::to_string(moment) + " of " + std::to_string(stops) +
                 ", then " + (call ? "a call" : "--find") + " on another node");
    ScratchDir dir;
    PrepareBoard(shared);
    int status = -1;
    ForgetKilledAt(dir.path(), moment, status);
    const Left killed = LeftOnTheBoard(shared);
    EXPECT_TRUE(killed.backup == kOlderCopy || killed.backup == kAccounts.database);
    const bool whole = killed.database == kAccounts.database || killed.database == kAccounts.kept;
    if (whole && !killed.journal) {
      // Nothing for the next node to settle: what it finds is what is there.
      rewritten += killed.database == kAccounts.kept;
      EXPECT_TRUE(killed.database == kAccounts.kept || rewritten == 0);
      continue;
    }

    const std::map<std::string, std::string> environment = {{"COMSPEC", TRUE_BINARY},
                                                            {"DUPWARD_LOG", "RUN.LOG"}};
    const std::string node2 = dir.path() + "/NODE2";
    if (call) {
      EXPECT_EQ(Door(node2, environment).output, transcript::kLockedOut);
    } else {
      fs::current_path(node2);
      EXPECT_EQ(Sysop({"--find", "555-7777"}, environment).exit_status, 0);
      fs::current_path(dir.path());
    }
    const Left after = LeftOnTheBoard(shared);
    EXPECT_FALSE(after.journal);
    EXPECT_EQ(after.backup, killed.backup);
    if (after.database == kAccounts.kept) {
      ++rewritten;
    } else {
      EXPECT_EQ(after.database, kAccounts.database);
      // Once the rewrite stands, a later kill cannot undo it.
      EXPECT_EQ(rewritten, 0);
    }
    if (!whole) {
      ++rolled_back;
      EXPECT_NE(ReadWholeFile("NODE2/RUN.LOG").find(" rolled back: DUPWARD.DAT is as it was"),
                std::string::npos);
    }
  }
  EXPECT_GT(rolled_back, 10);
  EXPECT_GT(rewritten, 0);
  std::printf(
      "--forget killed at %ld system-call stops: %ld left DUPWARD.DAT half rewritten and the "
      "next node rolled it back, %ld came after the rewrite stood\n",
      stops, rolled_back, rewritten);
}

INSTANTIATE_TEST_SUITE_P(SharedFolders, ForgetKillTest,
                         ::testing::Values("SHARED", "SHARED+1,2;3=[4]"));

}  // namespace
}  // namespace dupward
