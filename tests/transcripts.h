// The console transcripts of whole runs, each written once, line by line with
// the colour it is printed in.  A test compares the program's output with
// Plain(), as standard output receives it when it is redirected (every line
// ends CR LF and carries no colour), or with Coloured(), as run_fixture's
// ColouredLines reads a terminal's bytes.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace dupward {

// "<colour>|<text>": a line of a terminal transcript, colours in DOS order.
inline std::string InColour(int colour, const std::string& text) {
  return std::to_string(colour) + "|" + text;
}

namespace transcript {

// Colour kInForce stands for the colour of the line before (light grey
// before the first line of a run).
inline constexpr int kInForce = -1;
struct Line {
  int colour;
  std::string text;
};
using Lines = std::vector<Line>;

// `pieces` one after the other, each kInForce replaced by the colour it
// stands for there; `colour` is in force before the first line.
inline Lines Joined(std::initializer_list<Lines> pieces, int colour = 7) {
  Lines all;
  for (const Lines& piece : pieces) {
    for (Line line : piece) {
      if (line.colour == kInForce) line.colour = colour;
      colour = line.colour;
      all.push_back(line);
    }
  }
  return all;
}

inline std::string Plain(const Lines& lines) {
  std::string bytes;
  for (const Line& line : lines) bytes += line.text + "\r\n";
  return bytes;
}

// Call it on Joined() lines: kInForce has no colour of its own.
inline std::vector<std::string> Coloured(const Lines& lines) {
  std::vector<std::string> coloured;
  for (const Line& line : lines) coloured.push_back(InColour(line.colour, line.text));
  return coloured;
}

// `lines` (Coloured) as a screen shows them: trailing blanks are not seen,
// and an empty row has no colour to see, so it is "|".
inline std::vector<std::string> AsShown(const std::vector<std::string>& lines) {
  std::vector<std::string> shown;
  for (const std::string& line : lines) {
    const size_t bar = line.find('|');
    const size_t last = line.find_last_not_of(' ');
    shown.push_back(last == bar ? std::string("|") : line.substr(0, last + 1));
  }
  return shown;
}

// The pieces every run is made of.

inline const Lines kBannerLines = {
    {8, "DupWard V2.0 By Quillavon Of Qor - [212] 555-0147"},
    {1, std::string(77, '=')},
    {15, "CHECKING FOR DUPE ACCOUNT......."},
};
// The last six lines of every run that ends through its credits.
inline const Lines kCreditLines = {
    {8, "DupWard V2.0 By Quillavon Of Qor"},
    {8, "The Inkwell BBS - [212] 555-0147"},
    {8, "Thanks For Using DupWard..."},
    {8, ""},
    {8, "DupWard Is Freeware From Quillavon Of Qor - Share It With Every Sysop!"},
    {8, ""},
};
// What the gap ending prints before the credits.
inline const Lines kEmptyLine = {{kInForce, ""}};

inline const Lines kRegistrationLines = {
    {kInForce, ""},
    {11, "NO DUPLICATE NUMBER FOUND.... ADDING NUMBER TO DUPWARD.DAT"},
};

inline const Lines kLockoutAnnouncement = {
    {4, ""},
    {4, "DUPLICATE PHONE NUMBER!! DUPWARD SET FOR LOCKOUT MODE!!"},
    {4, "CALLER WILL BE LOCKED OUT AND SYSOP WILL BE INFORMED!!"},
    {4, ""},
};
// The status box's frames: a blank and 34 hyphens on top, and one blank
// more at the bottom.
inline const std::string kBoxTop = " ----------------------------------";
inline const std::string kBoxBottom = kBoxTop + " ";
// The status box up to each of its rows; the lockout's three stages are
// under way from the moment their row is shown.
inline const Lines kBoxToJokerRow = {{15, kBoxTop}, {15, "| ADDING NAME TO JOKER.DAT !!!     |"}};
inline const Lines kCallersLogRow = {{15, "| ADDING TO CALLERS.LOG !!!        |"}};
inline const Lines kSysopScreenRow = {{15, "| CREATING SYSOP LOGON SCREEN !!!  |"}};
inline const Lines kBoxBottomLine = {{15, kBoxBottom}};
inline const Lines kLockoutToldLines = {{10, "CALLER ON-LINE HAS BEEN INFORMED OF THEIR LOCK-OUT"}};

// Quiet mode up to the line after which its sysop screen is written.
inline const Lines kQuietHead = {
    {4, ""},
    {4, "DUPLICATE PHONE NUMBER!! DUPWARD SET FOR QUIET MODE !!"},
    {4, "NO LOCKOUT - NOT INFORMING CALLER ON-LINE OF DUPE ACCOUNT"},
    {4, ""},
    {15, "CREATING LOGON SYSOP LOGON SCREEN"},
};
inline const Lines kUnsureWarning = {
    {4, ""},
    {4, "UNSURE IF I SHOULD LOCKOUT CALLER OR NOT ?"},
    {4, "PLEASE CHECK LINE 5 IN DUPWARD.CFG!!"},
};

// What each error scope's handler prints.  The first two and the quiet
// screen's then take the gap ending, the lockout's three the credits at once.
inline const Lines kConfigHandler = {{4, "DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!"}};
inline const Lines kDropFileHandler = {
    {kInForce, ""},
    {4, "TRIBBS.SYS NOT FOUND IN PATH SPECIFIED IN DUPWARD.CFG!!!"},
};
inline const Lines kJokerHandler = {{12, "| ERROR LOCATING JOKER.DAT !!!     |"}, {15, kBoxTop}};
inline const Lines kCallersLogHandler = {{12, "| ERROR LOCATING CALLERS.LOG !!!   |"},
                                         {15, kBoxTop}};
inline const Lines kLockoutScreenHandler = {{12, "| ERROR CREATING SYSOP SCREEN !!!  |"},
                                            {15, kBoxBottom}};
inline const Lines kQuietScreenHandler = {{12, "ERROR CREATING SYSOP LOGON SCREEN"}};

// Whole runs.

inline const Lines kRegisteredLines =
    Joined({kBannerLines, kRegistrationLines, kEmptyLine, kCreditLines});
// A new number registered, and then the command interpreter fails.
inline const Lines kRegisteredNotToldLines =
    Joined({kBannerLines, kRegistrationLines, kDropFileHandler, kEmptyLine, kCreditLines});
inline const Lines kLockedOutLines =
    Joined({kBannerLines, kLockoutAnnouncement, kBoxToJokerRow, kCallersLogRow, kSysopScreenRow,
            kBoxBottomLine, kLockoutToldLines, kEmptyLine, kCreditLines});
inline const Lines kQuietLines = Joined({kBannerLines, kQuietHead, kEmptyLine, kCreditLines});
inline const Lines kUnsureLines = Joined({kBannerLines, kUnsureWarning, kEmptyLine, kCreditLines});

inline const Lines kConfigFailureLines = Joined({kConfigHandler, kEmptyLine, kCreditLines});
inline const Lines kDropFileFailureLines =
    Joined({kBannerLines, kDropFileHandler, kEmptyLine, kCreditLines});
inline const Lines kLockoutFailsAtJokerListLines =
    Joined({kBannerLines, kLockoutAnnouncement, kBoxToJokerRow, kJokerHandler, kCreditLines});
inline const Lines kLockoutFailsAtCallersLogLines =
    Joined({kBannerLines, kLockoutAnnouncement, kBoxToJokerRow, kCallersLogRow, kCallersLogHandler,
            kCreditLines});
inline const Lines kLockoutFailsAtSysopScreenLines =
    Joined({kBannerLines, kLockoutAnnouncement, kBoxToJokerRow, kCallersLogRow, kSysopScreenRow,
            kLockoutScreenHandler, kCreditLines});
// Every file written and the box closed, and then the command interpreter
// fails.
inline const Lines kLockoutFailsTellingTheCallerLines =
    Joined({kBannerLines, kLockoutAnnouncement, kBoxToJokerRow, kCallersLogRow, kSysopScreenRow,
            kBoxBottomLine, kLockoutScreenHandler, kCreditLines});
inline const Lines kQuietFailsAtSysopScreenLines =
    Joined({kBannerLines, kQuietHead, kQuietScreenHandler, kEmptyLine, kCreditLines});

// The same as plain text.
inline const std::string kBanner = Plain(kBannerLines);
inline const std::string kCredits = Plain(kCreditLines);
inline const std::string kRegistered = Plain(kRegisteredLines);
inline const std::string kRegisteredNotTold = Plain(kRegisteredNotToldLines);
inline const std::string kLockedOut = Plain(kLockedOutLines);
inline const std::string kConfigFailure = Plain(kConfigFailureLines);
inline const std::string kDropFileFailure = Plain(kDropFileFailureLines);
inline const std::string kLockoutFailsAtJokerList = Plain(kLockoutFailsAtJokerListLines);
inline const std::string kLockoutFailsAtCallersLog = Plain(kLockoutFailsAtCallersLogLines);
inline const std::string kLockoutFailsAtSysopScreen = Plain(kLockoutFailsAtSysopScreenLines);
inline const std::string kLockoutFailsTellingTheCaller = Plain(kLockoutFailsTellingTheCallerLines);
inline const std::string kQuietFailsAtSysopScreen = Plain(kQuietFailsAtSysopScreenLines);

// The texts of the two sets of echo commands, in order, EXIT aside.
inline const std::vector<std::string> kNewNumberTexts = {
    "DupWard V2.0 By Quillavon", "Adding Your Phone Number To Our Database..", "-"};
inline const std::vector<std::string> kLockoutTexts = {
    "-=- DupWard V2.0 By Quillavon -=-",
    "-",
    "You Have Been Found Trying To Gain A Second Account!!",
    "The Sysop Has Configured The System So That Only One Account Is",
    "Allowed Per Phone Number...",
    "-",
    "This Account Has Now Been Terminated !!",
    "If There Is A Mistake Here You Better Leave The Sysop A Message",
    "Because Once You Hang Up You Won't Get Back On The BBS!",
    "-"};

// What the caller's line receives from `texts`: each as ECHO writes it,
// with the blank before ">>" and CR LF.
inline std::string OnTheLine(const std::vector<std::string>& texts) {
  std::string bytes;
  for (const std::string& text : texts) bytes += text + " \r\n";
  return bytes;
}
inline const std::string kNewNumberOnTheLine = OnTheLine(kNewNumberTexts);
inline const std::string kLockoutOnTheLine = OnTheLine(kLockoutTexts);

// The command lines of `texts` for `port`, "ECHO <text> >> COM<port>", and
// EXIT last.
inline std::vector<std::string> CommandLines(const std::vector<std::string>& texts, int port = 1) {
  std::vector<std::string> lines;
  for (const std::string& text : texts) {
    lines.push_back("ECHO " + text + " >> COM" + std::to_string(port));
  }
  lines.push_back("EXIT");
  return lines;
}

}  // namespace transcript
}  // namespace dupward
