#include "io/dos_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "io/read_at.h"

namespace dupward {
namespace {

constexpr size_t kLookBackBlock = 4096;
constexpr size_t kLongestLookBackBlock = 1024 * 1024;
constexpr size_t kReadBlock = 64 * 1024;

bool IsCtrlZ(char c) { return c == kCtrlZ; }
bool IsLineEndOrDropped(char c) { return c == '\r' || c == '\n' || IsDropped(c); }

// The number of bytes at the end of `block` (of `n`) that `in_run` accepts.
// A run of Ctrl-Zs, the padding a transfer leaves, may be hundreds of
// megabytes long: it is compared 64 bytes at a time.
size_t RunLength(const char* block, size_t n, bool (*in_run)(char)) {
  size_t i = n;
  if (in_run == IsCtrlZ) {
    static constexpr std::array<char, 64> kCtrlZs = [] {
      std::array<char, 64> bytes{};
      bytes.fill(kCtrlZ);
      return bytes;
    }();
    while (i >= kCtrlZs.size() &&
           std::memcmp(block + i - kCtrlZs.size(), kCtrlZs.data(), kCtrlZs.size()) == 0) {
      i -= kCtrlZs.size();
    }
  }
  while (i > 0 && in_run(block[i - 1])) --i;
  return n - i;
}

// Where the run of bytes that `in_run` accepts and that ends at `end` begins:
// the byte before it is not accepted, or it starts the file.  The blocks read
// grow as the run goes on, so a long run costs few reads.
uint64_t RunStart(File& file, uint64_t end, bool (*in_run)(char)) {
  uint64_t start = end;
  size_t block_size = kLookBackBlock;
  while (start > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(start, block_size));
    const std::string block = ReadAt(file, start - n, n);
    if (block.size() < n) return start;  // shorter than it was a moment ago
    const size_t run = RunLength(block.data(), n, in_run);
    start -= run;
    if (run < n) break;
    block_size = std::min(block_size * 2, kLongestLookBackBlock);
  }
  return start;
}

// The bytes an appender looks back at hold a whole SAUCE record.
static_assert(kAppendLookBack >= kSauceRecordSize);

// The SAUCE record that ends a file of `size` bytes whose last bytes are
// `last`, when the Ctrl-Z and comment block AppendPlace::sauce asks for
// stand before it.
std::optional<SauceRecord> FindSauce(File& file, uint64_t size, std::string_view last) {
  constexpr std::string_view kSauceId = "SAUCE00";
  constexpr std::string_view kCommentId = "COMNT";
  if (last.size() < kSauceRecordSize) return std::nullopt;
  const std::string_view record = last.substr(last.size() - kSauceRecordSize);
  if (!record.starts_with(kSauceId)) return std::nullopt;
  SauceRecord sauce;
  sauce.comment_lines = static_cast<unsigned char>(record[kSauceCommentCount]);
  const uint64_t block =
      sauce.comment_lines == 0
          ? 0
          : kCommentId.size() + uint64_t{kSauceCommentLineSize} * sauce.comment_lines;
  // The Ctrl-Z, the comment block and the record must all be in the file.
  if (size < 1 + block + kSauceRecordSize) return std::nullopt;
  sauce.offset = size - kSauceRecordSize - block;
  const size_t head = 1 + (sauce.comment_lines == 0 ? 0 : kCommentId.size());
  const std::string before = ReadAt(file, sauce.offset - 1, head);
  if (before.size() < head || before[0] != kCtrlZ) return std::nullopt;
  if (std::string_view(before).substr(1) != (sauce.comment_lines == 0 ? "" : kCommentId)) {
    return std::nullopt;
  }
  return sauce;
}

}  // namespace

std::string_view LineEndBefore(TextEnding ending) {
  switch (ending) {
    case TextEnding::kLineEnded:
      break;
    case TextEnding::kInsideLine:
      return "\r\n";
    case TextEnding::kAfterDataLineFeed:
      return "\r\r\n";
  }
  return "";
}

// Only the bytes after the last one that belongs to a line for certain (any
// but CR, LF and NUL) can decide how the text ends, so only they are walked.
TextEnding EndingBefore(File& file, uint64_t end) { return EndingAfter(RoleBefore(file, end)); }

ByteRole RoleBefore(File& file, uint64_t end) {
  const uint64_t anchor = RunStart(file, end, IsLineEndOrDropped);
  TextWalk walk;
  if (anchor > 0) {
    const std::string before = ReadAt(file, anchor - 1, 1);
    // After a Ctrl-Z the walk starts afresh, as at the start of a file.
    if (before.size() == 1 && before[0] != kCtrlZ) walk.Take(before[0]);
  }
  for (uint64_t at = anchor; at < end;) {
    const std::string block =
        ReadAt(file, at, static_cast<size_t>(std::min<uint64_t>(end - at, kReadBlock)));
    if (block.empty()) break;
    at += block.size();
    for (const char c : block) walk.Take(c);
  }
  return walk.role();
}

AppendPlace FindAppendPlace(File& file, std::optional<TextRead> read) {
  AppendPlace place;
  place.file_size = file.Size();
  place.offset = place.file_size;
  bool other_bytes_after = false;
  if (place.file_size > 0) {
    const uint64_t look_from =
        place.file_size - std::min<uint64_t>(place.file_size, kAppendLookBack);
    const std::string last =
        ReadAt(file, look_from, static_cast<size_t>(place.file_size - look_from));
    const size_t mark = last.find(kCtrlZ);
    // (The record's binary fields may hold a Ctrl-Z of their own.)
    place.sauce = FindSauce(file, place.file_size, last);
    if (place.sauce) {
      place.offset = RunStart(file, place.sauce->offset, IsCtrlZ);
      place.padding = place.sauce->offset - place.offset;
    } else if (mark != std::string::npos) {
      // A transfer padded with a long run of Ctrl-Z bytes must not hide the
      // new text behind the first of them.
      place.offset = RunStart(file, look_from + mark, IsCtrlZ);
      const size_t run_end = std::min(last.find_first_not_of(kCtrlZ, mark), last.size());
      place.padding = look_from + run_end - place.offset;
      // Bytes other than Ctrl-Z after the run: the entry must not write
      // over them.
      other_bytes_after = run_end < last.size();
    }
  }
  // Only a Ctrl-Z can hide the place, so a text read to the end of the file
  // needs no search, nor one whose reader saw where its first Ctrl-Z stands.
  if (read && read->ctrl_z && read->ctrl_z_at) {
    if (*read->ctrl_z_at < place.offset) place.hidden_by = read->ctrl_z_at;
  } else if (!read || read->ctrl_z) {
    place.hidden_by = HidingCtrlZ(file, place.offset);
  }
  if (!place.hidden_by && other_bytes_after) place.hidden_by = place.offset;
  if (place.hidden_by) {
    place.offset = *place.hidden_by;
    place.padding = 0;
    const uint64_t rest = place.file_size - place.offset;
    if (rest > kMostWrittenAgain) {
      place.refusal = "a Ctrl-Z at byte " + std::to_string(place.offset) +
                      " ends the text for every reader, and the " + std::to_string(rest) +
                      " bytes from it to the end, which an entry must neither hide nor write "
                      "over, are more than DupWard writes again behind an entry; remove the "
                      "Ctrl-Z, or what follows it if that is not text";
    }
  }
  // The text before the first Ctrl-Z is the text the caller read.
  place.line_end = LineEndBefore(read ? read->ending : EndingBefore(file, place.offset));
  return place;
}

std::optional<uint64_t> HidingCtrlZ(File& file, uint64_t end) {
  file.Seek(0);
  std::vector<char> block(kReadBlock);
  for (uint64_t offset = 0; offset < end;) {
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(end - offset, kReadBlock));
    const size_t got = file.Read(block.data(), wanted);
    if (got == 0) break;
    if (const void* mark = std::memchr(block.data(), kCtrlZ, got)) {
      return offset + static_cast<uint64_t>(static_cast<const char*>(mark) - block.data());
    }
    offset += got;
  }
  return std::nullopt;
}

TextEnd FindTextEnd(File& file) {
  TextEnd end;
  file.Seek(0);
  std::vector<char> block(kReadBlock);
  uint64_t offset = 0;
  while (const size_t got = file.Read(block.data(), block.size())) {
    size_t i = 0;
    if (!end.ctrl_z) {
      const void* mark = std::memchr(block.data(), kCtrlZ, got);
      i = mark ? static_cast<size_t>(static_cast<const char*>(mark) - block.data()) : got;
      if (mark) end.ctrl_z = offset + i;
    }
    for (; i < got; ++i) {
      end.hidden_bytes += block[i] != kCtrlZ;
      end.hidden_line_ends += block[i] == '\r';
    }
    offset += got;
  }
  return end;
}

}  // namespace dupward
