// A whole run of DupWard with a real Windows console buffer as its screen and
// a board in memory: every line in its row and colour, and the last row
// blank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/mem_env.h"
#include "entries.h"
#include "platform/console_win32.h"
#include "platform/env_wrapper.h"
#include "run/run.h"
#include "run_fixture.h"
#include "screen_buffer_win32.h"
#include "transcripts.h"

namespace dupward {
namespace {

// The console of a whole run: a board in memory, the screen a real console
// buffer.
class ScreenEnv : public EnvWrapper {
 public:
  ScreenEnv(Env& board, ConsoleScreen& screen) : EnvWrapper(board), screen_(screen) {}
  bool StdoutIsTerminal() override { return true; }
  int TerminalRows() override { return kRows; }
  void WriteStdout(std::string_view bytes) override { screen_.Write(bytes); }

 private:
  ConsoleScreen& screen_;
};

TEST(ConsoleRun, AWholeLockoutShowsItsLinesInTheirColours) {
  MemEnv board;
  board.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
  board.WriteFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  board.WriteFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
  ScreenBuffer buffer;
  ConsoleScreen screen(buffer.get());
  ScreenEnv env(board, screen);
  dupward::Run(env);
  const std::vector<std::string> lines =
      transcript::AsShown(transcript::Coloured(transcript::kLockedOutLines));
  std::vector<std::string> expected = lines;
  for (size_t row = lines.size(); row < kRows; ++row) expected.push_back("|");
  EXPECT_EQ(buffer.Rows(0, kRows - 1), expected);
  EXPECT_EQ(buffer.Cursor().Y, static_cast<SHORT>(lines.size()));
  EXPECT_EQ(board.commands.size(), 11u);
}

// An interpreter that prints, as a DOS one does, and leaves the cursor on the
// last row: the area moves up before the next line, and the last row keeps
// what the interpreter wrote there.
TEST(ConsoleRun, LinesAfterAnInterpreterOnTheLastRowGoAboveIt) {
  MemEnv board;
  board.WriteFile("DUPWARD.CFG", ConfigBytes("Y"));
  board.WriteFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  ScreenBuffer buffer;
  board.on_command = [&](const CommandCall& call) {
    std::string prompt = "C:\\BBS>";
    prompt += call.command_line;
    DWORD done;
    FillConsoleOutputCharacterA(buffer.get(), ' ', kWidth, COORD{0, kRows - 1}, &done);
    WriteConsoleOutputCharacterA(buffer.get(), prompt.data(), static_cast<DWORD>(prompt.size()),
                                 COORD{0, kRows - 1}, &done);
    SetConsoleCursorPosition(buffer.get(), COORD{0, kRows - 1});
  };
  ConsoleScreen screen(buffer.get());
  ScreenEnv env(board, screen);
  dupward::Run(env);
  // The five lines before the interpreter have scrolled away: one row for
  // the interpreter's last row, then one per line after it.
  std::vector<std::string> expected(17, "|");
  for (const std::string& line :
       transcript::AsShown(transcript::Coloured(transcript::kCreditLines)))
    expected.push_back(line);
  expected.push_back("|");
  expected.push_back("7|C:\\BBS>EXIT");
  EXPECT_EQ(buffer.Rows(0, kRows - 1), expected);
  EXPECT_EQ(buffer.Cursor().Y, kRows - 2);
  EXPECT_EQ(board.commands.size(), 4u);
}

}  // namespace
}  // namespace dupward
