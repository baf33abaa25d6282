// The built program, run as a BBS runs it, where what the names lead to is
// POSIX's own: a link to /dev/zero, a FIFO, a file of procfs, names that
// differ only in letter case, and a file that another host creates at the
// moment this one does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "entries.h"
#include "program_runner.h"
#include "run_fixture.h"
#include "scratch_dir.h"
#include "transcripts.h"

namespace dupward {
namespace {

namespace fs = std::filesystem;

using transcript::kDropFileFailure;
using transcript::kRegistered;

// A file of the kernel's own that blocks its reader: /proc/kmsg waits for
// the next kernel message.  Where it may not be read, another file of procfs
// stands in, which is refused all the same.
std::string BlockingKernelFile() {
  return ::access("/proc/kmsg", R_OK) == 0 ? "/proc/kmsg" : "/proc/self/status";
}

// What stands where a file of the board should be, put there by `put`
// (which may fail the test) in place of the file `name`.
struct Impostor {
  const char* description;
  void (*put)(const std::string& name);
};

const Impostor kDevZero{" as a link to /dev/zero",
                        [](const std::string& name) { fs::create_symlink("/dev/zero", name); }};
const Impostor kFifo{" as a FIFO",
                     [](const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }};
const Impostor kKernelFile{" as a link to a file of procfs", [](const std::string& name) {
                             fs::create_symlink(BlockingKernelFile(), name);
                           }};

void PutInPlace(const std::string& name, const Impostor& what) {
  fs::remove(name);
  what.put(name);
}

// Each file DupWard opens by name, put in its place a symbolic link to
// /dev/zero (which never ends), a FIFO (whose other end never comes) or a
// file of procfs (which looks regular, and may block its reader for good):
// the run fails in that file's scope at once and holds no lock meanwhile.
TEST(PosixProgramTest, EveryFileMustBeARegularFile) {
  const struct {
    const char* file;
    const std::string& output;
  } cases[] = {
      {"DUPWARD.CFG", transcript::kConfigFailure},
      {"TRIBBS.SYS", kDropFileFailure},
      {"DUPWARD.DAT", kDropFileFailure},
      {"JOKER.DAT", transcript::kLockoutFailsAtJokerList},
      {"CALLERS.LOG", transcript::kLockoutFailsAtCallersLog},
      {"SYSOP.BBS", transcript::kLockoutFailsAtSysopScreen},
  };
  for (const Impostor* what : {&kDevZero, &kFifo, &kKernelFile}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.file) + what->description);
      ScratchDir case_dir;
      WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
      WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
      WriteWholeFile("DUPWARD.DAT", kEarlierRecordOfTheNumber);
      PutInPlace(c.file, *what);
      RunOptions options;
      options.environment = {{"COMSPEC", TRUE_BINARY}};
      options.time_limit_seconds = 20;
      const ProgramResult result = RunProgram(DUPWARD_BINARY, case_dir.path(), options);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.output, c.output);
      EXPECT_EQ(fs::is_fifo(c.file), what == &kFifo);
    }
  }
}

// The sysop's commands read the same files and refuse a file of procfs as
// the door does, instead of waiting on it for good: --check names it as
// something to fix, --find and --forget give up on DUPWARD.DAT.
TEST(PosixProgramTest, TheSysopCommandsRefuseAFileOfTheKernelsOwn) {
  const std::string cannot_read = "cannot be read: ";
  const struct {
    const char* file;
    std::vector<std::string> arguments;
    int exit_status;
    std::string says;
  } cases[] = {
      {"DUPWARD.DAT", {"--find", "555-1234"}, 1, "cannot read DUPWARD.DAT: DUPWARD.DAT is on proc"},
      {"DUPWARD.DAT", {"--forget", "555-1234"}, 1, "DUPWARD.DAT is as it was"},
      {"DUPWARD.DAT", {"--check"}, 1, "FIX   DUPWARD.DAT: " + cannot_read},
      {"DUPWARD.CFG", {"--check"}, 1, "FIX   DUPWARD.CFG: " + cannot_read},
      {"TRIBBS.SYS", {"--check"}, 1, "drop file: " + cannot_read},
      {"JOKER.DAT", {"--check"}, 1, "joker list: " + cannot_read},
      {"CALLERS.LOG", {"--check"}, 1, "callers log: " + cannot_read},
      {"SYSOP.BBS", {"--check"}, 1, "sysop logon screen: " + cannot_read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.arguments[0]) + " with " + c.file + kKernelFile.description);
    ScratchDir case_dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("DUPWARD.DAT", "555-1234 FIRST CALLER Calling From Home\r\n");
    for (const char* appended : {"JOKER.DAT", "CALLERS.LOG", "SYSOP.BBS"}) {
      WriteWholeFile(appended, "");
    }
    PutInPlace(c.file, kKernelFile);
    RunOptions options;
    options.arguments = c.arguments;
    options.environment = {{"COMSPEC", "/bin/true"}};
    options.capture_stderr = true;
    options.time_limit_seconds = 20;
    const ProgramResult result = RunProgram(DUPWARD_BINARY, case_dir.path(), options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_symlink(c.file));
  }
}

// TRIBBS.SYS and tribbs.sys are two files here but one name on DOS.  A
// configuration that spells the name exactly gets that file; one that spells
// it a third way is refused rather than handed the stale one.
TEST(PosixProgramTest, CaseVariantsOfAFileNameAreNeverGuessedBetween) {
  Caller stale;
  stale.name = "STALE CALLER";
  stale.telephone = "555-0000";
  const struct {
    const char* drop_file;
    const std::string& output;
    std::string database;
  } cases[] = {
      {"TRIBBS.SYS", kRegistered, kCallerRecord},
      {"tribbs.sys", kRegistered, RecordOf(stale)},
      {"TriBBS.Sys", kDropFileFailure, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drop_file);
    ScratchDir case_dir;
    WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y", c.drop_file));
    WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
    WriteWholeFile("tribbs.sys", DropFileBytes(stale));
    const ProgramResult result = RunDupward(case_dir.path(), {{"COMSPEC", TRUE_BINARY}});
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), c.database);
  }
}

#if defined(__x86_64__)
// The text at `address` in the traced process `pid`, up to its NUL.
std::string TracedString(pid_t pid, uint64_t address) {
  const int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  std::string text(4096, '\0');
  const ssize_t got = ::pread(memory, text.data(), text.size(), static_cast<off_t>(address));
  ::close(memory);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text.substr(0, text.find('\0'));
}

// Traces the program until its first open that would create `name`; then,
// as another host of a network file system does at that moment, writes
// `bytes` to it and makes the open fail with EEXIST, and lets the program go.
// False when no such open came.
bool CreateFirstWhenTheProgramDoes(RunningProgram& running, const std::string& name,
                                   const std::string& bytes) {
  const pid_t pid = running.pid;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool raced = false;
  int pass_on = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, pass_on) != 0) return false;
    pass_on = 0;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFSTOPPED(status)) return false;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_on = WSTOPSIG(status);
      continue;
    }
    user_regs_struct registers{};
    ::ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    if (raced) {
      // The exit of the skipped call: it reports what the other host caused.
      registers.rax = static_cast<uint64_t>(-EEXIST);
      ::ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
      ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
      return true;
    }
    if (registers.orig_rax == SYS_openat && (registers.rdx & O_CREAT) != 0 &&
        TracedString(pid, registers.rsi) == name) {
      WriteWholeFile(name, bytes);
      registers.orig_rax = static_cast<uint64_t>(-1);  // skipped
      ::ptrace(PTRACE_SETREGS, pid, nullptr, &registers);
      raced = true;
    }
  }
}
#endif

// Two hosts on a network file system register the same new number at the
// same moment, and the other host creates DUPWARD.DAT between this one's
// look-up and its create, which then fails with EEXIST.  The open is tried
// again, finds the other host's record, and the caller is locked out as a
// duplicate instead of being registered a second time.
TEST(PosixProgramTest, ADatabaseCreatedByAnotherHostAtTheSameMomentIsOpenedAgain) {
#if defined(__x86_64__)
  ScratchDir dir;
  WriteWholeFile("DUPWARD.CFG", ConfigBytes("Y"));
  WriteWholeFile("TRIBBS.SYS", DropFileBytes(Caller{}));
  const std::string other_host = "555-1234 JOHN SMITH Calling From Elsewhere\r\n";
  RunOptions options;
  options.environment = {{"COMSPEC", "/bin/true"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  options.stopped_for_tracer = true;
  options.time_limit_seconds = 20;
  RunningProgram running = StartDupward(dir.path(), options);
  ASSERT_TRUE(CreateFirstWhenTheProgramDoes(running, "DUPWARD.DAT", other_host));
  const ProgramResult result = CollectProgram(running);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, transcript::kLockedOut);
  EXPECT_EQ(ReadWholeFile("DUPWARD.DAT"), other_host);
  EXPECT_EQ(ReadWholeFile("JOKER.DAT"), "JOHN SMITH\r\nRECORD 0017\r\n");
#else
  GTEST_SKIP() << "the system calls are rewritten for x86-64 only";
#endif
}

}  // namespace
}  // namespace dupward
