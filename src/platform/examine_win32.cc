/*
 * Finds out what a Windows name stands for without opening it. ExamineWindowsName checks the
 * spelling, expands the name to a full path and then decides by that path: the device namespace
 * goes to DescribeDevice, and the rest is judged by drive and file attributes. The order matters,
 * because a device path also begins like a share and would be mistaken for one further down. Each
 * outcome returns early with the NameInfo filled as far as it is known, and info.problem holds the
 * text when the name cannot be examined.
 */
#include "platform/examine_win32.h"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/dos_name.h"
#include "platform/win32_handle.h"

namespace dupward {
namespace {

constexpr char kDeviceNamespace[] = "\\\\.\\";

// The system's full path for `name`, or nothing with `error` set.
std::optional<std::string> FullPathOf(const std::string& name, DWORD* error) {
  std::string full(MAX_PATH, '\0');
  for (;;) {
    // The result has two meanings: the length without the final NUL when the path fitted, or the
    // size needed with the NUL when it did not. A path of 300 characters first returns 301, the
    // buffer grows to 301, and the next round returns 300, which is smaller and ends the loop. A
    // loop also copes with a current directory that changes between the calls.
    const DWORD length =
        GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) {
      *error = GetLastError();
      return std::nullopt;
    }
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);
  }
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualIgnoringAsciiCase(text.substr(0, start.size()), start);
}

// The root of a full path, which always exists when its drive or share does:
// "C:\" or "\\server\share\"; empty when there is none.
size_t RootLength(const std::string& full) {
  // "C:\dir\f" gives 3. "\\srv\share\f" gives 12, the length of "\\srv\share\"; without anything
  // after the share the whole length is returned, and a server without a share gives 0.
  if (full.size() >= 3 && full[1] == ':' && full[2] == '\\') return 3;
  if (full.starts_with("\\\\")) {
    const size_t share = full.find('\\', 2);
    if (share == std::string::npos) return 0;
    const size_t end = full.find('\\', share + 1);
    return end == std::string::npos ? full.size() : end + 1;
  }
  return 0;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The first folder on the way to `full` that is missing or is not a folder;
// empty when every one is there.
std::string MissingFolderOf(const std::string& full) {
  const size_t root = RootLength(full);
  if (root == 0) return "";
  // The search starts behind the root, so the root itself is not tested. For "C:\a\b\f" it tests
  // "C:\a" and "C:\a\b" but not the file at the end.
  for (size_t slash = full.find('\\', root); slash != std::string::npos;
       slash = full.find('\\', slash + 1)) {
    const std::string folder = full.substr(0, slash);
    if (!IsFolder(folder)) return folder;
  }
  return "";
}

// `device` comes without the "\\.\" prefix, the form QueryDosDevice expects.
void DescribeDevice(NameInfo& info, const std::string& device) {
  if (StartsWithIgnoringCase(device, "pipe\\")) {
    // Looking a pipe up would connect to it.
    info.kind = NameInfo::Kind::kFifo;
  } else {
    char target[1024];
    // A target too long for the buffer still proves that the device exists, so that error does not
    // count as missing. The text in `target` itself is not used.
    if (QueryDosDeviceA(device.c_str(), target, sizeof target) == 0 &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      info.kind = NameInfo::Kind::kMissing;
      return;
    }
    info.kind = NameInfo::Kind::kCharacterDevice;
  }
  // Whether it may be opened only opening tells.
  info.readable = info.writable = true;
}

// The file system of the drive or share `full` lies on: GetDriveType says
// whether it is a network share, GetVolumeInformation what it is formatted
// with (for a share, as the server reports it).
void DescribeFileSystem(NameInfo& info, const std::string& full) {
  const size_t root_length = RootLength(full);
  if (root_length == 0) return;
  std::string root = full.substr(0, root_length);
  // GetVolumeInformation wants a root that ends in a backslash, which RootLength leaves off for a
  // bare "\\srv\share".
  if (!root.ends_with("\\")) root += '\\';
  char name[MAX_PATH + 1] = "";
  if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name,
                             sizeof name)) {
    // A failed query, as with an empty drive, leaves the name blank but does not stop the drive
    // type from being reported.
    name[0] = '\0';
  }
  FileSystemInfo& file_system = info.file_system;
  file_system.name = name;
  switch (GetDriveTypeA(root.c_str())) {
    case DRIVE_FIXED:
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM:
      file_system.kind = FileSystemInfo::Kind::kLocalDisk;
      break;
    case DRIVE_RAMDISK:
      file_system.kind = FileSystemInfo::Kind::kMemory;
      break;
    case DRIVE_REMOTE:
      file_system.kind = FileSystemInfo::Kind::kNetwork;
      // Gives "SMB/CIFS, NTFS" when the server names its format and plain "SMB/CIFS" when it does
      // not.
      file_system.name = std::string("SMB/CIFS") + (name[0] != '\0' ? ", " : "") + name;
      break;
    default:
      break;
  }
}

bool IsProgramName(const std::string& path) {
  // Searching for the backslash as well keeps a dot in a folder name from counting: in
  // "C:\a.exe\f" the last hit is the backslash, so there is no extension.
  const size_t dot = path.find_last_of(".\\");
  if (dot == std::string::npos || path[dot] != '.') return false;
  const std::string_view extension = std::string_view(path).substr(dot);
  return EqualIgnoringAsciiCase(extension, ".EXE") || EqualIgnoringAsciiCase(extension, ".COM");
}

}  // namespace

// Expands the name first, so whatever the system maps into the device namespace is recognised:
// "\\.\COM1" gives "COM1". A name that cannot be expanded counts as no device, and its error is
// dropped.
std::optional<std::string> DeviceNameOf(const std::string& name) {
  DWORD error = 0;
  const std::optional<std::string> full = FullPathOf(name, &error);
  if (!full || !full->starts_with(kDeviceNamespace)) return std::nullopt;
  return full->substr(sizeof kDeviceNamespace - 1);
}

NameInfo ExamineWindowsName(std::string_view name_view, NameSyntax syntax) {
  NameInfo info;
  const std::string name(name_view);
  // The parse only decides whether a DOS name is acceptable; the path examined below is the name
  // as given. Verbatim paths skip the parse and are checked for emptiness alone.
  if (syntax == NameSyntax::kDos && !VerbatimPath(name)) {
    const std::optional<DosPath> dos = ParseDosName(name);
    if (!dos) {
      info.problem = "unusable file name \"" + name + "\"";
      return info;
    }
    if (dos->names_directory) {
      info.problem = "\"" + name + "\" names a directory";
      return info;
    }
  } else if (name.empty()) {
    info.problem = "an empty path";
    return info;
  }
  info.path = name;
  DWORD error = 0;
  const std::optional<std::string> full = FullPathOf(name, &error);
  if (!full) {
    info.problem = "cannot examine " + name + ": " + SystemErrorText(error);
    return info;
  }
  info.full_path = *full;
  if (full->starts_with(kDeviceNamespace)) {
    DescribeDevice(info, full->substr(sizeof kDeviceNamespace - 1));
    return info;
  }
  // The size test comes first because the indexing and substr(0, 3) rely on it. Share paths have a
  // backslash in second place and pass by.
  if (full->size() >= 3 && (*full)[1] == ':' &&
      GetDriveTypeA(full->substr(0, 3).c_str()) == DRIVE_NO_ROOT_DIR) {
    info.problem = "there is no drive " + full->substr(0, 2);
    return info;
  }

  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(full->c_str(), GetFileExInfoStandard, &data)) {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      info.kind = NameInfo::Kind::kDirectory;
      info.readable = info.writable = true;
      return info;
    }
    info.kind = NameInfo::Kind::kFile;
    info.readable = true;
    info.writable = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    info.permissions = info.writable ? "" : "read-only";
    // Windows refuses to delete a file marked read-only, so removal follows the same attribute.
    info.removable = info.writable;
    info.executable = IsProgramName(*full);
    DescribeFileSystem(info, *full);
    return info;
  }
  // Read before anything else calls the system, which could overwrite it.
  error = GetLastError();
  // The folder is there and only the last part is missing, so the file system can still be
  // described from the root of the path.
  if (error == ERROR_FILE_NOT_FOUND) {
    info.writable = true;
    DescribeFileSystem(info, *full);
    return info;
  }
  // Here a folder on the way is missing, and the walk finds which: with no "b" in "C:\a",
  // "C:\a\b\f" reports "C:\a\b".
  if (error == ERROR_PATH_NOT_FOUND) {
    info.missing_folder = MissingFolderOf(*full);
    return info;
  }
  info.problem = "cannot examine " + name + ": " + SystemErrorText(error);
  return info;
}

}  // namespace dupward
