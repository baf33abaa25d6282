#include "platform/lock_win32.h"

#include <algorithm>

#include "platform/env.h"
#include "platform/failure.h"
#include "platform/win32_handle.h"

namespace dupward {
namespace {

// Tries once to lock the whole file; false when another handle holds a lock
// on it.
bool TryLock(HANDLE file, const std::string& name) {
  OVERLAPPED whole_file{};
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                 &whole_file)) {
    return true;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_LOCK_VIOLATION) ThrowWindowsFailure("cannot lock " + name, error);
  return false;
}

}  // namespace

void WaitFor(const std::string& what, ULONGLONG start, HANDLE stop_waiting, HANDLE wake,
             const std::function<bool()>& attempt, WaitPauses pauses) {
  HANDLE events[2];
  DWORD count = 0;
  // Listed first, so a termination request wins over a wake that comes with
  // it.
  if (stop_waiting != nullptr) events[count++] = stop_waiting;
  if (wake != nullptr) events[count++] = wake;
  DWORD pause = pauses.first;
  while (!attempt()) {
    // Sleep() is coarse on Windows, so the wait is measured, not summed.
    if (MonotonicMilliseconds() - start >= static_cast<ULONGLONG>(kLockWaitMilliseconds)) {
      throw Failure("gave up waiting for " + what);
    }
    const DWORD woken =
        count == 0 ? WAIT_TIMEOUT : WaitForMultipleObjects(count, events, FALSE, pause);
    if (stop_waiting != nullptr && woken == WAIT_OBJECT_0) {
      throw Failure("gave up waiting for " + what + ": asked to end");
    }
    // Without events to wait for, or when the system refuses them, the
    // pause is slept; a wake it refuses is not asked for again.
    if (count == 0 || woken == WAIT_FAILED) Sleep(pause);
    if (woken == WAIT_FAILED && wake != nullptr) count = stop_waiting != nullptr ? 1 : 0;
    pause = std::min(pause * 2, std::max(pauses.longest, pauses.first));
  }
}

std::optional<FileNumbers> NumbersOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return FileNumbers{info.dwVolumeSerialNumber,
                     (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                     info.nNumberOfLinks};
}

std::string LockWakeName(HANDLE file) {
  const std::optional<FileNumbers> numbers = NumbersOf(file);
  if (!numbers) return {};
  // Local\: the nodes of one session, which is where a BBS runs its nodes;
  // a node elsewhere is found by the tries.
  return "Local\\DupWard lock " + std::to_string(numbers->volume) + " " +
         std::to_string(numbers->index);
}

void LockFile(HANDLE file, const std::string& name, ULONGLONG start, HANDLE stop_waiting,
              WaitPauses pauses) {
  if (TryLock(file, name)) return;
  // The event is open before the next try, so a release that comes after
  // that try finds it and wakes this node.  An auto-reset event wakes one
  // waiter a release, the one that gets the lock.  The wake is a hint: a
  // wake with the lock still held (a release another node was quicker to
  // take) is only one more try, and an event that cannot be had leaves the
  // pauses.  No security attributes: the handle is not inherited.
  const std::string wake_name = LockWakeName(file);
  const UniqueHandle wake(
      wake_name.empty() ? nullptr : CreateEventA(nullptr, FALSE, FALSE, wake_name.c_str()));
  WaitFor(
      "the lock on " + name, start, stop_waiting, wake.valid() ? wake.get() : nullptr,
      [&] { return TryLock(file, name); }, pauses);
}

void UnlockFile(HANDLE file) {
  OVERLAPPED whole_file{};
  UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole_file);
  // Only a node that waits has the event: without one there is none to set.
  const std::string wake_name = LockWakeName(file);
  if (wake_name.empty()) return;
  const UniqueHandle wake(OpenEventA(EVENT_MODIFY_STATE, FALSE, wake_name.c_str()));
  if (wake.valid()) SetEvent(wake.get());
}

}  // namespace dupward
