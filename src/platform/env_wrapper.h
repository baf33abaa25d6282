// An Env, and a File, that hand every call to another one.  Derive from
// them to change a few operations of any Env or File and keep the rest.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// Passes each call on to another Env or File and hands back whatever it returns, so a derived
// class overrides just the operations it wants to change. The two wrappers meet at Open and
// OpenBeside: the File that comes back is the target's own, and an override that wants to change
// its behaviour can move it into an owning FileWrapper. Nothing is caught or cached here, so
// exceptions reach the caller as thrown. Calls that a target makes on itself stay inside the
// target and do not come back through a derived class's overrides.
class EnvWrapper : public Env {
 public:
  // `target` must outlive the wrapper.
  explicit EnvWrapper(Env& target) : target_(target) {}

  // Lets an override reach the unchanged operation; the reference is non-const although the method
  // is const, because the wrapper's constness does not extend to the target.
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

// Works in two ways: over a File that somebody else keeps alive, or over one it owns and destroys
// with itself. Calls take the same route in both cases, through target_.
class FileWrapper : public File {
 public:
  // Hands every call to `target`, which must outlive the wrapper.
  explicit FileWrapper(File& target) : target_(target) {}
  // The same, owning `target`.
  explicit FileWrapper(std::unique_ptr<File> target)
      : owned_(std::move(target)), target_(*owned_) {}

  File& target() const { return target_; }

  size_t Read(char* buffer, size_t n) override { return target_.Read(buffer, n); }
  void Write(const char* data, size_t n) override { target_.Write(data, n); }
  // The window comes straight from the target, so its bytes do not pass through Read. A derived
  // class that alters what Read delivers has to override this as well.
  std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length, size_t margin) override {
    return target_.MapWindow(offset, length, margin);
  }
  void Sync() override { target_.Sync(); }
  std::string RealName() override { return target_.RealName(); }
  FileIdentity Identity() override { return target_.Identity(); }
  std::optional<FileStamp> Stamp() override { return target_.Stamp(); }
  uint64_t Size() override { return target_.Size(); }
  void Seek(uint64_t offset) override { target_.Seek(offset); }
  void Truncate(uint64_t size) override { target_.Truncate(size); }
  void Lock() override { target_.Lock(); }
  bool ReadableWhileLocked() override { return target_.ReadableWhileLocked(); }
  void Close() override { target_.Close(); }

 private:
  // Null when the wrapper was built from a reference. Must stay declared before target_: members
  // are initialised in this order, and the owning constructor binds target_ to *owned_, which
  // therefore must not be null.
  std::unique_ptr<File> owned_;
  File& target_;
};

}  // namespace dupward
