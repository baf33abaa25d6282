// The built program started by the sysop: options on the command line, a
// real node to check, numbers forgotten while other nodes call, and the run
// log on disk.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check_words.h"
#include "entries.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "sysop_runner.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kNodeEnvironment = {{"COMSPEC", TRUE_BINARY},
                                                             {"COM1", "/dev/null"}};

// On a node wired as the door's own command would wire it.
using ::dupward::Sysop;
ProgramResult Sysop(const std::vector<std::string>& arguments) {
  return Sysop(arguments, kNodeEnvironment);
}

TEST(SysopProgramTest, OnlyAnExactSysopOptionKeepsTheDoorFromRunning) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--CHECK"}, {"1", "--help"}, {"/N1"}, {"-help"}}) {
    ScratchDir dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    const ProgramResult result = Sysop(arguments);
    EXPECT_EQ(result.exit_status, 0) << arguments[0];
    EXPECT_EQ(result.output, transcript::kRegistered) << arguments[0];
  }
}

TEST(SysopProgramTest, HelpVersionAndAMistakenOption) {
  ScratchDir dir;
  const ProgramResult help = Sysop({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_TRUE(help.output.starts_with("Usage: dupward ")) << help.output;
  EXPECT_NE(help.output.find("--forget NUMBER"), std::string::npos);
  for (const char* word : {"-h", "/?"}) {
    const ProgramResult same = Sysop({word});
    EXPECT_EQ(same.exit_status, 0) << word;
    EXPECT_EQ(same.output, help.output) << word;
  }
  const ProgramResult version = Sysop({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output, "DupWard 2.0\n");
  const ProgramResult mistake = Sysop({"--forget", "555", "1234"});
  EXPECT_EQ(mistake.exit_status, 1);
  EXPECT_EQ(mistake.output, "");
  EXPECT_TRUE(mistake.errors.starts_with(
      "dupward: --forget takes one NUMBER (quote it if it holds blanks)\nUsage: dupward "))
      << mistake.errors;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SysopProgramTest, CheckingANodeWritesNothingAtAll) {
  ScratchDir dir;
  ExpectCheckSays(
      CheckATidyNode(kNodeEnvironment),
      {"ok    DUPWARD.CFG: found as dupward.cfg",
       "ok    DUPWARD.CFG line 1, drop file: \"C:NODE1\\TRIBBS.SYS\" is " + dir.path() +
           "/NODE1/TRIBBS.SYS (the drive letter C: dropped, relative to the door folder), "
           "a file DupWard can read\n",
       "ok    COM1: COM1=/dev/null, a terminal or serial device"});
}

TEST(SysopProgramTest, CheckNamesWhatOnlyTheRealSystemShows) {
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", "TRIBBS.SYS", "Joker.Dat"));
  // A drop file that is a FIFO nobody writes: looked at, never opened.
  ASSERT_EQ(::mkfifo("TRIBBS.SYS", 0600), 0);
  WriteWholeFile("JOKER.DAT", "");
  WriteWholeFile("joker.dat", "");
  WriteWholeFile("NOTEXEC", "#!/bin/sh\n");
  fs::create_directory("PORT");
  const auto before = Tree();
  const ProgramResult result =
      Sysop({"--check"}, {{"COMSPEC", dir.path() + "/NOTEXEC"}, {"COM1", dir.path() + "/PORT"}});
  EXPECT_EQ(result.exit_status, 1);
  ExpectCheckSays(
      result.output,
      {
          "FIX   DUPWARD.CFG line 1, drop file: \"TRIBBS.SYS\" is " + dir.path() +
              "/TRIBBS.SYS (relative to the door folder), which is a named pipe, not a regular "
              "file: DupWard uses regular files only",
          "FIX   DUPWARD.CFG line 2, joker list: \"Joker.Dat\" matches several spellings that "
          "differ only in letter case (JOKER.DAT, joker.dat) and none is spelt exactly so: keep "
          "only one of them\n",
          "which cannot be started: cannot start the command interpreter " + dir.path() +
              "/NOTEXEC: Permission denied; make it executable (chmod +x",
          "FIX   COM1: COM1=" + dir.path() + "/PORT is a folder, not a device",
          "A call now: it fails at the drop file and shows \"TRIBBS.SYS NOT FOUND IN PATH "
          "SPECIFIED IN DUPWARD.CFG!!!\"\n",
      });
  EXPECT_EQ(Tree(), before);
}

// The README's shared-file recipe with the mkdir forgotten: --check says the
// call fails where the door then fails, and the run log names the link and
// the missing folder.
TEST(SysopProgramTest, ALinkIntoAMissingFolderIsNamedByTheCheckAndTheRunLog) {
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  fs::create_symlink("SHARED/DUPWARD.DAT", "DUPWARD.DAT");
  const auto before = Tree();
  const ProgramResult checked = Sysop({"--check"});
  EXPECT_EQ(checked.exit_status, 1);
  ExpectCheckSays(checked.output,
                  {"a link to " + dir.path() + "/SHARED/DUPWARD.DAT, but the folder " + dir.path() +
                       "/SHARED does not exist: create it or correct the link",
                   "A call now: it fails at DUPWARD.DAT and shows \"TRIBBS.SYS NOT FOUND IN PATH "
                   "SPECIFIED IN DUPWARD.CFG!!!\"\n",
                   "it writes no file\n"});
  EXPECT_EQ(Tree(), before);

  Door(dir.path(), {{"COMSPEC", TRUE_BINARY}, {"DUPWARD_LOG", "run.log"}});
  ExpectLines(ReadWholeFile("run.log"),
              {"failed at DUPWARD.DAT: caller \"JOHN SMITH\", number \"555-1234\"; DUPWARD.DAT: "
               "cannot create " +
               dir.path() + "/DUPWARD.DAT (a link to " + dir.path() +
               "/SHARED/DUPWARD.DAT): the folder " + dir.path() + "/SHARED does not exist\r\n"});
}

// A COMSPEC that is a script whose "#!" program is not there: the system
// finds the script and still cannot start it.  --check says so and that the
// call fails after registering, as the door then does.
TEST(SysopProgramTest, AScriptWhoseProgramIsMissingIsNoInterpreter) {
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DOSCMD", "#!/no/such/interpreter -e\nexit 0\n");
  ASSERT_EQ(::chmod("DOSCMD", 0755), 0);
  const std::map<std::string, std::string> node = {
      {"COMSPEC", dir.path() + "/DOSCMD"}, {"COM1", "/dev/null"}, {"DUPWARD_LOG", "run.log"}};
  const auto before = Tree();
  const ProgramResult checked = Sysop({"--check"}, node);
  EXPECT_EQ(checked.exit_status, 1);
  ExpectCheckSays(checked.output,
                  {"which cannot be started: cannot start the command interpreter " + dir.path() +
                       "/DOSCMD: its #! line names /no/such/interpreter: No such file or "
                       "directory; it may be executed, so what it needs to start is missing",
                   "A call now: it fails at telling the caller of the registration (the number is "
                   "registered)"});
  EXPECT_EQ(Tree(), before);

  Door(dir.path(), node);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), RecordOf(Caller{}));
  EXPECT_NE(ReadWholeFile("run.log").find("its #! line names /no/such/interpreter"),
            std::string::npos)
      << ReadWholeFile("run.log");
}

// A shared DUPWARD.DAT in dir/SHARED and `nodes` node folders, each with
// its own caller and a link to the shared file, as a multi-node board has.
struct SharedBoard {
  SharedBoard(const std::string& root, int nodes) {
    fs::create_directory(root + "/SHARED");
    for (int i = 0; i < nodes; ++i) {
      const std::string node = root + "/NODE" + std::to_string(i);
      fs::create_directory(node);
      Caller caller;
      caller.telephone = "555-8" + std::to_string(100 + i);
      caller.name = "NEW CALLER " + std::to_string(i);
      WriteWholeFile(node + "/DUPWARD.CFG", ConfigBytes("Y"));
      WriteWholeFile(node + "/TRIBBS.SYS", DropFileBytes(caller));
      fs::create_symlink("../SHARED/DUPWARD.DAT", node + "/DUPWARD.DAT");
      directories.push_back(node);
      new_records.insert(RecordOf(caller));
    }
  }
  std::vector<std::string> directories;
  std::set<std::string> new_records;
};

TEST(SysopProgramTest, ForgettingWhileNodesRegisterLosesNothing) {
  constexpr int kNodes = 16;
  const auto [database, kept] = DatabaseWithSecondAccounts(200'000);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    SharedBoard board(dir.path(), kNodes);
    WriteWholeFile("SHARED/DUPWARD.DAT", database);

    RunOptions forget;
    forget.arguments = {"--forget", "555-7777"};
    RunningProgram sysop = StartProgram(DUPWARD_BINARY, dir.path() + "/SHARED", forget);
    RunOptions door;
    door.environment = {{"COMSPEC", TRUE_BINARY}};
    std::vector<RunningProgram> nodes;
    for (const std::string& node : board.directories) {
      nodes.push_back(StartProgram(DUPWARD_BINARY, node, door));
    }
    const ProgramResult forgotten = CollectProgram(sysop);
    EXPECT_EQ(forgotten.exit_status, 0) << forgotten.output.substr(forgotten.output.size() - 200);
    EXPECT_TRUE(forgotten.output.ends_with(
        "removed 1000 records; DUPWARD.BAK holds DUPWARD.DAT as it was\n"));
    for (RunningProgram& node : nodes) {
      const ProgramResult result = CollectProgram(node);
      ExpectAnOrdinaryEnd(result);
      EXPECT_EQ(result.output, transcript::kRegistered);
    }

    // Every kept record in its place, then every new one once, whichever
    // came before the rewrite and whichever after.
    const std::string after = ReadWholeFile("SHARED/DUPWARD.DAT");
    ASSERT_TRUE(after.starts_with(kept));
    std::multiset<std::string> appended;
    for (size_t at = kept.size(); at < after.size();) {
      const size_t end = after.find("\r\n", at);
      ASSERT_NE(end, std::string::npos);
      appended.insert(after.substr(at, end + 2 - at));
      at = end + 2;
    }
    EXPECT_EQ(appended,
              std::multiset<std::string>(board.new_records.begin(), board.new_records.end()));
    EXPECT_TRUE(ReadWholeFile("SHARED/DUPWARD.BAK").starts_with(database));
  }
}

// DUPWARD.BAK is replaced, never written through: a link there to another
// file is replaced by a file of its own and that file keeps its bytes; a
// DUPWARD.BAK that is DUPWARD.DAT itself is refused, and nothing changes.
TEST(SysopProgramTest, ForgetReplacesALinkedBackupAndRefusesOneThatIsTheDatabase) {
  const auto [database, kept] = DatabaseWithSecondAccounts(400);
  const struct {
    const char* what;
    void (*link)(const fs::path& target, const fs::path& link);
    const char* target;
  } cases[] = {
      {"a symbolic link to another file", fs::create_symlink, "OTHER.TXT"},
      {"a hard link of another file", fs::create_hard_link, "OTHER.TXT"},
      {"a symbolic link to DUPWARD.DAT", fs::create_symlink, "DUPWARD.DAT"},
      {"a hard link of DUPWARD.DAT", fs::create_hard_link, "DUPWARD.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteWholeFile("DUPWARD.DAT", database);
    WriteWholeFile("OTHER.TXT", "another file\r\n");
    c.link(c.target, "DUPWARD.BAK");
    const ProgramResult result = Sysop({"--forget", "555-7777"});
    EXPECT_EQ(ReadWholeFile("OTHER.TXT"), "another file\r\n");
    if (std::string(c.target) == "DUPWARD.DAT") {
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_NE(result.output.find("DUPWARD.BAK is DUPWARD.DAT itself"), std::string::npos)
          << result.output;
      EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), database);
      EXPECT_TRUE(fs::equivalent("DUPWARD.BAK", "DUPWARD.DAT"));
      continue;
    }
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kept);
    EXPECT_EQ(ReadWholeFile("DUPWARD.BAK"), database);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("DUPWARD.BAK")));
    EXPECT_EQ(fs::hard_link_count("DUPWARD.BAK"), 1u);
    EXPECT_EQ(fs::hard_link_count("OTHER.TXT"), 1u);
  }
}

// A disk that fills while DUPWARD.BAK is written (a file-size limit stands
// for it) leaves the old DUPWARD.BAK whole and no part of the new one.
TEST(SysopProgramTest, ForgetOnAFullDiskLeavesTheOldBackupAndNoFragment) {
  const auto [database, kept] = DatabaseWithSecondAccounts(2000);
  ScratchDir dir;
  WriteWholeFile("DUPWARD.DAT", database);
  WriteWholeFile("DUPWARD.BAK", "an older copy\r\n");
  const auto before = Tree();
  RunOptions options;
  options.arguments = {"--forget", "555-7777"};
  options.file_size_limit = database.size() / 3;
  const ProgramResult result = RunProgram(DUPWARD_BINARY, dir.path(), options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(result.output.ends_with(": File too large; DUPWARD.DAT is as it was\n"))
      << result.output;
  EXPECT_EQ(Tree(), before);
}

// Every run looks for the journal under its own spelling only, so --forget
// never writes it where another spelling stands that DOS names take for it.
TEST(SysopProgramTest, ForgetWritesNoJournalOverAnotherSpellingOfIt) {
  const auto [database, kept] = DatabaseWithSecondAccounts(400);
  ScratchDir dir;
  WriteWholeFile("DUPWARD.DAT", database);
  WriteWholeFile("dupward.jnl", "not a journal");
  const ProgramResult result = Sysop({"--forget", "555-7777"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(
      result.output.ends_with("nothing removed: dupward.jnl stands where DUPWARD.JNL goes: "
                              "remove or rename it; DUPWARD.DAT is as it was\n"))
      << result.output;
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), database);
  EXPECT_EQ(ReadWholeFile("dupward.jnl"), "not a journal");
}

// A node that reaches DUPWARD.DAT through a hard link of its own would not
// find the journal: --forget refuses before it changes a byte, says why and
// what to do, and so does the run log; --check names the layout.
TEST(SysopProgramTest, ForgetRefusesAFileOfSeveralHardLinks) {
  const auto [database, kept] = DatabaseWithSecondAccounts(20);
  ScratchDir dir;
  WriteWholeFile("DUPWARD.DAT", database);
  fs::create_directory("NODE2");
  fs::create_hard_link("DUPWARD.DAT", "NODE2/DUPWARD.DAT");
  const auto before = Tree();
  std::map<std::string, std::string> environment = kNodeEnvironment;
  environment["DUPWARD_LOG"] = dir.path() + "/NODE2/RUN.LOG";
  const ProgramResult result = Sysop({"--forget", "555-7777"}, environment);
  EXPECT_EQ(result.exit_status, 1);
  const std::string why =
      "nothing removed: DUPWARD.DAT has 2 names (hard links), and a node that reaches it by "
      "another name would not find the journal of a --forget that was cut off, but read and "
      "append to the half rewritten file; give DUPWARD.DAT one name, and let the other nodes "
      "reach it through symbolic links to that name";
  EXPECT_TRUE(result.output.ends_with(why + "; DUPWARD.DAT is as it was\n")) << result.output;
  const std::string log = ReadWholeFile("NODE2/RUN.LOG");
  EXPECT_NE(log.find(" --forget \"555-7777\": " + why + "\r\n"), std::string::npos) << log;
  // The log and the intent its line left beside it; nothing else changed.
  fs::remove("NODE2/RUN.LOG");
  fs::remove("NODE2/RUN.$LO");
  EXPECT_TRUE(Tree() == before);
  const ProgramResult checked = Sysop({"--check"});
  EXPECT_NE(checked.output.find("--forget refuses to rewrite it"), std::string::npos)
      << checked.output;
}

TEST(SysopProgramTest, TheRunLogSaysWhatTheConsoleCannot) {
  ScratchDir dir;
  EXPECT_EQ(LogOfAJokerListInAMissingFolder(),
            kJokerListInAMissingFolderLogged + "/NOWHERE/JOKER.DAT: No such file or directory");
}

// Records enough for several mapped windows, so the findings' reading on a
// second thread still runs while the rehearsed call holds the lock.
std::string ManyRecords(size_t bytes) {
  std::string records;
  for (int i = 0; records.size() < bytes; ++i) {
    records += "555-" + std::to_string(1000 + i % 9000) + " CALLER " + std::to_string(i) +
               " Calling From Springfield, IL\r\n";
  }
  return records;
}

// Where the process has several processors, --check reads DUPWARD.DAT's
// findings on a second thread while it rehearses the call; on one it reads
// them after.  Both say the same, on every shape the findings tell apart.
TEST(SysopProgramTest, CheckSaysTheSameOnOneProcessorAsOnSeveral) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: nothing to compare";
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  const std::string records = ManyRecords(9'000'000);
  const struct {
    const char* shape;
    std::string database;
    const char* says;
  } kShapes[] = {
      {"records", records, "lines end in CR LF"},
      {"NULs and a Ctrl-Z",
       records.substr(0, 5'000'000) + std::string(70'000, '\0') + records.substr(5'000'000) +
           "\x1a" + records.substr(0, 300),
       "NUL bytes"},
      {"LF only", "555-1111 A\n555-2222 B\n", "LF only"},
      {"a long line", records.substr(0, 4'000'000) + std::string(40'000, 'x') + "\r\n" + records,
       "longer than 32,767 bytes"},
  };
  for (const auto& shape : kShapes) {
    ScratchDir dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("DUPWARD.DAT", shape.database);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const ProgramResult alone = Sysop({"--check"});
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    const ProgramResult beside = Sysop({"--check"});
    EXPECT_NE(alone.output.find(shape.says), std::string::npos) << shape.shape << alone.output;
    EXPECT_EQ(beside.output, alone.output) << shape.shape;
    EXPECT_EQ(beside.exit_status, alone.exit_status) << shape.shape;
  }
}

}  // namespace
}  // namespace dupward
