// The search of what was appended to DUPWARD.DAT since a search of it made
// before its lock was taken.  A node may search the file while others
// append to it, and then, under the lock, look only at the bytes appended
// since, where the file's history (io/append_intent.h) shows that nothing
// else changed it: the lock is then held for those bytes, not for the
// whole file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "phonedb/phone_scan.h"
#include "platform/env.h"

namespace dupward {

// The answer SearchForNumber would give for `file` now, given that its
// bytes before `from` are as they were when a search of the file found no
// line holding `upper_number`, and that its text went on past `from` then
// (no Ctrl-Z before it).  Nothing when this cannot tell more cheaply than a
// whole search would: `from` is not where a line begins (the text before
// it does not end with a line end), a line after it holds the number (the
// whole search then finds it and where), or the number is empty.  Reads
// the bytes from `from` on, and those before it back to the last that is
// neither CR, LF nor NUL (RoleBefore).  Throws Failure when the file cannot
// be read.
std::optional<NumberSearch> SearchAppended(File& file, uint64_t from,
                                           std::string_view upper_number);

}  // namespace dupward
