#include "io/append_intent.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "io/read_at.h"
#include "io/replace_file.h"
#include "io/stored_bytes.h"
#include "platform/failure.h"
#include "platform/path_parts.h"

namespace dupward {
namespace {

// The intent: this mark, then as numbers of 8 bytes, least significant
// first: checksums of the file's number on its volume and of the volume
// (0: the system did not say), where the entry starts, the file's length
// before it, how many bytes it covers, how long it is; then the covered
// bytes, the entry's bytes, and a checksum of all that comes before.  A torn intent does not
// check out, and its entry was never begun.
constexpr std::string_view kMark("DupWard intent\r\x1a", 16);
constexpr size_t kFixedSize = 16 + 6 * 8;
// More than any entry and the bytes it covers.
constexpr uint64_t kLongestIntent = 1 << 20;

struct Intent {
  IdentityChecksums identity;
  uint64_t start = 0;
  uint64_t size = 0;
  std::string covered;
  std::string entry;
};

// How long the intent that `bytes` begins says it is; 0 when they do not
// begin one.
uint64_t DeclaredLength(std::string_view bytes) {
  if (bytes.size() < kFixedSize || bytes.substr(0, kMark.size()) != kMark) return 0;
  const uint64_t covered = NumberAt(bytes, 48);
  const uint64_t length = NumberAt(bytes, 56);
  if (covered > kLongestIntent || length > kLongestIntent || covered > length) return 0;
  return kFixedSize + covered + length + 8;
}

std::optional<Intent> ParseIntent(std::string_view bytes) {
  const uint64_t declared = DeclaredLength(bytes);
  if (declared == 0 || bytes.size() < declared) return std::nullopt;
  const size_t end = static_cast<size_t>(declared - 8);
  if (NumberAt(bytes, end) != ChecksumOf(bytes.substr(0, end))) return std::nullopt;
  Intent intent;
  intent.identity = {NumberAt(bytes, 16), NumberAt(bytes, 24)};
  intent.start = NumberAt(bytes, 32);
  intent.size = NumberAt(bytes, 40);
  const size_t covered = static_cast<size_t>(NumberAt(bytes, 48));
  intent.covered = bytes.substr(kFixedSize, covered);
  intent.entry = bytes.substr(kFixedSize + covered, end - kFixedSize - covered);
  if (intent.start > intent.size || intent.start + intent.covered.size() > intent.size ||
      (intent.start + intent.covered.size() < intent.size &&
       intent.covered.size() < intent.entry.size())) {
    return std::nullopt;
  }
  return intent;
}

// After the intent, the history of the appends made through intents, the
// last kHistoryLength of them, oldest first: this mark, their count (8
// bytes), then each as six numbers of 8 bytes: the file's stamp before it
// (size, change), where it was written, the file's stamp once it was
// stored (0 and 0 until then), and a checksum of those five, so that a
// record torn or never completed breaks the history there.
constexpr std::string_view kHistoryMark("DupWard appends\x1a", 16);
constexpr size_t kHistoryLength = 128;
constexpr size_t kRecordSize = 6 * 8;
constexpr size_t kLongestHistory = kHistoryMark.size() + 8 + kHistoryLength * kRecordSize;

std::string RecordBytes(const AppendRecord& record) {
  std::string bytes;
  PutNumber(bytes, record.before.size);
  PutNumber(bytes, record.before.changed);
  PutNumber(bytes, record.start);
  PutNumber(bytes, record.after ? record.after->size : 0);
  PutNumber(bytes, record.after ? record.after->changed : 0);
  PutNumber(bytes, ChecksumOf(bytes));
  return bytes;
}

// The history in `bytes` (what follows the intent), up to its first record
// that does not check out.
std::vector<AppendRecord> ParseHistory(std::string_view bytes) {
  std::vector<AppendRecord> history;
  if (bytes.size() < kHistoryMark.size() + 8 ||
      bytes.substr(0, kHistoryMark.size()) != kHistoryMark) {
    return history;
  }
  const uint64_t count = std::min<uint64_t>(NumberAt(bytes, kHistoryMark.size()), kHistoryLength);
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = kHistoryMark.size() + 8 + static_cast<size_t>(i) * kRecordSize;
    if (bytes.size() < at + kRecordSize) break;
    const std::string_view record = bytes.substr(at, kRecordSize);
    if (NumberAt(record, 40) != ChecksumOf(record.substr(0, 40))) break;
    AppendRecord parsed;
    parsed.before = {NumberAt(record, 0), NumberAt(record, 8)};
    parsed.start = NumberAt(record, 16);
    const FileStamp after{NumberAt(record, 24), NumberAt(record, 32)};
    if (after != FileStamp{}) parsed.after = after;
    history.push_back(parsed);
  }
  return history;
}

}  // namespace

std::string IntentName(std::string_view real_name) {
  const std::string_view last = LastPart(real_name);
  const size_t dot = last.find('.');
  const std::string_view kept =
      dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1, 2);
  std::string extension(1, '$');
  extension.append(kept);
  return WithExtension(real_name, extension);
}

bool IsIntentName(std::string_view name) {
  const std::string_view last = LastPart(name);
  const size_t dot = last.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = last.substr(dot + 1);
  return !extension.empty() && extension.size() <= 3 && extension.front() == '$' &&
         extension != "$$$";
}

namespace {

// Enough for the intent of an entry that covers nothing, which a call reads
// in one go; a longer one is read on to its end.
constexpr size_t kFirstRead = 64 * 1024;

std::optional<Intent> TornIntent(File& file, const IdentityChecksums& identity,
                                 std::string_view bytes) {
  std::optional<Intent> intent = ParseIntent(bytes);
  if (!intent) return std::nullopt;
  // The number tells files apart on the volume the intent was written on;
  // another host may number the share's files its own way.
  if (intent->identity.number != 0 && identity.number != 0 && intent->identity.volume != 0 &&
      identity.volume == intent->identity.volume && identity.number != intent->identity.number) {
    return std::nullopt;
  }
  const uint64_t end = intent->start + intent->entry.size();
  const uint64_t size = file.Size();
  if (size >= end && ReadAt(file, intent->start, intent->entry.size()) == intent->entry) {
    return std::nullopt;
  }
  // A cut append leaves the old length or the new one, and each byte from
  // the start the entry's, the old one, or a zero the disk never wrote.
  if (size < intent->size || size > std::max(intent->size, end)) return std::nullopt;
  // Only the bytes the entry was to cover or add can have changed; a run of
  // padding after them (which it did not reach) stays as it was.
  const uint64_t reached = std::min<uint64_t>(
      size, intent->start + std::max(intent->entry.size(), intent->covered.size()));
  const std::string now = ReadAt(file, intent->start, static_cast<size_t>(reached - intent->start));
  // Nothing of the entry there: the file is as it was before it, and there
  // is nothing to take back (nor a write to make, which would tell every
  // run that searched the file before its lock that it changed).
  if (size == intent->size && now.starts_with(intent->covered)) return std::nullopt;
  for (size_t i = 0; i < now.size(); ++i) {
    const bool entry = i < intent->entry.size() && now[i] == intent->entry[i];
    const bool old = i < intent->covered.size() && now[i] == intent->covered[i];
    if (!entry && !old && now[i] != '\0') return std::nullopt;
  }
  return intent;
}

}  // namespace

IntentNote::IntentNote(Env& env, File& file, BesideMode look_up)
    : env_(env), file_(file), name_(IntentName(file.RealName())), look_up_(look_up) {}

IntentNote::~IntentNote() = default;

const std::string& IntentNote::Bytes() {
  if (bytes_) return *bytes_;
  note_ = env_.OpenBeside(name_, look_up_);
  note_writable_ = note_ && look_up_ == BesideMode::kReadWrite;
  std::string bytes;
  if (note_) {
    // One read, where each is a round trip to a server; a short one is the
    // end of the file, unless the intent says it goes on.
    bytes.resize(kFirstRead);
    bytes.resize(note_->Read(bytes.data(), bytes.size()));
    if (!bytes.empty() && bytes.size() < kFixedSize) {
      bytes += ReadAt(*note_, bytes.size(), kFixedSize - bytes.size());
    }
    const uint64_t length = DeclaredLength(bytes);
    if (bytes.size() < length) {
      bytes += ReadAt(*note_, bytes.size(), static_cast<size_t>(length - bytes.size()));
    }
    // The history after a long intent.
    if (length != 0 && bytes.size() >= kFirstRead && bytes.size() < length + kLongestHistory) {
      bytes += ReadAt(*note_, bytes.size(),
                      static_cast<size_t>(length + kLongestHistory - bytes.size()));
    }
    const size_t history = static_cast<size_t>(std::min<uint64_t>(length, bytes.size()));
    if (length != 0) history_ = ParseHistory(std::string_view(bytes).substr(history));
  }
  return bytes_.emplace(std::move(bytes));
}

std::optional<uint64_t> IntentNote::AppendedSince(const FileStamp& seen, const FileStamp& now) {
  Bytes();
  // The last record that starts from `seen`: a change back to the same
  // stamp is not possible, so any such record will do, and the last has
  // the fewest after it.
  size_t first = history_.size();
  for (size_t i = history_.size(); i-- > 0;) {
    if (history_[i].before == seen) {
      first = i;
      break;
    }
  }
  if (first == history_.size()) return std::nullopt;
  uint64_t from = history_[first].start;
  for (size_t i = first; i < history_.size(); ++i) {
    const AppendRecord& record = history_[i];
    // Stored, and nothing else written between it and the next.
    if (!record.after) return std::nullopt;
    const FileStamp& next = i + 1 < history_.size() ? history_[i + 1].before : now;
    if (*record.after != next) return std::nullopt;
    from = std::min(from, record.start);
  }
  return from;
}

const IdentityChecksums& IntentNote::Identity() {
  if (!identity_) identity_ = IdentityChecksumsOf(file_);
  return *identity_;
}

bool IntentNote::HasTornEntry() { return TornIntent(file_, Identity(), Bytes()).has_value(); }

bool IntentNote::Settle() {
  const std::optional<Intent> intent = TornIntent(file_, Identity(), Bytes());
  if (!intent) return false;
  file_.Truncate(intent->size);
  file_.Seek(intent->start);
  file_.Write(intent->covered.data(), intent->covered.size());
  file_.Sync();
  return true;
}

void IntentNote::Write(uint64_t start, uint64_t size, std::string_view covered,
                       std::string_view entry, const std::optional<FileStamp>& before) {
  Bytes();
  if (!note_writable_) {
    if (note_) note_->Close();
    note_.reset();
    try {
      note_ = env_.OpenBeside(name_, BesideMode::kCreate);
    } catch (const Failure&) {
      // A folder nothing may be created in, beside a file that may be
      // written: the entry goes as it did before there were intents.
      const NameInfo info = env_.Examine(name_, NameSyntax::kDos);
      if (info.problem.empty() && info.kind == NameInfo::Kind::kMissing && !info.writable) return;
      throw;
    }
    note_writable_ = true;
  }
  // A name not yet known to hold an intent may not be stored yet.
  const bool made = bytes_->empty();
  std::string bytes(kMark);
  const IdentityChecksums& identity = Identity();
  PutNumber(bytes, identity.number);
  PutNumber(bytes, identity.volume);
  PutNumber(bytes, start);
  PutNumber(bytes, size);
  PutNumber(bytes, covered.size());
  PutNumber(bytes, entry.size());
  bytes += covered;
  bytes += entry;
  PutNumber(bytes, ChecksumOf(bytes));
  // Without the file's stamp no run can tell what was appended since, so
  // the history ends.
  if (before) {
    if (history_.size() == kHistoryLength) history_.erase(history_.begin());
    history_.push_back({*before, start, std::nullopt});
  } else {
    history_.clear();
  }
  if (!history_.empty()) {
    bytes += kHistoryMark;
    PutNumber(bytes, history_.size());
    for (const AppendRecord& record : history_) bytes += RecordBytes(record);
    pending_at_ = bytes.size() - kRecordSize;
  }
  note_->Seek(0);
  note_->Write(bytes.data(), bytes.size());
  note_->Sync();
  // What it now says, should the file be appended to again through it.
  *bytes_ = std::move(bytes);
  // Closed before the entry is written, so that a failure to close stops
  // the entry too; unless RecordStored is to complete its history.
  if (!before) {
    std::unique_ptr<File> note = std::move(note_);
    note_writable_ = false;
    note->Close();
  }
  // Its name must outlast the entry's bytes, or a cut could keep these and
  // lose the intent.
  if (made) env_.SyncFolder(name_);
}

void IntentNote::RecordStored(const std::optional<FileStamp>& after) noexcept {
  if (!note_ || !note_writable_ || !pending_at_ || history_.empty()) return;
  std::unique_ptr<File> note = std::move(note_);
  note_writable_ = false;
  const uint64_t at = *pending_at_;
  pending_at_.reset();
  // The entry is stored whatever happens here: a record left without its
  // stamp only makes the next run search the whole file under the lock.
  try {
    if (after) {
      history_.back().after = after;
      const std::string record = RecordBytes(history_.back());
      note->Seek(at);
      note->Write(record.data(), record.size());
    }
    note->Close();
  } catch (const Failure&) {
  }
}

void IntentNote::Void() {
  if (note_) note_->Close();
  note_.reset();
  bytes_ = std::string();
  if (!env_.Exists(name_)) return;
  env_.Remove(name_);
  env_.SyncFolder(name_);
}

void IntentNote::Close() {
  if (!note_) return;
  std::unique_ptr<File> note = std::move(note_);
  note->Close();
}

void VoidIntent(Env& env, File& file) { IntentNote(env, file).Void(); }

}  // namespace dupward
