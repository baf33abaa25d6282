/*
 * Checks how command lines are read and where their text is sent, without touching a real file or
 * port. A table of lines goes through ParseCommandLine, a second test covers the joining of
 * arguments, and the last two run RunDoscmd against FakeOutputs. That fake records each write as
 * text and throws for chosen targets, so the failure path can be driven as well.
 */
#include "command.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/failure.h"

namespace dupward::doscmd {
namespace {

// One line and what parsing it must give. The rows fill these fields by position, so a new field
// has to be added to each row in the same place.
struct ParseCase {
  // Becomes part of the test's name, so GoogleTest needs it to be unique and made of letters,
  // digits and underscores.
  const char* what;
  const char* line;
  CommandKind kind;
  const char* output;
  TargetKind target;
  // Not compared when the target is standard output.
  bool append;
  // 0 for a target that is not a COM port, matching EchoTarget's default.
  int port;
  const char* file;
};

// GoogleTest finds this through the namespace of ParseCase, so it must stay beside the type.
// Failures then show the command line instead of the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, FindsCommandTextAndTarget) {
  const ParseCase& c = GetParam();
  const Command command = ParseCommandLine(c.line);
  EXPECT_EQ(command.kind, c.kind);
  // Other kinds carry no text or target to act on, so the remaining fields of their rows are not
  // checked.
  if (c.kind != CommandKind::kEcho) return;
  EXPECT_EQ(command.output, c.output);
  EXPECT_EQ(command.target.kind, c.target);
  if (c.target == TargetKind::kStandardOutput) return;
  // Compared for NUL too: the parser records the operator whatever the target is.
  EXPECT_EQ(command.target.append, c.append);
  EXPECT_EQ(command.target.com_port, c.port);
  EXPECT_EQ(command.target.name, c.file);
}

// Short names to keep the table's rows readable.
constexpr auto kEcho = CommandKind::kEcho;
constexpr auto kCom = TargetKind::kComPort;
constexpr auto kFile = TargetKind::kFile;
constexpr auto kOut = TargetKind::kStandardOutput;

// Each row becomes a test of its own, named by the function at the end from `what`. The expected
// text shows which blanks survive: "ECHO x>>com2" gives "x" and the line end, while "ECHO x >
// COM4" keeps the blank before the operator.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTest,
    ::testing::Values(
        // The blank before ">>" is part of the text, as DOS writes it.
        ParseCase{"AppendToCom1", "ECHO DupWard V2.0 By Quillavon >> COM1", kEcho,
                  "DupWard V2.0 By Quillavon \r\n", kCom, true, 1, ""},
        ParseCase{"ReplaceCom4", "ECHO x > COM4", kEcho, "x \r\n", kCom, false, 4, ""},
        ParseCase{"NoBlanksAroundOperator", "ECHO x>>com2", kEcho, "x\r\n", kCom, true, 2, ""},
        ParseCase{"ColonAndLowerCase", "echo -=- a -=- >> com3:", kEcho, "-=- a -=- \r\n", kCom,
                  true, 3, ""},
        ParseCase{"MixedCaseCommand", "eChO Hi >> CoM1", kEcho, "Hi \r\n", kCom, true, 1, ""},
        ParseCase{"Com5IsAFile", "ECHO x >> COM5", kEcho, "x \r\n", kFile, true, 0, "COM5"},
        ParseCase{"Com0IsAFile", "ECHO x >> COM0", kEcho, "x \r\n", kFile, true, 0, "COM0"},
        ParseCase{"Nul", "ECHO x >> nul", kEcho, "x \r\n", TargetKind::kNul, true, 0, ""},
        ParseCase{"NulWithColon", "ECHO x > NUL:", kEcho, "x \r\n", TargetKind::kNul, false, 0, ""},
        ParseCase{"DosFileName", "ECHO x >> C:\\BBS\\CAPTURE.TXT", kEcho, "x \r\n", kFile, true, 0,
                  "C:\\BBS\\CAPTURE.TXT"},
        // Text after the target is still echoed, as DOS does.
        ParseCase{"TextAfterTarget", "ECHO a >> COM1 b", kEcho, "a  b\r\n", kCom, true, 1, ""},
        ParseCase{"Apostrophe", "ECHO You Won't Get Back On The BBS! >> COM2", kEcho,
                  "You Won't Get Back On The BBS! \r\n", kCom, true, 2, ""},
        ParseCase{"OnlyOneBlankIsTheSeparator", "ECHO   two blanks kept", kEcho,
                  "  two blanks kept\r\n", kOut, false, 0, ""},
        ParseCase{"TabSeparator", "ECHO\tx", kEcho, "x\r\n", kOut, false, 0, ""},
        ParseCase{"LeadingBlanks", "   ECHO x", kEcho, "x\r\n", kOut, false, 0, ""},
        ParseCase{"FullStopEchoesEmptyLine", "ECHO.", kEcho, "\r\n", kOut, false, 0, ""},
        ParseCase{"FullStopThenText", "ECHO.OFF>>COM1", kEcho, "OFF\r\n", kCom, true, 1, ""},
        ParseCase{"BareEchoReportsState", "ECHO", kEcho, "ECHO is on\r\n", kOut, false, 0, ""},
        ParseCase{"BareEchoRedirected", "ECHO >> COM1", kEcho, "ECHO is on\r\n", kCom, true, 1, ""},
        ParseCase{"EchoOffPrintsNothing", "echo off", CommandKind::kNothing, "", kOut, false, 0,
                  ""},
        ParseCase{"EchoOnPrintsNothing", "ECHO ON > COM1", CommandKind::kNothing, "", kOut, false,
                  0, ""},
        ParseCase{"Exit", "EXIT", CommandKind::kExit, "", kOut, false, 0, ""},
        ParseCase{"ExitLowerCase", "exit", CommandKind::kExit, "", kOut, false, 0, ""},
        ParseCase{"EmptyLine", "  ", CommandKind::kNothing, "", kOut, false, 0, ""},
        ParseCase{"EchoGluedToText", "ECHOX", CommandKind::kUnknown, "", kOut, false, 0, ""},
        ParseCase{"Unknown", "DIR C:\\", CommandKind::kUnknown, "", kOut, false, 0, ""},
        ParseCase{"NoTarget", "ECHO x >>", CommandKind::kBadRedirection, "", kOut, false, 0, ""},
        ParseCase{"TwoRedirections", "ECHO x > A > B", CommandKind::kBadRedirection, "", kOut,
                  false, 0, ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.what); });

// Covers both ways the line can arrive, as one quoted argument or as separate words, which must
// give the same result. An empty line and no value are different answers: the first is a valid
// command line, the second means /C was not given.
TEST(ArgumentsTest, WordsAfterSlashCAreJoinedByBlanks) {
  EXPECT_EQ(CommandLineFromArguments({"/C", "ECHO Hi >> COM1"}), "ECHO Hi >> COM1");
  EXPECT_EQ(CommandLineFromArguments({"/c", "ECHO", "Hi", ">>", "COM1"}), "ECHO Hi >> COM1");
  EXPECT_EQ(CommandLineFromArguments({"/C"}), "");
  EXPECT_EQ(CommandLineFromArguments({}), std::nullopt);
  EXPECT_EQ(CommandLineFromArguments({"ECHO", "Hi"}), std::nullopt);
}

// Records what doscmd asks for; COM2 and a file named "bad" fail.
class FakeOutputs final : public EchoOutputs {
 public:
  // The prefix tells the channels apart in one log, so a test sees both where the text went and
  // what it was.
  void WriteStandardOutput(std::string_view bytes) override { log += "out:" + std::string(bytes); }
  void WriteStandardError(std::string_view bytes) override { errors += bytes; }
  void WriteComPort(int port, std::string_view bytes) override {
    // Thrown before the log is touched, so a failing case can expect the log to be empty.
    if (port == 2) throw Failure("cannot open bad: No such file or directory");
    log += "COM" + std::to_string(port) + ":" + std::string(bytes);
  }
  void WriteFile(std::string_view name, std::string_view bytes, bool append) override {
    if (name == "bad") throw Failure("cannot open bad");
    // The word in front records the operator: ">>" gives "append", ">" gives "replace".
    log += (append ? "append " : "replace ") + std::string(name) + ":" + std::string(bytes);
  }
  std::string log;
  // Kept out of `log`, so that each test can require one of the two to stay empty.
  std::string errors;
};

TEST(RunDoscmdTest, SendsEachTargetWhereItBelongs) {
  // The views in `args` point at string literals, which last for the whole program.
  const struct {
    std::vector<std::string_view> args;
    std::string log;
  } cases[] = {
      {{"/C", "ECHO a >> COM1"}, "COM1:a \r\n"},
      {{"/C", "ECHO a >> com3:"}, "COM3:a \r\n"},
      {{"/C", "ECHO a > NUL"}, ""},
      {{"/C", "ECHO a > CON"}, "out:a \r\n"},
      {{"/C", "ECHO a"}, "out:a\r\n"},
      {{"/C", "ECHO a > OUT.TXT"}, "replace OUT.TXT:a \r\n"},
      {{"/C", "ECHO a >> OUT.TXT"}, "append OUT.TXT:a \r\n"},
      {{"/C", "EXIT"}, ""},
  };
  for (const auto& c : cases) {
    // A new recorder for each case, so nothing written by an earlier one can satisfy or spoil the
    // next.
    FakeOutputs outputs;
    EXPECT_EQ(RunDoscmd(c.args, outputs), 0) << c.args.back();
    // "ECHO a" and "ECHO a > CON" reach the same output but differ by a blank, since the one
    // before the operator is part of the text.
    EXPECT_EQ(outputs.log, c.log) << c.args.back();
    EXPECT_EQ(outputs.errors, "") << c.args.back();
  }
}

TEST(RunDoscmdTest, FailuresGiveStatusOneAndOneLine) {
  // Each row fails at a different point: an unknown command, a port and a file whose writes throw,
  // a redirection with no target, and a missing /C.
  const struct {
    std::vector<std::string_view> args;
    std::string errors;
  } cases[] = {
      {{"/C", "FORMAT C:"}, "Bad command or file name\r\n"},
      {{"/C", "ECHO a >> COM2"}, "doscmd: cannot open bad: No such file or directory\r\n"},
      {{"/C", "ECHO a >> bad"}, "doscmd: cannot open bad\r\n"},
      {{"/C", "ECHO a >"}, "Syntax error\r\n"},
      {{"ECHO", "a"}, "Usage: doscmd /C <command line>\r\n"},
  };
  for (const auto& c : cases) {
    FakeOutputs outputs;
    // back() labels the case, so each row needs at least one argument.
    EXPECT_EQ(RunDoscmd(c.args, outputs), 1) << c.args.back();
    // For COM2 the message is the text of the Failure with "doscmd: " in front and the line end
    // after it.
    EXPECT_EQ(outputs.errors, c.errors) << c.args.back();
    EXPECT_EQ(outputs.log, "") << c.args.back();
  }
}

}  // namespace
}  // namespace dupward::doscmd
