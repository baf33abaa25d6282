#include "phonedb/journal.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "io/append_intent.h"
#include "io/read_at.h"
#include "io/replace_file.h"
#include "io/stored_bytes.h"
#include "phonedb/database_name.h"
#include "platform/failure.h"
#include "platform/path_parts.h"

namespace dupward {
namespace {

// The header: this mark, then as numbers of 8 bytes, least significant
// first: the length DUPWARD.DAT had, the offset of the first byte kept, the
// length the rewrite leaves, how many stretches it takes out, a checksum of
// the bytes kept, one of the file's bytes before the first one kept, one of
// the file's number on its volume and one of that volume (0: the system did
// not say), and one of all of the header before it and of the stretches.  The stretches follow,
// each its first byte and the byte after its last, and then the bytes kept,
// from that offset to the old end.
constexpr std::string_view kMark("DupWard journal2", 16);
// What journals of earlier versions began with; they say nothing of the
// file they were made for.
constexpr std::string_view kEarlierMark("DupWard journal\x1a", 16);
constexpr size_t kHeaderSize = 88;
constexpr size_t kChecksumAt = 80;
constexpr size_t kReadBlock = 64 * 1024;
// The most stretches a journal may claim: more than any DUPWARD.DAT holds
// lines, so a hostile count is refused before anything is read for it.
constexpr uint64_t kMostStretches = uint64_t{1} << 32;

// What the journal says of the rewrite it was made for.
struct Kept {
  uint64_t size = 0;
  uint64_t from = 0;
  uint64_t new_size = 0;
  std::vector<ByteRange> stretches;
  uint64_t kept_checksum = 0;
  uint64_t before_checksum = 0;
  uint64_t number_checksum = 0;
  uint64_t volume_checksum = 0;
  uint64_t kept_at = 0;  // where in the journal the bytes kept begin
};

// The checksum of `file`'s bytes before `end`; nothing when it ends first.
std::optional<uint64_t> ChecksumBefore(File& file, uint64_t end) {
  Checksum checksum;
  for (uint64_t at = 0; at < end;) {
    const std::string block =
        ReadAt(file, at, static_cast<size_t>(std::min<uint64_t>(end - at, kReadBlock)));
    if (block.empty()) return std::nullopt;
    checksum.Add(block);
    at += block.size();
  }
  return checksum.value();
}

std::string Header(const Kept& kept) {
  std::string header(kMark);
  for (const uint64_t n :
       {kept.size, kept.from, kept.new_size, static_cast<uint64_t>(kept.stretches.size()),
        kept.kept_checksum, kept.before_checksum, kept.number_checksum, kept.volume_checksum}) {
    PutNumber(header, n);
  }
  std::string stretches;
  for (const ByteRange& stretch : kept.stretches) {
    PutNumber(stretches, stretch.begin);
    PutNumber(stretches, stretch.end);
  }
  PutNumber(header, ChecksumOf(header + stretches));
  return header + stretches;
}

// What DUPWARD.DAT holds at [at, at + n) (at >= kept.from) once the
// rewrite is done: below the new length the bytes outside the stretches,
// moved towards the start; above it the old bytes the moving never reached.
// `old` is the old bytes at [at, at + n), read from the journal.
std::string RewrittenBytes(File& journal, const Kept& kept, uint64_t at, const std::string& old) {
  std::string rewritten = old;
  // The runs of bytes kept lie after each stretch, up to the next one (the
  // first stretch begins at kept.from), and land one after the other.
  uint64_t new_begin = kept.from;
  for (size_t i = 0; i < kept.stretches.size() && new_begin < at + old.size(); ++i) {
    const uint64_t old_begin = kept.stretches[i].end;
    const uint64_t old_end =
        i + 1 < kept.stretches.size() ? kept.stretches[i + 1].begin : kept.size;
    const uint64_t lo = std::max(at, new_begin);
    const uint64_t hi = std::min(at + old.size(), new_begin + (old_end - old_begin));
    if (lo < hi) {
      const uint64_t journal_at = kept.kept_at + (old_begin + (lo - new_begin) - kept.from);
      const std::string moved = ReadAt(journal, journal_at, static_cast<size_t>(hi - lo));
      rewritten.replace(static_cast<size_t>(lo - at), moved.size(), moved);
    }
    new_begin += old_end - old_begin;
  }
  return rewritten;
}

// Reads the journal through; says what does not check out, or nothing when
// it is whole, and then `kept` holds what it says.
std::string ReadJournal(File& journal, Kept& kept) {
  const uint64_t length = journal.Size();
  const std::string header = ReadAt(journal, 0, kHeaderSize);
  if (header.size() >= kEarlierMark.size() &&
      header.compare(0, kEarlierMark.size(), kEarlierMark) == 0) {
    return "it was written by an earlier version of DupWard and does not say which file it was "
           "made for";
  }
  if (length < kHeaderSize || header.size() < kHeaderSize) return "it is shorter than its header";
  if (header.compare(0, kMark.size(), kMark) != 0) return "it does not begin as a journal does";
  kept.size = NumberAt(header, 16);
  kept.from = NumberAt(header, 24);
  kept.new_size = NumberAt(header, 32);
  const uint64_t count = NumberAt(header, 40);
  kept.kept_checksum = NumberAt(header, 48);
  kept.before_checksum = NumberAt(header, 56);
  kept.number_checksum = NumberAt(header, 64);
  kept.volume_checksum = NumberAt(header, 72);
  if (count == 0 || count > kMostStretches || count > (length - kHeaderSize) / 16) {
    return "its header does not check out";
  }
  const uint64_t stretches_end = kHeaderSize + 16 * count;
  const std::string stretches = ReadAt(journal, kHeaderSize, static_cast<size_t>(16 * count));
  if (stretches.size() != 16 * count) return "it ended while it was read";
  if (NumberAt(header, kChecksumAt) !=
      ChecksumOf(std::string(header, 0, kChecksumAt) + stretches)) {
    return "its header does not check out";
  }
  uint64_t end = kept.from;
  uint64_t taken = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const ByteRange stretch{NumberAt(stretches, 16 * i), NumberAt(stretches, 16 * i + 8)};
    if (stretch.begin < end || stretch.end <= stretch.begin || stretch.end > kept.size ||
        (i == 0 && stretch.begin != kept.from)) {
      return "its header does not check out";
    }
    kept.stretches.push_back(stretch);
    taken += stretch.end - stretch.begin;
    end = stretch.end;
  }
  if (kept.from > kept.size || kept.new_size != kept.size - taken ||
      length - stretches_end != kept.size - kept.from) {
    return "its length does not check out";
  }
  kept.kept_at = stretches_end;
  Checksum checksum;
  for (uint64_t at = stretches_end; at < length;) {
    const std::string block =
        ReadAt(journal, at, static_cast<size_t>(std::min<uint64_t>(length - at, kReadBlock)));
    if (block.empty()) return "it ended while it was read";
    checksum.Add(block);
    at += block.size();
  }
  if (checksum.value() != kept.kept_checksum) return "the bytes it keeps do not check out";
  return "";
}

// Says why `database` is not the file the journal was made for, as a cut
// rewrite or roll-back leaves it; nothing when it is.
std::string CheckDatabase(File& database, File& journal, const Kept& kept) {
  // Another host may see the share as a volume of its own, and give its
  // files numbers of its own: the number tells files apart only on the
  // volume the journal was written on.  Elsewhere the bytes tell.
  const IdentityChecksums identity = IdentityChecksumsOf(database);
  if (kept.number_checksum != 0 && identity.number != 0 && kept.volume_checksum != 0 &&
      identity.volume == kept.volume_checksum && identity.number != kept.number_checksum) {
    return "DUPWARD.DAT is another file than the one it was made for (it was replaced, or "
           "deleted and made again)";
  }
  const uint64_t size = database.Size();
  if (size < kept.new_size || size > kept.size) {
    return "DUPWARD.DAT is " + std::to_string(size) + " bytes long, which no --forget it was " +
           "made for leaves (between " + std::to_string(kept.new_size) + " and " +
           std::to_string(kept.size) + "), so it was changed since";
  }
  if (ChecksumBefore(database, kept.from) != kept.before_checksum) {
    return "DUPWARD.DAT's bytes before byte " + std::to_string(kept.from) +
           " are not the ones it was made for, so it was changed since";
  }
  for (uint64_t at = kept.from; at < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size - at, kReadBlock));
    const std::string now = ReadAt(database, at, n);
    const std::string old = ReadAt(journal, kept.kept_at + (at - kept.from), n);
    if (now.size() != n || old.size() != n) return "DUPWARD.DAT ended while it was read";
    const std::string rewritten = RewrittenBytes(journal, kept, at, old);
    for (size_t i = 0; i < n; ++i) {
      if (now[i] != old[i] && now[i] != rewritten[i] && now[i] != '\0') {
        return "DUPWARD.DAT's byte " + std::to_string(at + i) +
               " is neither what it held before the --forget nor after it, so it was changed "
               "since";
      }
    }
    at += n;
  }
  return "";
}

}  // namespace

std::string JournalName(File& database) { return WithExtension(database.RealName(), "JNL"); }
std::string SetAsideName(File& database) { return WithExtension(database.RealName(), "JNX"); }

std::string JournalCannotServe(File& database) {
  const uint64_t links = database.Identity().links;
  if (links <= 1) return "";
  return "DUPWARD.DAT has " + std::to_string(links) +
         " names (hard links), and a node that reaches it by another name would not find the "
         "journal of a --forget that was cut off, but read and append to the half rewritten "
         "file; give DUPWARD.DAT one name, and let the other nodes reach it through symbolic "
         "links to that name";
}

LockedDatabase OpenLockedDatabase(Env& env, OpenMode mode, const JournalReport& report) {
  return LockDatabase(env, env.Open(kPhoneDatabaseName, mode), mode, report);
}

LockedDatabase LockDatabase(Env& env, std::unique_ptr<File> opened, OpenMode mode,
                            const JournalReport& report) {
  LockedDatabase locked;
  locked.file = std::move(opened);
  File* database = locked.file.get();
  database->Lock();
  // Whoever made it, its name is stored before any entry is, so a power
  // cut cannot take an entry a caller was told of away with the name.
  // A link's own folder is not the one: the file's is.
  if (mode == OpenMode::kReadWrite && database->Size() == 0) env.SyncFolder(database->RealName());
  locked.intent = std::make_unique<IntentNote>(
      env, *database, mode == OpenMode::kRead ? BesideMode::kRead : BesideMode::kReadWrite);
  const std::string journal = JournalName(*database);
  const std::string temporary = TemporaryName(journal);
  if (!env.Exists(journal) && !env.Exists(temporary) && !locked.intent->HasTornEntry() &&
      !env.Exists(TemporaryName(kPhoneDatabaseName))) {
    database->Seek(0);
    return locked;
  }
  locked.settled = true;
  locked.intent->Close();
  locked.intent.reset();
  if (mode == OpenMode::kRead) {
    // The bytes go back through the handle that holds the lock: where locks
    // are mandatory, no other can write the file.
    database->Close();
    locked.file = env.Open(kPhoneDatabaseName, OpenMode::kReadWrite);
    database = locked.file.get();
    database->Lock();
  }
  const std::optional<JournalSettled> settled = SettleJournal(env, *database);
  // Read again: a journal settled may have rewritten the file and voided it.
  locked.intent = std::make_unique<IntentNote>(env, *database);
  locked.intent->Settle();
  // Only a --forget, under this lock, writes one, beside DUPWARD.DAT (a
  // journal on its way in or out) or in the folder it was started in (a
  // copy on its way to DUPWARD.BAK): one that was cut off left it.
  for (const std::string& stray : {temporary, TemporaryName(kPhoneDatabaseName)}) {
    if (!env.Exists(stray)) continue;
    env.Remove(stray);
    env.SyncFolder(stray);
  }
  database->Seek(0);
  if (settled && report) report(*settled);
  return locked;
}

std::optional<JournalSettled> SettleJournal(Env& env, File& database) {
  JournalSettled settled;
  settled.journal = JournalName(database);
  if (!env.Exists(settled.journal)) return std::nullopt;
  try {
    const std::unique_ptr<File> journal = env.Open(settled.journal, OpenMode::kRead);
    Kept kept;
    settled.why = ReadJournal(*journal, kept);
    if (settled.why.empty()) settled.why = CheckDatabase(database, *journal, kept);
    if (!settled.why.empty()) {
      // Closed before it is renamed: Windows renames no file that is open.
      journal->Close();
      settled.set_aside = SetAsideName(database);
      env.RenameOver(settled.journal, settled.set_aside);
      return settled;
    }
    CopyBytes(*journal, kept.kept_at, database, kept.from, kept.size - kept.from);
    database.Truncate(kept.size);
    database.Sync();
    journal->Close();
    settled.size = kept.size;
    settled.from = kept.from;
    VoidJournal(env, database);
  } catch (const Failure& failure) {
    throw Failure("cannot settle " + settled.journal + ", the journal of a --forget that did not " +
                  "finish, which stays for the next run that takes the lock of DUPWARD.DAT: " +
                  failure.what());
  }
  settled.rolled_back = true;
  return settled;
}

void WriteJournal(Env& env, File& database, const std::vector<ByteRange>& stretches,
                  uint64_t size) {
  const std::string name = JournalName(database);
  // Every run looks for the journal under its own spelling, so it must not
  // take the place of a file spelt otherwise that DOS names take for it.
  const NameInfo info = env.Examine(name, NameSyntax::kDos);
  if (!info.problem.empty()) throw Failure(info.problem);
  if (LastPart(info.path) != LastPart(name)) {
    throw Failure(info.path + " stands where " + name + " goes: remove or rename it");
  }
  Kept kept;
  kept.size = size;
  kept.from = stretches.front().begin;
  kept.stretches = stretches;
  kept.new_size = size;
  for (const ByteRange& stretch : stretches) kept.new_size -= stretch.end - stretch.begin;
  const IdentityChecksums identity = IdentityChecksumsOf(database);
  kept.number_checksum = identity.number;
  kept.volume_checksum = identity.volume;
  const std::optional<uint64_t> before = ChecksumBefore(database, kept.from);
  if (!before) throw Failure("DUPWARD.DAT ended while it was read");
  kept.before_checksum = *before;
  ReplaceFile(env, name, [&](File& journal) {
    // The header goes last, once the checksum of what follows it is known.
    const std::string blank(kHeaderSize + 16 * stretches.size(), '\0');
    journal.Write(blank.data(), blank.size());
    Checksum checksum;
    CopyBytes(database, kept.from, journal, blank.size(), size - kept.from,
              [&](const char* data, size_t n) { checksum.Add(std::string_view(data, n)); });
    kept.kept_checksum = checksum.value();
    const std::string header = Header(kept);
    journal.Seek(0);
    journal.Write(header.data(), header.size());
  });
}

void VoidJournal(Env& env, File& database) {
  const std::string name = JournalName(database);
  // Renamed away, it is no journal any more, whether or not its removal
  // reaches the storage; a file left under the temporary name is removed
  // by the next rewrite.
  const std::string voided = TemporaryName(name);
  env.RenameOver(name, voided);
  try {
    env.Remove(voided);
  } catch (const Failure&) {
  }
}

}  // namespace dupward
