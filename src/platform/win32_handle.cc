#include "platform/win32_handle.h"

#include <atomic>

#include "platform/failure.h"

namespace dupward {

void UniqueHandle::Reset(HANDLE handle) {
  if (valid()) CloseHandle(handle_);
  handle_ = handle;
}

void UniqueHandle::Close(const std::string& what) {
  const HANDLE handle = release();
  if (!CloseHandle(handle)) ThrowWindowsFailure("cannot close " + what, GetLastError());
}

std::string SystemErrorText(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 &&
         (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return "error " + std::to_string(error);
  return std::string(text, length);
}

void ThrowWindowsFailure(std::string_view what, DWORD error) {
  std::string description(what);
  description += ": ";
  description += SystemErrorText(error);
  throw Failure(description);
}

ULONGLONG MonotonicMilliseconds() {
  // GetTickCount64 is not in Windows XP.  GetTickCount wraps after 49.7 days,
  // so the wraps seen are counted in the upper half of the last value given
  // out; a wait spans seconds, far less than a wrap.
  static std::atomic<ULONGLONG> last{0};
  ULONGLONG seen = last.load();
  for (;;) {
    const DWORD now = GetTickCount();
    ULONGLONG value = (seen & ~ULONGLONG{0xFFFFFFFF}) | now;
    if (value < seen) value += ULONGLONG{1} << 32;
    if (last.compare_exchange_weak(seen, value)) return value;
  }
}

namespace {

ULONGLONG WINAPI TickCount64() { return MonotonicMilliseconds(); }

}  // namespace

}  // namespace dupward

// The thread library that GCC links in statically (winpthreads) measures its
// waits with GetTickCount64 as well.  Its calls reach the function through
// this import pointer, which the linker finds here before the one into
// KERNEL32.DLL, so the program still starts on Windows XP; MinGW-w64's own
// runtime stands in this way for functions an old msvcrt.dll lacks.  The
// name is the import symbol of a WINAPI function on each processor.
#if defined(__i386__)
#define DUPWARD_GET_TICK_COUNT_64_IMPORT "__imp__GetTickCount64@0"
#else
#define DUPWARD_GET_TICK_COUNT_64_IMPORT "__imp_GetTickCount64"
#endif
extern "C" ULONGLONG(WINAPI* const dupward_get_tick_count_64_import)() __asm__(
    DUPWARD_GET_TICK_COUNT_64_IMPORT) = dupward::TickCount64;
