// Every operation of a whole run fails in turn: each failure must give the
// message and ending of the stage of the run it happened in, end through the
// closing credits, and leave every file either as it was, complete, or with
// whole lines added and no earlier record damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/test_env.h"
#include "run/run.h"
#include "run_fixture.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

enum class Path { kRegistration, kLockout, kQuiet };
// How the files the run appends to stand before it.
enum class Before { kMissing, kPlain, kCtrlZ, kCtrlZInside, kNoLineEnd };

const char* Name(Path path) {
  switch (path) {
    case Path::kRegistration:
      return "registration";
    case Path::kLockout:
      return "lockout";
    case Path::kQuiet:
      return "quiet";
  }
  return "?";
}

const char* Name(Before before) {
  switch (before) {
    case Before::kMissing:
      return "missing files";
    case Before::kPlain:
      return "plain files";
    case Before::kCtrlZ:
      return "files ending in Ctrl-Z";
    case Before::kCtrlZInside:
      return "files with a Ctrl-Z shortly before their end";
    case Before::kNoLineEnd:
      return "files ending without a line end";
  }
  return "?";
}

// What the sysop sees when a failure happens in each stage of the run, and
// whether the gap ending (an empty line) comes before the credits.
struct Handler {
  std::string lines;
  bool gap;
  // The same lines with their colours; colour 0 stands for the colour in
  // force when the handler starts.
  std::vector<std::pair<int, std::string>> painted;
};

const std::string kFrame35 = " " + std::string(34, '-') + "\r\n";
const std::string kFrame36 = " " + std::string(34, '-') + " \r\n";

// The console line after which each stage of the run is under way, in run
// order.  Before the first of them the configuration stage is running.
const struct {
  std::string shown;
  Handler handler;
} kStages[] = {
    {"",
     {"DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!\r\n",
      true,
      {{4, "DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!"}}}},
    {"CHECKING FOR DUPE ACCOUNT.......\r\n",
     {"\r\nTRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!\r\n",
      true,
      {{0, ""}, {4, "TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!"}}}},
    {"| ADDING NAME TO JOKER.DAT !!!     |\r\n",
     {"| ERROR LOCATING JOKER.DAT !!!     |\r\n" + kFrame35,
      false,
      {{12, "| ERROR LOCATING JOKER.DAT !!!     |"}, {15, kFrame35.substr(0, 35)}}}},
    {"| ADDING TO CALLERS.LOG !!!        |\r\n",
     {"| ERROR LOCATING CALLERS.LOG !!!   |\r\n" + kFrame35,
      false,
      {{12, "| ERROR LOCATING CALLERS.LOG !!!   |"}, {15, kFrame35.substr(0, 35)}}}},
    {"| CREATING SYSOP LOGON SCREEN !!!  |\r\n",
     {"| ERROR CREATING SYSOP SCREEN !!!  |\r\n" + kFrame36,
      false,
      {{12, "| ERROR CREATING SYSOP SCREEN !!!  |"}, {15, kFrame36.substr(0, 36)}}}},
    {"NO LOCKOUT - NOT INFORMING CALLER ON-LINE OF DUPE ACCOUNT\r\n",
     {"ERROR CREATING SYSOP LOGON SCREEN\r\n", true, {{12, "ERROR CREATING SYSOP LOGON SCREEN"}}}},
};

const Handler& HandlerFor(const std::string& shown_so_far) {
  const Handler* handler = &kStages[0].handler;
  for (const auto& stage : kStages) {
    if (!stage.shown.empty() && shown_so_far.find(stage.shown) != std::string::npos) {
      handler = &stage.handler;
    }
  }
  return *handler;
}

const char* const kAppended[] = {"DUPWARD.DAT", "JOKER.DAT", "CALLERS.LOG", "SYSOP.BBS"};
const char* const kReadOnly[] = {"DUPWARD.CFG", "TRIBBS.SYS"};

using Files = std::map<std::string, std::optional<std::string>>;

Files Snapshot() {
  Files files;
  for (const auto& entry : fs::directory_iterator(".")) {
    files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  return files;
}

// A few earlier records in each file, ended as `before` says.
std::optional<std::string> Records(std::string records, Before before) {
  switch (before) {
    case Before::kMissing:
      return std::nullopt;
    case Before::kPlain:
      return records;
    case Before::kCtrlZ:
      return records + "\x1a";
    case Before::kCtrlZInside:
      return records + "\x1a" + "HIDDEN BEHIND THE MARK\r\n";
    case Before::kNoLineEnd:
      return records.substr(0, records.size() - 2);
  }
  return records;
}

Files Prepare(Path path, Before before) {
  const std::string lockout_switch = path == Path::kQuiet ? "N" : "Y";
  WriteWholeFile("DUPWARD.CFG", ConfigBytes(lockout_switch));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  std::string database = "555-0001 ALICE Calling From Here\r\n555-0002 BOB Calling From There\r\n";
  const std::optional<std::string> prepared[] = {
      path == Path::kRegistration ? Records(database, before)
                                  : Records(database + "555-1234 FIRST Calling From Home\r\n",
                                            before == Before::kMissing ? Before::kPlain : before),
      Records("OLD JOKER\r\nRECORD 0001\r\n", before),
      Records("*****\r\nFound OLD JOKER Trying Before\r\n", before),
      Records("@CLS@\r\n@X0FFound OLD JOKER\r\n\r\n", before),
  };
  for (size_t i = 0; i < std::size(kAppended); ++i) {
    if (prepared[i]) WriteWholeFile(kAppended[i], *prepared[i]);
  }
  return Snapshot();
}

struct CleanRun {
  std::string stdout_bytes;
  std::vector<OperationRecord> log;
  Files before;
  Files after;
};

void RunOnce(TestEnv& env) {
  env.environment["COMSPEC"] = "C:\\COMMAND.COM";
  Run(env);
}

CleanRun RunWithoutFailure(Path path, Before before) {
  ScratchDir dir;
  CleanRun clean;
  clean.before = Prepare(path, before);
  TestEnv env;
  RunOnce(env);
  clean.stdout_bytes = env.stdout_bytes;
  clean.log = env.operation_log;
  clean.after = Snapshot();
  return clean;
}

// Where the first appended byte goes: a Ctrl-Z among the last 128 bytes is
// overwritten, otherwise the text follows the old end.
size_t AppendPosition(const std::string& old) {
  const size_t mark = old.find('\x1a', old.size() > 128 ? old.size() - 128 : 0);
  return mark == std::string::npos ? old.size() : mark;
}

// The file as a failure at operation `failing` must leave it: untouched
// before its first operation, complete after its last, and in between its
// old records with as many whole new lines as were written before.
std::optional<std::string> Get(const Files& files, const std::string& name) {
  const auto found = files.find(name);
  return found == files.end() ? std::nullopt : found->second;
}

std::optional<std::string> Expected(const CleanRun& clean, const std::string& name, long failing) {
  const std::optional<std::string> old = Get(clean.before, name);
  long first = 0, last = 0, lines_written = 0;
  for (size_t i = 0; i < clean.log.size(); ++i) {
    const long number = static_cast<long>(i) + 1;
    if (clean.log[i].file != name) continue;
    if (first == 0) first = number;
    last = number;
    if (clean.log[i].operation == Operation::kWrite && number < failing) ++lines_written;
  }
  if (first == 0 || failing <= first) return old;
  const std::string done = Get(clean.after, name).value_or("");
  if (failing > last) return done;
  const std::string kept = old.value_or("");
  size_t end = AppendPosition(kept);
  for (long i = 0; i < lines_written; ++i) end = done.find("\r\n", end) + 2;
  // Old bytes the new lines have not reached yet stay where they were.
  return done.substr(0, end) + (kept.size() > end ? kept.substr(end) : "");
}

const Path kPaths[] = {Path::kRegistration, Path::kLockout, Path::kQuiet};
const Before kBefores[] = {Before::kMissing, Before::kPlain, Before::kCtrlZ, Before::kCtrlZInside,
                           Before::kNoLineEnd};

TEST(FaultTest, EveryOperationOfAWholeRunFailsInTurn) {
  long fault_points = 0;
  // A failing write either stores nothing or, like a disk filling up, part
  // of its bytes.
  for (size_t lands : {size_t{0}, size_t{5}}) {
    for (Path path : kPaths) {
      for (Before before : kBefores) {
        SCOPED_TRACE(std::string(Name(path)) + ", " + Name(before) + ", " + std::to_string(lands) +
                     " bytes of a failing write land");
        const CleanRun clean = RunWithoutFailure(path, before);
        ASSERT_TRUE(clean.stdout_bytes.ends_with(transcript::kCredits));
        ASSERT_EQ(clean.stdout_bytes.find("NOT FOUND"), std::string::npos);
        ASSERT_EQ(clean.stdout_bytes.find("ERROR"), std::string::npos);
        for (long failing = 1; failing <= static_cast<long>(clean.log.size()); ++failing) {
          SCOPED_TRACE("failing operation " + std::to_string(failing) + " on " +
                       (clean.log[failing - 1].file.empty() ? "the console or interpreter"
                                                            : clean.log[failing - 1].file));
          ScratchDir dir;
          Prepare(path, before);
          TestEnv env;
          env.fail_at = failing;
          env.failed_write_lands = lands;
          RunOnce(env);

          const std::string shown =
              clean.stdout_bytes.substr(0, clean.log[failing - 1].stdout_before);
          const Handler& handler = HandlerFor(shown);
          EXPECT_EQ(env.stdout_bytes,
                    shown + handler.lines + (handler.gap ? "\r\n" : "") + transcript::kCredits);
          EXPECT_EQ(env.keys_waited, 0);

          Files expected;
          for (const char* name : kReadOnly) expected[name] = clean.before.at(name);
          for (const char* name : kAppended) {
            if (std::optional<std::string> bytes = Expected(clean, name, failing)) {
              expected[name] = bytes;
            }
          }
          EXPECT_EQ(Snapshot(), expected);
          ++fault_points;
        }
      }
    }
  }
  RecordProperty("fault_points", std::to_string(fault_points));
  std::printf("fault points injected: %ld\n", fault_points);
}

// At a terminal every colour change is a console write too.  Each one, and
// each line, fails in turn: the handler's lines keep their colours, and the
// gap line and credits follow in theirs.
TEST(FaultTest, EveryConsoleWriteAtATerminalFailsInTurn) {
  long fault_points = 0;
  for (Path path : kPaths) {
    SCOPED_TRACE(Name(path));
    std::string clean_output;
    std::vector<OperationRecord> clean_log;
    {
      ScratchDir dir;
      Prepare(path, Before::kPlain);
      TestEnv env;
      env.stdout_is_terminal = true;
      env.terminal_rows = 25;
      env.counted = {Operation::kConsole};
      RunOnce(env);
      clean_output = env.stdout_bytes;
      clean_log = env.operation_log;
    }
    // The first write clears the screen, before any scope; it is the one
    // write that ends in the one-line report instead (tested above).
    for (long failing = 2; failing <= static_cast<long>(clean_log.size()); ++failing) {
      SCOPED_TRACE("failing console write " + std::to_string(failing));
      ScratchDir dir;
      Prepare(path, Before::kPlain);
      TestEnv env;
      env.stdout_is_terminal = true;
      env.terminal_rows = 25;
      env.counted = {Operation::kConsole};
      env.fail_at = failing;
      RunOnce(env);
      ++fault_points;

      const std::string shown = clean_output.substr(0, clean_log[failing - 1].stdout_before);
      std::vector<std::string> expected = ColouredLines(shown);
      if (expected == ColouredLines(clean_output)) {
        // Past the credits only the terminal's own settings are given back,
        // and a failure there changes nothing.
        EXPECT_EQ(ColouredLines(env.stdout_bytes), expected);
        continue;
      }
      const Handler& handler = HandlerFor(shown);
      // The colour in force at the failure: the colour of a line printed now.
      const std::string probe = ColouredLines(shown + "\r\n").back();
      const int current = std::stoi(probe.substr(0, probe.find('|')));
      int colour = current;
      for (const auto& [painted, text] : handler.painted) {
        if (painted != 0) colour = painted;
        expected.push_back(L(colour, text));
      }
      if (handler.gap) expected.push_back(L(colour, ""));
      for (const std::string& line : CreditLines()) expected.push_back(line);
      EXPECT_EQ(ColouredLines(env.stdout_bytes), expected);
    }
  }
  std::printf("console writes failed at a terminal: %ld\n", fault_points);
}

// A failure while a handler prints is caught by nothing: one line says what
// happened, no second handler runs and the credits are not shown.
TEST(FaultTest, AFailureWhileAHandlerPrintsEndsInOneLine) {
  long fault_points = 0;
  for (Path path : kPaths) {
    SCOPED_TRACE(Name(path));
    const CleanRun clean = RunWithoutFailure(path, Before::kPlain);
    for (long failing = 1; failing <= static_cast<long>(clean.log.size()); ++failing) {
      if (clean.log[failing - 1].file.empty()) continue;
      SCOPED_TRACE("failing operation " + std::to_string(failing));
      const std::string shown = clean.stdout_bytes.substr(0, clean.log[failing - 1].stdout_before);
      long handler_print = 0;
      {
        ScratchDir dir;
        Prepare(path, Before::kPlain);
        TestEnv env;
        env.fail_at = failing;
        RunOnce(env);
        for (size_t i = static_cast<size_t>(failing); i < env.operation_log.size(); ++i) {
          if (env.operation_log[i].operation == Operation::kConsole) {
            handler_print = static_cast<long>(i) + 1;
            break;
          }
        }
      }
      ASSERT_NE(handler_print, 0);
      ScratchDir dir;
      Prepare(path, Before::kPlain);
      TestEnv env;
      env.fail_at = failing;
      env.also_fail_at = {handler_print};
      RunOnce(env);
      ASSERT_TRUE(env.stdout_bytes.starts_with(shown));
      const std::string report = env.stdout_bytes.substr(shown.size());
      EXPECT_TRUE(report.starts_with("\r\n") && report.ends_with("\r\n")) << report;
      EXPECT_EQ(report.find_first_of("\r\n", 2), report.size() - 2) << report;
      EXPECT_EQ(env.keys_waited, 0);
      ++fault_points;
    }
  }
  std::printf("handler lines failed after a file failure: %ld\n", fault_points);
}

TEST(FaultTest, AtTheConsoleTheOneLineReportWaitsForAKey) {
  ScratchDir dir;
  Prepare(Path::kLockout, Before::kPlain);
  TestEnv env;
  env.stdout_is_terminal = true;
  env.stdin_is_terminal = true;
  env.terminal_rows = 25;
  // Every console write from the first one fails; the report still reaches
  // standard error, and the program waits for the key.
  env.counted = {Operation::kConsole};
  for (long n = 1; n <= 100; ++n) env.also_fail_at.push_back(n);
  RunOnce(env);
  EXPECT_EQ(env.stdout_bytes, "");
  EXPECT_TRUE(env.stderr_bytes.starts_with("\r\n") && env.stderr_bytes.ends_with("\r\n"));
  EXPECT_EQ(env.keys_waited, 1);

  // Only the handler's first line fails: the report and the prompt show.
  ScratchDir second;
  Prepare(Path::kLockout, Before::kPlain);
  TestEnv console;
  console.stdout_is_terminal = true;
  console.stdin_is_terminal = true;
  console.terminal_rows = 25;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", "TRIBBS.SYS", "C:\\NO\\SUCH\\JOKER.DAT"));
  console.counted = {Operation::kOpen, Operation::kConsole};
  RunOnce(console);
  ASSERT_NE(console.stdout_bytes.find("| ERROR LOCATING JOKER.DAT"), std::string::npos);
  long handler_print = 0;
  bool failed_open_seen = false;
  for (size_t i = 0; i < console.operation_log.size() && handler_print == 0; ++i) {
    const OperationRecord& operation = console.operation_log[i];
    if (operation.file == "C:\\NO\\SUCH\\JOKER.DAT") failed_open_seen = true;
    if (failed_open_seen && operation.operation == Operation::kConsole) {
      handler_print = static_cast<long>(i) + 1;
    }
  }
  ASSERT_NE(handler_print, 0);
  ScratchDir third;
  Prepare(Path::kLockout, Before::kPlain);
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", "TRIBBS.SYS", "C:\\NO\\SUCH\\JOKER.DAT"));
  TestEnv failing;
  failing.stdout_is_terminal = true;
  failing.stdin_is_terminal = true;
  failing.terminal_rows = 25;
  failing.counted = console.counted;
  failing.fail_at = handler_print;
  RunOnce(failing);
  // Nothing but the terminal's own settings may follow the prompt.
  const size_t prompt = failing.stdout_bytes.rfind("\r\nHit any key to return to system");
  ASSERT_NE(prompt, std::string::npos) << failing.stdout_bytes;
  EXPECT_EQ(failing.stdout_bytes.find_first_of("\r\n", prompt + 2), std::string::npos);
  EXPECT_EQ(failing.stdout_bytes.find("ERROR LOCATING"), std::string::npos);
  EXPECT_EQ(failing.stdout_bytes.find("Thanks For Using"), std::string::npos);
  EXPECT_EQ(failing.keys_waited, 1);
}

}  // namespace
}  // namespace dupward
