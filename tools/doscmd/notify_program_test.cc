// Whole runs of dupward with a logging command interpreter: which commands
// reach the interpreter, in what order, and what a run does when the
// interpreter cannot be started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door_runner.h"
#include "entries.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;
using Call = std::vector<std::string>;

using transcript::kLockoutTexts;
using transcript::kNewNumberTexts;

// The calls the logging interpreter recorded, each as its argv.
std::vector<Call> ReadCalls(const std::string& log) {
  const std::string bytes = ReadWholeFile(log);
  std::vector<std::string> fields;
  size_t start = 0;
  // Each field ends at a NUL, so start always sits just past the last terminator; text after it
  // would never become a field, which the check below the loop catches.
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "log does not end in a NUL";
  std::vector<Call> calls;
  // The first field of a call is its argument count. For example the fields 3, prog, /C, ECHO x
  // make one call of three arguments, and i moves from 0 to 4.
  for (size_t i = 0; i < fields.size();) {
    const size_t argc = std::stoul(fields[i++]);
    EXPECT_LE(i + argc, fields.size());
    // EXPECT_LE reports a short record but does not stop the function, so the end is clamped to
    // keep the iterators inside fields.
    calls.emplace_back(fields.begin() + i, fields.begin() + std::min(i + argc, fields.size()));
    i += argc;
  }
  return calls;
}

// The whole command line is expected as one argument after /C, so an interpreter call that split
// it at blanks would not compare equal.
std::vector<Call> ExpectedCalls(const std::vector<std::string>& texts, int port) {
  std::vector<Call> calls;
  for (const std::string& line : transcript::CommandLines(texts, port)) {
    calls.push_back({ARGV_LOGGER_BINARY, "/C", line});
  }
  return calls;
}

class NotifyProgramTest : public ::testing::Test {
 protected:
  void SetUpBbs(const std::string& port) {
    Caller caller;
    caller.port = port;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(caller));
  }
  std::string Run(const std::map<std::string, std::string>& environment) {
    return Door(dir.path(), environment).output;
  }
  std::map<std::string, std::string> LoggingInterpreter(const std::string& status = "0") {
    return {{"COMSPEC", ARGV_LOGGER_BINARY},
            {"DUPWARD_ARGV_LOG", log},
            {"DUPWARD_ARGV_STATUS", status}};
  }
  ScratchDir dir;
  // Must stay declared after dir, because members are initialized in declaration order and this
  // one calls dir.path().
  const std::string log = dir.path() + "/argv.log";
};

// Only the exact digits 1 to 4 select their port. Near misses such as a leading blank, a leading
// zero or a trailing blank fall back to port 1, as does 5.
TEST_F(NotifyProgramTest, BothSetsGoWholeAndInOrderToThePortOfDropFileLine12) {
  const struct {
    const char* port;
    int expected;
  } cases[] = {{"1", 1},  {"2", 2},    {"3", 3}, {"4", 4},  {" 2", 1},
               {"02", 1}, {"COM2", 1}, {"", 1},  {"2 ", 1}, {"5", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("port line \"") + c.port + "\"");
    // Without this the record from the previous case would make the caller known, and the first
    // run would be a lockout instead of a registration.
    fs::remove("DUPWARD.DAT");
    fs::remove(log);
    SetUpBbs(c.port);
    EXPECT_EQ(Run(LoggingInterpreter()), transcript::kRegistered);
    EXPECT_EQ(ReadCalls(log), ExpectedCalls(kNewNumberTexts, c.expected));

    // The logger appends, so the calls of the first run must go before the second run is compared.
    // DUPWARD.DAT stays, which is what makes this run a lockout.
    fs::remove(log);
    EXPECT_EQ(Run(LoggingInterpreter()), transcript::kLockedOut);
    EXPECT_EQ(ReadCalls(log), ExpectedCalls(kLockoutTexts, c.expected));
  }
}

// The transcripts and the recorded calls must match those of a run with status 0, so a failing
// command neither stops the later ones nor changes the output.
TEST_F(NotifyProgramTest, TheInterpretersStatusIsNotLookedAt) {
  SetUpBbs("3");
  EXPECT_EQ(Run(LoggingInterpreter("7")), transcript::kRegistered);
  EXPECT_EQ(ReadCalls(log), ExpectedCalls(kNewNumberTexts, 3));
  fs::remove(log);
  EXPECT_EQ(Run(LoggingInterpreter("255")), transcript::kLockedOut);
  EXPECT_EQ(ReadCalls(log), ExpectedCalls(kLockoutTexts, 3));
}

// doscmd refuses a port no variable maps and exits 1: the run goes on as
// ever, and only the run log tells that the caller was not reached.
TEST_F(NotifyProgramTest, AnUnmappedPortLeavesTheCallerNotReachedInTheRunLog) {
  SetUpBbs("1");
  // Seeding the record makes the caller known from the start, so a single run reaches the lockout.
  WriteWholeFile("DUPWARD.DAT", kCallerRecord);
  EXPECT_EQ(Run({{"COMSPEC", DOSCMD_BINARY}, {"DUPWARD_LOG", "RUN.LOG"}}), transcript::kLockedOut);
  // This local holds the contents of the run log and hides the fixture's log, which is the path of
  // the argv log.
  const std::string log = ReadWholeFile("RUN.LOG");
  EXPECT_NE(log.find(" lockout, caller not reached (an ECHO to COM1 ended with exit status 1; "
                     "COM1 is not set): caller \"JOHN SMITH\", number \"555-1234\"; caught by "
                     "DUPWARD.DAT line 1 \"555-1234 JOHN SMITH Calling From Springfield, IL\"\r\n"),
            std::string::npos)
      << log;
}

bool RootHasCommandCom() {
  for (const auto& entry : fs::directory_iterator("/")) {
    std::string name = entry.path().filename().string();
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII file names.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name == "COMMAND.COM") return true;
  }
  return false;
}

TEST_F(NotifyProgramTest, AnInterpreterThatCannotStartGoesToTheDropFileMessage) {
  const std::string not_executable = dir.path() + "/PLAIN.COM";
  WriteWholeFile(not_executable, "not a program");
  ::chmod(not_executable.c_str(), 0644);
  // Executable, but no program: it must not be handed to a shell instead.
  const std::string no_program = dir.path() + "/SCRIPT.COM";
  // A file without a #! line fails to execute with ENOEXEC, and some exec functions and shells
  // then run it as a shell script. The touch command would leave SHELL_RAN behind as proof.
  WriteWholeFile(no_program, "touch SHELL_RAN\n");
  ::chmod(no_program.c_str(), 0755);
  const std::map<std::string, std::string> environments[] = {
      {{"COMSPEC", dir.path() + "/MISSING.COM"}},
      {{"COMSPEC", not_executable}},
      {{"COMSPEC", no_program}},
      {{"COMSPEC", dir.path()}},
      {{"COMSPEC", ""}},
  };
  for (const auto& environment : environments) {
    SCOPED_TRACE("COMSPEC=" + environment.at("COMSPEC"));
    fs::remove("DUPWARD.DAT");
    SetUpBbs("1");
    EXPECT_EQ(Run(environment), transcript::kRegisteredNotTold);
    // The caller's record must be written even though the caller could not be told.
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), kCallerRecord);
    EXPECT_FALSE(FileExists("SHELL_RAN"));
  }
}

// The lower-case entry names a working logger, so matching the variable without regard to case
// would run it and create the log that the last check forbids.
TEST_F(NotifyProgramTest, AnInterpreterThatCannotStartInLockoutGoesToTheSysopScreenMessage) {
  if (RootHasCommandCom()) GTEST_SKIP() << "this machine has a /COMMAND.COM";
  // Without an entry spelled exactly COMSPEC, \COMMAND.COM is run, and there is none.
  const std::map<std::string, std::string> environments[] = {
      {},
      {{"comspec", ARGV_LOGGER_BINARY}, {"DUPWARD_ARGV_LOG", log}},
      {{"COMSPEC", dir.path() + "/MISSING.COM"}},
  };
  for (const auto& environment : environments) {
    // The entry counts are 0, 2 and 1, which is enough to tell the three cases apart in a failure
    // message.
    SCOPED_TRACE(::testing::Message() << "environment entries: " << environment.size());
    // Removes what the previous case wrote, since JOKER.DAT is compared whole and the other two
    // must be seen to come from this run.
    for (const char* file : {"JOKER.DAT", "CALLERS.LOG", "SYSOP.BBS"}) fs::remove(file);
    SetUpBbs("1");
    WriteWholeFile("DUPWARD.DAT", kCallerRecord);
    EXPECT_EQ(Run(environment), transcript::kLockoutFailsTellingTheCaller);
    EXPECT_EQ(ReadWholeFile("JOKER.DAT"), kCallerJokerEntry);
    EXPECT_NE(ReadWholeFile("CALLERS.LOG").find("Added This Account To JOKER.DAT!!"),
              std::string::npos);
    // Seven characters cover @CLS@ and its line end, so only the start of the screen file is
    // checked here.
    EXPECT_EQ(ReadWholeFile("SYSOP.BBS").substr(0, 7), "@CLS@\r\n");
    EXPECT_FALSE(FileExists(log));
  }
}

}  // namespace
}  // namespace dupward
