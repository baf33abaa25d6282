#include "notify/caller_notifier.h"

#include <initializer_list>
#include <memory>

#include "platform/failure.h"

namespace dupward {
namespace {

// The longest command line the interpreter takes.
constexpr size_t kMaxCommandLine = 124;

std::optional<int> RunCommands(Env& env, Console& console, const DropFile& drop,
                               std::initializer_list<std::string_view> texts) {
  // Once the line is gone (a hang-up has arrived) there is no one left to
  // tell: the rest of the set is not started.
  if (env.TerminationRequested()) return std::nullopt;
  const int port = PortNumber(drop.port());
  // Found once, before the first command, so that a hang-up that comes
  // while the name is being looked up still keeps that command from
  // starting.
  const std::unique_ptr<Program> interpreter = env.FindProgram(CommandInterpreter(env));
  // The command's exit status; nothing when it was not started, as a
  // termination request had arrived.
  auto run = [&](const std::string& command_line) {
    if (command_line.size() > kMaxCommandLine) throw Failure("command line too long");
    const std::optional<int> status = interpreter->Run(command_line);
    if (status) console.Resume();
    return status;
  };
  std::optional<int> unreached;
  for (std::string_view text : texts) {
    const std::optional<int> status = run(EchoCommand(text, port));
    if (!status) return unreached;
    if (*status != 0 && !unreached) unreached = status;
  }
  run("EXIT");
  return unreached;
}

}  // namespace

int PortNumber(std::string_view port_line) {
  if (port_line == "2") return 2;
  if (port_line == "3") return 3;
  if (port_line == "4") return 4;
  return 1;
}

std::string EchoCommand(std::string_view text, int port) {
  std::string command = "ECHO ";
  command += text;
  command += " >> COM";
  command += static_cast<char>('0' + port);
  return command;
}

std::string CommandInterpreter(Env& env) {
  if (std::optional<std::string> comspec = env.GetEnvironment("COMSPEC")) return *comspec;
  return "\\COMMAND.COM";
}

std::optional<int> NotifyNewNumber(Env& env, Console& console, const DropFile& drop) {
  return RunCommands(
      env, console, drop,
      {"DupWard V2.0 By Quillavon", "Adding Your Phone Number To Our Database..", "-"});
}

std::optional<int> NotifyLockout(Env& env, Console& console, const DropFile& drop) {
  return RunCommands(env, console, drop,
                     {"-=- DupWard V2.0 By Quillavon -=-", "-",
                      "You Have Been Found Trying To Gain A Second Account!!",
                      "The Sysop Has Configured The System So That Only One Account Is",
                      "Allowed Per Phone Number...", "-", "This Account Has Now Been Terminated !!",
                      "If There Is A Mistake Here You Better Leave The Sysop A Message",
                      "Because Once You Hang Up You Won't Get Back On The BBS!", "-"});
}

}  // namespace dupward
