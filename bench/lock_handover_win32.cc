// Measures, on Windows, how soon a node waiting for DUPWARD.DAT's lock takes
// it once its holder lets go: this process holds the lock on FILE through the
// door's own File, a copy of this program started as a child waits for it
// through the door's own lock wait, and the time from the release to the
// child's taking it is noted, ROUNDS times (default 20) after holds of 30 to
// 60 ms.  Prints "handover MS MS MS" (least, median, most).  Not a test.
//
//   dupward_lock_handover FILE [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/env.h"

namespace {

constexpr char kWaitArgument[] = "--wait";

LONGLONG Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

bool WriteAll(HANDLE to, const void* data, DWORD n) {
  DWORD written = 0;
  return WriteFile(to, data, n, &written, nullptr) && written == n;
}

bool ReadAll(HANDLE from, void* data, DWORD n) {
  char* at = static_cast<char*>(data);
  while (n > 0) {
    DWORD got = 0;
    if (!ReadFile(from, at, n, &got, nullptr) || got == 0) return false;
    at += got;
    n -= got;
  }
  return true;
}

// The child: opens FILE, says it is ready ("R"), waits for the lock and
// writes the moment it took it.
int Wait(const char* name) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  try {
    const auto env = dupward::NewSystemEnv();
    auto file = env->Open(name, dupward::OpenMode::kReadWrite);
    if (!WriteAll(out, "R", 1)) return 1;
    file->Lock();
    const LONGLONG at = Ticks();
    if (!WriteAll(out, &at, sizeof at)) return 1;
    file->Close();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "dupward_lock_handover: %s\n", failure.what());
    return 1;
  }
  return 0;
}

// Starts this program as the waiting child, its standard output into the
// returned pipe's read end.
bool StartWaiter(const char* name, PROCESS_INFORMATION& process, HANDLE& from_child) {
  char self[MAX_PATH];
  if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return false;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE to_child = nullptr;
  if (!CreatePipe(&from_child, &to_child, &inherited, 0)) return false;
  SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = to_child;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string command = "\"";
  command += self;
  command += "\" ";
  command += kWaitArgument;
  command += " \"";
  command += name;
  command += "\"";
  const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(to_child);
  return started;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == kWaitArgument) return Wait(argv[2]);
  if (argc < 2) {
    std::fprintf(stderr, "usage: dupward_lock_handover FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 20;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> handovers;
  try {
    const auto env = dupward::NewSystemEnv();
    for (int round = 0; round < rounds; ++round) {
      auto holder = env->Open(argv[1], dupward::OpenMode::kReadWrite);
      holder->Lock();
      PROCESS_INFORMATION child{};
      HANDLE from_child = nullptr;
      if (!StartWaiter(argv[1], child, from_child)) {
        std::fprintf(stderr, "dupward_lock_handover: cannot start the waiter (%lu)\n",
                     GetLastError());
        return 2;
      }
      char ready = 0;
      bool read_it = ReadAll(from_child, &ready, 1) && ready == 'R';
      // The waiter is in its lock wait by the end of the hold.
      Sleep(static_cast<DWORD>(30 + round * 30 / rounds));
      const LONGLONG released = Ticks();
      holder->Close();
      LONGLONG at = 0;
      read_it = read_it && ReadAll(from_child, &at, sizeof at);
      WaitForSingleObject(child.hProcess, INFINITE);
      DWORD status = 1;
      GetExitCodeProcess(child.hProcess, &status);
      CloseHandle(child.hProcess);
      CloseHandle(child.hThread);
      CloseHandle(from_child);
      if (!read_it || status != 0) return 1;
      handovers.push_back(static_cast<double>(at - released) * 1000.0 /
                          static_cast<double>(frequency.QuadPart));
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "dupward_lock_handover: %s\n", failure.what());
    return 2;
  }
  std::sort(handovers.begin(), handovers.end());
  std::printf("handover %.3f %.3f %.3f\n", handovers.front(), handovers[handovers.size() / 2],
              handovers.back());
  return 0;
}
