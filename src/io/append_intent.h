// An entry on its way into a text file leaves a note of itself first, so
// that one a power cut tore is taken back whole by the next run that takes
// the file's lock.  A disk may keep any of the sectors written since the
// last sync, in any order, and the length old or new: a torn entry may read
// as half a record, or as a run of zeros with its last bytes after them.
// The note (the intent) holds where the entry goes, the file's length and
// the bytes it covers there, and the entry's bytes, and is synced before the
// entry is written.  It lives beside the file: for DUPWARD.DAT the
// extension "$DA" (DUPWARD.$DA), for JOKER.LST JOKER.$LS: "$" and the first
// two letters of the file's own extension.  It is kept and written over
// by the next entry, so its name is stored once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// The name of the intent of the file named `real_name` (File::RealName).
std::string IntentName(std::string_view real_name);
// True when the last part of `name` is spelt as IntentName spells one.
bool IsIntentName(std::string_view name);

// Writes the intent of `entry` about to be written at `start` of `file`
// (open, locked, `size` bytes long, `covered` its bytes from `start` that
// the entry will cover), and syncs it.  Where the intent cannot be made
// because nothing may be created in its folder, the entry goes without one,
// as it did before there were intents.  Throws Failure when it cannot be
// written or stored; the entry is then not to be written.
void WriteIntent(Env& env, File& file, uint64_t start, uint64_t size, std::string_view covered,
                 std::string_view entry);

// True when `file` (its lock held) ends in an entry that a cut tore, as
// its intent says.  A file that holds anything but the states a cut append
// leaves (it was edited, rewritten or replaced since) has none.  Reads the
// intent and the file; changes nothing.  Throws Failure when the file
// cannot be read.
bool HasTornEntry(Env& env, File& file);

// Run by whoever takes `file`'s lock (open for writing) before it reads or
// appends: takes a torn entry back (HasTornEntry), so the file is as it was
// before it, and syncs the file.  Returns true when it took one back.
// Throws Failure when the file cannot be read or put back.
bool SettleIntent(Env& env, File& file);

// Removes the intent of `file`, stored, before a rewrite of it changes the
// place an intent names: no intent may outlive the bytes it was made for.
void VoidIntent(Env& env, File& file);

}  // namespace dupward
