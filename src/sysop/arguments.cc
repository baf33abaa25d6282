/*
 * Compares the first argument with a fixed table of option words and returns the command the
 * program is to carry out. No match leaves the default, the door run; a match with the right
 * number of arguments gives the command, and one with the wrong number gives a mistake and its
 * explanation. The usage text is joined from fixed parts around the platform's own note.
 */
#include "sysop/arguments.h"

namespace dupward {
namespace {

struct Option {
  std::string_view word;
  SysopCommand command;
  bool takes_number;
};

// -h and /? are what a sysop tries first on Linux and on DOS or Windows; they
// give the usage as --help does instead of a door run.
constexpr Option kOptions[] = {
    {"--help", SysopCommand::kHelp, false},    {"-h", SysopCommand::kHelp, false},
    {"/?", SysopCommand::kHelp, false},        {"--version", SysopCommand::kVersion, false},
    {"--check", SysopCommand::kCheck, false},  {"--find", SysopCommand::kFind, true},
    {"--forget", SysopCommand::kForget, true},
};

}  // namespace

Arguments ReadArguments(const std::vector<std::string_view>& args) {
  Arguments arguments;
  if (args.empty()) return arguments;
  for (const Option& option : kOptions) {
    // The match is exact and minds case, so --CHECK and --check=1 both fall through to the door
    // run.
    if (args.front() != option.word) continue;
    // The count includes the option word: --find 555 makes 2 and passes, while --find 555 1234
    // makes 3 and becomes a mistake. An empty quoted number still counts as an argument and is
    // accepted.
    const size_t wanted = option.takes_number ? 2 : 1;
    if (args.size() == wanted) {
      arguments.command = option.command;
      if (option.takes_number) arguments.number = std::string(args[1]);
    } else {
      arguments.command = SysopCommand::kMistake;
      arguments.mistake = std::string(option.word) +
                          (option.takes_number ? " takes one NUMBER (quote it if it holds blanks)"
                                               : " takes no further arguments");
    }
    return arguments;
  }
  return arguments;
}

std::string UsageText() {
  // The platform note stands between two fixed parts, so it must end in a line feed or the exit
  // codes would run on in its last line.
  return std::string(
             "Usage: dupward                  the door run, as the BBS starts it (other arguments\n"
             "                                are ignored)\n"
             "       dupward --check          check this node without a caller; writes nothing\n"
             "                                but what a cut-off --forget left to put back\n"
             "       dupward --find NUMBER    list the DUPWARD.DAT records a caller with NUMBER\n"
             "                                is found in\n"
             "       dupward --forget NUMBER  remove those records (the file as it was is kept\n"
             "                                in DUPWARD.BAK)\n"
             "       dupward --help | -h | /? | --version\n") +
         std::string(PlatformUsageNote()) +
         "They print plain text and exit with 0 or 1: --check 0 when nothing needs\n"
         "fixing, 1 when something does; --find 0 when the records are listed (none\n"
         "included), 1 when DUPWARD.DAT is missing or cannot be read; --forget 0 when\n"
         "the records are removed or none holds NUMBER, 1 when nothing could be\n"
         "removed (DUPWARD.DAT is then as it was, or the next run that takes its\n"
         "lock puts it back).\n";
}

}  // namespace dupward
