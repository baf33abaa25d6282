// An Env for rehearsing a run on the real board without changing it: every
// read goes through to the system, and so does every lock, so the rehearsal
// takes turns with the nodes exactly as a run does; but every create, write,
// truncate and sync, every remove and rename, every program start and every
// wait for a key is only recorded.  Each answers as the system would: a
// create in a missing folder (also through a link to one) or in a folder
// that may not be written fails, a file that may not be written cannot be
// opened for writing, a file the system would not let this user remove or
// rename (NameInfo::removable) is not, and a program that cannot be started
// fails as it would (Env::FindProgram never starts anything; on POSIX it
// also finds the program a "#!" script names).  Reads after a recorded write see it.  The console
// is captured, not shown.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env_wrapper.h"

namespace dupward {

// A file a rehearsed run would have written.
struct RehearsedWrite {
  // The file's full path (for a link, the file it points to) and the DOS
  // name the run gave.
  std::string path;
  std::string name;
  bool created = false;  // it did not exist
  bool removed = false;  // removed, or renamed over another
  uint64_t bytes_written = 0;
};

// A program a rehearsed run would have started.
struct RehearsedCommand {
  std::string program;  // the DOS name it was found by
  std::string command_line;
};

class DryRunEnv final : public EnvWrapper {
 public:
  // `target` must outlive this Env and every file opened through it.
  // `denied` is how the system words an open for writing that permissions
  // refuse, as it would end the failure ("Permission denied").
  explicit DryRunEnv(Env& target, std::string denied = "Permission denied");
  ~DryRunEnv() override;

  // What the run would have done, each in the order it first did it.
  const std::vector<RehearsedWrite>& writes() const { return writes_; }
  const std::vector<RehearsedCommand>& commands() const { return commands_; }
  const std::string& console() const { return console_; }  // standard output
  const std::string& terminal() const { return terminal_; }
  int keys_waited() const { return keys_waited_; }

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override;
  // Through Exists and Open here, so that it too writes to the rehearsal.
  std::unique_ptr<File> OpenBeside(std::string_view name, BesideMode mode) override {
    return Env::OpenBeside(name, mode);
  }
  // Recorded only.  A removed name is gone for this Env; a name renamed over
  // counts as written, but reads of it still see what the system holds.
  void RenameOver(std::string_view from, std::string_view to) override;
  void Remove(std::string_view name) override;
  // Nothing reaches the disk, so there is nothing to store.
  void SyncFolder(std::string_view) override {}
  // As the system answers, and what the run created or removed.
  bool Exists(std::string_view name) override;
  void WriteStdout(std::string_view bytes) override { console_ += bytes; }
  void WriteTerminal(std::string_view bytes) override { terminal_ += bytes; }
  void WriteStderr(std::string_view bytes) override { console_ += bytes; }
  void WaitForKey() override { ++keys_waited_; }
  std::unique_ptr<Program> FindProgram(std::string_view dos_name) override;

  struct Overlay;
  // Records that the file of `overlay` is written `bytes` more.
  void NoteWrite(Overlay& overlay, uint64_t bytes);
  // The overlay of the file `name` stands for, made (over what is on disk)
  // when there is none yet.
  Overlay& OverlayOf(std::string_view name);
  void NoteCommand(RehearsedCommand command) { commands_.push_back(std::move(command)); }

 private:
  // Throws as the system would refuse to `what` (remove, rename) the file
  // of `overlay`, named `name`.
  void RequireRemovable(const char* what, const Overlay& overlay, std::string_view name);

  std::map<std::string, std::shared_ptr<Overlay>> overlays_;  // by full path
  std::vector<RehearsedWrite> writes_;
  std::vector<RehearsedCommand> commands_;
  std::string denied_;
  std::string console_;
  std::string terminal_;
  int keys_waited_ = 0;
};

}  // namespace dupward
