// The console screen on a real Windows console buffer: what each row shows,
// in which colour, and where the cursor is.
#include "platform/console_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_fixture.h"
#include "screen_buffer_win32.h"

namespace dupward {
namespace {

// What the console sends to clear the screen of 25 rows.
const char kClear[] = "\x1b[2J\x1b[1;24r\x1b[H";

std::vector<std::string> Blank(int rows) { return std::vector<std::string>(rows, "|"); }

TEST(ConsoleScreen, ClearBlanksEverythingAndLinesScrollAboveTheLastRow) {
  ScreenBuffer buffer;
  ConsoleScreen screen(buffer.get());
  screen.Write(kClear);
  EXPECT_EQ(buffer.Rows(0, kRows - 1), Blank(kRows));
  EXPECT_EQ(buffer.Attributes(kRows - 1), std::vector<WORD>(kWidth, 7));
  EXPECT_EQ(buffer.Cursor().Y, 0);

  std::vector<std::string> expected;
  for (int line = 1; line <= 30; ++line) {
    const int colour = line % 2 == 0 ? 12 : 10;
    screen.Write(std::string(colour == 12 ? "\x1b[91;40m" : "\x1b[92;40m") + "LINE " +
                 std::to_string(line) + "\r\n");
    if (line > 7) expected.push_back(InColour(colour, "LINE " + std::to_string(line)));
  }
  expected.push_back("|");  // the cursor's row
  expected.push_back("|");  // the last row, blank since the clear
  EXPECT_EQ(buffer.Rows(0, kRows - 1), expected);
  // Rows that scrolled in are blanked in the colour of their time.
  EXPECT_EQ(buffer.Attributes(23), std::vector<WORD>(kWidth, 12));
  EXPECT_EQ(buffer.Attributes(24), std::vector<WORD>(kWidth, 7));
  EXPECT_EQ(buffer.Cursor().X, 0);
  EXPECT_EQ(buffer.Cursor().Y, 23);
}

TEST(ConsoleScreen, EveryColourIsItsAttributeOnBlack) {
  ScreenBuffer buffer;
  ConsoleScreen screen(buffer.get());
  const struct {
    const char* sequence;
    WORD attribute;
  } cases[] = {
      {"\x1b[30;40m", 0},  {"\x1b[34;40m", 1},  {"\x1b[32;40m", 2},  {"\x1b[36;40m", 3},
      {"\x1b[31;40m", 4},  {"\x1b[35;40m", 5},  {"\x1b[33;40m", 6},  {"\x1b[37;40m", 7},
      {"\x1b[90;40m", 8},  {"\x1b[94;40m", 9},  {"\x1b[92;40m", 10}, {"\x1b[96;40m", 11},
      {"\x1b[91;40m", 12}, {"\x1b[95;40m", 13}, {"\x1b[93;40m", 14}, {"\x1b[97;40m", 15},
      {"\x1b[0m", 7},
  };
  screen.Write(kClear);
  for (const auto& c : cases) {
    screen.Write(std::string(c.sequence) + "TEXT\r\n");
    EXPECT_EQ(buffer.Attribute(), c.attribute) << c.sequence + 1;
  }
  for (SHORT row = 0; row < 17; ++row) {
    EXPECT_EQ(buffer.Shown(row), std::to_string(cases[row].attribute) + "|TEXT") << row;
  }
}

TEST(ConsoleScreen, ALineAsWideAsTheScreenTakesOneRowAndALongerOneWraps) {
  ScreenBuffer buffer;
  ConsoleScreen screen(buffer.get());
  screen.Write(kClear);
  screen.Write(std::string(80, 'A') + "\r\n" + std::string(85, 'B') + "\r\nC\r\n");
  EXPECT_EQ(buffer.Rows(0, 4),
            (std::vector<std::string>{"7|" + std::string(80, 'A'), "7|" + std::string(80, 'B'),
                                      "7|BBBBB", "7|C", "|"}));
}

TEST(ConsoleScreen, PrintingGoesOnWhereTheInterpreterLeftTheCursor) {
  const char kResume[] =
      "\x1b"
      "7\x1b[1;24r\x1b"
      "8\x1b[97;40m";
  ScreenBuffer buffer;
  ConsoleScreen screen(buffer.get());
  screen.Write(kClear);
  screen.Write("\x1b[97;40mFIRST\r\n");

  // An interpreter that printed a line of its own leaves the cursor below it.
  DWORD done;
  WriteConsoleOutputCharacterA(buffer.get(), "C:\\BBS>", 7, COORD{0, 1}, &done);
  SetConsoleCursorPosition(buffer.get(), COORD{0, 2});
  screen.Write(kResume);
  screen.Write("SECOND\r\n");
  EXPECT_EQ(buffer.Rows(0, 3),
            (std::vector<std::string>{"15|FIRST", "7|C:\\BBS>", "15|SECOND", "|"}));

  // One that left it on the last row: the area moves up first, and the
  // interpreter's last row stays as it left it.
  WriteConsoleOutputCharacterA(buffer.get(), "C:\\BBS>EXIT", 11, COORD{0, 24}, &done);
  SetConsoleCursorPosition(buffer.get(), COORD{0, 24});
  screen.Write(kResume);
  screen.Write("THIRD\r\n");
  EXPECT_EQ(buffer.Rows(0, 2), (std::vector<std::string>{"15|SECOND", "|", "|"}));
  EXPECT_EQ(buffer.Rows(21, 24),
            (std::vector<std::string>{"|", "15|THIRD", "|", "7|C:\\BBS>EXIT"}));
  EXPECT_EQ(buffer.Cursor().Y, 23);
}

}  // namespace
}  // namespace dupward
