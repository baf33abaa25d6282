// The program runner on Windows: CreateProcess with pipes for the output, an
// environment block of exactly the given entries, and no console unless the
// options keep it on this one, so clearing and colour have nowhere to go.
// RunningProgram keeps the process handle in `pid` and C runtime descriptors
// over the pipes' read ends.  What Windows has no counterpart for (a file-size
// limit, /dev/full, tracing) is refused with an exception naming it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "program_runner.h"

namespace dupward {
namespace {

static_assert(sizeof(pid_t) >= sizeof(HANDLE), "pid_t must hold a process handle");

int64_t NowNanoseconds() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// A pipe whose `child` end is inherited and whose `parent` end is not.
struct Pipe {
  HANDLE parent = nullptr;
  HANDLE child = nullptr;
};

Pipe MakePipe(bool child_writes, DWORD size = 0) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE read_end;
  HANDLE write_end;
  if (!CreatePipe(&read_end, &write_end, &inherited, size)) throw std::runtime_error("CreatePipe");
  Pipe pipe{child_writes ? read_end : write_end, child_writes ? write_end : read_end};
  SetHandleInformation(pipe.parent, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

int Descriptor(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) throw std::runtime_error("_open_osfhandle");
  return fd;
}

std::string Quoted(const std::string& word) {
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Reads `fd` to its end into `bytes`, then closes it.
void ReadAll(int fd, std::string& bytes) {
  char buffer[65536];
  DWORD got;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);
  _close(fd);
}

// A thread that reads one of the program's pipes to its end.
class PipeReader {
 public:
  PipeReader(int fd, std::string& bytes) : fd_(fd), bytes_(bytes) {
    thread_ = CreateThread(nullptr, 0, &PipeReader::Main, this, 0, nullptr);
    if (thread_ == nullptr) throw std::runtime_error("CreateThread");
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // Waits for the end of the pipe.  A process the program started can hold
  // the pipe open after the program has ended: under Wine one that a Ctrl-C
  // reaches as it starts may hang for good.  Its job ends it (EndTree); where
  // the program could not be given a job, the read is given up after a few
  // seconds' grace, and the bytes the program wrote are what has arrived.
  ~PipeReader() {
    if (WaitForSingleObject(thread_, kGraceMilliseconds) == WAIT_TIMEOUT) {
      using CancelIo = BOOL(WINAPI*)(HANDLE);
      const auto cancel = reinterpret_cast<CancelIo>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleA("kernel32.dll"), "CancelSynchronousIo")));
      if (cancel != nullptr) cancel(thread_);
      WaitForSingleObject(thread_, INFINITE);
    }
    CloseHandle(thread_);
  }

 private:
  static constexpr DWORD kGraceMilliseconds = 5'000;

  static DWORD WINAPI Main(void* self) {
    auto* reader = static_cast<PipeReader*>(self);
    ReadAll(reader->fd_, reader->bytes_);
    return 0;
  }

  int fd_;
  std::string& bytes_;
  HANDLE thread_;
};

// Fills `pipe` through its write end, which it leaves in non-blocking mode,
// as another program that shares it may put it, unless `blocking`; returns
// how many bytes that took.
size_t Fill(const Pipe& pipe, bool blocking) {
  DWORD mode = PIPE_NOWAIT;
  if (!SetNamedPipeHandleState(pipe.child, &mode, nullptr, nullptr)) {
    throw std::runtime_error("cannot make the pipe non-blocking");
  }
  const std::string fill(4096, '#');
  size_t filled = 0;
  for (DWORD chunk = static_cast<DWORD>(fill.size()); chunk > 0;) {
    DWORD written = 0;
    if (!WriteFile(pipe.child, fill.data(), chunk, &written, nullptr)) {
      throw std::runtime_error("cannot fill the pipe");
    }
    filled += written;
    // A chunk that no longer fits may leave room for single bytes.
    if (written == 0) chunk = chunk > 1 ? 1 : 0;
  }
  mode = PIPE_WAIT;
  if (blocking && !SetNamedPipeHandleState(pipe.child, &mode, nullptr, nullptr)) {
    throw std::runtime_error("cannot make the pipe blocking again");
  }
  return filled;
}

void EndProcess(HANDLE process) {
  TerminateProcess(process, 255);
  WaitForSingleObject(process, INFINITE);
}

// A job object that ends every process in it when it is closed, or nullptr
// where the system refuses one (a test run already inside a job on a system
// without nested jobs): the runner then does without.
HANDLE MakeTree() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// How many processes in the program's job, besides the program, are running.
int StartedAndRunning(const RunningProgram& running) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  if (running.tree == 0 ||
      !QueryInformationJobObject(reinterpret_cast<HANDLE>(running.tree),
                                 JobObjectBasicAccountingInformation, &accounting,
                                 sizeof accounting, nullptr) ||
      accounting.ActiveProcesses == 0) {
    return 0;
  }
  return static_cast<int>(accounting.ActiveProcesses) - 1;
}

// Ends whatever the program started and left running.  Under Wine an
// interpreter that a Ctrl-C reaches as it starts can hang for good, holding
// the pipes it inherited: the test's own output among them, which would keep
// the test from being seen to end.
void EndTree(RunningProgram& running) {
  if (running.tree == 0) return;
  const HANDLE job = reinterpret_cast<HANDLE>(running.tree);
  TerminateJobObject(job, 255);
  CloseHandle(job);
  running.tree = 0;
}

}  // namespace

bool CanTarget(StdoutTarget target) {
  return target != StdoutTarget::kDevFull && target != StdoutTarget::kStoppedTerminal;
}

const ProgramsAtOnce kProgramsAtOnce = {8, 8, 1};

RunningProgram::~RunningProgram() {
  if (stdout_fd >= 0) _close(stdout_fd);
  if (stderr_fd >= 0) _close(stderr_fd);
  if (pid != -1) {
    const HANDLE process = reinterpret_cast<HANDLE>(pid);
    EndProcess(process);
    CloseHandle(process);
  }
  EndTree(*this);
}

RunningProgram StartProgram(const std::string& program, const std::string& directory,
                            const RunOptions& options) {
  if (options.file_size_limit) throw std::runtime_error("Windows has no file-size limit");
  if (options.stdout_target == StdoutTarget::kDevFull) throw std::runtime_error("no /dev/full");
  if (options.stopped_for_tracer) throw std::runtime_error("no ptrace on Windows");
  if (options.stdout_target == StdoutTarget::kStoppedTerminal) {
    throw std::runtime_error("no terminal flow control on Windows");
  }

  std::string block;
  for (const auto& [name, value] : options.environment) {
    block += name + "=" + value;
    block += '\0';
  }
  block += '\0';
  if (options.environment.empty()) block += '\0';

  std::string command_line = Quoted(program);
  for (const std::string& argument : options.arguments) {
    command_line += ' ';
    command_line += Quoted(argument);
  }

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherited, OPEN_EXISTING, 0, nullptr);
  const bool blocking = options.stdout_target == StdoutTarget::kFullBlockingPipe;
  const bool full = blocking || options.stdout_target == StdoutTarget::kFullNonBlockingPipe;
  const Pipe out = MakePipe(true, full ? 4096 : 0);
  const size_t filled = full ? Fill(out, blocking) : 0;
  Pipe err{nullptr, null};
  if (options.capture_stderr) err = MakePipe(true);
  if (options.stdout_target == StdoutTarget::kClosedPipe) {
    CloseHandle(out.parent);
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null;
  startup.hStdOutput = out.child;
  startup.hStdError = options.stderr_as_stdout ? out.child : err.child;
  PROCESS_INFORMATION started{};
  // Started suspended, so that it is in its job before it can start anything.
  const DWORD flags = CREATE_SUSPENDED | (options.on_this_console ? 0 : DETACHED_PROCESS);
  bool ok = false;
  // Wine refuses a start now and then when many begin at once.
  for (int attempt = 0; attempt < 10 && !ok; ++attempt) {
    if (attempt > 0) Sleep(50);
    ok = CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        block.data(), directory.c_str(), &startup, &started);
    if (!ok && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  const DWORD error = GetLastError();
  CloseHandle(out.child);
  if (err.parent != nullptr) CloseHandle(err.child);
  CloseHandle(null);
  if (!ok) {
    if (options.stdout_target != StdoutTarget::kClosedPipe) CloseHandle(out.parent);
    if (err.parent != nullptr) CloseHandle(err.parent);
    throw std::runtime_error("cannot start " + program + ": error " + std::to_string(error));
  }
  HANDLE tree = MakeTree();
  if (tree != nullptr && !AssignProcessToJobObject(tree, started.hProcess)) {
    CloseHandle(tree);
    tree = nullptr;
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);

  RunningProgram running;
  running.pid = reinterpret_cast<pid_t>(started.hProcess);
  running.tree = reinterpret_cast<intptr_t>(tree);
  running.stdout_fd =
      options.stdout_target == StdoutTarget::kClosedPipe ? -1 : Descriptor(out.parent);
  running.stderr_fd = err.parent != nullptr ? Descriptor(err.parent) : -1;
  running.time_limit_seconds = options.time_limit_seconds;
  running.started_ns = NowNanoseconds();
  running.read_from_ns =
      running.started_ns + int64_t{options.stdout_read_delay_milliseconds} * 1'000'000;
  running.output_skip = filled;
  return running;
}

ProgramResult CollectProgram(RunningProgram& running) {
  ProgramResult result;
  const HANDLE process = reinterpret_cast<HANDLE>(running.pid);
  const int64_t delay_ns = running.read_from_ns - NowNanoseconds();
  if (delay_ns > 0) Sleep(static_cast<DWORD>(delay_ns / 1'000'000));
  {
    // Both pipes are read to their end meanwhile, so a full one never
    // stalls the program.
    std::optional<PipeReader> out_reader;
    std::optional<PipeReader> err_reader;
    if (running.stdout_fd >= 0) out_reader.emplace(running.stdout_fd, result.output);
    if (running.stderr_fd >= 0) err_reader.emplace(running.stderr_fd, result.errors);
    const int64_t left_ns =
        running.started_ns + running.time_limit_seconds * int64_t{1'000'000'000} - NowNanoseconds();
    const DWORD wait = left_ns > 0 ? static_cast<DWORD>(left_ns / 1'000'000) : 0;
    if (WaitForSingleObject(process, wait) == WAIT_TIMEOUT) {
      result.left_running = StartedAndRunning(running);
      EndProcess(process);
      result.timed_out = true;
    }
    // The program has ended; its pipes now end as soon as nothing it left
    // behind holds them.
    EndTree(running);
  }
  result.output.erase(0, std::min(running.output_skip, result.output.size()));
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  // An exception that ended the program shows as its NTSTATUS code.
  result.signalled = (code & 0xC0000000u) == 0xC0000000u;
  result.exit_status = result.signalled ? -1 : static_cast<int>(code);
  CloseHandle(process);
  running.pid = -1;
  running.stdout_fd = running.stderr_fd = -1;
  return result;
}

}  // namespace dupward
