// The Env of Windows.  Files, looking at names, the console screen, the
// interpreter, writes to shared handles and termination requests each have a
// file of their own (file_win32.h, examine_win32.h, console_win32.h,
// interpreter_win32.h, shared_write_win32.h, termination_win32.h); this ties
// them together with the standard handles, the clock and the environment.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "platform/com_port.h"
#include "platform/console_win32.h"
#include "platform/env.h"
#include "platform/examine_win32.h"
#include "platform/failure.h"
#include "platform/file_win32.h"
#include "platform/interpreter_win32.h"
#include "platform/real_name_win32.h"
#include "platform/replace.h"
#include "platform/shared_write_win32.h"
#include "platform/termination_win32.h"
#include "platform/win32_handle.h"

namespace dupward {
namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

class WindowsEnv final : public Env {
 public:
  WindowsEnv()
      : requests_(ConsoleControlRequests::OfThisProcess()),
        stdin_(GetStdHandle(STD_INPUT_HANDLE)),
        stdout_(GetStdHandle(STD_OUTPUT_HANDLE)),
        stderr_(GetStdHandle(STD_ERROR_HANDLE)) {
    // A drive without its disk must fail the open, not wait for someone to
    // answer a dialog box on an unattended node.  The interpreter inherits
    // this too.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    stdout_is_terminal_ = IsConsole(stdout_);
    stdin_is_terminal_ = IsConsole(stdin_);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (stdout_is_terminal_ && GetConsoleScreenBufferInfo(stdout_, &info)) {
      terminal_rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    if (stdout_is_terminal_) {
      screen_ = std::make_unique<ConsoleScreen>(stdout_);
    } else {
      // No security attributes: the interpreter gets the console by sharing
      // it, not through this handle.
      console_.Reset(CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
      if (console_.valid()) screen_ = std::make_unique<ConsoleScreen>(console_.get());
    }
  }

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override {
    return OpenWindowsFile(name, mode, requests_.arrival());
  }

  NameInfo Examine(std::string_view name, NameSyntax syntax) override {
    return ExamineWindowsName(name, syntax);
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

  // A console that once took nothing for the whole wait is not waited for
  // again: every later line would wait as long, and the run must end.
  // Standard output and standard error are often the one device, so a
  // stall of either ends the waits of both: no console costs more than one
  // wait in all.
  void WriteStdout(std::string_view bytes) override {
    if (stdout_is_terminal_) {
      screen_->Write(bytes);
      return;
    }
    DWORD error = 0;
    if (!WriteShared(stdout_, bytes, console_stalled_ ? 0 : kConsoleWaitMilliseconds,
                     requests_.arrival(), &error)) {
      console_stalled_ = console_stalled_ || error == ERROR_TIMEOUT;
      ThrowWindowsFailure("cannot write to the console", error);
    }
  }

  void WriteTerminal(std::string_view bytes) override {
    if (screen_ == nullptr) return;
    try {
      screen_->Write(bytes);
    } catch (const Failure&) {
    }
  }

  void WriteStderr(std::string_view bytes) override {
    DWORD error = 0;
    if (!WriteShared(stderr_, bytes, console_stalled_ ? 0 : kConsoleWaitMilliseconds,
                     requests_.arrival(), &error)) {
      console_stalled_ = console_stalled_ || error == ERROR_TIMEOUT;
    }
  }

  // The console's input handle is signalled while input waits in it, so
  // the wait covers a key and a termination request alike.
  void WaitForKey() override {
    const HANDLE ready[] = {stdin_, requests_.arrival()};
    while (!requests_.Requested()) {
      if (WaitForMultipleObjects(2, ready, FALSE, INFINITE) != WAIT_OBJECT_0) return;
      INPUT_RECORD event;
      DWORD got = 0;
      if (!ReadConsoleInputA(stdin_, &event, 1, &got)) return;
      if (got == 1 && event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
          !IsModifierKey(event.Event.KeyEvent.wVirtualKeyCode)) {
        return;
      }
    }
  }

  ClockReading Now() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    ClockReading reading;
    reading.year = now.wYear;
    reading.month = now.wMonth;
    reading.day = now.wDay;
    reading.hour = now.wHour;
    reading.minute = now.wMinute;
    reading.second = now.wSecond;
    reading.nanosecond = now.wMilliseconds * 1'000'000;
    return reading;
  }

  // Names match as Windows matches them, without regard to case.
  std::optional<std::string> GetEnvironment(std::string_view name) override {
    const std::string key(name);
    std::string value(256, '\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      const DWORD length =
          GetEnvironmentVariableA(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (length < value.size()) {
        value.resize(length);
        return value;
      }
      value.resize(length);
    }
  }

  // COM1 to COM4 are the system's own devices, which the interpreter opens
  // by name.
  ComPortRoute RouteComPort(int port) override {
    ComPortRoute route;
    route.device = ComPortDevicePath(port, std::nullopt);
    return route;
  }

  std::unique_ptr<Program> FindProgram(std::string_view dos_name) override {
    return FindWindowsProgram(dos_name, screen_ != nullptr, requests_);
  }

  bool TerminationRequested() override { return requests_.Requested(); }
  void HoldTermination() override { requests_.Hold(); }
  void ReleaseTermination() override { requests_.Release(); }

 private:
  ConsoleControlRequests& requests_;
  HANDLE stdin_;
  HANDLE stdout_;
  HANDLE stderr_;
  bool stdout_is_terminal_ = false;
  bool stdin_is_terminal_ = false;
  int terminal_rows_ = 0;
  bool console_stalled_ = false;  // a console write took nothing for the whole wait
  UniqueHandle console_;
  // The console's screen: standard output when that is the console, else the
  // console this process is attached to, if any.
  std::unique_ptr<ConsoleScreen> screen_;
};

}  // namespace

std::unique_ptr<Env> NewSystemEnv() { return std::make_unique<WindowsEnv>(); }

}  // namespace dupward
