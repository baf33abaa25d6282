// Handle and error handling shared by the Windows parts of the platform layer.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace dupward {

// A handle that is closed when it goes out of scope.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE);
  // Closes now and throws Failure naming `what` when the system reports an
  // error.
  void Close(const std::string& what);

 private:
  HANDLE handle_;
};

// The system's own text for the error code `error`, without its line end.
std::string SystemErrorText(DWORD error);

// Throws a Failure that reads "<what>: <the system's text for error>".
[[noreturn]] void ThrowWindowsFailure(std::string_view what, DWORD error);

// Milliseconds on a clock that never goes back, for measuring waits; its zero
// is of no meaning.  Safe to call from any thread.
ULONGLONG MonotonicMilliseconds();

}  // namespace dupward
