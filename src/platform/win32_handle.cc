#include "platform/win32_handle.h"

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

}  // namespace dupward
