// The local console: clearing, the sixteen PC text colours, whole lines, and
// the two fixed blocks every run shows.
//
// On a terminal, lines print into a scrolling region of all rows but the last
// and colours are ANSI foregrounds on black.  When standard output is
// redirected, lines go there as plain text ending CR LF, and clearing and
// colour go to the controlling terminal, if any.
#pragma once

#include <string_view>

#include "platform/env.h"

namespace dupward {

namespace colour {
inline constexpr int kBlue = 1;
inline constexpr int kRed = 4;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kBrightWhite = 15;
}  // namespace colour

class Console {
 public:
  explicit Console(Env& env);

  // Blanks the screen and homes the cursor.
  void Clear();
  // Sets the colour (0..15, DOS order) of all later lines.
  void SetColour(int colour);
  // Prints `text` and a line end.  Throws Failure when the write fails.
  void PrintLine(std::string_view text);

  void ShowOpeningBanner();
  void ShowClosingCredits();

  // Called after another program has had the console: sets the colour in
  // force again and, on a terminal, the scrolling region, leaving the cursor
  // where that program left it.
  void Resume();

  // Gives the terminal its full height back, the cursor staying where it is.
  // Never fails.
  void Release();

 private:
  Env& env_;
  bool terminal_;
  int rows_;
  bool region_set_ = false;
  int colour_ = 7;  // light grey until the first change
};

}  // namespace dupward
