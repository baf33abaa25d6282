// Another process for the lock tests.
//
//   dupward_lock_probe FILE
// opens FILE as DupWard opens a data file and prints "lock taken" when it
// can lock the whole file at once, "lock refused" when another handle holds a
// lock.
//
//   dupward_lock_probe FILE hold HELD RELEASE
// takes FILE's lock through the door's own File, signals the event named
// HELD, waits until the event named RELEASE is signalled and lets go as the
// door does.
//
// Exits with 2 when the file cannot be opened or the events cannot be had.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "platform/env.h"

namespace {

int Hold(const char* name, const char* held_name, const char* release_name) {
  const HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, held_name);
  const HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, release_name);
  if (held == nullptr || release == nullptr) return 2;
  try {
    const auto env = dupward::NewSystemEnv();
    auto file = env->Open(name, dupward::OpenMode::kReadWrite);
    file->Lock();
    SetEvent(held);
    WaitForSingleObject(release, INFINITE);
    file->Close();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 2;
  }
  CloseHandle(held);
  CloseHandle(release);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[2]) == "hold") return Hold(argv[1], argv[3], argv[4]);
  if (argc != 2) return 2;
  const HANDLE file =
      CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  OVERLAPPED whole_file{};
  const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                 MAXDWORD, MAXDWORD, &whole_file);
  std::fputs(locked ? "lock taken\n" : "lock refused\n", stdout);
  std::fflush(stdout);
  CloseHandle(file);
  return 0;
}
