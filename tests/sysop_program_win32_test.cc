// dupward.exe started by the sysop on Windows: --check on a real node, where
// drive letters are kept, names are found in any case and COM1 is the
// system's own device; --find and --forget while other nodes call, under
// locks that shut every other handle out; and the run log in the system's
// words.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "sysop_runner.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

std::string WithBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void ExpectLines(const std::string& output, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    EXPECT_NE(output.find(line), std::string::npos) << line << "\nin\n" << output;
  }
}

TEST(WindowsSysopProgramTest, HelpNamesOnlyWhatWindowsHas) {
  ScratchDir dir;
  const ProgramResult help = Sysop({"/?"}, {});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("(ComSpec, DUPWARD_LOG)"), std::string::npos) << help.output;
  // Windows' own COM1 to COM4 take no variables, and there is no manual page.
  for (const char* absent : {"COM1", "dupward(1)"}) {
    EXPECT_EQ(help.output.find(absent), std::string::npos) << absent << " in\n" << help.output;
  }
}

TEST(WindowsSysopProgramTest, CheckingANodeSaysWhereWindowsFindsEverythingAndWritesNothing) {
  ScratchDir dir;
  fs::create_directories("NODE1");
  fs::create_directories("TRIBBS");
  WriteWholeFile("dupward.cfg", ConfigBytes("Y", "C:NODE1\\TRIBBS.SYS", "tribbs\\joker.dat",
                                            "TRIBBS\\CALLERS.LOG", "TRIBBS\\SYSOP.BBS"));
  WriteWholeFile("NODE1\\TRIBBS.SYS", DropFileBytes(Caller{}));
  const auto before = Tree();
  const ProgramResult result = Sysop({"--check"}, {{"COMSPEC", TRUE_BINARY}});
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.errors, "");
  ExpectLines(result.output,
              {"DupWard 2.0: checking the node in " + dir.path() + " (nothing is written)\n",
               "ok    DUPWARD.CFG: \"DUPWARD.CFG\" is " + dir.path() +
                   "\\DUPWARD.CFG (relative to the door folder), a file DupWard can read\n",
               "ok    DUPWARD.CFG line 1, drop file: \"C:NODE1\\TRIBBS.SYS\" is " + dir.path() +
                   "\\NODE1\\TRIBBS.SYS (relative to the current folder of drive C:), a file "
                   "DupWard can read\n",
               "ok    COMSPEC, command interpreter: \"" + std::string(TRUE_BINARY) + "\" is " +
                   WithBackslashes(TRUE_BINARY) +
                   " (from the root folder of drive Z:), a program that can be started\n",
               "ok    COM1: \\\\.\\COM1, a device of this system, to which the command "
               "interpreter writes as COM1\n"});
  EXPECT_EQ(result.output.find("doscmd"), std::string::npos) << result.output;
  EXPECT_TRUE(result.output.ends_with("Nothing to fix.\n")) << result.output;
  // Not even the missing DUPWARD.DAT is created.
  EXPECT_EQ(Tree(), before);
}

TEST(WindowsSysopProgramTest, CheckNamesWhatOnlyWindowsShows) {
  ScratchDir dir;
  char free_drive = 0;
  for (char letter = 'Z'; letter > 'D' && free_drive == 0; --letter) {
    if (GetDriveTypeA((std::string(1, letter) + ":\\").c_str()) == DRIVE_NO_ROOT_DIR) {
      free_drive = letter;
    }
  }
  ASSERT_NE(free_drive, 0);
  const std::string callers_log = std::string(1, free_drive) + ":\\LOGS\\CALLERS.LOG";
  fs::create_directories("NODE1");
  WriteWholeFile("DUPWARD.CFG",
                 ConfigBytes("Y", "NODE1", "NUL", callers_log, "NOWHERE\\SYSOP.BBS"));
  WriteWholeFile("DUPWARD.DAT", "555-0001 ALICE Calling From Here\r\n");
  ASSERT_TRUE(SetFileAttributesA("DUPWARD.DAT", FILE_ATTRIBUTE_READONLY));
  WriteWholeFile("NOTES.TXT", "");
  const auto before = Tree();
  const ProgramResult result = Sysop({"--check"}, {{"COMSPEC", dir.path() + "\\NOTES.TXT"}});
  SetFileAttributesA("DUPWARD.DAT", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(result.exit_status, 1);
  ExpectLines(
      result.output,
      {"FIX   DUPWARD.CFG line 1, drop file: \"NODE1\" is " + dir.path() +
           "\\NODE1 (relative to the door folder), which is a folder, not a file",
       "FIX   DUPWARD.CFG line 2, joker list: \"NUL\" is \\\\.\\NUL (relative to the door "
       "folder), which is a device, not a regular file: DupWard uses regular files only",
       "FIX   DUPWARD.CFG line 3, callers log: \"" + callers_log +
           "\" cannot be used: there is no drive " + std::string(1, free_drive) + ":; until then",
       "FIX   DUPWARD.CFG line 4, sysop logon screen: \"NOWHERE\\SYSOP.BBS\" is " + dir.path() +
           "\\NOWHERE\\SYSOP.BBS (relative to the door folder), but the folder " + dir.path() +
           "\\NOWHERE does not exist",
       "FIX   DUPWARD.DAT: \"DUPWARD.DAT\" is " + dir.path() +
           "\\DUPWARD.DAT (relative to the door folder), which cannot be written",
       "which is not executable",
       "point COMSPEC at the system's command interpreter, as Windows sets it (for example "
       "C:\\Windows\\System32\\cmd.exe)\n",
       "A call now: shows \"TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!\"\n"});
  EXPECT_EQ(result.output.find("doscmd"), std::string::npos) << result.output;
  EXPECT_EQ(Tree(), before);
}

TEST(WindowsSysopProgramTest, FindAndForgetWhileNodesCallLoseNothing) {
  constexpr int kRecords = 20'000;
  constexpr int kNodes = 8;
  std::string database;
  std::string kept;
  for (int i = 0; i < kRecords; ++i) {
    const std::string record =
        i % 200 == 7 ? "555-7777 SECOND ACCOUNT " + std::to_string(i) + " Calling From X\r\n"
                     : "555-0" + std::to_string(100'000 + i) + " CALLER " + std::to_string(i) +
                           " Calling From Somewhere\r\n";
    database += record;
    if (i % 200 != 7) kept += record;
  }
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", database);

  const ProgramResult found = Sysop({"--find", "555-7777"}, {});
  EXPECT_EQ(found.exit_status, 0);
  EXPECT_NE(found.output.find("\n  line 8: \"555-7777 SECOND ACCOUNT 7 Calling From X\"\n"),
            std::string::npos)
      << found.output.substr(0, 300);
  EXPECT_TRUE(
      found.output.ends_with("100 records: a caller with this number is found as a duplicate\n"));

  // The nodes share the one folder and so the one caller: one registers it,
  // the others find it, whichever side of the rewrite they come.
  RunOptions forget;
  forget.arguments = {"--forget", "555-7777"};
  RunningProgram sysop = StartProgram(DUPWARD_BINARY, dir.path(), forget);
  RunOptions door;
  door.environment = {{"COMSPEC", TRUE_BINARY}};
  std::vector<RunningProgram> nodes;
  for (int node = 0; node < kNodes; ++node) nodes.push_back(StartDupward(dir.path(), door));
  const ProgramResult forgotten = CollectProgram(sysop);
  EXPECT_EQ(forgotten.exit_status, 0);
  EXPECT_TRUE(
      forgotten.output.ends_with("removed 100 records; DUPWARD.BAK holds DUPWARD.DAT as it was\n"));
  int registered = 0;
  for (RunningProgram& node : nodes) {
    const ProgramResult result = CollectProgram(node);
    EXPECT_EQ(result.exit_status, 0);
    if (result.output == transcript::kRegistered) {
      ++registered;
    } else {
      EXPECT_EQ(result.output, transcript::kLockedOut);
    }
  }
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"),
            kept + "555-1234 JOHN SMITH Calling From Springfield, IL\r\n");
  EXPECT_TRUE(ReadWholeFile("DUPWARD.BAK").starts_with(database));
}

TEST(WindowsSysopProgramTest, TheRunLogSaysWhatTheConsoleCannotInTheSystemsWords) {
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", "TRIBBS.SYS", "C:\\NOWHERE\\JOKER.DAT"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", "555-1234 JOHN SMITH Calling From Springfield, IL\r\n");
  const ProgramResult plain = RunDupward(dir.path(), {{"COMSPEC", TRUE_BINARY}});
  const ProgramResult logged =
      RunDupward(dir.path(), {{"COMSPEC", TRUE_BINARY}, {"DUPWARD_LOG", "run.log"}});
  EXPECT_EQ(logged.output, plain.output);
  EXPECT_EQ(logged.exit_status, 0);
  const std::string log = ReadWholeFile("run.log");
  const std::string reason =
      " failed at the joker list: caller \"JOHN SMITH\", number \"555-1234\"; DUPWARD.CFG line 2 "
      "\"C:\\NOWHERE\\JOKER.DAT\": cannot open C:\\NOWHERE\\JOKER.DAT: ";
  ASSERT_GT(log.size(), 19u + reason.size() + 2);
  EXPECT_EQ(log.substr(19, reason.size()), reason) << log;
  // One whole line, ended as the board's files are.
  EXPECT_EQ(log.find_first_of("\r\n"), log.size() - 2) << log;
  EXPECT_TRUE(log.ends_with("\r\n"));
}

}  // namespace
}  // namespace dupward
