// Where doscmd sends echoed text: serial devices (or whatever a sysop put in
// their place) and files by DOS name.  Both give up on a write that does not
// complete in time, so a dead line never holds a BBS node.
#pragma once

#include <string>
#include <string_view>

namespace dupward::doscmd {

// How long one echo may take to reach its target before it is given up.
inline constexpr int kEchoWriteLimitMilliseconds = 5000;

// Writes `bytes` to the existing device at the POSIX path `path`.  The path is
// never created and never truncated: a missing one is a failure, so a typo
// cannot leave a stray file where a port was meant, and a capture file gets
// the bytes at its end.  The device is opened write-only without becoming the
// controlling terminal and without waiting for carrier; its line settings are
// left as they are.  Throws Failure when the path cannot be opened or the
// bytes are not all written within `limit_milliseconds`.
void WriteToDevice(const std::string& path, std::string_view bytes,
                   int limit_milliseconds = kEchoWriteLimitMilliseconds);

enum class FileRedirection {
  // ">>": a missing file is created; the bytes go after its last byte, or in
  // place of it when that byte is a Ctrl-Z end-of-file mark.
  kAppend,
  // ">": a missing file is created, an existing one emptied first.
  kReplace,
};

// Writes `bytes` to the file that the DOS name `name` stands for, holding an
// exclusive lock on it meanwhile.  Throws Failure for an unusable name, a file
// that cannot be opened or created, or bytes not all written within
// `limit_milliseconds`.
void WriteToDosFile(std::string_view name, std::string_view bytes, FileRedirection how,
                    int limit_milliseconds = kEchoWriteLimitMilliseconds);

}  // namespace dupward::doscmd
