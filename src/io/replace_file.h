// Files written anew instead of in place: the new bytes go to a file of
// their own, which replaces the old one in one step once it is whole and
// stored, so that the name holds the old file or the whole new one at every
// moment, whatever stops the program or the machine.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// The DOS name `name` with the extension of its last part (from its first
// dot on) made `extension`: "DUPWARD.JNL" for "DUPWARD.DAT" and "JNL".
std::string WithExtension(std::string_view name, std::string_view extension);

// The name a file goes by on its way into the place of the DOS name `name`
// (or out of it): the same folder and the extension $$$, as DOS programs
// name their temporary files ("DUPWARD.$$$" for "DUPWARD.BAK").
inline std::string TemporaryName(std::string_view name) { return WithExtension(name, "$$$"); }

// Writes the file `name` anew: `write` writes the new file, from its start,
// under TemporaryName(name); the file is then synced and renamed over `name`
// (Env::RenameOver), so a `name` that is a link is replaced, not written
// through.  A temporary file an earlier run left behind is removed first.
// On failure the temporary file is removed as far as that can be done, the
// old `name` is as it was, and Failure is thrown.
void ReplaceFile(Env& env, std::string_view name, const std::function<void(File&)>& write);

}  // namespace dupward
