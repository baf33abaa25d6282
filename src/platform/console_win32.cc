/*
 * Feeds bytes through a three-state parser that turns plain runs, line ends and escape sequences
 * into console calls. Write reloads the buffer's size and cursor first, and the helpers then work
 * on that copy in cursor_, which goes to the console once at the end. Parser state, colour,
 * scrolling area and an owed wrap live on between calls, so a sequence may be split across two
 * writes.
 */
#include "platform/console_win32.h"

#include <algorithm>

#include "platform/win32_handle.h"

namespace dupward {
namespace {

// ANSI colour order to the PC's (and the console attribute's): the mapping
// is its own inverse.
constexpr WORD kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Keeps a runaway sequence from growing without bound.
constexpr size_t kMaxParameters = 32;

// Raising high to at least low keeps std::clamp's bounds in order: a width of 0 would give 0 and
// -1, and the result is then 0.
SHORT Clamp(int value, int low, int high) {
  return static_cast<SHORT>(std::clamp(value, low, std::max(low, high)));
}

}  // namespace

void ConsoleScreen::Write(std::string_view bytes) {
  if (!GetConsoleScreenBufferInfo(console_, &info_)) Refused();
  cursor_ = {info_.dwCursorPosition.X, info_.dwCursorPosition.Y};
  const Cursor start = cursor_;
  // Someone else has moved the cursor since: the wrap is no longer owed.
  if (wrap_owed_ && !(cursor_ == wrap_at_)) wrap_owed_ = false;

  size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (parse_ == Parse::kEscape) {
      ++i;
      // Set before the byte is looked at, so an unknown escape swallows just this one byte and
      // text resumes after it.
      parse_ = Parse::kText;
      if (c == '[') {
        parse_ = Parse::kSequence;
        parameters_.clear();
      } else if (c == '7') {
        saved_ = cursor_;
      } else if (c == '8') {
        cursor_ = saved_;
        wrap_owed_ = false;
      }
    } else if (parse_ == Parse::kSequence) {
      ++i;
      // A byte from 0x40 to 0x7e ends the sequence; others are collected. "1;24r" stores "1;24"
      // and then runs Control('r'). Bytes past the limit are dropped but still consumed, so they
      // don't print.
      if (c >= 0x40 && c <= 0x7e) {
        parse_ = Parse::kText;
        Control(c);
      } else if (parameters_.size() < kMaxParameters) {
        parameters_ += c;
      }
    } else if (c == '\x1b') {
      ++i;
      parse_ = Parse::kEscape;
    } else if (c == '\r') {
      ++i;
      cursor_.x = 0;
      wrap_owed_ = false;
    } else if (c == '\n') {
      ++i;
      EnterArea();
      LineFeed();
    } else {
      size_t end = bytes.find_first_of("\x1b\r\n", i);
      if (end == std::string_view::npos) end = bytes.size();
      EnterArea();
      Text(bytes.substr(i, end - i));
      i = end;
    }
  }

  // Writing cells through the console API does not move the console's cursor, so it is placed
  // here, after all the bytes.
  if (!(cursor_ == start) && !SetConsoleCursorPosition(console_, COORD{cursor_.x, cursor_.y})) {
    Refused();
  }
  // Remembered so that the next Write can tell whether the cursor still stands where the wrap was
  // left owing.
  if (wrap_owed_) wrap_at_ = cursor_;
}

void ConsoleScreen::Control(char final_byte) {
  const SHORT width = info_.dwSize.X;
  const SHORT height = info_.dwSize.Y;
  switch (final_byte) {
    case 'J':
      if (Parameter(0, 0) == 2) Clear();
      break;
    case 'H':
    case 'f':
      // Parameters count from 1 and cells from 0. A missing row gives 0, and an explicit 0 gives
      // -1, which is clamped to 0.
      cursor_.y = Clamp(Parameter(0, 1) - 1, 0, height - 1);
      cursor_.x = Clamp(Parameter(1, 1) - 1, 0, width - 1);
      wrap_owed_ = false;
      break;
    case 'r': {
      const SHORT top = Clamp(Parameter(0, 1) - 1, 0, height - 1);
      const SHORT bottom = Clamp(Parameter(1, height) - 1, 0, height - 1);
      // No parameters, or a top not above the bottom, gives the whole buffer back. "1;24" on 25
      // rows sets rows 0 to 23 and keeps row 24 out of scrolling.
      area_set_ = !parameters_.empty() && top < bottom;
      area_top_ = top;
      area_bottom_ = bottom;
      break;
    }
    case 'm': {
      // Empty parameters still count as one code, which reads as 0 and resets the colour.
      const size_t codes = 1 + std::count(parameters_.begin(), parameters_.end(), ';');
      for (size_t index = 0; index < codes; ++index) {
        const int code = Parameter(index, 0);
        const int group = code / 10;
        const int hue = code % 10;
        // Bit 3 is the bright bit. For "91;40", 91 has hue 1, which maps to 4 and becomes 12 with
        // the bit; 40 then clears the background nibble, leaving attribute 12.
        const WORD colour = hue < 8 ? static_cast<WORD>(kPcColour[hue] | (code >= 90 ? 8 : 0)) : 0;
        if (code == 0) {
          attribute_ = 7;
        } else if (hue < 8 && (group == 3 || group == 9)) {
          attribute_ = static_cast<WORD>((attribute_ & 0xF0) | colour);
        } else if (hue < 8 && (group == 4 || group == 10)) {
          attribute_ = static_cast<WORD>((attribute_ & 0x0F) | (colour << 4));
        } else if (code == 39) {
          attribute_ = static_cast<WORD>((attribute_ & 0xF0) | 7);
        } else if (code == 49) {
          attribute_ = static_cast<WORD>(attribute_ & 0x0F);
        }
      }
      if (!SetConsoleTextAttribute(console_, attribute_)) Refused();
      break;
    }
    default:
      break;
  }
}

void ConsoleScreen::Text(std::string_view run) {
  const SHORT width = info_.dwSize.X;
  while (!run.empty()) {
    // The owed wrap is paid only when another character arrives. With 80 columns, 85 characters
    // from column 0 fill one row, then this moves down and the other 5 follow.
    if (wrap_owed_) {
      cursor_.x = 0;
      LineFeed();
    }
    cursor_.x = Clamp(cursor_.x, 0, width - 1);
    const DWORD n = static_cast<DWORD>(std::min<size_t>(run.size(), width - cursor_.x));
    const COORD at{cursor_.x, cursor_.y};
    DWORD done;
    if (!WriteConsoleOutputCharacterA(console_, run.data(), n, at, &done) ||
        !FillConsoleOutputAttribute(console_, attribute_, n, at, &done)) {
      Refused();
    }
    run.remove_prefix(n);
    if (cursor_.x + static_cast<int>(n) >= width) {
      cursor_.x = static_cast<SHORT>(width - 1);
      wrap_owed_ = true;
    } else {
      cursor_.x = static_cast<SHORT>(cursor_.x + n);
    }
  }
}

void ConsoleScreen::LineFeed() {
  wrap_owed_ = false;
  const SHORT bottom = area_set_ ? area_bottom_ : static_cast<SHORT>(info_.dwSize.Y - 1);
  // On the bottom row the cursor stays put, since scrolling brings the new blank row under it.
  if (cursor_.y == bottom) {
    ScrollArea();
  } else if (cursor_.y < info_.dwSize.Y - 1) {
    ++cursor_.y;
  }
}

void ConsoleScreen::ScrollArea() {
  const SHORT right = static_cast<SHORT>(info_.dwSize.X - 1);
  const SHORT top = area_set_ ? area_top_ : 0;
  const SHORT bottom = area_set_ ? area_bottom_ : static_cast<SHORT>(info_.dwSize.Y - 1);
  CHAR_INFO blank;
  blank.Char.AsciiChar = ' ';
  blank.Attributes = attribute_;
  // The rows below the top move up by one, and the area doubles as the clip rectangle, so cells
  // outside it stay untouched.
  const SMALL_RECT moved{0, static_cast<SHORT>(top + 1), right, bottom};
  const SMALL_RECT area{0, top, right, bottom};
  // With a single row there is nothing to move up, so the row is just blanked.
  if (top < bottom) {
    if (!ScrollConsoleScreenBufferA(console_, &moved, &area, COORD{0, top}, &blank)) Refused();
  } else {
    DWORD done;
    if (!FillConsoleOutputCharacterA(console_, ' ', info_.dwSize.X, COORD{0, top}, &done) ||
        !FillConsoleOutputAttribute(console_, attribute_, info_.dwSize.X, COORD{0, top}, &done)) {
      Refused();
    }
  }
}

void ConsoleScreen::Clear() {
  const DWORD cells = static_cast<DWORD>(info_.dwSize.X) * static_cast<DWORD>(info_.dwSize.Y);
  DWORD done;
  if (!FillConsoleOutputCharacterA(console_, ' ', cells, COORD{0, 0}, &done) ||
      !FillConsoleOutputAttribute(console_, attribute_, cells, COORD{0, 0}, &done)) {
    Refused();
  }
  wrap_owed_ = false;
  // The screen's rows are the top of the buffer now; show them.  A console
  // that cannot move its window keeps showing what it showed.
  const SMALL_RECT window{0, 0, static_cast<SHORT>(info_.srWindow.Right - info_.srWindow.Left),
                          static_cast<SHORT>(info_.srWindow.Bottom - info_.srWindow.Top)};
  SetConsoleWindowInfo(console_, TRUE, &window);
}

// Must run before text or a line feed touches cursor_.y, because LineFeed scrolls only when the
// cursor is exactly on the bottom row. The column is kept.
void ConsoleScreen::EnterArea() {
  if (area_set_ && cursor_.y > area_bottom_) {
    ScrollArea();
    cursor_.y = area_bottom_;
    wrap_owed_ = false;
  }
}

// Skips `index` semicolons and reads the digits there. A missing, empty or non-numeric field gives
// the fallback: in "5;;7", index 1 does. The cap at 9999 keeps long digit strings from
// overflowing.
int ConsoleScreen::Parameter(size_t index, int fallback) const {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    start = parameters_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  int value = 0;
  bool digits = false;
  for (size_t i = start; i < parameters_.size() && parameters_[i] != ';'; ++i) {
    if (parameters_[i] < '0' || parameters_[i] > '9') return fallback;
    value = std::min(value * 10 + (parameters_[i] - '0'), 9999);
    digits = true;
  }
  return digits ? value : fallback;
}

void ConsoleScreen::Refused() const {
  ThrowWindowsFailure("cannot write to the console", GetLastError());
}

}  // namespace dupward
