// The lock that DupWard nodes take turns through on Windows, and the waits
// for it and for a file another program holds open.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dupward {

// How long a wait pauses between two tries: the first pause, doubled after
// each miss up to the longest.
struct WaitPauses {
  DWORD first = 1;
  DWORD longest = 32;
};

// Makes `attempt` until it returns true, pausing after each miss as `pauses`
// says, as long as the wait counted from `start` lasts (kLockWaitMilliseconds);
// a termination request (`stop_waiting`, may be null) ends it too.  A pause
// ends early when the event `wake` (may be null) is signalled, and the next
// try follows at once.  Throws Failure saying it gave up waiting for `what`.
void WaitFor(const std::string& what, ULONGLONG start, HANDLE stop_waiting, HANDLE wake,
             const std::function<bool()>& attempt, WaitPauses pauses = {});

// The volume serial number and file index of an open file, which tell it from
// every other file on this machine; nothing where the system does not say.
struct FileNumbers {
  DWORD volume = 0;
  uint64_t index = 0;
  DWORD links = 0;
};
std::optional<FileNumbers> NumbersOf(HANDLE file);

// The name of the event by which the node that lets go of `file`'s lock
// wakes one node waiting for it ("Local\DupWard lock <volume> <index>"), or
// empty where the file's numbers cannot be told.
std::string LockWakeName(HANDLE file);

// Takes the exclusive lock on the open file `file` (named `name` in
// failures) for this handle, waiting for another holder as WaitFor does.
// A node that lets go through UnlockFile wakes a waiter at once; a holder
// that does not (an older DupWard, a node in another session or on another
// machine) is still found by the tries after each pause.
void LockFile(HANDLE file, const std::string& name, ULONGLONG start, HANDLE stop_waiting,
              WaitPauses pauses = {});

// Releases the lock LockFile took and wakes one node waiting for it.  Never
// fails: the system releases the lock of a closed handle anyway.
void UnlockFile(HANDLE file);

}  // namespace dupward
