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

void WriteIntent(Env& env, File& file, uint64_t start, uint64_t size, std::string_view covered,
                 std::string_view entry) {
  const std::string name = IntentName(file.RealName());
  std::unique_ptr<File> intent;
  try {
    intent = env.Open(name, OpenMode::kReadWrite);
  } catch (const Failure&) {
    // A folder nothing may be created in, beside a file that may be
    // written: the entry goes as it did before there were intents.
    const NameInfo info = env.Examine(name, NameSyntax::kDos);
    if (info.problem.empty() && info.kind == NameInfo::Kind::kMissing && !info.writable) return;
    throw;
  }
  const bool made = intent->Size() == 0;
  std::string bytes(kMark);
  const IdentityChecksums identity = IdentityChecksumsOf(file);
  PutNumber(bytes, identity.number);
  PutNumber(bytes, identity.volume);
  PutNumber(bytes, start);
  PutNumber(bytes, size);
  PutNumber(bytes, covered.size());
  PutNumber(bytes, entry.size());
  bytes += covered;
  bytes += entry;
  PutNumber(bytes, ChecksumOf(bytes));
  intent->Write(bytes.data(), bytes.size());
  intent->Sync();
  intent->Close();
  // Its name must outlast the entry's bytes, or a cut could keep these and
  // lose the intent.
  if (made) env.SyncFolder(name);
}

namespace {

std::optional<Intent> TornIntent(Env& env, File& file) {
  const std::string name = IntentName(file.RealName());
  if (!env.Exists(name)) return std::nullopt;
  std::optional<Intent> intent;
  {
    std::unique_ptr<File> note;
    try {
      note = env.Open(name, OpenMode::kRead);
    } catch (const Failure&) {
      return std::nullopt;
    }
    intent = ParseIntent(ReadAt(
        *note, 0, static_cast<size_t>(std::min<uint64_t>(note->Size(), 3 * kLongestIntent))));
    note->Close();
  }
  if (!intent) return std::nullopt;
  // The number tells files apart on the volume the intent was written on;
  // another host may number the share's files its own way.
  const IdentityChecksums identity = IdentityChecksumsOf(file);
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

bool HasTornEntry(Env& env, File& file) { return TornIntent(env, file).has_value(); }

bool SettleIntent(Env& env, File& file) {
  const std::optional<Intent> intent = TornIntent(env, file);
  if (!intent) return false;
  file.Truncate(intent->size);
  file.Seek(intent->start);
  file.Write(intent->covered.data(), intent->covered.size());
  file.Sync();
  return true;
}

void VoidIntent(Env& env, File& file) {
  const std::string name = IntentName(file.RealName());
  if (!env.Exists(name)) return;
  env.Remove(name);
  env.SyncFolder(name);
}

}  // namespace dupward
