#include "platform/shared_write_win32.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "platform/win32_handle.h"

namespace dupward {
namespace {

using CancelSynchronousIoCall = BOOL(WINAPI*)(HANDLE);

// CancelSynchronousIo where the system has it, else null.
CancelSynchronousIoCall FindCancelSynchronousIo() {
  static const CancelSynchronousIoCall call = [] {
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const FARPROC found =
        kernel != nullptr ? GetProcAddress(kernel, "CancelSynchronousIo") : nullptr;
    return reinterpret_cast<CancelSynchronousIoCall>(reinterpret_cast<void (*)()>(found));
  }();
  return call;
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

// A pipe in blocking mode or a device (a serial line, say): a write may
// wait for its reader.
bool MayBlock(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
      DWORD state = 0;
      return !GetNamedPipeHandleStateA(handle, &state, nullptr, nullptr, nullptr, nullptr, 0) ||
             (state & PIPE_NOWAIT) == 0;
    }
    case FILE_TYPE_CHAR:
      return !IsConsole(handle);
    default:
      return false;
  }
}

// For its lifetime, a second thread watches the writes this thread makes and
// cancels them once they have taken `wait_milliseconds` or `stop` is
// signalled.  It never cancels anything after its destructor has begun.
class WriteWatch {
 public:
  WriteWatch(CancelSynchronousIoCall cancel, DWORD wait_milliseconds, HANDLE stop)
      : cancel_(cancel),
        give_up_(MonotonicMilliseconds() + std::max(wait_milliseconds, kLeastWriteMilliseconds)),
        stop_(stop),
        done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    HANDLE writer = nullptr;
    if (!done_.valid() ||
        !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &writer, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
      return;
    }
    writer_.Reset(writer);
    watcher_.Reset(CreateThread(nullptr, 0, &WriteWatch::Watch, this, 0, nullptr));
  }
  ~WriteWatch() {
    if (!watcher_.valid()) return;
    SetEvent(done_.get());
    WaitForSingleObject(watcher_.get(), INFINITE);
  }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  // True once a write has been cancelled (or is being).
  bool cancelled() const { return cancelled_.load(); }

 private:
  static DWORD WINAPI Watch(void* self) {
    static_cast<WriteWatch*>(self)->WatchWrites();
    return 0;
  }

  void WatchWrites() {
    for (;;) {
      const ULONGLONG now = MonotonicMilliseconds();
      const DWORD slice =
          now >= give_up_
              ? 0
              : static_cast<DWORD>(std::min<ULONGLONG>(give_up_ - now, kWriteSliceMilliseconds));
      if (WaitForSingleObject(done_.get(), slice) == WAIT_OBJECT_0) return;
      if (MonotonicMilliseconds() >= give_up_ ||
          (stop_ != nullptr && WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0)) {
        break;
      }
    }
    // A cancel that comes before the write has begun finds nothing to
    // cancel, so it is repeated until the writer is done.
    cancelled_.store(true);
    do {
      cancel_(writer_.get());
    } while (WaitForSingleObject(done_.get(), 10) == WAIT_TIMEOUT);
  }

  CancelSynchronousIoCall cancel_;
  ULONGLONG give_up_;
  HANDLE stop_;
  UniqueHandle done_;
  UniqueHandle writer_;
  UniqueHandle watcher_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace

bool WriteShared(HANDLE handle, std::string_view bytes, DWORD wait_milliseconds, HANDLE stop,
                 DWORD* error) {
  const ULONGLONG give_up = MonotonicMilliseconds() + wait_milliseconds;
  std::optional<WriteWatch> watch;
  if (const CancelSynchronousIoCall cancel = FindCancelSynchronousIo();
      cancel != nullptr && MayBlock(handle)) {
    watch.emplace(cancel, wait_milliseconds, stop);
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD n = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(handle, bytes.data(), n, &written, nullptr)) {
      *error = GetLastError();
      if (watch && watch->cancelled()) *error = ERROR_TIMEOUT;
      return false;
    }
    if (written > 0) {
      bytes.remove_prefix(written);
      continue;
    }
    const bool stopped = stop != nullptr && WaitForSingleObject(stop, 10) == WAIT_OBJECT_0;
    if (stopped || MonotonicMilliseconds() >= give_up) {
      *error = ERROR_TIMEOUT;
      return false;
    }
  }
  return true;
}

}  // namespace dupward
