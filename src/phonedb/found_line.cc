// Finding the found line again
//
// The line's number is one more than the count of line-ending CRs before
// the place, and its text starts after the last of them (and the LF of its
// line end).  Only a CR right after a LF that is data is not a line end
// (io/dos_text.h), so in a stretch of text with no LF followed by a CR every
// CR ends a line, and the stretch needs only counting: a loop the compiler
// turns into wide steps.  Where the stretch holds a LF followed by a CR, a
// NUL (dropped, so the bytes around it meet) or a Ctrl-Z, its bytes take the
// rules one at a time.  Records of ordinary files have neither, so that is
// rare: an empty line (CR LF CR LF) is one.
#include "phonedb/found_line.h"

#include <algorithm>
#include <vector>

#include "io/dos_text.h"
#include "io/text_file.h"
#include "platform/failure.h"

namespace dupward {
namespace {

constexpr size_t kReadBlock = 256 * 1024;
// The stretch that is counted or walked as one.
constexpr size_t kStretch = 4096;

// What is known of the text before a position.
struct LinesBefore {
  uint64_t text_position = 0;  // of the next byte
  ByteRole role = kRoleBeforeText;
  uint64_t line_ends = 0;
  // Where in the file the line that the next byte belongs to begins.
  uint64_t line_start = 0;
};

// What a look at a stretch found.
struct StretchLook {
  size_t returns = 0;
  bool plain = true;  // no NUL, no Ctrl-Z, no LF followed by a CR
};

StretchLook Look(const unsigned char* bytes, size_t n) {
  StretchLook look;
  // Byte-wide sums in runs short enough not to overflow, which vectorize
  // well.
  constexpr size_t kRun = 255;
  unsigned char odd = bytes[0] == '\0' || bytes[0] == kCtrlZ;
  look.returns = bytes[0] == '\r';
  for (size_t from = 1; from < n; from += kRun) {
    const size_t to = std::min(n, from + kRun);
    unsigned char returns = 0;
    for (size_t i = from; i < to; ++i) {
      const unsigned char c = bytes[i];
      returns = static_cast<unsigned char>(returns + (c == '\r'));
      odd |= static_cast<unsigned char>((c == '\0') | (c == kCtrlZ) |
                                        ((c == '\r') & (bytes[i - 1] == '\n')));
    }
    look.returns += returns;
  }
  look.plain = odd == 0;
  return look;
}

// Takes a plain stretch of `n` bytes at the file offset `at` whose first
// byte is no CR after a data LF: every CR in it ends a line.
void Count(LinesBefore& before, const unsigned char* bytes, size_t n, uint64_t at, size_t returns) {
  if (returns > 0) {
    // The last CR, and the LF of its line end after it.
    size_t last = n;
    while (bytes[last - 1] != '\r') --last;
    before.line_start = at + last + (last < n && bytes[last] == '\n' ? 1 : 0);
  } else if (before.role == ByteRole::kLineEnd && bytes[0] == '\n') {
    before.line_start = at + 1;
  }
  before.line_ends += returns;
  before.text_position += n;
  // Whether the last byte is a CR, a LF and which, or anything else.
  const unsigned char last = bytes[n - 1];
  const ByteRole role_before_last =
      n >= 2 ? (bytes[n - 2] == '\r' ? ByteRole::kLineEnd : ByteRole::kContent) : before.role;
  before.role = RoleAfter(role_before_last, static_cast<char>(last));
}

// Takes the bytes of a stretch one at a time up to `place`.  Returns false
// at a Ctrl-Z: the text ends there.
bool Walk(LinesBefore& before, const unsigned char* bytes, size_t n, uint64_t at, uint64_t place) {
  for (size_t i = 0; i < n && before.text_position < place; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == kCtrlZ) return false;
    if (IsDropped(c)) continue;
    before.role = RoleAfter(before.role, c);
    if (before.role == ByteRole::kLineEnd) ++before.line_ends;
    if (!IsInLine(before.role)) before.line_start = at + i + 1;
    ++before.text_position;
  }
  return true;
}

// Takes the `got` bytes of the file at `offset` up to `place`.  Returns
// false when the text ends among them, at a Ctrl-Z.
bool TakeBlock(LinesBefore& before, const unsigned char* block, size_t got, uint64_t offset,
               uint64_t place) {
  for (size_t i = 0; i < got && before.text_position < place;) {
    const unsigned char* stretch = block + i;
    // A plain stretch has a byte of text for each byte of the file.
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>({kStretch, got - i, place - before.text_position}));
    const StretchLook look = Look(stretch, n);
    if (look.plain && !(before.role == ByteRole::kDataFeed && stretch[0] == '\r')) {
      Count(before, stretch, n, offset + i, look.returns);
      i += n;
    } else {
      const size_t walked = std::min(got - i, kStretch);
      if (!Walk(before, stretch, walked, offset + i, place)) return false;
      i += walked;
    }
  }
  return true;
}

}  // namespace

Record ReadFoundLine(File& file, const NumberSearch& search) {
  if (!search.found) throw Failure("no line holds the number");
  LinesBefore before;
  // (Read, not mapped: the counting keeps up with a copy into a block the
  // processor's cache holds, not with first touches of a mapped window.)
  std::vector<unsigned char> block(kReadBlock);
  file.Seek(0);
  for (uint64_t offset = 0; before.text_position < search.found_at;) {
    const size_t got = file.Read(reinterpret_cast<char*>(block.data()), block.size());
    if (got == 0 || !TakeBlock(before, block.data(), got, offset, search.found_at)) break;
    offset += got;
  }
  if (before.text_position < search.found_at) {
    throw Failure("the text ends before the place where the number was found");
  }
  Record record;
  record.line = before.line_ends + 1;
  record.begin = before.line_start;
  LineReader reader(file, before.line_start);
  reader.ReadLine(record.text);
  record.end = reader.Offset();
  record.cut = reader.LineWasCut();
  record.last_role = reader.LastRole();
  return record;
}

}  // namespace dupward
