// Writing to a handle shared with other programs, such as standard output,
// within a time limit, without changing the handle.
#pragma once

#include <windows.h>

#include <string_view>

namespace dupward {

// How often a wait of WriteShared looks again.
inline constexpr DWORD kWriteSliceMilliseconds = 100;
// How long a write that blocks may take when it may not wait: one that does
// not block is done long before.
inline constexpr DWORD kLeastWriteMilliseconds = 10;

// Writes every byte of `bytes` to `handle` through WriteFile, so a file or
// pipe gets them exactly: no text-mode translation of line ends.  A write
// that takes nothing is given up once `wait_milliseconds` have passed (but
// no sooner than kLeastWriteMilliseconds), or once the event `stop` is
// signalled (looked at every slice); the error is then ERROR_TIMEOUT.
//
// A pipe that another program sharing it has put in non-blocking mode
// (PIPE_NOWAIT) takes nothing while it is full, and cannot be waited on:
// the wait goes in short sleeps with a fresh write after each.  A pipe or
// device that blocks is watched from a second thread, which cancels the
// write with CancelSynchronousIo; that call came with Windows Vista, and
// where the system lacks it (Windows XP) such a write blocks until its
// reader takes the bytes.  Nothing cancels a write to a console.
bool WriteShared(HANDLE handle, std::string_view bytes, DWORD wait_milliseconds, HANDLE stop,
                 DWORD* error);

}  // namespace dupward
