// A command interpreter for the Windows tests, where Linux tests use
// /bin/true: when DUPWARD_COMMAND_LOG names a file it appends the command line
// it was started with (GetCommandLine, exactly) and a line feed to it; then it
// takes the milliseconds DUPWARD_STAND_IN_DELAY gives (none when unset), as a
// slow interpreter would, and exits with the status given in
// DUPWARD_STAND_IN_STATUS (0 when unset).
#include <windows.h>

#include <cstdlib>
#include <string>

int main() {
  char log[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("DUPWARD_COMMAND_LOG", log, sizeof log);
  if (length > 0 && length < sizeof log) {
    const HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 126;
    const std::string record = std::string(GetCommandLineA()) + "\n";
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != record.size()) return 126;
  }
  char delay[16];
  const DWORD delay_length = GetEnvironmentVariableA("DUPWARD_STAND_IN_DELAY", delay, sizeof delay);
  if (delay_length > 0 && delay_length < sizeof delay) Sleep(static_cast<DWORD>(std::atoi(delay)));
  char status[16];
  const DWORD status_length =
      GetEnvironmentVariableA("DUPWARD_STAND_IN_STATUS", status, sizeof status);
  return status_length > 0 && status_length < sizeof status ? std::atoi(status) : 0;
}
