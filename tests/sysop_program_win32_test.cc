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

// Takes its argument by value, so the caller's string stays as it was. A path already written with
// backslashes comes back unchanged.
std::string WithBackslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST(WindowsSysopProgramTest, HelpNamesOnlyWhatWindowsHas) {
  ScratchDir dir;
  const ProgramResult help = Sysop({"/?"}, {});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("(ComSpec, DUPWARD_LOG, DUPWARD_CONSOLE)"), std::string::npos)
      << help.output;
  // Windows' own COM1 to COM4 take no variables, and there is no manual page.
  for (const char* absent : {"COM1", "dupward(1)"}) {
    EXPECT_EQ(help.output.find(absent), std::string::npos) << absent << " in\n" << help.output;
  }
}

TEST(WindowsSysopProgramTest, CheckingANodeSaysWhereWindowsFindsEverythingAndWritesNothing) {
  ScratchDir dir;
  // The helper lays out the node and itself checks the exit status, the empty standard error and
  // that no file changed, so what is left here is the wording. No COM1 variable is passed, yet the
  // check must still report COM1 as a device.
  const std::string output = CheckATidyNode({{"COMSPEC", TRUE_BINARY}});
  // The drive Z: in the COMSPEC entry is literal: the expectation holds where TRUE_BINARY is a
  // rooted path without a drive letter and Z: is the current drive.
  ExpectCheckSays(output,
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
  EXPECT_EQ(output.find("doscmd"), std::string::npos) << output;
}

TEST(WindowsSysopProgramTest, CheckNamesWhatOnlyWindowsShows) {
  ScratchDir dir;
  char free_drive = 0;
  // Tries Z: down to E: and keeps the first letter with no volume behind it. The step to the next
  // letter still runs after a hit, so the result needs its own variable: with Z: in use and Y:
  // free, free_drive is 'Y' while letter ends at 'X'.
  for (char letter = 'Z'; letter > 'D' && free_drive == 0; --letter) {
    if (GetDriveTypeA((std::string(1, letter) + ":\\").c_str()) == DRIVE_NO_ROOT_DIR) {
      free_drive = letter;
    }
  }
  // Zero means every letter tried is in use; the test must stop here, since the path below would
  // otherwise begin with a null character.
  ASSERT_NE(free_drive, 0);
  const std::string callers_log = std::string(1, free_drive) + ":\\LOGS\\CALLERS.LOG";
  fs::create_directories("NODE1");
  // Each path is wrong in its own way: a folder as the drop file, a device as the joker list, a
  // drive that does not exist, and a folder that was never created.
  WriteWholeFile("DUPWARD.CFG",
                 ConfigBytes("Y", "NODE1", "NUL", callers_log, "NOWHERE\\SYSOP.BBS"));
  WriteWholeFile("DUPWARD.DAT", "555-0001 ALICE Calling From Here\r\n");
  // Set after the file is written, because Windows refuses to open a read-only file for writing.
  ASSERT_TRUE(SetFileAttributesA("DUPWARD.DAT", FILE_ATTRIBUTE_READONLY));
  // An empty file that exists but is no program, so COMSPEC fails on being started and not on
  // being found.
  WriteWholeFile("NOTES.TXT", "");
  const auto before = Tree();
  const ProgramResult result = Sysop({"--check"}, {{"COMSPEC", dir.path() + "\\NOTES.TXT"}});
  // Windows refuses a plain delete of a read-only file, so the attribute goes before the scratch
  // folder does. Tree compares names and bytes, not attributes, so this does not disturb the
  // comparison at the end.
  SetFileAttributesA("DUPWARD.DAT", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(result.exit_status, 1);
  ExpectCheckSays(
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
           "\\DUPWARD.DAT (relative to the door folder), which this user may not write; it is "
           "read-only or this user may not write it: attrib -r DUPWARD.DAT",
       "which cannot be started: cannot start the command interpreter " + dir.path() +
           "\\NOTES.TXT: it is not a Windows program",
       "point COMSPEC at the system's command interpreter, as Windows sets it (for example "
       "C:\\Windows\\System32\\cmd.exe)\n",
       "A call now: it fails at the drop file and shows \"TRIBBS.SYS NOT FOUND IN PATH "
       "SPECIFIED IN DUPWARD.CFG!!!\"\n"});
  EXPECT_EQ(result.output.find("doscmd"), std::string::npos) << result.output;
  EXPECT_EQ(Tree(), before);
}

TEST(WindowsSysopProgramTest, FindAndForgetWhileNodesCallLoseNothing) {
  constexpr int kNodes = 8;
  // Records 7, 207, and so on up to 19807 carry 555-7777, which makes the 100 that are found and
  // removed below; the other 19,900 are in kept.
  const auto [database, kept] = DatabaseWithSecondAccounts(20'000);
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
  // StartProgram does not wait for the end of the run, so the nodes started below can overlap the
  // rewrite. Which of them gets to the file first is left open.
  RunningProgram sysop = StartProgram(DUPWARD_BINARY, dir.path(), forget);
  RunOptions door;
  door.environment = {{"COMSPEC", TRUE_BINARY}};
  std::vector<RunningProgram> nodes;
  for (int node = 0; node < kNodes; ++node) nodes.push_back(StartDupward(dir.path(), door));
  const ProgramResult forgotten = CollectProgram(sysop);
  EXPECT_EQ(forgotten.exit_status, 0);
  EXPECT_TRUE(
      forgotten.output.ends_with("removed 100 records; DUPWARD.BAK holds DUPWARD.DAT as it was\n"));
  EXPECT_EQ(CollectRegistrations(nodes), 1);
  // The caller's number is not in the generated database, so its record is appended. It comes last
  // whether it was added before the rewrite and carried over or added afterwards.
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kept + kCallerRecord);
  // A prefix is all that can be expected: a node that registered before the rewrite has its record
  // in the backup too, after the original bytes.
  EXPECT_TRUE(ReadWholeFile("DUPWARD.BAK").starts_with(database));
}

// Windows renames no file that another process holds open without sharing
// its deletion: while someone holds DUPWARD.BAK so, --forget (after trying
// again for a moment) removes nothing and leaves no part of its new copy;
// once it is let go, --forget goes through.
TEST(WindowsSysopProgramTest, ForgetWaitsForNoBackupHeldOpenAndLeavesNothingBehind) {
  const auto [database, kept] = DatabaseWithSecondAccounts(400);
  ScratchDir dir;
  WriteWholeFile("DUPWARD.DAT", database);
  WriteWholeFile("DUPWARD.BAK", "an older copy\r\n");
  // FILE_SHARE_DELETE is left out on purpose: without it Windows lets no other process replace or
  // rename the file while this handle is open. Reading and writing stay shared, so the rename is
  // what fails.
  HANDLE held = CreateFileA("DUPWARD.BAK", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without the handle nothing would stand in the way and --forget would succeed, so the rest
  // would test nothing.
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ProgramResult refused = Sysop({"--forget", "555-7777"}, {});
  // Has to be closed before the second --forget below, which must be able to replace the same
  // file.
  CloseHandle(held);
  EXPECT_EQ(refused.exit_status, 1);
  // The backup is first written as DUPWARD.$$$ and then renamed, which is why the old DUPWARD.BAK
  // can still be whole after the refusal.
  EXPECT_NE(refused.output.find("nothing removed: cannot rename DUPWARD.$$$ to DUPWARD.BAK: "),
            std::string::npos)
      << refused.output;
  EXPECT_TRUE(refused.output.ends_with("; DUPWARD.DAT is as it was\n")) << refused.output;
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), database);
  EXPECT_EQ(ReadWholeFile("DUPWARD.BAK"), "an older copy\r\n");
  EXPECT_FALSE(FileExists("DUPWARD.$$$"));

  EXPECT_EQ(Sysop({"--forget", "555-7777"}, {}).exit_status, 0);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kept);
  EXPECT_EQ(ReadWholeFile("DUPWARD.BAK"), database);
  // The journal must not outlive a completed removal.
  EXPECT_FALSE(FileExists("DUPWARD.JNL"));
}

// Makes `link` a symbolic link to `target` (paths from the root): as
// mklink does, or, where the system makes none (Wine 8 says it did), as a
// POSIX link that Wine follows.  False when neither can be made.
bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  constexpr DWORD kAllowUnprivileged = 0x2;
  CreateSymbolicLinkA(link.c_str(), target.c_str(), kAllowUnprivileged);
  if (GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // Wine's own call for where a Windows path is on the POSIX side.
  using UnixName = char*(CDECL*)(const WCHAR*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return false;
  const auto posix = [&](const std::string& path) {
    const std::wstring wide(path.begin(), path.end());
    char* const name = unix_name(wide.c_str());
    std::string result = name == nullptr ? "" : name;
    if (name != nullptr) HeapFree(GetProcessHeap(), 0, name);
    return result;
  };
  const std::string command =
      "cmd /c start /wait /unix /bin/ln -s " + posix(target) + " " + posix(link);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = command;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  WaitForSingleObject(process.hProcess, 30'000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Nodes share one DUPWARD.DAT through symbolic links of their own (mklink
// DUPWARD.DAT C:\BBS\SHARED\DUPWARD.DAT): what goes beside the file (an
// entry's intent, --forget's journal) goes beside the real one, which every
// node finds, and --forget works.  A hard link (mklink /H) is refused.
TEST(WindowsSysopProgramTest, NodesShareDupwardDatThroughSymbolicLinksAndForgetWorks) {
  const auto [database, kept] = DatabaseWithSecondAccounts(400);
  ScratchDir dir;
  fs::create_directory("SHARED");
  WriteWholeFile("SHARED\\DUPWARD.DAT", database);
  const std::string real = dir.path() + "\\SHARED\\DUPWARD.DAT";
  for (const char* node : {"NODE1", "NODE2"}) {
    fs::create_directory(node);
    WriteWholeFile(std::string(node) + "\\DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile(std::string(node) + "\\TRIBBS.SYS", DropFileBytes(Caller{}));
  }
  if (!MakeSymbolicLink(real, dir.path() + "\\NODE1\\DUPWARD.DAT")) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  const std::map<std::string, std::string> environment = {{"COMSPEC", TRUE_BINARY}};
  EXPECT_EQ(Door(dir.path() + "\\NODE1", environment).output, transcript::kRegistered);
  EXPECT_TRUE(fs::exists("SHARED\\DUPWARD.$DA"));
  EXPECT_FALSE(fs::exists("NODE1\\DUPWARD.$DA"));

  fs::current_path("NODE1");
  const ProgramResult forgot = Sysop({"--forget", "555-7777"}, environment);
  fs::current_path(dir.path());
  EXPECT_EQ(forgot.exit_status, 0) << forgot.output;
  EXPECT_EQ(ReadWholeFile("SHARED\\DUPWARD.DAT"), kept + kCallerRecord);
  EXPECT_EQ(ReadWholeFile("NODE1\\DUPWARD.BAK"), database + kCallerRecord);
  for (const char* left : {"SHARED\\DUPWARD.JNL", "SHARED\\DUPWARD.$$$", "NODE1\\DUPWARD.JNL"}) {
    EXPECT_FALSE(fs::exists(left)) << left;
  }

  ASSERT_TRUE(CreateHardLinkA("NODE2\\DUPWARD.DAT", "SHARED\\DUPWARD.DAT", nullptr));
  const std::string before = ReadWholeFile("SHARED\\DUPWARD.DAT");
  fs::current_path("NODE2");
  const ProgramResult refused = Sysop({"--forget", "555-1234"}, environment);
  fs::current_path(dir.path());
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_NE(refused.output.find("nothing removed: DUPWARD.DAT has 2 names (hard links)"),
            std::string::npos)
      << refused.output;
  EXPECT_EQ(ReadWholeFile("SHARED\\DUPWARD.DAT"), before);
}

TEST(WindowsSysopProgramTest, TheRunLogSaysWhatTheConsoleCannotInTheSystemsWords) {
  ScratchDir dir;
  const std::string words = LogOfAJokerListInAMissingFolder();
  // The helper has already cut off the time stamp, the node and the closing CR LF, so the text
  // begins with the failure itself.
  const std::string start = kJokerListInAMissingFolderLogged + "C:\\NOWHERE\\JOKER.DAT: ";
  // The system's message depends on its language, so the test asks that some text follows the path
  // and not which.
  EXPECT_TRUE(words.starts_with(start) && words.size() > start.size()) << words;
}

}  // namespace
}  // namespace dupward
