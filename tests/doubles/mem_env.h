// An Env that keeps a whole board in memory: files and folders by DOS name, a
// clock set by hand, the console captured and the command interpreter's calls
// logged.  Nothing reaches the real system, so tests built on it run the same
// on every platform.  Single-threaded.
//
// Names follow DOS: a drive letter is dropped, "\" and "/" both separate
// folders, every name starts from the one root, and a name finds an entry
// spelt exactly as it is or, when there is none, the one entry that differs
// from it only in ASCII case (several such entries make the name unusable, as
// on a POSIX system); a created file keeps the spelling it was given.  A
// board can also hold symbolic links (dangling ones too), devices, files that
// may not be written and folders nothing may be created in, so that a run and
// a check of it meet what a real system would show them.
// Locks are mandatory, as on Windows: while one handle holds a file's lock,
// no other handle can lock, read or write it.
//
// Each file also keeps its bytes as of its last File::Sync, and CutPower()
// throws away what was written since, as a power cut does.  To cut the power
// at operation N of a run, stack a FaultInjectionEnv on the MemEnv with
// `files_fail_from = N`, so that nothing the run does from there on reaches
// a file (not even a take-back), let the run end, and call CutPower(); then
// start the next run on the same MemEnv, as the machine would after the
// restart.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace dupward {

// How a file of a MemEnv hands out its bytes.  A reader must give the same
// answers however the system cuts its reads and whether it maps the file, so
// a test chooses.
struct ReadPattern {
  // The most bytes one Read gives; 0 for all that are asked for.
  size_t longest_read = 0;
  // When not 0 (and longest_read is set), each Read gives a length drawn
  // from 1 to longest_read instead, or (one read in four) from 1 to
  // rare_longest_read when that is set: the same lengths for the same seed
  // on every platform.
  uint64_t seed = 0;
  size_t rare_longest_read = 0;
  // False: MapWindow gives null, as for a file that cannot be mapped, so a
  // reader reads the file instead.
  bool mappable = true;
  // True: every window says it was slow to map (MappedWindow::slow), so a
  // reader that heeds it reads parts of the file between the windows.
  bool slow_windows = false;
};

// One start of a program found by Env::FindProgram.
struct CommandCall {
  std::string program;
  std::string command_line;
};

class MemEnv : public Env {
 public:
  MemEnv();
  ~MemEnv() override;
  MemEnv(const MemEnv&) = delete;
  MemEnv& operator=(const MemEnv&) = delete;

  // --- the files, set and seen by the test ---

  // Makes `name` a file holding `bytes`, replacing what it held.  Its folder
  // must exist.
  void WriteFile(std::string_view name, std::string_view bytes);
  // The same for a file spelt exactly as the last part of `name`, beside any
  // entries that differ from it only in letter case.
  void WriteFileAsSpelled(std::string_view name, std::string_view bytes);
  // Makes `name` a symbolic link to `target`, a name from the root that need
  // not exist: opening `name` opens the target, and creating it creates the
  // target when the target's folder exists.
  void MakeLink(std::string_view name, std::string_view target);
  // Makes `name` a character device (a terminal or serial line): Examine sees
  // it, Open refuses it.
  void MakeDevice(std::string_view name);
  // The bytes of the file `name`; nothing when there is no such file.
  std::optional<std::string> ReadFile(std::string_view name) const;
  // Makes the folder `name` and any folders above it that are missing.
  void MakeDirectory(std::string_view name);
  // True when `name` is a file or a folder.
  bool Exists(std::string_view name) override;
  // The full spelling from the root ("\BBS\JOKER.DAT") of the file or folder
  // `name`; nothing when it does not exist or cannot be used.
  std::optional<std::string> Spelling(std::string_view name) const;
  // Removes the file `name`; handles open on it keep working.
  void RemoveFile(std::string_view name);
  // A file that cannot be opened for writing (as a read-only file or one
  // without write permission), or a folder in which nothing can be created.
  void SetReadOnly(std::string_view name, bool read_only);
  // Every file, under its full spelling from the root ("\BBS\JOKER.DAT").
  std::map<std::string, std::string> Files() const;
  // The most handles that were ever open at one time on one file.
  size_t MostHandlesOnOneFile() const { return most_handles_on_one_file_; }
  // Makes `link` a second name of the existing file `existing`, as a hard
  // link is: one file, whichever name it is opened by.
  void LinkFile(std::string_view existing, std::string_view link);
  // A power cut: every file goes back to its bytes as of its last Sync (a
  // file set up by WriteFile counts as synced; one created and never synced
  // is empty), except the files named in `kept_unsynced`, whose writes since
  // had reached the disk anyway, as the system writes back what it holds in
  // its own time.  A file created, renamed or removed stays so, as a
  // journalling file system keeps its folders.  Every handle still open is
  // dead: each later operation on it fails, and its lock is gone.
  void CutPower(const std::vector<std::string>& kept_unsynced = {});

  // A harsher power cut, as the strict POSIX model and SQLite's crash tests
  // take one.
  struct HarshCut {
    // A file created, renamed or removed keeps that name only once its
    // folder was stored: by SyncFolder, or by RenameOver, which stores the
    // folder it renames in.  Every other name change is undone.
    bool strict_names = true;
    // When not 0: of a file written since its last Sync, each 512-byte
    // sector holds at random its new bytes or its stored ones (zeros past
    // the stored end), and the file has at random its new length or its
    // stored one, drawn from this seed; when 0 the file has its stored
    // bytes, as CutPower leaves it.
    uint64_t sector_seed = 0;
  };
  void CutPowerHarshly(const HarshCut& cut);

  // How every handle opened from now on hands out its file's bytes, unless
  // SetReadPattern chose for that file.  Each handle draws its own lengths,
  // from the start of the pattern.
  ReadPattern read_pattern;
  // The same for the file `name` alone, which must exist.
  void SetReadPattern(std::string_view name, const ReadPattern& pattern);

  // --- the console ---
  bool stdout_is_terminal = false;
  bool stdin_is_terminal = false;
  int terminal_rows = 0;
  // The device (a system path, as Examine takes it) that stands for the
  // terminal this process was started on; empty for none.
  std::string own_terminal;
  std::string stdout_bytes;    // what reached standard output
  std::string terminal_bytes;  // what reached the controlling terminal
  std::string stderr_bytes;
  int keys_waited = 0;

  // --- the clock: one reading per call of Now(); the last one repeats ---
  std::vector<ClockReading> clock{ClockReading{1994, 3, 7, 21, 5, 9, 0}};

  // --- the environment and the command interpreter ---
  std::map<std::string, std::string> environment;
  // Every program started, in order.  A program that is not started (a
  // termination request had arrived) is not logged.
  std::vector<CommandCall> commands;
  // When set, each start calls it after logging the call; it may throw
  // Failure to stand for an interpreter that cannot be started.
  std::function<void(const CommandCall&)> on_command;
  // What each started program returns.
  int command_exit_status = 0;
  // False: every usable name that is no folder stands for a program.  True:
  // FindProgram finds only what a system would start, a file that Examine
  // calls executable, and fails for anything else.
  bool programs_need_files = false;

  // --- the mount every file lies on, as ReadMountFile finds it ---
  FileSystemInfo mount_file_system;
  std::string mount_root = "/board";
  // The files at its root, by their path from there, read only on a file
  // system in user space: their bytes, or nothing for a file that may not be
  // read ("Permission denied"); one not here is missing.
  std::map<std::string, std::optional<std::string>> mount_files;

  // --- termination requests ---
  // Set by the test to stand for a hang-up that has arrived.
  bool termination_requested = false;
  // Holds open now, and the most that were ever open at once.
  int termination_holds = 0;
  int most_termination_holds = 0;

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override;
  // Both syntaxes name the board's one tree.  A file is executable when its
  // name ends in .COM, .EXE or .BAT, as on DOS; only SetReadOnly takes a
  // permission away.
  NameInfo Examine(std::string_view name, NameSyntax syntax) override;
  MountFile ReadMountFile(std::string_view name, NameSyntax syntax,
                          std::string_view inside) override;
  // Renames and removals are stored at once (see CutPower); handles open on
  // a file keep working whatever its names become.
  void RenameOver(std::string_view from, std::string_view to) override;
  void Remove(std::string_view name) override;
  // Stores the names of the folder of `name` for HarshCut::strict_names.
  void SyncFolder(std::string_view name) override;
  // One file: the same name, or names made one by LinkFile.
  bool SameFile(std::string_view a, std::string_view b) override;
  bool StdoutIsTerminal() override { return stdout_is_terminal; }
  bool StdinIsTerminal() override { return stdin_is_terminal; }
  int TerminalRows() override { return terminal_rows; }
  bool IsOwnTerminal(std::string_view device) override {
    return !own_terminal.empty() && device == own_terminal;
  }
  void WriteStdout(std::string_view bytes) override { stdout_bytes += bytes; }
  void WriteTerminal(std::string_view bytes) override { terminal_bytes += bytes; }
  void WriteStderr(std::string_view bytes) override { stderr_bytes += bytes; }
  // Counts the key waited for; a termination request ends the wait at once.
  void WaitForKey() override {
    if (!termination_requested) ++keys_waited;
  }
  ClockReading Now() override;
  std::optional<std::string> GetEnvironment(std::string_view name) override;
  // As the stand-in interpreter of a system without one reaches a port:
  // through the entry COM<n> of `environment`.
  ComPortRoute RouteComPort(int port) override;
  // Unless programs_need_files is set, any usable DOS name that names no
  // folder stands for a program: the board has an interpreter behind every
  // name.
  std::unique_ptr<Program> FindProgram(std::string_view dos_name) override;
  bool TerminationRequested() override { return termination_requested; }
  void HoldTermination() override;
  void ReleaseTermination() override;

  struct Contents;

 private:
  struct Node;
  friend class MemFile;

  // Where `name` leads from the root, links followed.  Throws Failure for a
  // name that cannot be used.
  struct Resolved {
    std::string key;  // the full spelling of what the name stands for
    std::string parent_key;
    bool names_directory = false;  // the name ends in a separator, or is the root
    std::string link;              // the link the last part was, if it was one
    // At the first part that several entries match ignoring case: each one.
    std::vector<std::string> case_variants;
    std::string failure;  // why the name cannot be used, when it cannot
  };
  Resolved Resolve(std::string_view name, bool follow_last_link = true) const;
  // Throws the failure of a name that cannot be used.
  Resolved ResolveUsable(std::string_view name) const;
  // The same without following a link the last part is.
  Resolved ResolveEntry(std::string_view name) const;
  const Node* Find(const std::string& key) const;
  // Throws, as POSIX fails, when the folder of `entry` may not be written:
  // no entry in it may be removed or renamed.
  void RequireWritableFolder(const char* what, const Resolved& entry) const;
  void HandleOpened(Contents& contents);
  // Makes the names of the folder `folder_key` as they are now the ones a
  // strict power cut keeps.
  void StoreFolder(const std::string& folder_key);

  std::map<std::string, Node> nodes_;
  // The file names of nodes_ as of their folders' last store.
  std::map<std::string, Node> stored_files_;
  uint64_t files_made_ = 0;
  size_t clock_reads_ = 0;
  size_t most_handles_on_one_file_ = 0;
};

}  // namespace dupward
