// The Env of a POSIX system.  DOS names map onto the one file tree as
// MapDosName (platform/dos_name_posix.h) says.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com_port.h"
#include "platform/create_failure.h"
#include "platform/dos_name.h"
#include "platform/dos_name_posix.h"
#include "platform/env.h"
#include "platform/examine_posix.h"
#include "platform/failure.h"
#include "platform/file_system_posix.h"
#include "platform/posix_fd.h"
#include "platform/program_posix.h"
#include "platform/real_name_posix.h"
#include "platform/replace.h"
#include "platform/termination_posix.h"

namespace dupward {
namespace {

// ---- Mapped windows ----
//
// A window is a private mapping of the file on a boundary of
// kMapWindowAlignment, inside an anonymous area that gives it its margins.
// If the file shrinks while it is mapped (or a page of it cannot be read
// from the device), touching the missing pages raises SIGBUS; the handler
// below puts zeros in their place, so the reader goes on to the end of the
// window, and Release reports it.

// The windows mapped now, for the handler.  A slot is free while its start
// is 0; a thread claims one by setting its start to 1 (with its end 0, so
// the handler matches no address in it) before it maps, so windows mapped
// on two threads at once never share one.
struct WindowSlot {
  std::atomic<uintptr_t> start{0};
  std::atomic<uintptr_t> end{0};
  volatile sig_atomic_t damaged = 0;
};
constexpr int kMostWindows = 4;
WindowSlot g_windows[kMostWindows];
uintptr_t g_page_size = 0;

void OnBusError(int, siginfo_t* info, void*) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (WindowSlot& slot : g_windows) {
    const uintptr_t start = slot.start.load(std::memory_order_relaxed);
    const uintptr_t end = slot.end.load(std::memory_order_relaxed);
    if (start == 0 || address < start || address >= end) continue;
    const uintptr_t page = address & ~(g_page_size - 1);
    ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    slot.damaged = 1;
    return;
  }
  // Not a window's: the fault repeats with the default action.
  ::signal(SIGBUS, SIG_DFL);
}

bool CatchBusErrors() {
  static const bool caught = [] {
    g_page_size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return g_page_size > 0 && ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  return caught;
}

// The area a file's windows are mapped into one after another: margin
// pages, room for a window of `capacity` bytes on a boundary of
// kMapWindowAlignment, margin pages.  Each window is mapped over the last
// one, whose pages were dropped when it was released, so the system does
// not make and tear down an area, and fault in its margins, for every
// window (about a millisecond a gigabyte).  Unmapped once neither the file
// nor a window holds it.
struct WindowArea {
  void* base = MAP_FAILED;
  size_t size = 0;
  uintptr_t start = 0;
  size_t capacity = 0;
  size_t margin_pages = 0;
  std::atomic<bool> busy{false};  // a window is mapped in it now

  WindowArea() = default;
  WindowArea(const WindowArea&) = delete;
  WindowArea& operator=(const WindowArea&) = delete;
  ~WindowArea() {
    if (base != MAP_FAILED) ::munmap(base, size);
  }
};

class PosixWindow final : public MappedWindow {
 public:
  // With `shared`, the window stands in that area (`area` is null), which
  // it gives back when it is released.
  PosixWindow(std::string path, void* area, size_t area_size, unsigned char* data, size_t size,
              WindowSlot* slot, bool slow, std::shared_ptr<WindowArea> shared = nullptr)
      : path_(std::move(path)),
        area_(area),
        area_size_(area_size),
        data_(data),
        size_(size),
        slot_(slot),
        slow_(slow),
        shared_(std::move(shared)) {}
  ~PosixWindow() override { Unmap(); }
  PosixWindow(const PosixWindow&) = delete;
  PosixWindow& operator=(const PosixWindow&) = delete;

  unsigned char* data() override { return data_; }
  size_t size() const override { return size_; }
  bool slow() const override { return slow_; }

  void Release() override {
    const bool damaged = Unmap();
    if (damaged) throw Failure("cannot read " + path_ + ": it changed or failed while it was read");
  }

 private:
  // True when part of the file could not be read through the window.
  bool Unmap() {
    if (area_ == nullptr && shared_ == nullptr) return false;
    const bool damaged = slot_->damaged != 0;
    if (shared_) {
      // The pages go; the mapping stays until the next window replaces it.
      ::madvise(data_, area_size_, MADV_DONTNEED);
    } else {
      ::munmap(area_, area_size_);
    }
    slot_->end.store(0);
    slot_->damaged = 0;
    slot_->start.store(0);
    area_ = nullptr;
    if (shared_) shared_->busy.store(false);
    shared_.reset();
    return damaged;
  }

  std::string path_;
  void* area_;
  size_t area_size_;
  unsigned char* data_;
  size_t size_;
  WindowSlot* slot_;
  bool slow_;
  std::shared_ptr<WindowArea> shared_;
};

// Mapping a window is worth it while the system maps the file's cache
// cheaply: it holds a file read from disk in large pieces, whose pages it
// maps a piece at a time (a few microseconds a megabyte), but a file just
// written in pages of 4 KiB, each mapped and unmapped on its own (tens of
// microseconds a megabyte, more than copying the bytes costs).  A window
// that took longer than this a megabyte to map is slow (MappedWindow::slow).
constexpr long long kSlowMapNanosecondsPerMiB = 10'000;

long long MonotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The file's window area, made on its first whole window; null when this
// window cannot stand in it (it is not whole, its margins are wider, or
// another window stands there now).  Claims it for the window.
std::shared_ptr<WindowArea> ClaimWindowArea(std::shared_ptr<WindowArea>& area, size_t mapped,
                                            size_t margin_pages) {
  if (!area) {
    auto made = std::make_shared<WindowArea>();
    made->size = margin_pages + mapped + margin_pages + kMapWindowAlignment;
    made->base =
        ::mmap(nullptr, made->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (made->base == MAP_FAILED) return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(made->base);
    made->start =
        (base + margin_pages + kMapWindowAlignment - 1) / kMapWindowAlignment * kMapWindowAlignment;
    made->capacity = mapped;
    made->margin_pages = margin_pages;
    area = std::move(made);
  }
  if (area->capacity != mapped || margin_pages > area->margin_pages) return nullptr;
  if (area->busy.exchange(true)) return nullptr;
  return area;
}

// Null when the window cannot be mapped: the caller reads instead.
// `reusable`: the file's window area, used for a whole window (`length`
// bytes, within the file) where it is free, or null.
std::unique_ptr<MappedWindow> MapPosixWindow(int fd, const std::string& path, uint64_t file_size,
                                             uint64_t offset, size_t length, size_t margin,
                                             std::shared_ptr<WindowArea>* reusable = nullptr) {
  if (!CatchBusErrors() || offset % kMapWindowAlignment != 0 || margin > 4096) return nullptr;
  WindowSlot* slot = nullptr;
  for (WindowSlot& candidate : g_windows) {
    uintptr_t none = 0;
    if (candidate.start.compare_exchange_strong(none, 1)) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr) return nullptr;
  // Gives the slot back when the window is not made.
  const auto give_back = [slot] { slot->start.store(0); };
  const size_t page = g_page_size;
  const size_t size =
      offset < file_size ? static_cast<size_t>(std::min<uint64_t>(length, file_size - offset)) : 0;
  const size_t mapped = (size + page - 1) / page * page;
  const size_t margin_pages = (margin + page - 1) / page * page;
  std::shared_ptr<WindowArea> shared;
  if (reusable != nullptr && size == length && length == mapped && mapped > 0) {
    shared = ClaimWindowArea(*reusable, mapped, margin_pages);
  }
  void* area = nullptr;
  size_t area_size = 0;
  uintptr_t start = 0;
  if (shared) {
    start = shared->start;
    // The margins start as zeros, whatever the last window left there.
    std::memset(reinterpret_cast<void*>(start - margin), 0, margin);
    std::memset(reinterpret_cast<void*>(start + mapped), 0, margin);
  } else {
    // Room for the window on a boundary of the alignment, with its margins.
    area_size = margin_pages + mapped + margin_pages + kMapWindowAlignment;
    area = ::mmap(nullptr, area_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
      give_back();
      return nullptr;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(area);
    start =
        (base + margin_pages + kMapWindowAlignment - 1) / kMapWindowAlignment * kMapWindowAlignment;
  }
  if (mapped > 0 && ::mmap(reinterpret_cast<void*>(start), mapped, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_FIXED, fd, static_cast<off_t>(offset)) == MAP_FAILED) {
    if (shared) {
      // What stood there may be gone: the area is not used again.
      shared->busy.store(false);
      reusable->reset();
    } else {
      ::munmap(area, area_size);
    }
    give_back();
    return nullptr;
  }
  // The system maps the window's pages in one call rather than in a fault
  // every 64 KiB as the reader reaches them, and how long that takes tells
  // how it holds this part of the file.  A system without the call (before
  // Linux 5.14) refuses it, and one that cannot read a page leaves it for
  // the fault the reader takes (which the handler above catches): either
  // way the pages come in as they are read.
  bool slow = false;
  if (mapped > 0) {
    const long long began = MonotonicNanoseconds();
    ::madvise(reinterpret_cast<void*>(start), mapped, MADV_POPULATE_READ);
    // (Only windows of a megabyte or more are judged, as a pause of the
    // process says more about a short one than the system's cache does.)
    const long long mebibytes = static_cast<long long>(mapped >> 20);
    slow = mebibytes > 0 && MonotonicNanoseconds() - began > kSlowMapNanosecondsPerMiB * mebibytes;
  }
  // The start before the end: until both are set the slot spans no address.
  slot->damaged = 0;
  slot->start.store(start);
  slot->end.store(start + mapped);
  if (shared) {
    return std::make_unique<PosixWindow>(path, nullptr, mapped,
                                         reinterpret_cast<unsigned char*>(start), size, slot, slow,
                                         std::move(shared));
  }
  return std::make_unique<PosixWindow>(path, area, area_size,
                                       reinterpret_cast<unsigned char*>(start), size, slot, slow);
}

class PosixFile final : public File {
 public:
  // `lock_wait_may_block`: LockWaitMayBlock for the file, when it is known.
  PosixFile(int fd, std::string path, std::optional<bool> lock_wait_may_block = std::nullopt)
      : fd_(fd), path_(std::move(path)), lock_wait_may_block_(lock_wait_may_block) {}

  size_t Read(char* buffer, size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_.get(), buffer, n);
      if (got >= 0) return static_cast<size_t>(got);
      // Only a read that blocks is interrupted: one a hang-up ends fails.
      if (errno != EINTR || TerminationRequestPending()) {
        ThrowSystemFailure("cannot read " + path_, errno);
      }
    }
  }

  void Write(const char* data, size_t n) override {
    if (!WriteAll(fd_.get(), data, n)) ThrowSystemFailure("cannot write " + path_, errno);
  }

  void Sync() override {
    while (::fdatasync(fd_.get()) != 0) {
      if (errno != EINTR) ThrowSystemFailure("cannot store " + path_, errno);
    }
  }

  std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length, size_t margin) override {
    const std::lock_guard<std::mutex> hold(window_area_mutex_);
    return MapPosixWindow(fd_.get(), path_, Size(), offset, length, margin, &window_area_);
  }

  std::string RealName() override { return RealNameOfOpenFile(fd_.get(), path_); }

  FileIdentity Identity() override {
    struct stat info;
    if (::fstat(fd_.get(), &info) != 0) return {};
    return {std::to_string(info.st_dev), std::to_string(info.st_ino),
            static_cast<uint64_t>(info.st_nlink)};
  }

  uint64_t Size() override {
    struct stat info;
    if (::fstat(fd_.get(), &info) != 0) ThrowSystemFailure("cannot examine " + path_, errno);
    return static_cast<uint64_t>(info.st_size);
  }

  // A disk of this machine (the kind that lets the lock's wait block): its
  // kernel keeps the change time, fine enough since it hands out distinct
  // times to changes that follow a look at one.
  std::optional<FileStamp> Stamp() override {
    struct stat info;
    if (lock_wait_may_block_ != true || ::fstat(fd_.get(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(info.st_size),
                     static_cast<uint64_t>(info.st_ctim.tv_sec) * 1'000'000'000u +
                         static_cast<uint64_t>(info.st_ctim.tv_nsec)};
  }

  void Seek(uint64_t offset) override {
    if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
      ThrowSystemFailure("cannot position in " + path_, errno);
    }
  }

  void Truncate(uint64_t size) override {
    while (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) ThrowSystemFailure("cannot truncate " + path_, errno);
    }
  }

  void Lock() override {
    LockExclusive(fd_.get(), path_, kLockWaitMilliseconds,
                  lock_wait_may_block_ ? *lock_wait_may_block_ : LockWaitMayBlock(fd_.get()));
  }

  // flock's locks are advisory.
  bool ReadableWhileLocked() override { return true; }

  void Close() override { fd_.Close(path_); }

 private:
  UniqueFd fd_;
  std::string path_;
  std::optional<bool> lock_wait_may_block_;
  // Windows may be mapped on two threads at once.
  std::mutex window_area_mutex_;
  std::shared_ptr<WindowArea> window_area_;
};

class PosixEnv final : public Env {
 public:
  PosixEnv() {
    ::signal(SIGPIPE, SIG_IGN);
    // A file-size limit would otherwise kill us in the middle of a line.
    ::signal(SIGXFSZ, SIG_IGN);
    TakeTerminationSignalsAsRequests();
    stdout_is_terminal_ = ::isatty(STDOUT_FILENO) == 1;
    stdin_is_terminal_ = ::isatty(STDIN_FILENO) == 1;
    winsize size{};
    if (stdout_is_terminal_ && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
      terminal_rows_ = size.ws_row;
    }
  }

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override {
    DosNameLookup lookup = LookUpDosName(name);
    if (!lookup.failure.empty()) throw Failure(lookup.failure);
    const std::string& path = lookup.path;
    // A device, FIFO or socket is refused before it is opened (opening some
    // devices does something), and once more after, in case the name was
    // changed meanwhile: reading /dev/zero would never end, and a FIFO
    // could hold a read for ever.  So is a file of the kernel's own file
    // systems, which only looks like one: a read of /proc/kmsg waits for the
    // next kernel message.  Each look is made once: on a network mount each
    // is a round trip to a server.
    struct stat info = lookup.info;
    if (lookup.found || ::stat(path.c_str(), &info) == 0) {
      RequireRegularFile(info, path);
      RequireFileOfADisk(FileSystemAt(path, info.st_dev), path);
    }
    UniqueFd owned;
    try {
      owned.Reset(
          OpenWithoutWaiting(path, mode == OpenMode::kRead ? O_RDONLY : (O_RDWR | O_CREAT), &info)
              .release());
    } catch (const Failure&) {
      // Through a link, "cannot open DUPWARD.DAT: No such file or directory"
      // would not say which folder is missing: the examined link does.
      if (mode == OpenMode::kRead) throw;
      const NameInfo examined = ExamineName(name, NameSyntax::kDos);
      const std::string create_failure = CreateFailure(examined);
      if (examined.link_target.empty() || create_failure.empty()) throw;
      throw Failure(create_failure);
    }
    const int fd = owned.get();
    RequireRegularFile(info, path);
    const FileSystemType file_system = FileSystemOf(fd, info.st_dev);
    RequireFileOfADisk(file_system, path);
    // Reads and writes of regular files may block as usual.
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      ThrowSystemFailure("cannot open " + path, errno);
    }
    return std::make_unique<PosixFile>(owned.release(), path, LockWaitMayBlock(file_system.kind));
  }

  std::unique_ptr<File> OpenBeside(std::string_view name, BesideMode mode) override {
    const std::string path(VerbatimPath(name).value_or(name));
    int flags = mode == BesideMode::kRead ? O_RDONLY : O_RDWR;
    if (mode == BesideMode::kCreate) flags |= O_CREAT;
    // No link: the file is made here by DupWard, and one that leads away
    // (to a device, say) is not it.
    int fd;
    do {
      fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT && mode != BesideMode::kCreate) return nullptr;
    if (fd < 0) ThrowSystemFailure("cannot open " + path, errno);
    UniqueFd owned(fd);
    // Positioning is the process's own affair, no round trip to a server,
    // and fails for what has no offsets: a FIFO, a socket, a terminal.
    // Nobody but the administrator can make a device beside a file, and no
    // link is followed to one.
    if (::lseek(fd, 0, SEEK_SET) != 0) ThrowSystemFailure("cannot open " + path, errno);
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      ThrowSystemFailure("cannot open " + path, errno);
    }
    return std::make_unique<PosixFile>(owned.release(), path);
  }

  NameInfo Examine(std::string_view name, NameSyntax syntax) override {
    return ExamineName(name, syntax);
  }

  MountFile ReadMountFile(std::string_view name, NameSyntax syntax,
                          std::string_view inside) override {
    try {
      return ReadMountFileAt(syntax == NameSyntax::kDos ? MapDosName(name) : std::string(name),
                             inside);
    } catch (const Failure&) {
      return {};  // a name that cannot be used lies on no mount
    }
  }

  RunningUser User() override {
    RunningUser user;
    const uid_t uid = ::geteuid();
    user.administrator = uid == 0;
    user.name = ExamineUserName(uid);
    return user;
  }
  void RenameOver(std::string_view from, std::string_view to) override {
    RenameOverOnSystem(from, to);
  }
  void Remove(std::string_view name) override { RemoveOnSystem(name); }
  void SyncFolder(std::string_view name) override { SyncFolderOnSystem(name); }
  bool Exists(std::string_view name) override { return ExistsOnSystem(name); }
  bool SameFile(std::string_view a, std::string_view b) override { return SameFileOnSystem(a, b); }

  bool StdoutIsTerminal() override { return stdout_is_terminal_; }
  bool StdinIsTerminal() override { return stdin_is_terminal_; }
  int TerminalRows() override { return terminal_rows_; }

  bool IsOwnTerminal(std::string_view device) override {
    struct stat named;
    if (::stat(std::string(device).c_str(), &named) != 0 || !S_ISCHR(named.st_mode)) return false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      struct stat own;
      if (::isatty(fd) == 1 && ::fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) &&
          own.st_rdev == named.st_rdev) {
        return true;
      }
    }
    return false;
  }

  // A console that once took nothing for the whole wait is not waited for
  // again: every later line would wait as long, and the run must end.
  // Standard output and standard error are often the one device, so a
  // stall of either ends the waits of both: no console costs more than one
  // wait in all.
  void WriteStdout(std::string_view bytes) override {
    if (!WriteShared(STDOUT_FILENO, bytes.data(), bytes.size(),
                     console_stalled_ ? 0 : kConsoleWaitMilliseconds)) {
      console_stalled_ = console_stalled_ || errno == EAGAIN;
      ThrowSystemFailure("cannot write to the console", errno);
    }
  }

  void WriteTerminal(std::string_view bytes) override {
    if (!tty_tried_) {
      tty_tried_ = true;
      tty_.Reset(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    }
    if (tty_.get() >= 0 &&
        !WriteAll(tty_.get(), bytes.data(), bytes.size(), kConsoleWaitMilliseconds) &&
        errno == EAGAIN) {
      tty_.Reset();
    }
  }

  void WriteStderr(std::string_view bytes) override {
    if (!WriteShared(STDERR_FILENO, bytes.data(), bytes.size(),
                     console_stalled_ ? 0 : kConsoleWaitMilliseconds)) {
      console_stalled_ = console_stalled_ || errno == EAGAIN;
    }
  }

  void WaitForKey() override {
    termios saved;
    const bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
      termios keypress = saved;
      keypress.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
      keypress.c_cc[VMIN] = 1;
      keypress.c_cc[VTIME] = 0;
      ::tcsetattr(STDIN_FILENO, TCSANOW, &keypress);
    }
    // The termination signals are blocked except inside ppoll(), so one
    // that arrives just before the wait still ends it.
    bool key_ready = false;
    {
      const TerminationSignalsBlocked blocked;
      while (!TerminationRequestPending()) {
        pollfd key_press{STDIN_FILENO, POLLIN, 0};
        const int ready = ::ppoll(&key_press, 1, nullptr, blocked.unblocked());
        if (ready < 0 && errno == EINTR) continue;
        key_ready = ready > 0 && (key_press.revents & POLLIN) != 0;
        break;
      }
    }
    // Another program on the terminal may take the key first, and the read
    // then waits for the next one, or for a hang-up.
    char key;
    if (key_ready) ReadShared(STDIN_FILENO, &key, 1);
    if (raw) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }

  ClockReading Now() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    ClockReading reading;
    reading.year = local.tm_year + 1900;
    reading.month = local.tm_mon + 1;
    reading.day = local.tm_mday;
    reading.hour = local.tm_hour;
    reading.minute = local.tm_min;
    reading.second = local.tm_sec;
    reading.nanosecond = static_cast<int>(now.tv_nsec);
    return reading;
  }

  std::optional<std::string> GetEnvironment(std::string_view name) override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  // doscmd, the stand-in interpreter, finds the device in the entry COM<n>.
  ComPortRoute RouteComPort(int port) override {
    ComPortRoute route;
    route.variable = "COM" + std::to_string(port);
    route.device = ComPortDevicePath(port, GetEnvironment(route.variable));
    return route;
  }

  std::unique_ptr<Program> FindProgram(std::string_view dos_name) override {
    return FindPosixProgram(dos_name);
  }

  bool TerminationRequested() override { return TerminationRequestPending(); }

  // Nothing to do: a termination signal only sets a flag here, so it cannot
  // end the program in the middle of anything.
  void HoldTermination() override {}
  void ReleaseTermination() override {}

 private:
  static void RequireRegularFile(const struct stat& info, const std::string& path) {
    if (S_ISDIR(info.st_mode)) throw Failure(path + " is a directory");
    if (!S_ISREG(info.st_mode)) throw Failure(path + " is not a regular file");
  }

  // Network and FUSE file systems pass: boards share their files over them.
  static void RequireFileOfADisk(const FileSystemType& file_system, const std::string& path) {
    if (file_system.kind == FileSystemKind::kPseudo) {
      throw Failure(path + " is on " + file_system.name + ", a file system of the kernel's own");
    }
  }

  bool stdout_is_terminal_ = false;
  bool stdin_is_terminal_ = false;
  int terminal_rows_ = 0;
  bool tty_tried_ = false;
  UniqueFd tty_;
  bool console_stalled_ = false;  // a console write took nothing for the whole wait
};

}  // namespace

std::unique_ptr<Env> NewSystemEnv() { return std::make_unique<PosixEnv>(); }

}  // namespace dupward
