/*
 * Turns console calls into ANSI sequences and CR LF lines, routed by whether standard output was a
 * terminal at construction. On a terminal, text and escapes share standard output; otherwise
 * escapes take WriteTerminal, so redirected output stays plain. The last colour set is remembered
 * for Resume, and Clear marks the scrolling region that Release later undoes.
 */
#include "io/console.h"

#include <string>

namespace dupward {
namespace {

constexpr int kDefaultRows = 25;

// DOS colour order to the ANSI colour of the same look.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kMakerBbsPhone = "[212] 555-0147";

std::string ColourSequence(int colour) {
  // Bit 3 picks the bright range and the low three bits the hue: 12 gives 90 + kAnsiColour[4] =
  // 91, bright red.
  const int foreground = (colour & 8 ? 90 : 30) + kAnsiColour[colour & 7];
  return "\x1b[" + std::to_string(foreground) + ";40m";
}

}  // namespace

Console::Console(Env& env)
    : env_(env),
      terminal_(env.StdoutIsTerminal()),
      rows_(env.TerminalRows() > 1 ? env.TerminalRows() : kDefaultRows) {}

void Console::Clear() {
  if (terminal_) {
    region_set_ = true;
    env_.WriteStdout("\x1b[2J\x1b[1;" + std::to_string(rows_ - 1) + "r\x1b[H");
  } else {
    env_.WriteTerminal("\x1b[2J\x1b[H");
  }
}

void Console::SetColour(int colour) {
  colour_ = colour & 15;
  const std::string sequence = ColourSequence(colour_);
  if (terminal_) {
    env_.WriteStdout(sequence);
  } else {
    env_.WriteTerminal(sequence);
  }
}

void Console::PrintLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  env_.WriteStdout(line);
}

void Console::ShowOpeningBanner() {
  SetColour(colour::kDarkGrey);
  PrintLine("DupWard V2.0 By Quillavon Of Qor - " + std::string(kMakerBbsPhone));
  SetColour(colour::kBlue);
  PrintLine(std::string(77, '='));
  SetColour(colour::kBrightWhite);
  PrintLine("CHECKING FOR DUPE ACCOUNT.......");
}

void Console::ShowClosingCredits() {
  SetColour(colour::kDarkGrey);
  PrintLine("DupWard V2.0 By Quillavon Of Qor");
  PrintLine("The Inkwell BBS - " + std::string(kMakerBbsPhone));
  PrintLine("Thanks For Using DupWard...");
  PrintLine("");
  PrintLine("DupWard Is Freeware From Quillavon Of Qor - Share It With Every Sysop!");
  PrintLine("");
}

void Console::Resume() {
  if (!terminal_) return;
  // Setting a region homes the cursor, hence the save (ESC 7) and restore (ESC 8) around it. The
  // literals are split because "\x1b" directly followed by 7 or 8 would be read as one longer hex
  // escape.
  env_.WriteStdout(
      "\x1b"
      "7\x1b[1;" +
      std::to_string(rows_ - 1) +
      "r\x1b"
      "8" +
      ColourSequence(colour_));
}

void Console::Release() {
  if (!region_set_) return;
  // Cleared before the write, so a second call does nothing even if this one fails.
  region_set_ = false;
  try {
    // Save the cursor, reset the region (which homes it), restore the cursor.
    env_.WriteStdout(
        "\x1b"
        "7\x1b[r\x1b"
        "8");
  } catch (...) {
  }
}

}  // namespace dupward
