// Everything DupWard needs from the operating system: files by DOS name, the
// console, the clock, the environment and the command interpreter.  Stages
// reach the system only through an Env, so tests can replace any of it
// (tests/doubles/mem_env.h keeps a whole board in memory; tests/doubles/fault_env.h
// makes any operation of another Env fail).
//
// Unless a comment says otherwise, an operation either completes or throws
// Failure (platform/failure.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dupward {

// Longest a File::Lock waits for other holders to let go.  DupWard holds a
// lock only for one scan or one append, so reaching this means something is
// stuck, and a BBS node must not hang on it.
inline constexpr int kLockWaitMilliseconds = 60'000;

// Longest a console write waits for room when the console takes nothing for
// the moment (a pipe nobody reads, a terminal held by flow control: the
// caller pressed Ctrl-S), whether its descriptor blocks or not.  After that
// the write counts as failed.
inline constexpr int kConsoleWaitMilliseconds = 5'000;

// Offsets of File::MapWindow are multiples of this.  (It is the size of the
// large pages a system may hold a file's cache in, so a window can take
// them whole.)
inline constexpr uint64_t kMapWindowAlignment = 2 * 1024 * 1024;

// Part of a file mapped into memory by File::MapWindow, for reading it
// without copying.  Given back when destroyed.
class MappedWindow {
 public:
  virtual ~MappedWindow() = default;

  // The file's bytes from the window's offset: as many as were asked for,
  // fewer at the end of the file.  They may be changed; changes stay in this
  // process and never reach the file.  The `margin` bytes before data() and
  // after data() + size() may be read and written too, and start as zeros.
  virtual unsigned char* data() = 0;
  virtual size_t size() const = 0;

  // True when the system took long to map the window, as it does for a
  // file whose cache it holds in small pages (one just written): reading
  // the next part of the file is then likely quicker than mapping it.
  virtual bool slow() const { return false; }

  // Gives the window back: its bytes may no longer be read (the file's next
  // window may be mapped in the same place).  Throws Failure when the file
  // could not be read through it: it shrank while it was mapped, or the
  // device failed (the bytes that could not be read show as zeros until
  // then).
  virtual void Release() = 0;
};

// Which file an open file is on its system, and how many names it has.
struct FileIdentity {
  // The volume: the device number (POSIX) or volume serial number
  // (Windows), as text.  Another host that shares the file over the network
  // may see another volume for it.  Empty where the system does not say.
  std::string volume;
  // The file's number on its volume: the inode number (POSIX) or file index
  // (Windows), as text; the same for every host that shares it.  Empty
  // where the system does not say.
  std::string number;
  // How many hard links (names in folders) the file has; 0 where the
  // system does not say.
  uint64_t links = 0;
};

// A file's size and the moment its contents last changed, as the system
// keeps them: two stamps of one file that are equal tell that nothing was
// written to it in between, by anyone.
struct FileStamp {
  uint64_t size = 0;
  // The change time (POSIX st_ctim) in nanoseconds, or any count that every
  // change of the file moves on.
  uint64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

// An open file.  Destroying it without Close() closes it and ignores errors.
class File {
 public:
  virtual ~File() = default;

  // Reads up to `n` bytes at the current position.  Returns 0 only at the
  // physical end of the file.  A read that blocks and is interrupted by a
  // termination request fails.
  virtual size_t Read(char* buffer, size_t n) = 0;

  // Writes all `n` bytes at the current position, or throws.
  virtual void Write(const char* data, size_t n) = 0;

  // Maps the `length` bytes at `offset` (a multiple of
  // kMapWindowAlignment) for reading, with `margin` (at most 4096) bytes of
  // room before and after them; see MappedWindow.  At or past the end of the
  // file the window is empty.  The file's position stays where it is.  On
  // systems with mandatory locks it fails, as Read does, while another handle
  // holds the lock.  Returns null when this file cannot be mapped (the
  // system, the file system or this kind of File cannot); the caller reads it
  // instead.  That is what this default does.
  virtual std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length, size_t margin) {
    (void)offset;
    (void)length;
    (void)margin;
    return nullptr;
  }

  // Returns once every byte written through this handle so far has reached
  // the file's storage, so that a node on another host that shares the file
  // and takes its lock next reads them.  (The file's size and times may still
  // be in flight; data is what the nodes read.)  Throws Failure when the
  // system cannot confirm it, as when the storage or the connection to it
  // has failed.
  virtual void Sync() = 0;

  // Where this file really is, as a DOS name: when the name it was opened
  // by is a symbolic link, the name from the root of what the link led to,
  // spelt as the system gives it; otherwise the name it was opened by (as the
  // system found it).  A file that belongs beside another goes beside this,
  // so that every node that reaches a shared file through a link of its own
  // finds it there.  Looks at nothing through the file system but the link
  // itself where the system can tell where an open file is.  Never fails: a
  // place that cannot be told, or not written as a DOS name, gives the name
  // it was opened by.
  virtual std::string RealName() = 0;

  // Which file this is on the system (FileIdentity).  Never fails: what
  // cannot be told is left empty, as this default leaves all of it.
  virtual FileIdentity Identity() { return {}; }

  // The file's FileStamp, where the system keeps a change time that tells
  // one write from the next and no other host writes the file without this
  // one seeing the time move: on this machine's own disks and memory.
  // Nothing elsewhere (network and FUSE file systems, whose hosts keep
  // their own clocks and caches), and where it cannot be told; this default
  // tells nothing.  Never fails.
  virtual std::optional<FileStamp> Stamp() { return std::nullopt; }

  virtual uint64_t Size() = 0;
  virtual void Seek(uint64_t offset) = 0;
  virtual void Truncate(uint64_t size) = 0;

  // Takes an exclusive lock on the whole file for this handle, waiting up to
  // kLockWaitMilliseconds while another handle (of this or another process)
  // holds one, and throws Failure when the wait gives up or a termination
  // request (Env::TerminationRequested) ends it.  The lock is held
  // until the file is closed or destroyed.  Copies of DupWard on other nodes
  // take turns through it.  On some systems it is mandatory: no other handle
  // can read or write the file meanwhile, so whatever is done under the lock
  // goes through this one handle.
  virtual void Lock() = 0;

  // Whether this handle may read the file while another handle holds its
  // lock: where locks are advisory, not mandatory (see Lock).  This default
  // says it may not.
  virtual bool ReadableWhileLocked() { return false; }

  // Releases the file and its lock; throws when the system reports that data
  // may not have been stored.
  virtual void Close() = 0;
};

enum class OpenMode {
  // The file must exist; it is never created.
  kRead,
  // Read and write; a missing file is created empty.
  kReadWrite,
};

// How Env::OpenBeside opens a file.
enum class BesideMode {
  kRead,       // for reading, when it is there
  kReadWrite,  // for reading and writing, when it is there
  kCreate,     // for reading and writing, created empty when missing
};

// How Env::Examine takes a name.
enum class NameSyntax {
  // A DOS file name, mapped onto the system as Open maps it.
  kDos,
  // A path in the system's own syntax, taken as it is, such as the device
  // that stands behind a serial port.
  kSystem,
};

// The file system a file lies on, as far as the system tells.
struct FileSystemInfo {
  enum class Kind {
    kUnknown,    // the system does not say
    kLocalDisk,  // a disk of this machine
    kMemory,     // tmpfs, ramfs: gone when the machine starts again
    kNetwork,    // NFS, SMB/CIFS, ...
    kFuse,       // a file system in user space: GlusterFS, sshfs, ...
    kPseudo,     // one of the kernel's own views (procfs, sysfs, ...)
  };
  Kind kind = Kind::kUnknown;
  // Its usual name: "ext4", "NFS", "SMB/CIFS", "FUSE glusterfs", "NTFS".
  std::string name;
  // The mount's options as the system's mount table gives them, separated
  // by commas ("rw,relatime,lookupcache=none"); empty where it gives none.
  std::string options;
};

// The most bytes Env::ReadMountFile reads of a file.
inline constexpr size_t kMountFileLimit = 256 * 1024;

// A file that a file system in user space keeps at the root of its mount to
// show how its client is set up (GlusterFS's .meta/cmdline, MooseFS's
// .params), as Env::ReadMountFile finds it.
struct MountFile {
  // The file system the name asked about lies on, as Examine tells it.
  FileSystemInfo file_system;
  // The root of that mount, as a system path, for a file system in user
  // space; empty for any other, and where the system does not say.
  std::string root;
  // The file's bytes (the first kMountFileLimit of them); nothing when the
  // file was not read.
  std::optional<std::string> text;
  // Why it could not be read, as the system says ("Permission denied");
  // empty when it was read or not looked for.
  std::string problem;
};

// What stands behind a name, as far as the system tells without opening it.
struct NameInfo {
  enum class Kind {
    kMissing,          // nothing there (or a folder on the way is missing)
    kFile,             // a regular file
    kDirectory,        // a folder
    kCharacterDevice,  // a terminal, serial line or the like
    kFifo,             // a named pipe
    kOther,            // a socket, block device or anything else
  };

  // Why the name cannot be opened whatever is on disk (unusable as a DOS
  // name, names a folder, cannot be mapped, a folder on the way that cannot
  // be searched); empty when it can be.  When it is set, only
  // `case_variants` may be filled in as well.
  std::string problem;
  // The system's path for the name: what Open would open.
  std::string path;
  // The same from the root of the file system, for a name that is relative
  // to the current folder.
  std::string full_path;
  Kind kind = Kind::kMissing;
  // For kMissing: the first folder on the way that is missing or is not a
  // folder, as a system path; empty when only the last part is missing.
  std::string missing_folder;
  // Every entry that equals one part of the name ignoring letter case, at
  // the first part where there is more than one, as system paths; empty when
  // no part is ambiguous.
  std::vector<std::string> case_variants;
  // What this process may do with what stands at `path`.  For kMissing with
  // its folder present, `writable` says whether the name can be created.
  bool readable = false;
  bool writable = false;
  bool executable = false;
  // For what is there: whether this process may remove it or rename it
  // (Env::Remove, Env::RenameOver).  On POSIX that is write and search
  // permission on its folder; on Windows, a file that is not read-only.
  bool removable = false;
  // When `path` is a symbolic link (or a chain of them): the full path of
  // what it finally points to, whether that exists or not; empty otherwise.
  // For kMissing, `missing_folder` and `writable` are then the target's.
  std::string link_target;
  // Who owns what stands at `path` and what it permits, in the system's own
  // terms ("alice", "rw-r--r--"); empty where the system does not say.
  std::string owner;
  std::string permissions;
  // Whether the user this process runs as owns it.
  bool owned_by_user = false;
  // The file system of what stands at `path` or, for kMissing, of the
  // folder it would be created in.
  FileSystemInfo file_system;
};

// The user this process runs as, for judging permissions.
struct RunningUser {
  std::string name;  // empty where the system does not say
  // The system's administrator (root), whom no permission stops.
  bool administrator = false;
};

// Where the command interpreter sends what a command writes to the serial
// port COM<n> ("ECHO ... >> COM1").
struct ComPortRoute {
  // The environment entry through which the interpreter finds the port's
  // device ("COM1"), or empty where COM<n> is a device name of the system
  // itself, which nothing in the environment changes.
  std::string variable;
  // The device, as a system path (NameSyntax::kSystem); nothing when the
  // entry is unset or empty.
  std::optional<std::string> device;
};

// A program found by Env::FindProgram, such as the command interpreter, to
// be started any number of times.
class Program {
 public:
  virtual ~Program() = default;

  // Starts the program with the arguments "/C" and `command_line` and the
  // whole environment of this process, waits for it to end, and returns its
  // exit status (on POSIX 128 plus the signal's number for one ended by a
  // signal, as shells give it).  When a termination request
  // (Env::TerminationRequested) has arrived, starts nothing and returns
  // nothing; no request arrives between that last look and the start, so a
  // program is started either before a request arrives or not at all.  The
  // program gets the signal mask this process started with, not the one it
  // has now, and the default handling of the signals this process handles or
  // ignores for itself.  Throws Failure when the program cannot be started.
  virtual std::optional<int> Run(std::string_view command_line) = 0;
};

// A local time reading of the system clock.
struct ClockReading {
  int year = 1980;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;   // 0..59
  int second = 0;   // 0..59 (60 on a leap second)
  int nanosecond = 0;
};

class Env {
 public:
  virtual ~Env() = default;

  // Opens the file that the DOS file name `name` (for example
  // "C:\BBS\JOKER.DAT") stands for, positioned at its start.  A name that
  // cannot be used, a missing file (kRead), a missing directory, or anything
  // but a regular file once links are followed (a directory, device, FIFO or
  // socket) fails; opening never waits for a device or a FIFO's other end.
  // So does a file that only looks regular, one of a file system that the
  // kernel makes up as it is read (procfs, sysfs, debugfs, devtmpfs, ...):
  // a read of one may block for good (/proc/kmsg) or never end.  Network and
  // FUSE file systems are fine: boards share their files over them.
  virtual std::unique_ptr<File> Open(std::string_view name, OpenMode mode) = 0;

  // Opens a file of DupWard's own that lives beside a file it has open: the
  // name is that file's File::RealName with its last part changed, so it is
  // the system's own spelling and is opened as it stands.  Such a file is
  // opened under the other's lock on every call, where each look-up on a
  // network mount is a round trip to a server, so it makes no look-up but
  // the open itself: no search for another spelling, no reading of the
  // mount (it lies on the file system of the file beside it).  kRead and
  // kReadWrite return null when it is missing; kCreate makes it empty.  A
  // link there, and anything that cannot be read at an offset (a FIFO),
  // fails; opening never waits for a device or a FIFO's other end.  This
  // default looks the name up and opens it as Open does.
  virtual std::unique_ptr<File> OpenBeside(std::string_view name, BesideMode mode) {
    if (mode != BesideMode::kCreate && !Exists(name)) return nullptr;
    return Open(name, mode == BesideMode::kRead ? OpenMode::kRead : OpenMode::kReadWrite);
  }

  // Finds what stands behind `name` (taken as `syntax` says) without opening,
  // creating or changing anything.  Never throws for a name that cannot be
  // used: NameInfo::problem says why.
  virtual NameInfo Examine(std::string_view name, NameSyntax syntax) = 0;

  // Who this process runs as.  Never fails; this default knows nothing.
  virtual RunningUser User() { return {}; }

  // Reads the file `inside` (a path from the root of a mount, its parts
  // separated by '/', such as ".meta/cmdline") of the mount that `name`
  // (taken as `syntax` says; a missing file counts as its folder) lies on,
  // when that is a file system in user space: such clients show their
  // settings in files there.  Nothing is read on any other kind of file
  // system, nor anything but a regular file, nor anything for an empty
  // `inside` (the answer then tells only the file system and the root);
  // opening it never waits.  Never throws.  This default finds nothing.
  virtual MountFile ReadMountFile(std::string_view name, NameSyntax syntax,
                                  std::string_view inside) {
    (void)name;
    (void)syntax;
    (void)inside;
    return {};
  }
  // --- Replacing files whole ---
  //
  // The names are DOS names, as for Open.  A file is written anew under a
  // name of its own and then renamed over the old one, so that it is whole
  // or as it was at every moment, also after a power cut.

  // Gives the file `from` the name `to`, in its place, in one step: `to`
  // names the old file or the new one at every moment, and a `to` that is a
  // link is itself replaced, never what it leads to.  Both names must be in
  // one folder.  The rename has reached the storage when this returns (the
  // folder is synced on POSIX; MOVEFILE_WRITE_THROUGH on Windows).  Fails
  // when `to` is a folder or is open in a process that does not share it
  // (Windows).
  virtual void RenameOver(std::string_view from, std::string_view to) = 0;

  // Removes the file `name`; a link is removed, not what it leads to.  A
  // missing file is no failure.  The removal may still be in flight when it
  // returns, so a file whose reappearance would matter must be made harmless
  // (emptied, its contents voided and synced) before it is removed.
  virtual void Remove(std::string_view name) = 0;

  // Returns once the names in the folder that holds the entry `name` (a DOS
  // name; a link is not followed, so a created file is named by
  // File::RealName; the entry need not exist) have reached the storage:
  // files created or removed there since.  POSIX stores a new or removed name only then
  // (fsync() of the folder; a file system that cannot sync one is taken at
  // its word); Windows stores it with the file (a no-op there).
  virtual void SyncFolder(std::string_view name) = 0;

  // True when anything stands at `name` (a file, a folder, a link that leads
  // nowhere), spelt as given wherever the system tells spellings apart
  // (POSIX; Windows finds names in any case).  It looks the name up once,
  // listing no folder, as a run that must look for a file of its own spelling
  // on every call wants.  A name that cannot be looked at counts as there, so
  // a caller that must not miss a file goes on to open it and fails.
  virtual bool Exists(std::string_view name) = 0;

  // True when `a` and `b` both stand for one existing file, once links are
  // followed: the same name, a symbolic link to the other, or hard links of
  // one file.  False when either is missing or cannot be looked at.
  virtual bool SameFile(std::string_view a, std::string_view b) = 0;

  // Console.  These describe the process as it was when the Env was made.
  virtual bool StdoutIsTerminal() = 0;
  virtual bool StdinIsTerminal() = 0;
  // Rows of the terminal on stdout, 0 when unknown.
  virtual int TerminalRows() = 0;
  // True when the device at the system path `device` is the terminal this
  // process's standard input, output or error is: the terminal of whoever
  // started it by hand.  Never fails; this default knows of no terminal.
  virtual bool IsOwnTerminal(std::string_view device) {
    (void)device;
    return false;
  }
  // Writes all bytes to standard output at once, or throws.  While it takes
  // nothing, blocking or not, waits up to kConsoleWaitMilliseconds for room;
  // once it has taken nothing for that long, a later write does not wait.
  virtual void WriteStdout(std::string_view bytes) = 0;
  // Writes to the controlling terminal when there is one; never fails.  A
  // terminal that takes nothing for kConsoleWaitMilliseconds is given up.
  virtual void WriteTerminal(std::string_view bytes) = 0;
  // Writes to standard error; never fails.
  virtual void WriteStderr(std::string_view bytes) = 0;
  // Waits for one key press on standard input, or until a termination
  // request arrives; never fails.
  virtual void WaitForKey() = 0;

  virtual ClockReading Now() = 0;

  // The value of the environment entry `name`, matched exactly.
  virtual std::optional<std::string> GetEnvironment(std::string_view name) = 0;

  // How the command interpreter reaches the caller's serial port COM`port`
  // (1..4).  Looks at the environment only; never fails.
  virtual ComPortRoute RouteComPort(int port) = 0;

  // Finds the program that the DOS file name `dos_name` stands for (no
  // search path, no extension added), without starting it or changing
  // anything.  Throws Failure exactly when starting it would fail for a
  // reason that can be seen beforehand: a name that cannot be used or
  // mapped, nothing there, a folder, anything but a regular file, a file that
  // may not be executed, and on POSIX a file that is neither an ELF program
  // nor a "#!" script, and a script whose "#!" line names a program that is
  // not there or may not be executed.
  virtual std::unique_ptr<Program> FindProgram(std::string_view dos_name) = 0;

  // A request to end arrives when the caller's line is gone or someone wants
  // the door stopped: SIGHUP, SIGINT or SIGTERM on POSIX, a console control
  // event on Windows.  It never ends the program by itself.  The run goes on
  // to its end (the files it still writes take milliseconds), but starts no
  // further command for the caller and waits for no key.  Every wait of the
  // Env ends when one arrives: a console write waiting for room, a lock
  // wait, a read that blocks (each then fails), and the wait for a key.
  //
  // True once such a request has arrived; it stays true.
  virtual bool TerminationRequested() = 0;
  // Between these two calls (they nest) an entry is on its way into a file:
  // the program must not be ended from outside, even where the system would
  // end it once its notification has been seen (a closed console window on
  // Windows).  Each ReleaseTermination ends one HoldTermination; requests
  // stay held until the last has ended.  Never fail.
  virtual void HoldTermination() = 0;
  virtual void ReleaseTermination() = 0;
};

// Holds termination requests (Env::HoldTermination) for its lifetime.
class TerminationHold {
 public:
  explicit TerminationHold(Env& env) : env_(env) { env_.HoldTermination(); }
  ~TerminationHold() { env_.ReleaseTermination(); }
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;

 private:
  Env& env_;
};

// The Env of the system this program was built for.  On POSIX it ignores
// SIGPIPE and SIGXFSZ so a closed pipe or a file-size limit shows up as a
// failed write, and from the moment it is made it takes SIGHUP, SIGINT and
// SIGTERM as termination requests (one the program was started with ignored
// stays ignored); SIGALRM is its own, for interrupting a console write that
// blocks.  On Windows it takes console control events as termination
// requests from the moment it is made (Ctrl-C stays ignored when the program
// was started with it disabled).
std::unique_ptr<Env> NewSystemEnv();

}  // namespace dupward
