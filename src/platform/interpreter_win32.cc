/*
 * Finds the command interpreter by its exact name and runs command lines with it.
 * FindWindowsProgram refuses names that cannot be started before any command is run, and hands
 * back a WindowsProgram that keeps the name. Its Run passes on the standard handles, starts a
 * process through ConsoleControlRequests so that a termination request and a start cannot cross,
 * retries when the system is short of resources, and then waits for the exit code.
 */
#include "platform/interpreter_win32.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/dos_name.h"
#include "platform/examine_win32.h"
#include "platform/failure.h"
#include "platform/win32_handle.h"

namespace dupward {
namespace {

// Decides whether Run tries again. Errors outside this list, such as a missing file, would only
// come back on a second attempt, so they are reported at once.
bool PassingStartFailure(DWORD error) {
  switch (error) {
    case ERROR_INTERNAL_ERROR:  // Wine, under many simultaneous starts
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
      return true;
    default:
      return false;
  }
}

// The interpreter gets the standard handles by inheritance, so they must be
// inheritable; this process's own files never are.
void LetStandardHandlesBeInherited(const STARTUPINFOA& startup) {
  // A process may lack some of its standard handles; those come as null or INVALID_HANDLE_VALUE
  // and are passed over.
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
}

// Keeps a reference to the requests, which must therefore outlive it. The name is a copy, and Run
// may be called repeatedly, each call starting a new process.
class WindowsProgram final : public Program {
 public:
  WindowsProgram(std::string program, bool has_console, ConsoleControlRequests& requests)
      : program_(std::move(program)), has_console_(has_console), requests_(requests) {}

  // Returns nothing when a termination request came before the start, so that the caller can tell
  // "not run" from any exit code.
  std::optional<int> Run(std::string_view command_line) override {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // Without this flag CreateProcess ignores the three handles set below.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    LetStandardHandlesBeInherited(startup);
    const DWORD flags = has_console_ ? 0 : CREATE_NO_WINDOW;

    PROCESS_INFORMATION started{};
    for (int attempt = 1;; ++attempt) {
      // CreateProcessA may write into the command line.
      std::string line = "\"" + program_ + "\" /C ";
      // The line is built anew for each attempt, since a failed one may have changed it. The
      // quotes keep a program path with spaces in one piece.
      line += command_line;
      BOOL created = FALSE;
      DWORD error = 0;
      // The error is fetched inside the callback, right after the start, before any other call can
      // overwrite it. False means that a request was there and the callback did not run.
      if (!requests_.StartUnlessRequested([&] {
            created = CreateProcessA(program_.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                                     nullptr, nullptr, &startup, &started);
            error = GetLastError();
          })) {
        return std::nullopt;
      }
      if (created) break;
      if (attempt == kInterpreterStartAttempts || !PassingStartFailure(error)) {
        ThrowWindowsFailure("cannot start the command interpreter " + program_, error);
      }
      // Waits 50, 100, 200, 400 and 800 ms after the first five failures, 1550 ms in all; the
      // sixth failure throws above.
      Sleep(25u << attempt);
    }
    UniqueHandle process(started.hProcess);
    CloseHandle(started.hThread);
    // Must come before the exit code is read: for a running process GetExitCodeProcess gives
    // STILL_ACTIVE instead.
    WaitForSingleObject(process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    return static_cast<int>(code);
  }

 private:
  std::string program_;
  bool has_console_;
  ConsoleControlRequests& requests_;
};

// Whether CreateProcess can start the file `path`: a batch file or a DOS
// .COM program by its name, anything else only when it begins as a Windows
// (or DOS) executable does, with "MZ".  Reads its first two bytes.
bool StartsAsAProgram(const std::string& path) {
  // Separators are searched for along with the dot, so that a dot in a folder name is not taken
  // for an extension: "C:\A.B\CMD" stops at the last "\" and has none.
  const size_t dot = path.find_last_of(".\\/");
  if (dot != std::string::npos && path[dot] == '.') {
    const std::string_view extension = std::string_view(path).substr(dot);
    for (std::string_view started_by_name : {".BAT", ".CMD", ".COM"}) {
      if (EqualIgnoringAsciiCase(extension, started_by_name)) return true;
    }
  }
  // Shares reading, writing and deleting, so that this brief look does not get in the way of
  // others using the file.
  UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // One that cannot be opened is left to CreateProcess to refuse in its
  // own words.
  if (file.get() == INVALID_HANDLE_VALUE) return true;
  char head[2] = {};
  DWORD got = 0;
  return ReadFile(file.get(), head, sizeof head, &got, nullptr) && got == 2 && head[0] == 'M' &&
         head[1] == 'Z';
}

}  // namespace

std::unique_ptr<Program> FindWindowsProgram(std::string_view dos_name, bool has_console,
                                            ConsoleControlRequests& requests) {
  const std::string program(dos_name);
  const std::optional<DosPath> parsed = ParseDosName(program);
  if (!parsed) throw Failure("unusable file name \"" + program + "\"");
  if (parsed->names_directory) throw Failure("\"" + program + "\" names a directory");
  // Put together before the attributes are asked for, so that nothing runs between a failed call
  // and GetLastError().
  const std::string cannot = "cannot start the command interpreter " + program;
  // Has to precede StartsAsAProgram, which opens the file: opening a device can have effects of
  // its own.
  if (DeviceNameOf(program)) throw Failure(cannot + ": it is a device");
  const DWORD attributes = GetFileAttributesA(program.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) ThrowWindowsFailure(cannot, GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw Failure(cannot + ": it is a folder");
  if (!StartsAsAProgram(program)) throw Failure(cannot + ": it is not a Windows program");
  return std::make_unique<WindowsProgram>(program, has_console, requests);
}

}  // namespace dupward
