// Text from the board's files shown to the sysop: every byte that would not
// show for itself on a terminal is written as a mark, so a stray blank, a
// control byte or a byte-order mark can be seen and nothing in the text can
// move the cursor or change colours.
#pragma once

#include <string>
#include <string_view>

namespace dupward {

// `text` between double quotes, with CR, LF, tab, NUL and Ctrl-Z written as
// <CR>, <LF>, <TAB>, <NUL> and <^Z>, every other byte below 0x20 or from 0x7F
// on as <0xNN>, and nothing else changed.  Texts longer than `limit` bytes
// are cut there and say how long they were.
std::string Visible(std::string_view text, size_t limit = 200);

// The same marks without the quotes and without a cut, for the system's own
// texts (a failure's description) that may carry a name from a file.
std::string MarkInvisible(std::string_view text);

// A caller's field from the drop file as it may be shown or logged: cut at
// its first line feed.  A drop-file line holds a line feed only when the BBS
// ended the line before it with a bare LF, and then what follows belongs to
// the next lines, which may be the caller's password.
std::string_view CallerField(std::string_view line);

// A short description of the blanks `text` begins or ends with, such as
// "ends in a blank" or "begins with 2 blanks and ends in a tab"; empty when
// it has none.
std::string EdgeBlanks(std::string_view text);

}  // namespace dupward
