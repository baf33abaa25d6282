// Every operation of a whole run fails in turn: each failure must give the
// message and ending of the stage of the run it happened in, end through the
// closing credits, and leave every file either as it was or with its whole
// new entry added, and no earlier record damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "io/append_intent.h"
#include "run/run.h"
#include "run_fixture.h"
#include "transcripts.h"

namespace dupward {
namespace {

using transcript::Plain;

enum class Path { kRegistration, kLockout, kQuiet };
// How the files the run appends to stand before it.
enum class Before { kMissing, kPlain, kCtrlZ, kCtrlZInside, kNoLineEnd, kPadded, kSauce };

const char* Name(Path path) {
  constexpr const char* kNames[] = {"registration", "lockout", "quiet"};
  return kNames[static_cast<size_t>(path)];
}

// Each way the files stand before the run, in the order of Before: its name,
// and a few earlier records ended so.
struct BeforeRow {
  const char* name;
  std::optional<std::string> (*shape)(std::string records);
};
const BeforeRow kBefore[] = {
    {"missing files", [](std::string) -> std::optional<std::string> { return std::nullopt; }},
    {"plain files", [](std::string records) -> std::optional<std::string> { return records; }},
    {"files ending in Ctrl-Z",
     [](std::string records) -> std::optional<std::string> { return records + "\x1a"; }},
    {"files with a Ctrl-Z shortly before their end",
     [](std::string records) -> std::optional<std::string> {
       return records + "\x1a" + "HIDDEN BEHIND THE MARK\r\n";
     }},
    {"files ending without a line end",
     [](std::string records) -> std::optional<std::string> {
       return records.substr(0, records.size() - 2);
     }},
    {"files padded with 1,023 Ctrl-Z",
     [](std::string records) -> std::optional<std::string> {
       return records + std::string(1023, '\x1a');
     }},
    {"files ending in a Ctrl-Z, a comment block and a SAUCE record",
     [](std::string records) -> std::optional<std::string> { return records + SauceEnd(2); }},
};

const char* Name(Before before) { return kBefore[static_cast<size_t>(before)].name; }

// What the sysop sees when a failure happens in each stage of the run, and
// whether the gap ending (an empty line) comes before the credits.
struct Handler {
  const transcript::Lines& lines;
  bool gap;
};

// The console line after which each stage of the run is under way, in run
// order.  Before the first of them the configuration stage is running.
const struct {
  std::string shown;
  Handler handler;
} kStages[] = {
    {"", {transcript::kConfigHandler, true}},
    {Plain({transcript::kBannerLines.back()}), {transcript::kDropFileHandler, true}},
    {Plain({transcript::kBoxToJokerRow.back()}), {transcript::kJokerHandler, false}},
    {Plain(transcript::kCallersLogRow), {transcript::kCallersLogHandler, false}},
    {Plain(transcript::kSysopScreenRow), {transcript::kLockoutScreenHandler, false}},
    // Quiet mode's scope starts after its announcement's last line.
    {Plain({transcript::kQuietHead[2]}), {transcript::kQuietScreenHandler, true}},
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

// Every file of the board, by its name in the board's folder, but for the
// intents entries leave of themselves (io/append_intent.h): the harsh power
// cut sweep (tests/power_cut_test.cc) shows what they do.
Files Snapshot(const MemEnv& board) {
  Files files;
  for (const auto& [name, bytes] : board.Files()) {
    if (!IsIntentName(name)) files[name.substr(1)] = bytes;
  }
  return files;
}

// A few earlier records in each file, ended as `before` says.
std::optional<std::string> Records(std::string records, Before before) {
  return kBefore[static_cast<size_t>(before)].shape(std::move(records));
}

Files Prepare(MemEnv& board, Path path, Before before) {
  board.environment["COMSPEC"] = "C:\\COMMAND.COM";
  const std::string lockout_switch = path == Path::kQuiet ? "N" : "Y";
  board.WriteFile("DUPWARD.CFG", ConfigBytes(lockout_switch));
  board.WriteFile("TRIBBS.SYS", DropFileBytes(Caller{}));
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
    if (prepared[i]) board.WriteFile(kAppended[i], *prepared[i]);
  }
  return Snapshot(board);
}

struct CleanRun {
  std::string stdout_bytes;
  std::vector<OperationRecord> log;
  Files before;
  Files after;
};

CleanRun RunWithoutFailure(Path path, Before before) {
  MemEnv board;
  CleanRun clean;
  clean.before = Prepare(board, path, before);
  FaultInjectionEnv env(board);
  dupward::Run(env);
  clean.stdout_bytes = board.stdout_bytes;
  clean.log = env.operation_log;
  clean.after = Snapshot(board);
  return clean;
}

std::optional<std::string> Get(const Files& files, const std::string& name) {
  const auto found = files.find(name);
  return found == files.end() ? std::nullopt : found->second;
}

// The file as a failure at operation `failing` must leave it: each run adds
// one entry to it, in one write followed by one sync (and, for a file it
// made, the store of its folder), so it holds its old bytes until those
// have been done and its old bytes and the whole entry after.  The file is created empty by its
// first operation when it was missing.  When every file operation fails from `failing` on, nothing
// can take back an entry whose write went through.  After a power cut (which keeps every name
// here), an entry is there once its sync has been done.
std::optional<std::string> Expected(const CleanRun& clean, const std::string& name, long failing,
                                    bool files_lost = false, bool power_cut = false) {
  const std::optional<std::string> old = Get(clean.before, name);
  const long first = FindOperation(clean.log, Operation::kOpen, name);
  const long write = FindOperation(clean.log, Operation::kWrite, name);
  const long data_sync = FindOperation(clean.log, Operation::kSync, name);
  const long sync =
      power_cut
          ? data_sync
          // The folder is stored by the file's own name from the root.
          : std::max(data_sync, FindOperation(clean.log, Operation::kSyncFolder, "\\" + name));
  EXPECT_EQ(FindOperation(clean.log, Operation::kWrite, name, 2), 0) << name << ": one write";
  if (first == 0 || failing <= first) return old;
  if (write != 0 && failing > (files_lost ? write : sync)) return Get(clean.after, name);
  return old.value_or("");
}

// Every entry is synced once, after its write and before its file is closed
// and so its lock released; the write, the sync and the close are done while
// termination requests are held.
void ExpectEntriesSyncedAndHeld(const CleanRun& clean) {
  for (const char* name : kAppended) {
    const long write = FindOperation(clean.log, Operation::kWrite, name);
    if (write == 0) continue;
    const long sync = FindOperation(clean.log, Operation::kSync, name);
    EXPECT_EQ(FindOperation(clean.log, Operation::kSync, name, 2), 0) << name << ": one sync";
    EXPECT_GT(sync, write) << name;
    EXPECT_TRUE(clean.log[write - 1].held) << name;
    EXPECT_TRUE(clean.log[sync - 1].held) << name;
    bool closed = false;
    for (long i = write; i < static_cast<long>(clean.log.size()); ++i) {
      if (clean.log[i].file == name && clean.log[i].operation == Operation::kClose) {
        EXPECT_GT(i + 1, sync) << name;
        EXPECT_TRUE(clean.log[i].held) << name;
        closed = true;
      }
    }
    EXPECT_TRUE(closed) << name;
  }
}

// Once an entry is stored, what its note still gets (the history's record
// of it completed, the note closed) may fail without harm: the run goes on
// as if nothing had failed, and a later run that searched the file before
// taking its lock only has to search it again.
// So may a read of DUPWARD.DAT before its lock is taken: a search made
// there only spares the one under the lock.
bool Tolerated(const CleanRun& clean, long failing) {
  const OperationRecord& operation = clean.log[failing - 1];
  const std::string& file = operation.file;
  if (file == "DUPWARD.DAT" && operation.operation == Operation::kRead) {
    return failing < FindOperation(clean.log, Operation::kLock, file);
  }
  if (!IsIntentName(file)) return false;
  for (const char* name : kAppended) {
    if (IntentName("\\" + std::string(name)) != file) continue;
    const long sync = FindOperation(clean.log, Operation::kSync, name);
    return sync != 0 && failing > sync;
  }
  return false;
}

const Path kPaths[] = {Path::kRegistration, Path::kLockout, Path::kQuiet};
const Before kBefores[] = {Before::kMissing,     Before::kPlain,     Before::kCtrlZ,
                           Before::kCtrlZInside, Before::kNoLineEnd, Before::kPadded,
                           Before::kSauce};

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
        ExpectEntriesSyncedAndHeld(clean);
        for (long failing = 1; failing <= static_cast<long>(clean.log.size()); ++failing) {
          SCOPED_TRACE("failing operation " + std::to_string(failing) + " on " +
                       (clean.log[failing - 1].file.empty() ? "the console or interpreter"
                                                            : clean.log[failing - 1].file));
          MemEnv board;
          Prepare(board, path, before);
          FaultInjectionEnv env(board);
          env.fail_at = {failing};
          env.failed_write_lands = lands;
          dupward::Run(env);
          ++fault_points;
          if (Tolerated(clean, failing)) {
            EXPECT_EQ(board.stdout_bytes, clean.stdout_bytes);
            EXPECT_EQ(Snapshot(board), clean.after);
            continue;
          }

          const std::string shown =
              clean.stdout_bytes.substr(0, clean.log[failing - 1].stdout_before);
          const Handler& handler = HandlerFor(shown);
          EXPECT_EQ(board.stdout_bytes, shown + Plain(handler.lines) + (handler.gap ? "\r\n" : "") +
                                            transcript::kCredits);
          EXPECT_EQ(board.keys_waited, 0);

          Files expected;
          for (const char* name : kReadOnly) expected[name] = clean.before.at(name);
          for (const char* name : kAppended) {
            if (std::optional<std::string> bytes = Expected(clean, name, failing)) {
              expected[name] = bytes;
            }
          }
          EXPECT_EQ(Snapshot(board), expected);
        }
      }
    }
  }
  RecordProperty("fault_points", std::to_string(fault_points));
  std::printf("fault points injected: %ld\n", fault_points);
}

// The file system goes away at any moment (a network share partitioned off,
// its client killed): from then on every operation on every file fails, so
// a lock held is lost with its descriptor.  The run gives the message of the
// stage it was in and ends as usual; every file holds its old bytes or its
// whole new entry; and no file is opened or locked again to carry on.  When
// the power goes instead, only what was synced stays: each entry is still
// there whole or not at all.
TEST(FaultTest, LosingTheFilesAtEveryOperationFailsTheStageAndRetakesNothing) {
  long moments = 0;
  for (bool power_cut : {false, true}) {
    for (Path path : kPaths) {
      SCOPED_TRACE(std::string(Name(path)) + (power_cut ? ", then the power is cut" : ""));
      const CleanRun clean = RunWithoutFailure(path, Before::kMissing);
      for (long lost = 1; lost <= static_cast<long>(clean.log.size()); ++lost) {
        if (clean.log[lost - 1].file.empty()) continue;
        SCOPED_TRACE("files lost from operation " + std::to_string(lost) + " on " +
                     clean.log[lost - 1].file);
        MemEnv board;
        Prepare(board, path, Before::kMissing);
        FaultInjectionEnv env(board);
        env.files_fail_from = lost;
        dupward::Run(env);
        if (power_cut) board.CutPower();
        ++moments;

        const std::string shown = clean.stdout_bytes.substr(0, clean.log[lost - 1].stdout_before);
        const Handler& handler = HandlerFor(shown);
        EXPECT_EQ(board.stdout_bytes, shown + Plain(handler.lines) + (handler.gap ? "\r\n" : "") +
                                          transcript::kCredits);
        Files expected;
        for (const char* name : kReadOnly) expected[name] = clean.before.at(name);
        for (const char* name : kAppended) {
          if (std::optional<std::string> bytes =
                  Expected(clean, name, lost, !power_cut, power_cut)) {
            expected[name] = bytes;
          }
          for (Operation once : {Operation::kOpen, Operation::kLock}) {
            EXPECT_EQ(env.Find(once, name, 2), 0) << name << " again after the loss";
          }
        }
        EXPECT_EQ(Snapshot(board), expected);
      }
    }
  }
  std::printf("file systems lost or power cut at counted operations: %ld\n", moments);
}

// A hang-up can come at any moment.  Wherever it arrives the run goes on to
// its end as usual: the same console words, the terminal's full height given
// back, every file with its whole entry, and no key waited for; only the
// commands for the caller after that moment are not started.
TEST(FaultTest, ATerminationRequestAtEveryOperationLetsTheRunFinish) {
  long moments = 0;
  for (Path path : kPaths) {
    for (bool at_console : {false, true}) {
      SCOPED_TRACE(std::string(Name(path)) + (at_console ? ", at the console" : ""));
      auto prepare = [&](MemEnv& board) {
        Prepare(board, path, Before::kPlain);
        board.stdout_is_terminal = board.stdin_is_terminal = at_console;
        board.terminal_rows = 25;
      };
      MemEnv clean_board;
      prepare(clean_board);
      FaultInjectionEnv clean(clean_board);
      dupward::Run(clean);
      for (long moment = 1; moment <= static_cast<long>(clean.operation_log.size()); ++moment) {
        SCOPED_TRACE("request at operation " + std::to_string(moment));
        MemEnv board;
        prepare(board);
        FaultInjectionEnv env(board);
        env.request_termination_at = moment;
        dupward::Run(env);
        ++moments;
        EXPECT_TRUE(env.TerminationRequested());
        // A skipped command leaves out only the terminal settings that
        // would have been restored after it.
        EXPECT_EQ(ColouredLines(board.stdout_bytes), ColouredLines(clean_board.stdout_bytes));
        if (at_console) {
          EXPECT_TRUE(
              board.stdout_bytes.ends_with("\x1b"
                                           "7\x1b[r\x1b"
                                           "8"));
        } else {
          EXPECT_EQ(board.stdout_bytes, clean_board.stdout_bytes);
        }
        EXPECT_EQ(board.Files(), clean_board.Files());
        EXPECT_EQ(board.keys_waited, 0);
        size_t started = 0;
        for (long i = 0; i < moment; ++i) {
          if (clean.operation_log[i].operation == Operation::kCommand) ++started;
        }
        ASSERT_EQ(board.commands.size(), started);
        for (size_t i = 0; i < started; ++i) {
          EXPECT_EQ(board.commands[i].command_line, clean_board.commands[i].command_line);
        }
      }
    }
  }
  std::printf("termination requests at counted operations: %ld\n", moments);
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
      MemEnv board;
      Prepare(board, path, Before::kPlain);
      board.stdout_is_terminal = true;
      board.terminal_rows = 25;
      FaultInjectionEnv env(board);
      env.counted = {Operation::kConsole};
      dupward::Run(env);
      clean_output = board.stdout_bytes;
      clean_log = env.operation_log;
    }
    // The first write clears the screen, before any scope; it is the one
    // write that ends in the one-line report instead (tested above).
    for (long failing = 2; failing <= static_cast<long>(clean_log.size()); ++failing) {
      SCOPED_TRACE("failing console write " + std::to_string(failing));
      MemEnv board;
      Prepare(board, path, Before::kPlain);
      board.stdout_is_terminal = true;
      board.terminal_rows = 25;
      FaultInjectionEnv env(board);
      env.counted = {Operation::kConsole};
      env.fail_at = {failing};
      dupward::Run(env);
      ++fault_points;

      const std::string shown = clean_output.substr(0, clean_log[failing - 1].stdout_before);
      std::vector<std::string> expected = ColouredLines(shown);
      if (expected == ColouredLines(clean_output)) {
        // Past the credits only the terminal's own settings are given back,
        // and a failure there changes nothing.
        EXPECT_EQ(ColouredLines(board.stdout_bytes), expected);
        continue;
      }
      const Handler& handler = HandlerFor(shown);
      // The colour in force at the failure: the colour of a line printed now.
      const std::string probe = ColouredLines(shown + "\r\n").back();
      const int current = std::stoi(probe.substr(0, probe.find('|')));
      const transcript::Lines ending = handler.gap ? transcript::kEmptyLine : transcript::Lines{};
      for (const std::string& line : transcript::Coloured(
               transcript::Joined({handler.lines, ending, transcript::kCreditLines}, current))) {
        expected.push_back(line);
      }
      EXPECT_EQ(ColouredLines(board.stdout_bytes), expected);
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
      if (clean.log[failing - 1].file.empty() || Tolerated(clean, failing)) continue;
      SCOPED_TRACE("failing operation " + std::to_string(failing));
      const std::string shown = clean.stdout_bytes.substr(0, clean.log[failing - 1].stdout_before);
      long handler_print = 0;
      {
        MemEnv board;
        Prepare(board, path, Before::kPlain);
        FaultInjectionEnv env(board);
        env.fail_at = {failing};
        dupward::Run(env);
        handler_print = FindOperationAfter(env.operation_log, failing, Operation::kConsole);
      }
      ASSERT_NE(handler_print, 0);
      MemEnv board;
      Prepare(board, path, Before::kPlain);
      FaultInjectionEnv env(board);
      env.fail_at = {failing, handler_print};
      dupward::Run(env);
      ASSERT_TRUE(board.stdout_bytes.starts_with(shown));
      const std::string report = board.stdout_bytes.substr(shown.size());
      EXPECT_TRUE(report.starts_with("\r\n") && report.ends_with("\r\n")) << report;
      EXPECT_EQ(report.find_first_of("\r\n", 2), report.size() - 2) << report;
      EXPECT_EQ(board.keys_waited, 0);
      ++fault_points;
    }
  }
  std::printf("handler lines failed after a file failure: %ld\n", fault_points);
}

// After a hang-up no one is at the console to press the key.
TEST(FaultTest, AfterATerminationRequestTheOneLineReportWaitsForNoKey) {
  MemEnv board;
  Prepare(board, Path::kLockout, Before::kPlain);
  board.stdout_is_terminal = board.stdin_is_terminal = true;
  board.termination_requested = true;
  FaultInjectionEnv env(board);
  env.counted = {Operation::kConsole};
  for (long n = 1; n <= 100; ++n) env.fail_at.push_back(n);
  dupward::Run(env);
  EXPECT_TRUE(board.stderr_bytes.starts_with("\r\n") && board.stderr_bytes.ends_with("\r\n"));
  EXPECT_EQ(board.stderr_bytes.find("Hit any key"), std::string::npos);
  EXPECT_EQ(board.keys_waited, 0);
}

TEST(FaultTest, AtTheConsoleTheOneLineReportWaitsForAKey) {
  auto at_console = [](MemEnv& board) {
    Prepare(board, Path::kLockout, Before::kPlain);
    board.stdout_is_terminal = true;
    board.stdin_is_terminal = true;
    board.terminal_rows = 25;
  };
  // Every console write from the first one fails; the report still reaches
  // standard error, and the program waits for the key.
  MemEnv board;
  at_console(board);
  FaultInjectionEnv env(board);
  env.counted = {Operation::kConsole};
  for (long n = 1; n <= 100; ++n) env.fail_at.push_back(n);
  dupward::Run(env);
  EXPECT_EQ(board.stdout_bytes, "");
  EXPECT_TRUE(board.stderr_bytes.starts_with("\r\n") && board.stderr_bytes.ends_with("\r\n"));
  EXPECT_EQ(board.keys_waited, 1);

  // Only the handler's first line fails: the report and the prompt show.
  const std::string missing_folder = ConfigBytes("Y", "TRIBBS.SYS", "C:\\NO\\SUCH\\JOKER.DAT");
  MemEnv clean_board;
  at_console(clean_board);
  clean_board.WriteFile("DUPWARD.CFG", missing_folder);
  FaultInjectionEnv clean(clean_board);
  clean.counted = {Operation::kOpen, Operation::kConsole};
  dupward::Run(clean);
  ASSERT_NE(clean_board.stdout_bytes.find("| ERROR LOCATING JOKER.DAT"), std::string::npos);
  const long handler_print = FindOperationAfter(
      clean.operation_log, clean.Find(Operation::kOpen, "C:\\NO\\SUCH\\JOKER.DAT"),
      Operation::kConsole);
  ASSERT_NE(handler_print, 0);

  MemEnv failing_board;
  at_console(failing_board);
  failing_board.WriteFile("DUPWARD.CFG", missing_folder);
  FaultInjectionEnv failing(failing_board);
  failing.counted = clean.counted;
  failing.fail_at = {handler_print};
  dupward::Run(failing);
  const std::string& shown = failing_board.stdout_bytes;
  // Nothing but the terminal's own settings may follow the prompt.
  const size_t prompt = shown.rfind("\r\nHit any key to return to system");
  ASSERT_NE(prompt, std::string::npos) << shown;
  EXPECT_EQ(shown.find_first_of("\r\n", prompt + 2), std::string::npos);
  EXPECT_EQ(shown.find("ERROR LOCATING"), std::string::npos);
  EXPECT_EQ(shown.find("Thanks For Using"), std::string::npos);
  EXPECT_EQ(failing_board.keys_waited, 1);
}

}  // namespace
}  // namespace dupward
