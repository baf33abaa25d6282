#include "io/append_intent.h"

#include <algorithm>
#include <memory>
#include <optional>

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

std::optional<Intent> ParseIntent(std::string_view bytes) {
  if (bytes.size() < kFixedSize + 8 || bytes.substr(0, kMark.size()) != kMark) return std::nullopt;
  Intent intent;
  intent.identity = {NumberAt(bytes, 16), NumberAt(bytes, 24)};
  intent.start = NumberAt(bytes, 32);
  intent.size = NumberAt(bytes, 40);
  const uint64_t covered = NumberAt(bytes, 48);
  const uint64_t length = NumberAt(bytes, 56);
  if (covered > kLongestIntent || length > kLongestIntent || covered > length ||
      bytes.size() < kFixedSize + covered + length + 8) {
    return std::nullopt;
  }
  const size_t end = static_cast<size_t>(kFixedSize + covered + length);
  if (NumberAt(bytes, end) != ChecksumOf(bytes.substr(0, end))) return std::nullopt;
  intent.covered = bytes.substr(kFixedSize, static_cast<size_t>(covered));
  intent.entry =
      bytes.substr(static_cast<size_t>(kFixedSize + covered), static_cast<size_t>(length));
  if (intent.start > intent.size || intent.start + intent.covered.size() > intent.size ||
      (intent.start + intent.covered.size() < intent.size &&
       intent.covered.size() < intent.entry.size())) {
    return std::nullopt;
  }
  return intent;
}

// How long the intent that `bytes` begins says it is; 0 when they do not
// begin one.
uint64_t DeclaredLength(std::string_view bytes) {
  if (bytes.size() < kFixedSize || bytes.substr(0, kMark.size()) != kMark) return 0;
  const uint64_t covered = NumberAt(bytes, 48);
  const uint64_t length = NumberAt(bytes, 56);
  if (covered > kLongestIntent || length > kLongestIntent) return 0;
  return kFixedSize + covered + length + 8;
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
  const std::string now = ReadAt(file, intent->start, static_cast<size_t>(size - intent->start));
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
  }
  return bytes_.emplace(std::move(bytes));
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
                       std::string_view entry) {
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
  note_->Seek(0);
  note_->Write(bytes.data(), bytes.size());
  note_->Sync();
  // Closed before the entry is written, so that a failure to close stops
  // the entry too.
  std::unique_ptr<File> note = std::move(note_);
  note_writable_ = false;
  note->Close();
  // What it now says, should the file be appended to again through it.
  *bytes_ = std::move(bytes);
  // Its name must outlast the entry's bytes, or a cut could keep these and
  // lose the intent.
  if (made) env_.SyncFolder(name_);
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
