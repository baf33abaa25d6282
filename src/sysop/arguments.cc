#include "sysop/arguments.h"

namespace dupward {
namespace {

struct Option {
  std::string_view word;
  SysopCommand command;
  bool takes_number;
};

constexpr Option kOptions[] = {
    {"--help", SysopCommand::kHelp, false},    {"--version", SysopCommand::kVersion, false},
    {"--check", SysopCommand::kCheck, false},  {"--find", SysopCommand::kFind, true},
    {"--forget", SysopCommand::kForget, true},
};

}  // namespace

Arguments ReadArguments(const std::vector<std::string_view>& args) {
  Arguments arguments;
  if (args.empty()) return arguments;
  for (const Option& option : kOptions) {
    if (args.front() != option.word) continue;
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
  return "Usage: dupward                  the door run, as the BBS starts it (other arguments\n"
         "                                are ignored)\n"
         "       dupward --check          check this node without a caller; writes nothing\n"
         "       dupward --find NUMBER    list the DUPWARD.DAT records a caller with NUMBER\n"
         "                                is found in\n"
         "       dupward --forget NUMBER  remove those records (the file as it was is kept\n"
         "                                in DUPWARD.BAK)\n"
         "       dupward --help | --version\n"
         "Run the sysop commands in the door folder with the node's environment\n"
         "(COMSPEC, COM1 to COM4, DUPWARD_LOG).  They print plain text and exit with 0\n"
         "when nothing needs fixing and 1 when something does; --find and --forget exit\n"
         "with 1 when no record holds NUMBER.  See dupward(1).\n";
}

}  // namespace dupward
