#include "sysop/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dupward {
namespace {

TEST(ReadArguments, OnlyAnExactFirstOptionMakesASysopCommand) {
  const struct {
    std::vector<std::string_view> args;
    SysopCommand command;
    std::string number;
  } cases[] = {
      {{}, SysopCommand::kNone, ""},
      // Whatever else a BBS passes is ignored: the door runs.
      {{"1", "--check"}, SysopCommand::kNone, ""},
      {{"--CHECK"}, SysopCommand::kNone, ""},
      {{"-check"}, SysopCommand::kNone, ""},
      {{"--check=1"}, SysopCommand::kNone, ""},
      {{"/N1"}, SysopCommand::kNone, ""},
      {{"%1"}, SysopCommand::kNone, ""},
      {{"1", "-h"}, SysopCommand::kNone, ""},
      {{"-H"}, SysopCommand::kNone, ""},
      {{"/?x"}, SysopCommand::kNone, ""},
      {{"--help"}, SysopCommand::kHelp, ""},
      // The usual ways to ask for help on Linux and on DOS or Windows.
      {{"-h"}, SysopCommand::kHelp, ""},
      {{"/?"}, SysopCommand::kHelp, ""},
      {{"/?", "/N1"}, SysopCommand::kMistake, ""},
      {{"--version"}, SysopCommand::kVersion, ""},
      {{"--check"}, SysopCommand::kCheck, ""},
      {{"--find", "555-1234"}, SysopCommand::kFind, "555-1234"},
      {{"--forget", "(555) 12 34"}, SysopCommand::kForget, "(555) 12 34"},
      {{"--find", ""}, SysopCommand::kFind, ""},
      // A sysop option with the wrong arguments is refused, never guessed.
      {{"--find"}, SysopCommand::kMistake, ""},
      {{"--forget", "555", "1234"}, SysopCommand::kMistake, ""},
      {{"--check", "now"}, SysopCommand::kMistake, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (std::string_view arg : c.args) {
      shown += '[';
      shown += arg;
      shown += ']';
    }
    const Arguments arguments = ReadArguments(c.args);
    EXPECT_EQ(arguments.command, c.command) << shown;
    EXPECT_EQ(arguments.number, c.number) << shown;
    EXPECT_EQ(arguments.mistake.empty(), c.command != SysopCommand::kMistake) << shown;
  }
}

}  // namespace
}  // namespace dupward
