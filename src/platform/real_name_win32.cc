#include "platform/real_name_win32.h"

#include <windows.h>

#include <string>

#include "platform/dos_name.h"

namespace dupward {
namespace {

using GetFinalPathNameByHandleAFunction = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);

GetFinalPathNameByHandleAFunction FindGetFinalPathName() {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<GetFinalPathNameByHandleAFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "GetFinalPathNameByHandleA")));
}

// "\\?\C:\BBS\DUPWARD.DAT" as "C:\BBS\DUPWARD.DAT", "\\?\UNC\HOST\SHARE\X"
// as "\\HOST\SHARE\X".
std::string WithoutLongPathPrefix(const std::string& path) {
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

std::string RealNameOfOpenFile(HANDLE handle, const std::string& name) {
  static const GetFinalPathNameByHandleAFunction get_final_path_name = FindGetFinalPathName();
  if (get_final_path_name == nullptr) return name;
  // Asked of every file, not only of a reparse point: a link the system
  // follows without showing one (Wine's view of a POSIX symbolic link) is
  // found too.
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        get_final_path_name(handle, path.data(), static_cast<DWORD>(path.size()), 0);
    if (length == 0) return name;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length);
  }
  const std::string real = WithoutLongPathPrefix(path);
  // No link: the name it was opened by, as the caller spelt it.
  std::string full(MAX_PATH, '\0');
  const DWORD full_length =
      GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (full_length > 0 && full_length < full.size()) {
    full.resize(full_length);
    if (EqualIgnoringAsciiCase(full, real)) return name;
  }
  if (IsUsableDosName(real)) return real;
  // A path no DOS name can spell is still where the file is: the system's
  // own spelling of it, which the file functions take as it is.
  return path.starts_with(kVerbatimPrefix) ? path : name;
}

}  // namespace dupward
