// The PC text screen on a Windows console.
//
// DupWard's console (io/console.h) speaks in a few ANSI control sequences.
// A Windows console is driven through the console API instead (Wine's counts
// escape bytes as printed cells, so a line after a colour change would wrap
// early), and this turns the sequences into console calls:
//
//   ESC [ 2 J        blanks the whole buffer in the current colour and shows
//                    its top rows
//   ESC [ r ; c H    puts the cursor on row r, column c (1-based; default 1)
//   ESC [ t ; b r    lines print into the scrolling area of rows t to b, the
//                    cursor staying where it is; ESC [ r makes the area the
//                    whole buffer again
//   ESC 7, ESC 8     save and restore the cursor position
//   ESC [ n ; ... m  colour: 30-37 and 90-97 the foreground (ANSI order),
//                    40-47 the background, 0 light grey on black
//
// Other sequences are ignored.  Text goes into the buffer at the cursor in
// the current colour; a carriage return goes to column 1, a line feed down a
// row, and a line feed on the area's last row scrolls the area up by one row
// and blanks its new last row in the current colour, leaving the rows below
// the area alone.  A character in the last column leaves the cursor there
// until the next character, so a line of exactly the screen's width followed
// by a line end takes one row.  When another program (the command
// interpreter) has left the cursor below the area, the area first moves up
// one row and printing goes on in the area's last row.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace dupward {

class ConsoleScreen {
 public:
  // `console` is a screen buffer handle; it stays the caller's.
  explicit ConsoleScreen(HANDLE console) : console_(console) {}

  // Throws Failure when the console refuses an operation.
  void Write(std::string_view bytes);

 private:
  struct Cursor {
    SHORT x = 0;
    SHORT y = 0;
    bool operator==(const Cursor&) const = default;
  };

  void Control(char final_byte);
  void Text(std::string_view run);
  void LineFeed();
  void ScrollArea();
  void Clear();
  void EnterArea();
  int Parameter(size_t index, int fallback) const;
  [[noreturn]] void Refused() const;

  HANDLE console_;
  enum class Parse { kText, kEscape, kSequence } parse_ = Parse::kText;
  std::string parameters_;
  WORD attribute_ = 7;  // light grey on black
  bool area_set_ = false;
  SHORT area_top_ = 0;
  SHORT area_bottom_ = 0;
  Cursor saved_;
  // The cursor as this screen left it after a character in the last column,
  // which it owes a wrap.
  bool wrap_owed_ = false;
  Cursor wrap_at_;

  // Valid during Write.
  CONSOLE_SCREEN_BUFFER_INFO info_{};
  Cursor cursor_;
};

}  // namespace dupward
