#include "platform/program_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos_name_posix.h"
#include "platform/failure.h"
#include "platform/file_system_posix.h"
#include "platform/posix_fd.h"
#include "platform/termination_posix.h"

extern char** environ;

namespace dupward {
namespace {

// Spawn attributes that are destroyed on every path.
class SpawnAttributes {
 public:
  explicit SpawnAttributes(const std::string& program) : program_(program) {
    const int error = posix_spawnattr_init(&attributes_);
    if (error != 0) ThrowSystemFailure("cannot prepare to start " + program_, error);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }
  // Throws when a posix_spawnattr_* call reported `error`.
  void Check(int error) const {
    if (error != 0) ThrowSystemFailure("cannot prepare to start " + program_, error);
  }

 private:
  const std::string& program_;
  posix_spawnattr_t attributes_;
};

// posix_spawn() executes ELF programs and "#!" scripts and nothing else.  A
// file that cannot be read may still be a program that may be executed.
bool MayBeExecuted(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return true;
  char start[4];
  ssize_t got;
  do {
    got = ::read(file.get(), start, sizeof start);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return true;
  constexpr char kElf[] = {'\x7f', 'E', 'L', 'F'};
  const std::string_view bytes(start, static_cast<size_t>(got));
  return bytes == std::string_view(kElf, sizeof kElf) || bytes.starts_with("#!");
}

int ExitStatus(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

class PosixProgram final : public Program {
 public:
  explicit PosixProgram(std::string path) : path_(std::move(path)) {}

  std::optional<int> Run(std::string_view command_line) override {
    std::string program_arg = path_;
    std::string switch_arg = "/C";
    std::string command_arg(command_line);
    char* argv[] = {program_arg.data(), switch_arg.data(), command_arg.data(), nullptr};

    // The interpreter gets the default SIGPIPE and SIGXFSZ back, which this
    // process ignores only for itself, and the mask it started with, not the
    // hold below.
    SpawnAttributes attributes(path_);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    attributes.Check(posix_spawnattr_setsigdefault(attributes.get(), &defaults));
    attributes.Check(posix_spawnattr_setsigmask(attributes.get(), &StartingSignalMask()));
    attributes.Check(
        posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    pid_t child;
    int error;
    {
      // A hang-up that comes after this look arrives once the interpreter
      // has started, never between the two.
      const TerminationSignalsBlocked held;
      if (TerminationRequestPending()) return std::nullopt;
      error = ::posix_spawn(&child, path_.c_str(), nullptr, attributes.get(), argv, environ);
    }
    if (error != 0) ThrowSystemFailure("cannot start the command interpreter " + path_, error);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
      // With SIGCHLD ignored the system reaps the interpreter itself, and
      // its status is gone.
      if (errno != EINTR) return 0;
    }
    return ExitStatus(status);
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<Program> FindPosixProgram(std::string_view dos_name) {
  const std::string path = MapDosName(dos_name);
  const std::string cannot = "cannot start the command interpreter " + path;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) ThrowSystemFailure(cannot, errno);
  if (S_ISDIR(info.st_mode)) throw Failure(cannot + ": it is a directory");
  if (!S_ISREG(info.st_mode)) throw Failure(cannot + ": it is not a regular file");
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
    ThrowSystemFailure(cannot, errno);
  }
  const FileSystemType file_system = FileSystemAt(path);
  if (file_system.kind == FileSystemKind::kPseudo) {
    throw Failure(cannot + ": it is on " + file_system.name +
                  ", a file system of the kernel's own");
  }
  if (!MayBeExecuted(path)) {
    throw Failure(cannot + ": it is neither an ELF program nor a script that begins with #!");
  }
  return std::make_unique<PosixProgram>(path);
}

}  // namespace dupward
