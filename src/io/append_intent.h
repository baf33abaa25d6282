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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/stored_bytes.h"
#include "platform/env.h"

namespace dupward {

// The name of the intent of the file named `real_name` (File::RealName).
std::string IntentName(std::string_view real_name);
// True when the last part of `name` is spelt as IntentName spells one.
bool IsIntentName(std::string_view name);

// An append in an intent's history.
struct AppendRecord {
  FileStamp before;
  uint64_t start = 0;
  std::optional<FileStamp> after;  // once it was stored
};

// The intent of one file whose lock is held, looked up and read at most
// once and opened at most once however often it is used: on a network
// mount each look-up by name is a round trip to a server, and a call
// settles and then appends under one lock.  It must not outlive the file.
// After the file is rewritten by other means (a journal settled), make a
// new one: what it read is then out of date.
class IntentNote {
 public:
  // The intent of `file` (File::RealName), open and locked.  Opens nothing
  // yet; the intent is opened as `look_up` says when it is first needed
  // (kRead where the file is only read), and fails the use that needs it
  // when it is there and cannot be opened so.
  IntentNote(Env& env, File& file, BesideMode look_up = BesideMode::kReadWrite);
  ~IntentNote();
  IntentNote(const IntentNote&) = delete;
  IntentNote& operator=(const IntentNote&) = delete;

  // True when `file` ends in an entry that a cut tore, as its intent says.
  // A file that holds anything but the states a cut append leaves (it was
  // edited, rewritten or replaced since) has none.  Reads the intent and
  // the file; changes nothing.  Throws Failure when the file cannot be
  // read.
  bool HasTornEntry();

  // Run by whoever takes the file's lock (open for writing) before it reads
  // or appends: takes a torn entry back (HasTornEntry), so the file is as
  // it was before it, and syncs the file.  Returns true when it took one
  // back.  Throws Failure when the file cannot be read or put back.
  bool Settle();

  // Writes the intent of `entry` about to be written at `start` of the file
  // (`size` bytes long, `covered` its bytes from `start` that the entry will
  // cover), and syncs it.  Where the intent cannot be made because nothing
  // may be created in its folder, the entry goes without one, as it did
  // before there were intents.  Throws Failure when it cannot be written or
  // stored; the entry is then not to be written.
  // With `before`, the file's stamp (File::Stamp) as it is, the intent
  // also keeps the append in its history; RecordStored then completes it.
  void Write(uint64_t start, uint64_t size, std::string_view covered, std::string_view entry,
             const std::optional<FileStamp>& before = std::nullopt);

  // Once the entry that Write announced has been stored: records the
  // file's stamp `after` it in the history, and closes the intent.  Never
  // fails: the entry is stored, and a history it could not complete only
  // makes the next run that searched the file before taking the lock
  // search it again under the lock.
  void RecordStored(const std::optional<FileStamp>& after) noexcept;

  // Where the bytes appended to the file since it was as `seen` begin, when
  // the intent's history shows that appends through intents alone changed
  // it since, the last of them leaving it as `now` is (a file whose stamp
  // is `now`): then every byte before that place is as it was.  Nothing
  // when it cannot tell, or anything else may have written the file.
  std::optional<uint64_t> AppendedSince(const FileStamp& seen, const FileStamp& now);

  // Removes the intent, stored, before a rewrite of the file changes the
  // place an intent names: no intent may outlive the bytes it was made for.
  void Void();

  // Closes the intent if it was opened; throws Failure when the system
  // reports that what was written to it may not have been stored.
  void Close();

 private:
  // The intent's bytes, read once; empty when there is none.
  const std::string& Bytes();
  // The file's, looked at once.
  const IdentityChecksums& Identity();

  Env& env_;
  File& file_;
  const std::string name_;
  const BesideMode look_up_;
  std::unique_ptr<File> note_;
  bool note_writable_ = false;
  std::optional<std::string> bytes_;
  std::optional<IdentityChecksums> identity_;
  std::vector<AppendRecord> history_;
  // Where the record RecordStored completes stands in the intent.
  std::optional<uint64_t> pending_at_;
};

// IntentNote(env, file).Void(), for a rewrite that appends nothing.
void VoidIntent(Env& env, File& file);

}  // namespace dupward
