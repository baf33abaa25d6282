// Running the built program's sysop commands in the current folder, on
// Linux and Windows alike, and the boards their tests share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "door_runner.h"
#include "entries.h"
#include "io/visible_text.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"

namespace dupward {

// Runs dupward with `arguments` and exactly `environment`, standard error
// captured.  Whatever it is asked, its output never carries the terminal's
// control sequences or the drop file's password.
inline ProgramResult Sysop(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
  RunOptions options;
  options.arguments = arguments;
  options.environment = environment;
  options.capture_stderr = true;
  ProgramResult result =
      RunProgram(DUPWARD_BINARY, std::filesystem::current_path().string(), options);
  EXPECT_FALSE(result.signalled || result.timed_out);
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.output.find(kPassword), std::string::npos);
  return result;
}

// Every file under the current folder with its bytes, and every folder.
inline std::map<std::string, std::string> Tree() {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    const std::string path = entry.path().string();
    tree[path] = entry.is_regular_file() ? ReadWholeFile(path) : "<" + path + ">";
  }
  return tree;
}

// Each of `lines` stands somewhere in `output`.
inline void ExpectLines(const std::string& output, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    EXPECT_NE(output.find(line), std::string::npos) << line << "\nin\n" << output;
  }
}

// Writes a node in the current folder as a multi-node board lays it out:
// dupward.cfg in lower case, the drop file in NODE1 named with the drive
// letter, the BBS's files to be in TRIBBS, and no DUPWARD.DAT yet.  Checking
// it finds nothing to fix and writes nothing, not even DUPWARD.DAT; returns
// what the check says.
inline std::string CheckATidyNode(const std::map<std::string, std::string>& environment) {
  std::filesystem::create_directories("NODE1");
  std::filesystem::create_directories("TRIBBS");
  WriteWholeFile("dupward.cfg", ConfigBytes("Y", "C:NODE1\\TRIBBS.SYS", "tribbs\\joker.dat",
                                            "TRIBBS\\CALLERS.LOG", "TRIBBS\\SYSOP.BBS"));
  WriteWholeFile("NODE1/TRIBBS.SYS", DropFileBytes(Caller{}));
  const auto before = Tree();
  const ProgramResult result = Sysop({"--check"}, environment);
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_EQ(result.errors, "");
  EXPECT_TRUE(result.output.ends_with("Nothing to fix.\n")) << result.output;
  EXPECT_EQ(Tree(), before);
  return result.output;
}

// A database of `records` records, every 200th of them (from the eighth) a
// second account of 555-7777, and the same without those.
struct SecondAccounts {
  std::string database;
  std::string kept;
};
inline SecondAccounts DatabaseWithSecondAccounts(int records) {
  SecondAccounts accounts;
  for (int i = 0; i < records; ++i) {
    const bool second = i % 200 == 7;
    const std::string record =
        second ? "555-7777 SECOND ACCOUNT " + std::to_string(i) + " Calling From X\r\n"
               : "555-0" + std::to_string(100'000 + i) + " CALLER " + std::to_string(i) +
                     " Calling From Somewhere\r\n";
    accounts.database += record;
    if (!second) accounts.kept += record;
  }
  return accounts;
}

// What the run log says of a lockout whose joker list is in a folder that
// does not exist, up to the system's own words: the board in the current
// folder is run once without the log and once with it, which changes nothing
// the run shows.  The line names the node by the current folder.
inline const std::string kJokerListInAMissingFolderLogged =
    " failed at the joker list: caller \"JOHN SMITH\", number \"555-1234\"; caught by DUPWARD.DAT "
    "line 1 \"555-1234 JOHN SMITH Calling From Springfield, IL\"; DUPWARD.CFG line 2 "
    "\"C:\\NOWHERE\\JOKER.DAT\": cannot open ";
inline std::string LogOfAJokerListInAMissingFolder() {
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", "TRIBBS.SYS", "C:\\NOWHERE\\JOKER.DAT"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", kCallerRecord);
  const std::string here = std::filesystem::current_path().string();
  const ProgramResult plain = Door(here);
  const ProgramResult logged = Door(here, {{"COMSPEC", TRUE_BINARY}, {"DUPWARD_LOG", "run.log"}});
  EXPECT_EQ(logged.output, plain.output);
  // One whole line, ended as the board's files are, after its time stamp
  // and the node.
  const std::string log = ReadWholeFile("run.log");
  EXPECT_EQ(log.find_first_of("\r\n"), log.size() - 2) << log;
  EXPECT_TRUE(log.ends_with("\r\n")) << log;
  const std::string node = " node " + Visible(here);
  EXPECT_EQ(log.substr(19, node.size()), node) << log;
  const size_t words = 19 + node.size();
  EXPECT_GT(log.size(), words + kJokerListInAMissingFolderLogged.size() + 2) << log;
  return log.size() < words + 2 ? log : log.substr(words, log.size() - words - 2);
}

}  // namespace dupward
