#include "platform/file_win32.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/dos_name.h"
#include "platform/examine_win32.h"
#include "platform/failure.h"
#include "platform/lock_win32.h"
#include "platform/real_name_win32.h"
#include "platform/win32_handle.h"

namespace dupward {
namespace {

// Largest single ReadFile or WriteFile.
constexpr size_t kMaxTransfer = 1 << 30;

class WindowsFile final : public File {
 public:
  // `waited`: the milliseconds the open already waited, which the first
  // lock's wait counts as its own.
  WindowsFile(UniqueHandle handle, std::string name, HANDLE stop_waiting, ULONGLONG waited)
      : handle_(std::move(handle)),
        name_(std::move(name)),
        stop_waiting_(stop_waiting),
        waited_(waited) {}

  ~WindowsFile() override {
    // The system releases the locks of a closed handle only in its own time,
    // so they are given back first.
    if (locked_) Unlock();
  }

  size_t Read(char* buffer, size_t n) override {
    DWORD got = 0;
    if (!ReadFile(handle_.get(), buffer, static_cast<DWORD>(std::min(n, kMaxTransfer)), &got,
                  nullptr)) {
      ThrowWindowsFailure("cannot read " + name_, GetLastError());
    }
    return got;
  }

  void Write(const char* data, size_t n) override {
    while (n > 0) {
      DWORD written = 0;
      if (!WriteFile(handle_.get(), data, static_cast<DWORD>(std::min(n, kMaxTransfer)), &written,
                     nullptr)) {
        ThrowWindowsFailure("cannot write " + name_, GetLastError());
      }
      if (written == 0) ThrowWindowsFailure("cannot write " + name_, ERROR_WRITE_FAULT);
      data += written;
      n -= written;
    }
  }

  void Sync() override {
    if (!FlushFileBuffers(handle_.get())) {
      ThrowWindowsFailure("cannot store " + name_, GetLastError());
    }
  }

  std::string RealName() override { return RealNameOfOpenFile(handle_.get(), name_); }

  FileIdentity Identity() override {
    const std::optional<FileNumbers> numbers = NumbersOf(handle_.get());
    if (!numbers) return {};
    return {std::to_string(numbers->volume), std::to_string(numbers->index), numbers->links};
  }

  // No Stamp(): Windows promises a file's times only once the handle that
  // wrote is closed, and lets any program keep its writes from moving them
  // (SetFileTime with 0xFFFFFFFF), so no look at the file tells that nothing
  // was written since the last one.  Without it the door searches the file
  // under the lock, which is also why the lock can stay on the whole file.

  uint64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_.get(), &size)) {
      ThrowWindowsFailure("cannot examine " + name_, GetLastError());
    }
    return static_cast<uint64_t>(size.QuadPart);
  }

  void Seek(uint64_t offset) override { MoveTo(offset, "cannot position in "); }

  // Moves the end of the file, and the position back to where it was.
  void Truncate(uint64_t size) override {
    LARGE_INTEGER here;
    if (!SetFilePointerEx(handle_.get(), LARGE_INTEGER{}, &here, FILE_CURRENT)) {
      ThrowWindowsFailure("cannot truncate " + name_, GetLastError());
    }
    MoveTo(size, "cannot truncate ");
    if (!SetEndOfFile(handle_.get())) {
      ThrowWindowsFailure("cannot truncate " + name_, GetLastError());
    }
    MoveTo(static_cast<uint64_t>(here.QuadPart), "cannot truncate ");
  }

  void Lock() override {
    const ULONGLONG start = MonotonicMilliseconds() - waited_;
    waited_ = 0;
    LockFile(handle_.get(), name_, start, stop_waiting_);
    locked_ = true;
  }

  void Close() override {
    if (locked_) Unlock();
    handle_.Close(name_);
  }

 private:
  void MoveTo(uint64_t offset, const char* what) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN)) {
      ThrowWindowsFailure(what + name_, GetLastError());
    }
  }

  void Unlock() {
    locked_ = false;
    UnlockFile(handle_.get());
  }

  UniqueHandle handle_;
  std::string name_;
  HANDLE stop_waiting_;
  ULONGLONG waited_;
  bool locked_ = false;
};

bool IsDirectory(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::unique_ptr<File> OpenWindowsFile(std::string_view dos_name, OpenMode mode,
                                      HANDLE stop_waiting) {
  const std::string name(dos_name);
  // A verbatim name is a disk file's real path, as the system gave it.
  if (!VerbatimPath(name)) {
    const std::optional<DosPath> parsed = ParseDosName(name);
    if (!parsed) throw Failure("unusable file name \"" + name + "\"");
    if (parsed->names_directory) throw Failure("\"" + name + "\" names a directory");

    // A device is refused before it is opened, as opening one does something
    // (a serial port raises its modem lines), and once more after, by what
    // the handle turns out to be.
    if (DeviceNameOf(name)) throw Failure("cannot open " + name + ": not a disk file");
  }

  const bool writing = mode == OpenMode::kReadWrite;
  // No security attributes: the handle is not inherited.
  auto open = [&] {
    return CreateFileA(name.c_str(), GENERIC_READ | (writing ? GENERIC_WRITE : 0),
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       writing ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  // A program that holds the file open without sharing it (a backup tool,
  // an editor) holds it as another node holds its lock, and is waited for
  // the same way: within the lock's wait, which the wait here counts
  // against, and only until a termination request arrives.
  const ULONGLONG start = MonotonicMilliseconds();
  UniqueHandle handle;
  DWORD open_error = ERROR_SUCCESS;
  // Nothing wakes this wait: such a program does not tell when it closes.
  WaitFor(name + ", which another program holds open without sharing it", start, stop_waiting,
          nullptr, [&] {
            const HANDLE opened = open();
            open_error = opened == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
            handle.Reset(opened);
            return open_error != ERROR_SHARING_VIOLATION;
          });
  SetLastError(open_error);
  // A share may answer a create with "exists" when another machine created
  // the file at the same moment; it is there now, so a second open finds it.
  if (!handle.valid() && writing) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) handle.Reset(open());
  }
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && IsDirectory(name)) throw Failure(name + " is a directory");
    ThrowWindowsFailure("cannot open " + name, error);
  }
  // Device names (NUL, CON, COM1, ...) stand for devices in any folder, and
  // a link or a name changed meanwhile may lead to one too; a stage must
  // never write its records to one.
  if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
    throw Failure("cannot open " + name + ": not a disk file");
  }
  return std::make_unique<WindowsFile>(std::move(handle), name, stop_waiting,
                                       MonotonicMilliseconds() - start);
}

}  // namespace dupward
