#include "run/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "doubles/fault_env.h"
#include "doubles/mem_env.h"
#include "drop_layouts.h"
#include "entries.h"
#include "io/text_file.h"
#include "platform/env_wrapper.h"
#include "platform/failure.h"
#include "run_fixture.h"
#include "transcripts.h"

namespace dupward {
namespace {

using Lines = std::vector<std::string>;
using transcript::Coloured;

// A run on a board in memory, with the console in terminal mode so the
// transcript carries colours.
class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    env.stdout_is_terminal = true;
    env.environment["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
  }

  void Prepare(const std::string& lockout_switch) {
    env.WriteFile("DUPWARD.CFG", ConfigBytes(lockout_switch));
    env.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
  }

  Lines RunOnce() {
    dupward::Run(env);
    return ColouredLines(env.stdout_bytes);
  }

  // Every place the caller's password could have gone.
  void ExpectPasswordNowhere() {
    EXPECT_EQ(env.stdout_bytes.find(kPassword), std::string::npos);
    for (const auto& [name, bytes] : env.Files()) {
      if (name == "\\TRIBBS.SYS") continue;
      EXPECT_EQ(bytes.find(kPassword), std::string::npos) << name;
    }
    for (const CommandCall& call : env.commands) {
      EXPECT_EQ(call.command_line.find(kPassword), std::string::npos);
    }
  }

  MemEnv env;
  Caller caller;
};

TEST_F(RunTest, RegistersANewNumberAndTellsTheCaller) {
  Prepare("Y");
  EXPECT_EQ(RunOnce(), Coloured(transcript::kRegisteredLines));
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), kCallerRecord);
  std::vector<std::string> command_lines;
  for (const CommandCall& call : env.commands) {
    EXPECT_EQ(call.program, "C:\\DOS\\COMMAND.COM");
    command_lines.push_back(call.command_line);
  }
  EXPECT_EQ(command_lines, transcript::CommandLines(transcript::kNewNumberTexts));
  EXPECT_FALSE(env.Exists("JOKER.DAT"));
  EXPECT_EQ(env.MostHandlesOnOneFile(), 1u);
  ExpectPasswordNowhere();
}

TEST_F(RunTest, TheTerminalGetsItsScrollingRegionAndFullHeightBack) {
  Prepare("Y");
  env.terminal_rows = 50;
  dupward::Run(env);
  EXPECT_EQ(env.stdout_bytes.rfind("\x1b[2J\x1b[1;49r\x1b[H", 0), 0u);
  const std::string release =
      "\x1b"
      "7\x1b[r\x1b"
      "8";
  EXPECT_EQ(env.stdout_bytes.substr(env.stdout_bytes.size() - release.size()), release);
}

TEST_F(RunTest, RedirectedOutputIsPlainTextAndColourGoesToTheTerminal) {
  Prepare("Y");
  env.stdout_is_terminal = false;
  dupward::Run(env);
  EXPECT_EQ(env.stdout_bytes, transcript::kRegistered);
  EXPECT_EQ(env.terminal_bytes.rfind("\x1b[2J\x1b[H\x1b[90;40m", 0), 0u);
}

TEST_F(RunTest, FindsAKnownNumberWithoutWritingIt) {
  Prepare("Q");
  env.WriteFile("DUPWARD.DAT", "555-1234X OTHER Calling From There\r\n");
  EXPECT_EQ(RunOnce(), Coloured(transcript::kUnsureLines));
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), "555-1234X OTHER Calling From There\r\n");
  EXPECT_TRUE(env.commands.empty());
}

// The lines LineReader reads from `bytes`.
Lines ReadLines(const std::string& bytes) {
  MemEnv scratch;
  scratch.WriteFile("TEXT.TXT", bytes);
  LineReader reader(scratch, "TEXT.TXT");
  Lines lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

// A file saved without a line end after its last line (as Notepad does),
// padded by XMODEM-1K or YMODEM with up to 1,023 Ctrl-Z bytes, or ended by
// an ANSI editor's Ctrl-Z and SAUCE record: the new entry still starts a
// line of its own, and a reader sees it after the old line.  The SAUCE
// record, with its comment block, stays last, unchanged.
TEST(RunOnAnOddFile, EveryAppendedFileShowsItsEntryOnLinesOfItsOwn) {
  const std::string padding(1023, '\x1a');
  const struct {
    const char* what;
    std::string bytes;
    std::string kept_last;  // what must still end the file, right after the entry
  } befores[] = {
      {"no line end", "OLD LINE", ""},
      {"padded", "OLD LINE\r\n" + padding, ""},
      {"no line end, padded", "OLD LINE" + padding, ""},
      {"a SAUCE record", "OLD LINE\r\n" + SauceEnd(0), SauceEnd(0)},
      {"a SAUCE record with comments", "OLD LINE\r\n" + SauceEnd(2), SauceEnd(2)},
  };
  const struct {
    const char* file;
    const char* lockout_switch;
  } files[] = {
      {"DUPWARD.DAT", "Y"}, {"JOKER.DAT", "Y"}, {"CALLERS.LOG", "Y"},
      {"SYSOP.BBS", "Y"},   {"SYSOP.BBS", "N"}, {"RUN.LOG", "Y"},
  };
  for (const auto& file : files) {
    // What the run writes to the file when it starts out missing.
    auto prepare = [&](MemEnv& board) {
      board.environment["COMSPEC"] = "C:\\COMMAND.COM";
      board.environment["DUPWARD_LOG"] = "RUN.LOG";
      board.WriteFile("DUPWARD.CFG", ConfigBytes(file.lockout_switch));
      board.WriteFile("TRIBBS.SYS", DropFileBytes(Caller{}));
      if (std::string(file.file) != "DUPWARD.DAT") board.WriteFile("DUPWARD.DAT", kCallerRecord);
    };
    MemEnv fresh;
    prepare(fresh);
    dupward::Run(fresh);
    const std::string entry_bytes = fresh.ReadFile(file.file).value_or("");
    const Lines entry = ReadLines(entry_bytes);
    ASSERT_FALSE(entry.empty()) << file.file;

    for (const auto& before : befores) {
      SCOPED_TRACE(std::string(file.file) + ", mode " + file.lockout_switch + ", " + before.what);
      MemEnv board;
      prepare(board);
      board.WriteFile(file.file, before.bytes);
      dupward::Run(board);
      EXPECT_EQ(ReadLines(*board.ReadFile(file.file)), Concat({{"OLD LINE"}, entry}));
      // Nothing of the old file is cut off: the padding the entry did not
      // reach stays behind it.
      EXPECT_GE(board.ReadFile(file.file)->size(), before.bytes.size());
      if (!before.kept_last.empty()) {
        EXPECT_EQ(board.ReadFile(file.file), "OLD LINE\r\n" + entry_bytes + before.kept_last);
      }
      if (std::string(file.file) == "DUPWARD.DAT") {
        // The record is in sight, so the next call finds the number.
        board.stdout_bytes.clear();
        dupward::Run(board);
        EXPECT_NE(board.stdout_bytes.find("DUPLICATE PHONE NUMBER"), std::string::npos);
        EXPECT_EQ(ReadLines(*board.ReadFile(file.file)), Concat({{"OLD LINE"}, entry}));
      }
    }
  }
}

struct StageFailure {
  const char* what;
  std::function<void(MemEnv&)> prepare;
  Lines transcript;
};

Lines ConfigFailure() { return Coloured(transcript::kConfigFailureLines); }
Lines DropFailure() { return Coloured(transcript::kDropFileFailureLines); }

std::string FirstLines(const std::string& bytes, int count) {
  size_t end = 0;
  for (int i = 0; i < count; ++i) end = bytes.find("\r\n", end) + 2;
  return bytes.substr(0, end);
}

// A drop file whose lines cannot be told apart as the BBS wrote them is
// refused before anything is written, and the run log names the line and
// what is wrong with it; one whose lines can be is read whatever follows its
// twentieth line.  Wherever the password would have gone, it goes nowhere.
TEST(DropFileLayouts, AreReadOnlyWhenTheLinesAreTheBBSs) {
  for (const DropLayout& layout : DropLayouts()) {
    SCOPED_TRACE(layout.what);
    MemEnv board;
    board.stdout_is_terminal = true;
    board.environment["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
    board.environment["DUPWARD_LOG"] = "RUN.LOG";
    board.WriteFile("DUPWARD.CFG", ConfigBytes("Y", layout.file));
    board.WriteFile(layout.file, layout.bytes);
    dupward::Run(board);
    EXPECT_EQ(board.stdout_bytes.find(kPassword), std::string::npos);
    for (const auto& [name, bytes] : board.Files()) {
      if (name != "\\" + layout.file) {
        EXPECT_EQ(bytes.find(kPassword), std::string::npos) << name;
      }
    }
    const Lines shown = ColouredLines(board.stdout_bytes);
    const std::string log = board.ReadFile("RUN.LOG").value_or("");
    if (layout.Taken()) {
      EXPECT_EQ(shown, Coloured(transcript::kRegisteredLines));
      EXPECT_EQ(board.ReadFile("DUPWARD.DAT"), kCallerRecord);
      EXPECT_TRUE(log.ends_with(" registered: caller \"JOHN SMITH\", number \"555-1234\"\r\n"))
          << log;
      continue;
    }
    EXPECT_EQ(shown, DropFailure());
    EXPECT_FALSE(board.Exists("DUPWARD.DAT"));
    EXPECT_TRUE(board.commands.empty());
    EXPECT_TRUE(log.ends_with(" failed at the drop file: no caller read; DUPWARD.CFG line 1 \"" +
                              layout.file + "\": " + layout.Refusal(layout.file) + "\r\n"))
        << log;
  }
}

// True when `bytes` holds no control byte but the CR and LF of line ends.
bool OnlyLineEndsAmongControlBytes(const std::string& bytes) {
  return std::none_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F;
  });
}

// A caller's fields may hold escape sequences, BEL, BS and DEL.  The BBS
// and the door match the joker list and DUPWARD.DAT byte for byte, so those
// keep them; the callers log, the sysop screen and the run log, which the
// sysop reads, show each as "?" (the run log as a mark).
TEST_F(RunTest, ACallersControlBytesReachNoFileTheSysopReadsRaw) {
  caller.name = "JO\x1b[2JHN\a\b\x7f";
  caller.telephone = "555\x1b-1234";
  caller.location = "Spring\afield";
  caller.joker_field = "REC\x1b[0m";
  env.environment["DUPWARD_LOG"] = "RUN.LOG";
  Prepare("Y");
  RunOnce();  // registers
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), RecordOf(caller));
  RunOnce();  // and now finds the number: a lockout
  const struct {
    const char* file;
    std::string holds;  // as the file holds it
    bool raw;           // it keeps the caller's bytes
  } files[] = {
      {"DUPWARD.DAT", RecordOf(caller), true},
      {"JOKER.DAT", JokerEntry(caller), true},
      {"CALLERS.LOG", "Found JO?[2JHN??? Trying To Gain", false},
      {"CALLERS.LOG", "Using The Phone Number 555?-1234 And", false},
      {"SYSOP.BBS", "@X0FFound JO?[2JHN??? Trying To Gain", false},
      {"SYSOP.BBS", "When JO?[2JHN??? Was Caught!", false},
      {"RUN.LOG", "caller \"JO<0x1B>[2JHN<0x07><0x08><0x7F>\"", false},
  };
  for (const auto& f : files) {
    const std::string bytes = env.ReadFile(f.file).value_or("");
    EXPECT_NE(bytes.find(f.holds), std::string::npos) << f.file << ":\n" << bytes;
    EXPECT_EQ(OnlyLineEndsAmongControlBytes(bytes), !f.raw) << f.file;
  }
}

// Every file a call appends to, with each way a file can end at a Ctrl-Z:
// the entry goes where a reader sees it, and every byte the file held stays
// (those after the place, after the entry); or, when too much lies behind an
// early Ctrl-Z to write again, nothing is written, the stage fails with its
// scope's message, and the run log names the Ctrl-Z's byte.
TEST(AppendedFiles, TakeEachEntryWhereTheReaderSeesIt) {
  const std::string old = "OLD LINE\r\n";
  std::string no_block = SauceEnd(0);
  no_block[1 + kSauceCommentCount] = 2;
  std::string all_lines = SauceEnd(0);
  all_lines[1 + kSauceCommentCount] = '\xff';
  const struct {
    const char* what;
    std::string after_old;  // what follows the old line
    size_t kept;            // the bytes of it that follow the entry
    bool refused = false;
  } endings[] = {
      {"a final Ctrl-Z", "\x1a", 0},
      {"a padding run", std::string(300, '\x1a'), 0},  // overwritten as far as the entry reaches
      {"a SAUCE record", SauceEnd(0), SauceEnd(0).size()},
      {"a SAUCE record with comments", SauceEnd(3), SauceEnd(3).size()},
      {"a comment count with no comment block", no_block, no_block.size()},
      {"a comment count of 255", all_lines, all_lines.size()},
      {"a Ctrl-Z, other bytes, the record", "\x1aJUNK" + SauceEnd(0).substr(1), 132},
      {"a Ctrl-Z, other bytes, a Ctrl-Z, the record", "\x1aJUNK" + SauceEnd(0), 133},
      {"a Ctrl-Z with lines behind it", "\x1a" + std::string(500, 'x') + "\r\n", 503},
      {"a Ctrl-Z near the end with a line behind it", "\x1aJUNK\r\n", 7},
      {"a Ctrl-Z with too much behind it", "\x1a" + std::string(70'000, 'x'), 0, true},
  };
  const struct {
    const char* file;
    std::string entry;  // a line of the entry
    bool lockout;       // written at a lockout, not at a registration
    std::string failure;
  } files[] = {
      {"DUPWARD.DAT", kCallerRecord, false, "TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN"},
      {"JOKER.DAT", kCallerJokerEntry, true, "ERROR LOCATING JOKER.DAT"},
      {"CALLERS.LOG", "\r\nFound JOHN SMITH Trying", true, "ERROR LOCATING CALLERS.LOG"},
      {"SYSOP.BBS", "@CLS@\r\n", true, "ERROR CREATING SYSOP SCREEN"},
  };
  for (const auto& f : files) {
    for (const auto& e : endings) {
      SCOPED_TRACE(std::string(f.file) + ", " + e.what);
      MemEnv board;
      board.environment["COMSPEC"] = "C:\\DOS\\COMMAND.COM";
      board.environment["DUPWARD_LOG"] = "RUN.LOG";
      board.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
      board.WriteFile("TRIBBS.SYS", DropFileBytes(Caller{}));
      if (f.lockout) board.WriteFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
      const std::string before = old + e.after_old;
      board.WriteFile(f.file, before);
      dupward::Run(board);
      const std::string after = board.ReadFile(f.file).value_or("");
      const std::string log = board.ReadFile("RUN.LOG").value_or("");
      if (e.refused) {
        EXPECT_EQ(after, before);
        EXPECT_NE(board.stdout_bytes.find(f.failure), std::string::npos) << board.stdout_bytes;
        EXPECT_NE(log.find("a Ctrl-Z at byte " + std::to_string(old.size()) + " ends the text"),
                  std::string::npos)
            << log;
        continue;
      }
      EXPECT_TRUE(after.starts_with(old)) << after;
      EXPECT_TRUE(after.ends_with(e.after_old.substr(e.after_old.size() - e.kept)));
      // What a reader sees: the old line and then the entry.
      std::string seen;
      LineReader reader(board, f.file);
      while (!reader.AtEnd()) seen += reader.ReadLine() + "\r\n";
      EXPECT_TRUE(seen.starts_with(old)) << seen;
      EXPECT_NE(seen.find(f.entry), std::string::npos) << seen;
    }
  }
}

TEST_F(RunTest, EachEarlyFailureShowsItsScopesMessage) {
  const std::string drop = DropFileBytes(Caller{});
  const StageFailure cases[] = {
      {"no DUPWARD.CFG", [](MemEnv&) {}, ConfigFailure()},
      {"four-line DUPWARD.CFG",
       [](MemEnv& board) { board.WriteFile("DUPWARD.CFG", FirstLines(ConfigBytes("Y"), 4)); },
       ConfigFailure()},
      {"DUPWARD.CFG is a directory", [](MemEnv& board) { board.MakeDirectory("DUPWARD.CFG"); },
       ConfigFailure()},
      {"no drop file", [](MemEnv& board) { board.WriteFile("DUPWARD.CFG", ConfigBytes("Y")); },
       DropFailure()},
      {"nineteen-line drop file",
       [&](MemEnv& board) {
         board.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
         board.WriteFile("TRIBBS.SYS", FirstLines(drop, 19));
       },
       DropFailure()},
      {"empty drop file name",
       [&](MemEnv& board) {
         board.WriteFile("DUPWARD.CFG", ConfigBytes("Y", ""));
         board.WriteFile("TRIBBS.SYS", drop);
       },
       DropFailure()},
      {"unreadable drop file",
       [&](MemEnv& board) {
         board.WriteFile("DUPWARD.CFG", ConfigBytes("Y", "NODE1\\TRIBBS.SYS"));
         board.MakeDirectory("NODE1\\TRIBBS.SYS");
       },
       DropFailure()},
      {"DUPWARD.DAT cannot be created",
       [&](MemEnv& board) {
         board.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
         board.WriteFile("TRIBBS.SYS", drop);
         board.MakeDirectory("DUPWARD.DAT");
       },
       DropFailure()},
  };
  for (const StageFailure& c : cases) {
    MemEnv board;
    board.stdout_is_terminal = true;
    c.prepare(board);
    dupward::Run(board);
    EXPECT_EQ(ColouredLines(board.stdout_bytes), c.transcript) << c.what;
    EXPECT_TRUE(board.commands.empty()) << c.what;
    if (std::string(c.what) != "DUPWARD.DAT cannot be created") {
      EXPECT_FALSE(board.Exists("DUPWARD.DAT")) << c.what;
    }
  }
}

TEST_F(RunTest, ANewNumberWhoseInterpreterCannotStartIsStillRegistered) {
  Prepare("Y");
  env.on_command = [](const CommandCall&) { throw dupward::Failure("cannot start"); };
  EXPECT_EQ(RunOnce(), Coloured(transcript::kRegisteredNotToldLines));
  EXPECT_EQ(env.commands.size(), 1u);
  EXPECT_EQ(env.ReadFile("DUPWARD.DAT"), kCallerRecord);
}

// The interpreter is found once per set of commands, before the first one,
// so a hang-up that comes while it is being found (after the run's last look
// at the line) still keeps the first command from starting.
TEST_F(RunTest, TheInterpreterIsFoundBeforeTheFirstCommandAndAHangUpThenStartsNone) {
  class Finding final : public EnvWrapper {
   public:
    Finding(MemEnv& board, bool hang_up) : EnvWrapper(board), board_(board), hang_up_(hang_up) {}
    std::unique_ptr<Program> FindProgram(std::string_view dos_name) override {
      commands_before.push_back(board_.commands.size());
      if (hang_up_) board_.termination_requested = true;
      return EnvWrapper::FindProgram(dos_name);
    }
    std::vector<size_t> commands_before;

   private:
    MemEnv& board_;
    bool hang_up_;
  };
  for (const bool hang_up : {false, true}) {
    SCOPED_TRACE(hang_up ? "a hang-up while it is found" : "no hang-up");
    MemEnv board;
    board.stdout_is_terminal = true;
    board.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
    board.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
    board.WriteFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
    Finding finding(board, hang_up);
    dupward::Run(finding);
    EXPECT_EQ(finding.commands_before, std::vector<size_t>{0});
    EXPECT_EQ(board.commands.size(), hang_up ? 0u : 11u);
    const Lines shown = ColouredLines(board.stdout_bytes);
    EXPECT_EQ(shown.back(), Coloured(transcript::kCreditLines).back());
    EXPECT_NE(
        std::find(shown.begin(), shown.end(), Coloured(transcript::kLockoutToldLines).front()),
        shown.end());
    EXPECT_EQ(board.keys_waited, 0);
  }
}

TEST_F(RunTest, AFailureAfterTheHandlerStartedIsReportedOnOneLine) {
  // The drop file is missing; the drop-file handler's first console write
  // fails.
  env.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
  FaultInjectionEnv clean(env);
  dupward::Run(clean);
  const long handler_write = FindOperationAfter(
      clean.operation_log, clean.Find(Operation::kOpen, "TRIBBS.SYS"), Operation::kConsole);
  ASSERT_NE(handler_write, 0);

  MemEnv board;
  board.stdout_is_terminal = true;
  board.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
  FaultInjectionEnv failing(board);
  failing.fail_at = {handler_write};
  dupward::Run(failing);
  EXPECT_EQ(board.stdout_bytes.substr(board.stdout_bytes.find("CHECKING")),
            "CHECKING FOR DUPE ACCOUNT.......\r\n\r\nDupWard stopped: injected failure\r\n"
            "\x1b"
            "7\x1b[r\x1b"
            "8");
  EXPECT_EQ(board.keys_waited, 0);

  // At the console the report waits for a key; here the configuration
  // handler's first write fails.
  MemEnv at_console;
  at_console.stdout_is_terminal = at_console.stdin_is_terminal = true;
  FaultInjectionEnv clean_at_console(at_console);
  dupward::Run(clean_at_console);
  const long config_handler_write = FindOperationAfter(
      clean_at_console.operation_log, clean_at_console.Find(Operation::kOpen, "DUPWARD.CFG"),
      Operation::kConsole);

  MemEnv second;
  second.stdout_is_terminal = second.stdin_is_terminal = true;
  FaultInjectionEnv failing_at_console(second);
  failing_at_console.fail_at = {config_handler_write};
  dupward::Run(failing_at_console);
  EXPECT_NE(second.stdout_bytes.find("\r\nDupWard stopped: injected failure\r\n\r\n"
                                     "Hit any key to return to system"),
            std::string::npos);
  EXPECT_EQ(second.keys_waited, 1);
}

// Whatever is thrown that is not a Failure (no memory, a fault of the
// program) is no stage's failure: the one-line report, and no scope's words.
TEST_F(RunTest, AnythingButAFailureSkipsTheScopeHandlers) {
  Prepare("Y");
  env.on_command = [](const CommandCall&) { throw std::bad_alloc(); };
  dupward::Run(env);
  EXPECT_EQ(env.stdout_bytes.find("NOT FOUND"), std::string::npos);
  EXPECT_NE(env.stdout_bytes.find("\r\nDupWard stopped: std::bad_alloc\r\n"), std::string::npos);
  EXPECT_EQ(env.stdout_bytes.find("Thanks For Using"), std::string::npos);

  MemEnv board;
  board.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
  board.WriteFile("TRIBBS.SYS", DropFileBytes(caller));
  board.on_command = [](const CommandCall&) { throw 42; };
  dupward::Run(board);
  EXPECT_NE(board.stdout_bytes.find("\r\nDupWard stopped: unknown failure\r\n"), std::string::npos);
}

}  // namespace
}  // namespace dupward
