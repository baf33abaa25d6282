// A console screen buffer of its own for the Windows console tests, and
// what its rows show.  The tests need a console, which Wine gives a program
// whose standard input is a terminal.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dupward {

constexpr SHORT kWidth = 80;
constexpr SHORT kRows = 25;

// A screen buffer of 80 by 25 cells, not shown, filled with 'x' in white on
// blue so that every cell the screen blanks or writes shows.
class ScreenBuffer {
 public:
  ScreenBuffer() {
    handle_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "no console";
    // The window must fit in the buffer before the buffer can shrink.
    const SMALL_RECT window{0, 0, kWidth - 1, kRows - 1};
    SetConsoleWindowInfo(handle_, TRUE, &window);
    EXPECT_TRUE(SetConsoleScreenBufferSize(handle_, COORD{kWidth, kRows}));
    DWORD done;
    FillConsoleOutputCharacterA(handle_, 'x', kWidth * kRows, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(handle_, 0x1F, kWidth * kRows, COORD{0, 0}, &done);
  }
  ~ScreenBuffer() { CloseHandle(handle_); }
  HANDLE get() const { return handle_; }

  // Row `y`'s text without its trailing blanks.
  std::string Text(SHORT y) const {
    std::string text(kWidth, '\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterA(handle_, text.data(), kWidth, COORD{0, y}, &got);
    text.resize(got);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  std::vector<WORD> Attributes(SHORT y) const {
    std::vector<WORD> attributes(kWidth);
    DWORD got = 0;
    ReadConsoleOutputAttribute(handle_, attributes.data(), kWidth, COORD{0, y}, &got);
    return attributes;
  }

  // Row `y` as InColour shows a line: "<colour>|<text>", where the
  // colour is the attribute of the text's cells; "?" when they differ and
  // "" for an empty row, whose colour no one can see.
  std::string Shown(SHORT y) const {
    const std::string text = Text(y);
    if (text.empty()) return "|";
    const std::vector<WORD> attributes = Attributes(y);
    for (size_t i = 1; i < text.size(); ++i) {
      if (attributes[i] != attributes[0]) return "?|" + text;
    }
    return std::to_string(attributes[0]) + "|" + text;
  }

  std::vector<std::string> Rows(SHORT from, SHORT to) const {
    std::vector<std::string> rows;
    for (SHORT y = from; y <= to; ++y) rows.push_back(Shown(y));
    return rows;
  }

  COORD Cursor() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(handle_, &info);
    return info.dwCursorPosition;
  }

  WORD Attribute() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(handle_, &info);
    return info.wAttributes;
  }

 private:
  HANDLE handle_;
};

}  // namespace dupward
