#include "phonedb/journal.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "io/read_at.h"
#include "io/replace_file.h"
#include "phonedb/database_name.h"
#include "platform/failure.h"
#include "platform/path_parts.h"

namespace dupward {
namespace {

// The header: this mark, the length DUPWARD.DAT had, the offset of the
// first byte kept, a checksum of the bytes kept, and a checksum of the
// header up to it; numbers as 8 bytes, least significant first.  The bytes
// kept follow, from that offset to the old end.
constexpr std::string_view kMark("DupWard journal\x1a", 16);
constexpr size_t kHeaderSize = 48;
constexpr size_t kReadBlock = 64 * 1024;

// Sees whether bytes came back as they went: a torn or half-stored journal,
// or another file under its name, does not check out.  (Not proof against
// intent, nor meant to be.)
class Checksum {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) {
      word_ |= static_cast<uint64_t>(static_cast<unsigned char>(c)) << (8 * filled_);
      if (++filled_ == 8) Mix();
    }
    length_ += bytes.size();
  }

  uint64_t value() {
    Mix();
    word_ = length_;
    Mix();
    return state_;
  }

 private:
  void Mix() {
    state_ = (state_ ^ word_) * 0x9e3779b97f4a7c15u;
    state_ ^= state_ >> 29;
    word_ = 0;
    filled_ = 0;
  }

  uint64_t state_ = 0x6a09e667f3bcc908u;
  uint64_t word_ = 0;
  int filled_ = 0;
  uint64_t length_ = 0;
};

void PutNumber(std::string& bytes, uint64_t n) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

uint64_t NumberAt(std::string_view bytes, size_t at) {
  uint64_t n = 0;
  for (int i = 7; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[at + i]);
  return n;
}

uint64_t ChecksumOf(std::string_view bytes) {
  Checksum checksum;
  checksum.Add(bytes);
  return checksum.value();
}

std::string Header(uint64_t size, uint64_t from, uint64_t kept_checksum) {
  std::string header(kMark);
  PutNumber(header, size);
  PutNumber(header, from);
  PutNumber(header, kept_checksum);
  PutNumber(header, ChecksumOf(header));
  return header;
}

struct Kept {
  uint64_t size = 0;
  uint64_t from = 0;
};

// Reads the journal through; says what does not check out, or nothing when
// it is whole and belongs to `database`.
std::string CheckJournal(File& journal, File& database, Kept& kept) {
  const uint64_t length = journal.Size();
  if (length < kHeaderSize) return "it is shorter than its header";
  const std::string header = ReadAt(journal, 0, kHeaderSize);
  if (header.size() < kHeaderSize || header.compare(0, kMark.size(), kMark) != 0) {
    return "it does not begin as a journal does";
  }
  if (NumberAt(header, 40) != ChecksumOf(std::string_view(header).substr(0, 40))) {
    return "its header does not check out";
  }
  kept.size = NumberAt(header, 16);
  kept.from = NumberAt(header, 24);
  if (kept.from > kept.size || length - kHeaderSize != kept.size - kept.from) {
    return "its length does not check out";
  }
  Checksum checksum;
  for (uint64_t at = kHeaderSize; at < length;) {
    const std::string block =
        ReadAt(journal, at, static_cast<size_t>(std::min<uint64_t>(length - at, kReadBlock)));
    if (block.empty()) return "it ended while it was read";
    checksum.Add(block);
    at += block.size();
  }
  if (checksum.value() != NumberAt(header, 32)) return "the bytes it keeps do not check out";
  // A rewrite never leaves the file shorter than that; it has been replaced.
  if (database.Size() < kept.from) {
    return "DUPWARD.DAT is shorter than where the bytes it keeps begin, so it is another file";
  }
  return "";
}

}  // namespace

std::string JournalName(File& database) { return WithExtension(database.RealName(), "JNL"); }

std::unique_ptr<File> OpenLockedDatabase(Env& env, OpenMode mode, const JournalReport& report) {
  std::unique_ptr<File> database = env.Open(kPhoneDatabaseName, mode);
  database->Lock();
  if (!env.Exists(JournalName(*database))) return database;
  if (mode == OpenMode::kRead) {
    // The bytes go back through the handle that holds the lock: where locks
    // are mandatory, no other can write the file.
    database->Close();
    database = env.Open(kPhoneDatabaseName, OpenMode::kReadWrite);
    database->Lock();
  }
  const std::optional<JournalSettled> settled = SettleJournal(env, *database);
  database->Seek(0);
  if (settled && report) report(*settled);
  return database;
}

std::optional<JournalSettled> SettleJournal(Env& env, File& database) {
  JournalSettled settled;
  settled.journal = JournalName(database);
  if (!env.Exists(settled.journal)) return std::nullopt;
  try {
    const std::unique_ptr<File> journal = env.Open(settled.journal, OpenMode::kRead);
    Kept kept;
    settled.why = CheckJournal(*journal, database, kept);
    if (!settled.why.empty()) {
      journal->Close();
      env.Remove(settled.journal);
      return settled;
    }
    CopyBytes(*journal, kHeaderSize, database, kept.from, kept.size - kept.from);
    database.Truncate(kept.size);
    database.Sync();
    // Closed before it is renamed: Windows renames no file that is open.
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

void WriteJournal(Env& env, File& database, uint64_t from, uint64_t size) {
  const std::string name = JournalName(database);
  // Every run looks for the journal under its own spelling, so it must not
  // take the place of a file spelt otherwise that DOS names take for it.
  const NameInfo info = env.Examine(name, NameSyntax::kDos);
  if (!info.problem.empty()) throw Failure(info.problem);
  if (LastPart(info.path) != LastPart(name)) {
    throw Failure(info.path + " stands where " + name + " goes: remove or rename it");
  }
  ReplaceFile(env, name, [&](File& journal) {
    // The header goes last, once the checksum of what follows it is known.
    const std::string blank(kHeaderSize, '\0');
    journal.Write(blank.data(), blank.size());
    Checksum kept;
    CopyBytes(database, from, journal, kHeaderSize, size - from,
              [&](const char* data, size_t n) { kept.Add(std::string_view(data, n)); });
    const std::string header = Header(size, from, kept.value());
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
