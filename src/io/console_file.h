// The console's own file: when the environment entry DUPWARD_CONSOLE names a
// file, a run shows the console there instead of on standard output, so the
// BBS's door command needs no redirection of its own (and a file a shell
// redirect could not create no longer fails the call before DupWard starts).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env_wrapper.h"

namespace dupward {

inline constexpr char kConsoleFileVariable[] = "DUPWARD_CONSOLE";

// The file DUPWARD_CONSOLE names, when it names one.
std::optional<std::string> ConsoleFileName(Env& env);

// An Env whose standard output and standard error are appended to a file,
// as a redirected console: it is no terminal, so lines go there as plain
// text, and clearing and colours go to the controlling terminal, if any.
class ConsoleFileEnv final : public EnvWrapper {
 public:
  // Opens the file the DOS name `name` stands for, created when missing.
  // When it cannot be opened, failure() says why and every write to
  // standard output fails with that, as a console that is gone does.
  ConsoleFileEnv(Env& target, std::string_view name);
  ~ConsoleFileEnv() override;

  const std::optional<std::string>& failure() const { return failure_; }

  bool StdoutIsTerminal() override { return false; }
  int TerminalRows() override { return 0; }
  // Appends at the end of the file, wherever another run has left it.
  void WriteStdout(std::string_view bytes) override;
  // Appends as WriteStdout does; without the file, goes to the target's
  // standard error.  Never fails.
  void WriteStderr(std::string_view bytes) override;

 private:
  std::unique_ptr<File> file_;
  std::optional<std::string> failure_;
};

}  // namespace dupward
