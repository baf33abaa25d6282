// An Env that hands every call to another one.  Derive from it to change a
// few operations of any Env and keep the rest.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

class EnvWrapper : public Env {
 public:
  // `target` must outlive the wrapper.
  explicit EnvWrapper(Env& target) : target_(target) {}

  Env& target() const { return target_; }

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override {
    return target_.Open(name, mode);
  }
  std::unique_ptr<File> OpenBeside(std::string_view name, BesideMode mode) override {
    return target_.OpenBeside(name, mode);
  }
  NameInfo Examine(std::string_view name, NameSyntax syntax) override {
    return target_.Examine(name, syntax);
  }
  RunningUser User() override { return target_.User(); }
  MountFile ReadMountFile(std::string_view name, NameSyntax syntax,
                          std::string_view inside) override {
    return target_.ReadMountFile(name, syntax, inside);
  }
  void RenameOver(std::string_view from, std::string_view to) override {
    target_.RenameOver(from, to);
  }
  void Remove(std::string_view name) override { target_.Remove(name); }
  void SyncFolder(std::string_view name) override { target_.SyncFolder(name); }
  bool Exists(std::string_view name) override { return target_.Exists(name); }
  bool SameFile(std::string_view a, std::string_view b) override { return target_.SameFile(a, b); }
  bool StdoutIsTerminal() override { return target_.StdoutIsTerminal(); }
  bool StdinIsTerminal() override { return target_.StdinIsTerminal(); }
  int TerminalRows() override { return target_.TerminalRows(); }
  bool IsOwnTerminal(std::string_view device) override { return target_.IsOwnTerminal(device); }
  void WriteStdout(std::string_view bytes) override { target_.WriteStdout(bytes); }
  void WriteTerminal(std::string_view bytes) override { target_.WriteTerminal(bytes); }
  void WriteStderr(std::string_view bytes) override { target_.WriteStderr(bytes); }
  void WaitForKey() override { target_.WaitForKey(); }
  ClockReading Now() override { return target_.Now(); }
  std::optional<std::string> GetEnvironment(std::string_view name) override {
    return target_.GetEnvironment(name);
  }
  ComPortRoute RouteComPort(int port) override { return target_.RouteComPort(port); }
  std::unique_ptr<Program> FindProgram(std::string_view dos_name) override {
    return target_.FindProgram(dos_name);
  }
  bool TerminationRequested() override { return target_.TerminationRequested(); }
  void HoldTermination() override { target_.HoldTermination(); }
  void ReleaseTermination() override { target_.ReleaseTermination(); }

 private:
  Env& target_;
};

}  // namespace dupward
