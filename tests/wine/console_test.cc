// dupward.exe under Wine in a real terminal: tmux runs it in a pane of 80 by
// 16, and the pane's contents, colours included (capture-pane -e), must show
// the run's last lines in their colours in the scrolling area of the top 15
// rows, with the last row blank.  The capture is kept in the Windows build
// folder as console-capture.txt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entries.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"
#include "wine_prefix.h"

namespace dupward {
namespace {

constexpr int kPaneRows = 16;
constexpr char kTmux[] = "/usr/bin/tmux";

// ANSI colour order to the PC's.
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The rows of a tmux capture as "<colour>|<text>", the colour in PC numbers
// and the one of the row's text ("?" when it changes within the text); "|" for
// a row with no text.  A colour carries on from one row to the next.
std::vector<std::string> CapturedRows(const std::string& capture) {
  std::vector<std::string> rows;
  int colour = 7;
  std::string text;
  int text_colour = -1;
  auto apply = [&](const std::string& parameters) {
    std::vector<int> codes;
    size_t start = 0;
    for (;;) {
      const size_t end = parameters.find(';', start);
      const std::string code = parameters.substr(start, end - start);
      codes.push_back(code.empty() ? 0 : std::stoi(code));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    for (size_t i = 0; i < codes.size(); ++i) {
      const int code = codes[i];
      if (code == 0 || code == 39) colour = 7;
      if (code >= 30 && code <= 37) colour = kPcColour[code - 30];
      if (code >= 90 && code <= 97) colour = kPcColour[code - 90] + 8;
      if (code == 38 && i + 2 < codes.size() && codes[i + 1] == 5) {
        const int index = codes[i + 2];
        if (index < 16) colour = kPcColour[index % 8] + (index >= 8 ? 8 : 0);
        i += 2;
      }
    }
  };
  for (size_t i = 0; i < capture.size(); ++i) {
    const char c = capture[i];
    if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
      size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= '@' && capture[end] <= '~')) ++end;
      if (end < capture.size() && capture[end] == 'm') apply(capture.substr(i + 2, end - i - 2));
      i = end;
    } else if (c == '\n') {
      const size_t last = text.find_last_not_of(' ');
      text.resize(last == std::string::npos ? 0 : last + 1);
      rows.push_back(
          text.empty() ? "|" : (text_colour < 0 ? "?" : std::to_string(text_colour)) + "|" + text);
      text.clear();
      text_colour = -1;
    } else {
      if (c != ' ') {
        if (text_colour == -1) text_colour = colour;
        if (text_colour != colour) text_colour = -2;
      }
      text += c;
    }
  }
  return rows;
}

// Quotes `word` for the shell tmux runs a pane's command with.
std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ProgramResult Tmux(const std::string& socket, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment) {
  RunOptions options;
  options.arguments = {"-S", socket};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.environment = environment;
  options.capture_stderr = true;
  options.time_limit_seconds = 90;
  return RunProgram(kTmux, ".", options);
}

TEST(WineConsole, ALockoutInARealTerminalScrollsAboveABlankLastRow) {
  const WinePrefix prefix;
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  WriteWholeFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);

  const std::string socket = dir.path() + "/tmux.socket";
  std::map<std::string, std::string> environment = prefix.Environment();
  std::string command = "cd " + ShellQuoted(dir.path()) + " && ";
  for (const auto& [name, value] : environment) command += name + "=" + ShellQuoted(value) + " ";
  // Wine's cmd.exe says "Invalid function." on its standard error after each
  // ECHO to a COM port, where Windows' says nothing: that goes to a file.
  command += ShellQuoted(kWine) + " " + ShellQuoted(DUPWARD_EXE) + " 2>ERRORS.TXT; " +
             ShellQuoted(kTmux) + " -S " + ShellQuoted(socket) + " wait-for -S ended; sleep 600";
  ASSERT_EQ(Tmux(socket,
                 {"new-session", "-d", "-s", "dupward", "-x", "80", "-y", std::to_string(kPaneRows),
                  command},
                 environment)
                .exit_status,
            0);
  const ProgramResult waited = Tmux(socket, {"wait-for", "ended"}, environment);
  const ProgramResult capture =
      Tmux(socket, {"capture-pane", "-p", "-e", "-t", "dupward"}, environment);
  Tmux(socket, {"kill-server"}, environment);
  ASSERT_FALSE(waited.timed_out) << "dupward.exe did not end";
  WriteWholeFile(DUPWARD_WINDOWS_BUILD "/console-capture.txt", capture.output);

  // The run prints 20 lines into the 15 rows of the scrolling area: the
  // last 14 of them stay above the cursor's row, and the last row is blank.
  const std::vector<std::string> lines =
      transcript::AsShown(transcript::Coloured(transcript::kLockedOutLines));
  std::vector<std::string> expected(lines.end() - (kPaneRows - 2), lines.end());
  expected.push_back("|");
  expected.push_back("|");
  EXPECT_EQ(CapturedRows(capture.output), expected);
  EXPECT_TRUE(ReadWholeFile(prefix.path() + "/ports/COM1")
                  .starts_with("-=- DupWard V2.0 By Quillavon -=- \r\n"));
}

}  // namespace
}  // namespace dupward
