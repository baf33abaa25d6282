// A BBS directory for one run: DUPWARD.CFG, the caller's drop file, and a
// console transcript that shows each line with the colour it was printed in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {

// Lines of a terminal transcript as InColour shows them, "<colour>|<text>".
std::vector<std::string> ColouredLines(const std::string& terminal_bytes);

// The drop file's line 3 holds this password; it must never leave the file.
inline constexpr char kPassword[] = "SECRET-PASSWORD-42";

struct Caller {
  std::string name = "JOHN SMITH";
  std::string telephone = "555-1234";
  std::string location = "Springfield, IL";
  std::string port = "1";
  std::string joker_field = "RECORD 0017";
};

// Twenty drop-file lines for `caller`, line end CR LF.
std::string DropFileBytes(const Caller& caller);

// Five configuration lines, CR LF.
std::string ConfigBytes(const std::string& lockout_switch,
                        const std::string& drop_file = "TRIBBS.SYS",
                        const std::string& joker_list = "JOKER.DAT",
                        const std::string& callers_log = "CALLERS.LOG",
                        const std::string& sysop_screen = "SYSOP.BBS");

// How an ANSI editor ends a screen it saves: a Ctrl-Z, a comment block of
// `comment_lines` 64-byte lines after "COMNT" when there are any, and the
// 128-byte SAUCE record counting them.  The record's file-size field holds
// `size_field` in four bytes, low first, as binary (0x1A1A puts two Ctrl-Zs
// in it).
std::string SauceEnd(unsigned comment_lines, uint32_t size_field = 1994);

// `bytes` with every date (99-99-9999) and time (99:99:99) in it replaced by
// <DATE> and <TIME>, for files written with the real clock's readings.
std::string MaskClock(const std::string& bytes);

// Joins `parts` (vectors of lines) into one transcript.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts);

}  // namespace dupward
