#include "platform/interpreter_win32.h"

#include <optional>
#include <string>

#include "platform/dos_name.h"
#include "platform/failure.h"
#include "platform/win32_handle.h"

namespace dupward {
namespace {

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
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
}

}  // namespace

void RunInterpreter(std::string_view program_name, std::string_view command_line,
                    bool has_console) {
  const std::string program(program_name);
  const std::optional<DosPath> parsed = ParseDosName(program);
  if (!parsed) throw Failure("unusable file name \"" + program + "\"");
  if (parsed->names_directory) throw Failure("\"" + program + "\" names a directory");

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  LetStandardHandlesBeInherited(startup);
  const DWORD flags = has_console ? 0 : CREATE_NO_WINDOW;

  PROCESS_INFORMATION started{};
  for (int attempt = 1;; ++attempt) {
    // CreateProcessA may write into the command line.
    std::string line = "\"" + program + "\" /C ";
    line += command_line;
    if (CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                       nullptr, &startup, &started)) {
      break;
    }
    const DWORD error = GetLastError();
    if (attempt == kInterpreterStartAttempts || !PassingStartFailure(error)) {
      ThrowWindowsFailure("cannot start the command interpreter " + program, error);
    }
    Sleep(25u << attempt);
  }
  UniqueHandle process(started.hProcess);
  CloseHandle(started.hThread);
  WaitForSingleObject(process.get(), INFINITE);
}

}  // namespace dupward
