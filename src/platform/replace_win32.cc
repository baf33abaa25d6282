#include "platform/replace.h"

#include <windows.h>

#include <optional>

#include "platform/dos_name.h"
#include "platform/examine_win32.h"
#include "platform/failure.h"
#include "platform/win32_handle.h"

namespace dupward {
namespace {

// A file that was just closed may still be held open for a moment by a virus
// scanner or an indexer, which keeps it from being renamed or deleted; such
// a refusal is tried again a few times, as SQLite does (about 1.4 s in all).
constexpr int kRetries = 10;
constexpr DWORD kRetryPauseMilliseconds = 25;

bool MayPass(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

// Runs `attempt` until it succeeds or fails for good; false then, with the
// error in `error`.
template <typename Attempt>
bool Retried(Attempt attempt, DWORD& error) {
  for (int tried = 0;; ++tried) {
    if (attempt()) return true;
    error = GetLastError();
    if (tried == kRetries || !MayPass(error)) return false;
    Sleep(kRetryPauseMilliseconds * static_cast<DWORD>(tried + 1));
  }
}

// The name for the system, after the checks Open makes.
std::string DiskFileName(std::string_view dos_name) {
  const std::string name(dos_name);
  // A verbatim name is a disk file's real path, as the system gave it.
  if (VerbatimPath(name)) return name;
  const std::optional<DosPath> parsed = ParseDosName(name);
  if (!parsed) throw Failure("unusable file name \"" + name + "\"");
  if (parsed->names_directory) throw Failure("\"" + name + "\" names a directory");
  if (DeviceNameOf(name)) throw Failure(name + ": not a disk file");
  return name;
}

// Opens `name` (links followed) only to ask about it: no access, sharing
// everything, so no other handle notices.
UniqueHandle OpenToAsk(const std::string& name) {
  return UniqueHandle(CreateFileA(name.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::optional<BY_HANDLE_FILE_INFORMATION> IdentityOf(std::string_view dos_name) {
  std::string name;
  try {
    name = DiskFileName(dos_name);
  } catch (const Failure&) {
    return std::nullopt;
  }
  const UniqueHandle handle = OpenToAsk(name);
  BY_HANDLE_FILE_INFORMATION info;
  if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  return info;
}

}  // namespace

void RenameOverOnSystem(std::string_view from, std::string_view to) {
  const std::string from_name = DiskFileName(from);
  const std::string to_name = DiskFileName(to);
  DWORD error = 0;
  if (!Retried(
          [&] {
            return MoveFileExA(from_name.c_str(), to_name.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
          },
          error)) {
    ThrowWindowsFailure("cannot rename " + from_name + " to " + to_name, error);
  }
}

void RemoveOnSystem(std::string_view dos_name) {
  const std::string name = DiskFileName(dos_name);
  DWORD error = 0;
  if (!Retried([&] { return DeleteFileA(name.c_str()) != 0; }, error) &&
      error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    ThrowWindowsFailure("cannot remove " + name, error);
  }
}

// NTFS logs a name change with the file's own metadata; there is no folder
// to flush.
void SyncFolderOnSystem(std::string_view) {}

bool ExistsOnSystem(std::string_view dos_name) {
  const std::string name(dos_name);
  if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

bool SameFileOnSystem(std::string_view a, std::string_view b) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> first = IdentityOf(a);
  const std::optional<BY_HANDLE_FILE_INFORMATION> second = IdentityOf(b);
  return first && second && first->dwVolumeSerialNumber == second->dwVolumeSerialNumber &&
         first->nFileIndexHigh == second->nFileIndexHigh &&
         first->nFileIndexLow == second->nFileIndexLow;
}

}  // namespace dupward
