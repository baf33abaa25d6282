// Another process for the lock tests: opens the file named by its argument as
// DupWard opens a data file and prints "lock taken" when it can lock the whole
// file at once, "lock refused" when another handle holds a lock.  Exits with
// 2 when the file cannot be opened.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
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
