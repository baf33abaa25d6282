#include "platform/program_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The first bytes of the file at `path`, as far as a "#!" line goes; empty
// when it cannot be read (it may still be a program that may be executed).
std::string FirstBytes(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return "";
  char start[256];
  ssize_t got;
  do {
    got = ::read(file.get(), start, sizeof start);
  } while (got < 0 && errno == EINTR);
  return got < 0 ? "" : std::string(start, static_cast<size_t>(got));
}

// posix_spawn() executes ELF programs and "#!" scripts and nothing else.
bool MayBeExecuted(std::string_view start) {
  constexpr char kElf[] = {'\x7f', 'E', 'L', 'F'};
  return start.empty() || start.starts_with(std::string_view(kElf, sizeof kElf)) ||
         start.starts_with("#!");
}

// Why the program a "#!" line names cannot be started, as posix_spawn()
// would then fail; empty when it can be, or `start` is no such line.
std::string ScriptProgramProblem(std::string_view start) {
  if (!start.starts_with("#!")) return "";
  std::string_view line = start.substr(2, start.find('\n') - 2);
  const size_t from = line.find_first_not_of(" \t");
  if (from == std::string_view::npos) return "its #! line names no program";
  line.remove_prefix(from);
  const std::string program(line.substr(0, line.find_first_of(" \t\r")));
  struct stat info;
  if (::stat(program.c_str(), &info) != 0) {
    return "its #! line names " + program + ": " + std::strerror(errno);
  }
  if (!S_ISREG(info.st_mode) || ::faccessat(AT_FDCWD, program.c_str(), X_OK, AT_EACCESS) != 0) {
    return "its #! line names " + program + ", which this user may not execute";
  }
  return "";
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
  const std::string start = FirstBytes(path);
  if (!MayBeExecuted(start)) {
    throw Failure(cannot + ": it is neither an ELF program nor a script that begins with #!");
  }
  if (const std::string problem = ScriptProgramProblem(start); !problem.empty()) {
    throw Failure(cannot + ": " + problem);
  }
  return std::make_unique<PosixProgram>(path);
}

}  // namespace dupward
