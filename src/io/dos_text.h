// The rules of DOS text files, each stated once: how a file's bytes fall
// into lines, where its text ends, and where an appended entry goes with
// the line end it needs.  LineReader and LineAppender (io/text_file.h), the
// phone scan, --check and --forget all follow them from here.
//
// A file's text is its bytes up to its first Ctrl-Z, with every NUL left
// out.  Each byte of the text has a role in its lines that follows from the
// byte itself and the role of the byte before it (RoleAfter): a CR ends a
// line unless it comes right after a LF that is data; a LF right after a
// line-ending CR belongs to that line end; every other byte (a LF that is
// data, a CR right after one, anything else) belongs to a line.  A line
// keeps at most kMaxLineLength bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// The end-of-file mark: a reader sees nothing from the first one on.
inline constexpr char kCtrlZ = '\x1a';

// NUL bytes are not part of the text: a reader drops them wherever they
// stand, as if they were not there.
constexpr bool IsDropped(char c) { return c == '\0'; }

// The longest line a reader keeps.  The rest of a longer line is skipped, so
// memory stays bounded whatever a file holds.
inline constexpr size_t kMaxLineLength = 32767;

// How far back from the end of a file an appender looks for a Ctrl-Z.
inline constexpr size_t kAppendLookBack = 128;

// What a byte of a text is to its lines.
enum class ByteRole : uint8_t {
  kContent,      // a byte of a line that is neither CR nor LF
  kLineEnd,      // a CR that ends a line
  kLineEndFeed,  // a LF right after a line-ending CR: the rest of that line end
  kDataFeed,     // any other LF: a byte of a line
  kDataReturn,   // a CR right after a data LF: a byte of a line
};

// The role to take before the first byte of a text: a text starts as a line
// does after a complete line end.
inline constexpr ByteRole kRoleBeforeText = ByteRole::kLineEndFeed;

// The role of the text byte `c` (not a NUL, not a Ctrl-Z) that comes right
// after a byte of role `previous`.
constexpr ByteRole RoleAfter(ByteRole previous, char c) {
  if (c == '\r') {
    return previous == ByteRole::kDataFeed ? ByteRole::kDataReturn : ByteRole::kLineEnd;
  }
  if (c == '\n') {
    return previous == ByteRole::kLineEnd ? ByteRole::kLineEndFeed : ByteRole::kDataFeed;
  }
  return ByteRole::kContent;
}

// True for the roles of bytes that belong to a line.
constexpr bool IsInLine(ByteRole role) {
  return role != ByteRole::kLineEnd && role != ByteRole::kLineEndFeed;
}

// How a text ends, to a reader of it.
enum class TextEnding {
  kLineEnded,         // empty, or its last line has its line end
  kInsideLine,        // its last line has no line end
  kAfterDataLineFeed  // the same, and its last byte is a LF taken as data
};

// How a text ends whose last byte has the role `last` (kRoleBeforeText for
// an empty text).
constexpr TextEnding EndingAfter(ByteRole last) {
  switch (last) {
    case ByteRole::kLineEnd:
    case ByteRole::kLineEndFeed:
      return TextEnding::kLineEnded;
    case ByteRole::kDataFeed:
      return TextEnding::kAfterDataLineFeed;
    case ByteRole::kContent:
    case ByteRole::kDataReturn:
      break;
  }
  return TextEnding::kInsideLine;
}

// What new text after such an end must start with to start a line of its
// own: nothing, CR LF, or CR CR LF (after a data LF a first CR is data).
std::string_view LineEndBefore(TextEnding ending);

// The rules applied to a file's bytes one at a time, in order from the
// start of a text.
class TextWalk {
 public:
  // A walk that goes on after a byte of role `before` (kRoleBeforeText: from
  // the start of a text).
  explicit TextWalk(ByteRole before = kRoleBeforeText) : role_(before) {}

  // Takes the file's next byte.  Returns false once the text has ended, at
  // this byte (a Ctrl-Z) or before it; then nothing changes.  Otherwise the
  // byte is a dropped NUL, which changes nothing either, or the text's next
  // byte, whose role role() gives.
  bool Take(char c) {
    if (ended_ || c == kCtrlZ) {
      ended_ = true;
      return false;
    }
    if (!IsDropped(c)) role_ = RoleAfter(role_, c);
    return true;
  }

  // The role of the last text byte taken; kRoleBeforeText before the first.
  ByteRole role() const { return role_; }
  // How the text taken so far ends.
  TextEnding ending() const { return EndingAfter(role_); }

 private:
  ByteRole role_ = kRoleBeforeText;
  bool ended_ = false;
};

// How the bytes of `file` before the offset `end` end as a text: from the
// last Ctrl-Z before `end` on (what follows a Ctrl-Z is judged as if it began
// a file), or from the start.  Reads only the bytes from the last one before
// `end` that is neither CR, LF nor NUL.  Throws Failure when the file cannot
// be read.
TextEnding EndingBefore(File& file, uint64_t end);
// The role of the text's last byte before `end`, found the same way
// (kRoleBeforeText for no byte); EndingBefore is how that role ends a text.
ByteRole RoleBefore(File& file, uint64_t end);

// A SAUCE record, which ANSI editors put at the end of a screen they save:
// its last kSauceRecordSize bytes begin "SAUCE00", and byte
// kSauceCommentCount of them counts the lines of the comment block that may
// stand right before it ("COMNT" and kSauceCommentLineSize bytes a line).
// Readers of the screen stop at the Ctrl-Z the editor writes before both.
inline constexpr size_t kSauceRecordSize = 128;
inline constexpr size_t kSauceCommentCount = 104;
inline constexpr size_t kSauceCommentLineSize = 64;

// A SAUCE record that ends a file, with its comment block and the Ctrl-Z
// before them.
struct SauceRecord {
  // Where the comment block begins, or the record when it has none.
  uint64_t offset = 0;
  // The lines of the comment block; 0 when there is none.
  unsigned comment_lines = 0;
};

// The most bytes an appender writes again behind an entry to keep them
// after it (see AppendPlace): a SAUCE record with the largest comment block
// fits many times over.
inline constexpr uint64_t kMostWrittenAgain = 64 * 1024;

// Where an entry appended to a file goes, and what it starts with.
struct AppendPlace {
  uint64_t file_size = 0;  // the size the file had when it was looked at
  // The offset of the entry's first byte.  Before a SAUCE record (below):
  // the first Ctrl-Z of the run of them that ends right before its comment
  // block or the record itself.  Otherwise the first Ctrl-Z among the last
  // kAppendLookBack bytes, moved back to the first Ctrl-Z of the run of them
  // that it stands in (as XMODEM and YMODEM pad a file), or the end of the
  // file when none of those bytes is a Ctrl-Z; the entry then overwrites the
  // bytes from here on as far as it reaches, and the rest stay.  But when a
  // Ctrl-Z before that place ends the text (`hidden_by`), the entry goes at
  // that Ctrl-Z.
  uint64_t offset = 0;
  // The Ctrl-Z bytes of that run, from `offset` on: 0 at the end.
  uint64_t padding = 0;
  // What the entry starts with so that it starts a line of its own (see
  // LineEndBefore): judged from how the bytes before `offset` end
  // (EndingBefore), unless the caller tells how the text ends.
  std::string_view line_end;
  // The SAUCE record that ends the file, when one does and a Ctrl-Z stands
  // right before its comment block (with as many lines as the record counts)
  // or, without one, before the record.  The entry then goes before them:
  // the bytes from `offset` to the end of the file (the run of Ctrl-Zs, the
  // comment block and the record) are written again after the entry,
  // unchanged, so the record stays last and the entry in sight.  A record
  // whose comment block does not fit the file, or is not there, or has no
  // Ctrl-Z before it, is not taken for one: the rules above apply.
  std::optional<SauceRecord> sauce;
  // The first Ctrl-Z of the file, when bytes other than Ctrl-Z follow it
  // that the rules above would hide the entry behind or write it over: it
  // stands before the place they give (a Ctrl-Z left in the middle of the
  // file, a SAUCE record these rules do not take for one, a Ctrl-Z further
  // back than the last kAppendLookBack bytes), where every reader stops, or
  // it is that place and bytes other than its run of Ctrl-Zs come after it.
  // `offset` is then this Ctrl-Z, and the bytes from it to the end are
  // written again after the entry, unchanged, as for a SAUCE record: the
  // entry is in sight and no byte of the file is lost.  Over a run of
  // Ctrl-Zs that ends the file the entry is written as above.
  std::optional<uint64_t> hidden_by;
  // Why no entry may be written: more than kMostWrittenAgain bytes lie from
  // `hidden_by` to the end.  Empty when an entry may be written.
  std::string refusal;

  // True when the bytes from `offset` to the end follow every entry.
  bool KeepsTheRestLast() const { return (sauce || hidden_by) && refusal.empty(); }
};

// What a caller that has just read all of a file's text knows of it.
struct TextRead {
  TextEnding ending = TextEnding::kLineEnded;  // how the text ends
  bool ctrl_z = true;  // a Ctrl-Z ended it (false: it ran to the end of the file)
  // With `ctrl_z`: that Ctrl-Z's offset in the file, when the caller knows.
  std::optional<uint64_t> ctrl_z_at;
};

// The place of the next entry in `file`.  `read`, when given, is what a
// caller that has just read the whole text knows: the bytes before the
// offset are then not read again for the line end, nor searched for a
// Ctrl-Z when none ended the text or the caller knows where it stands.
// Reads the last kAppendLookBack bytes,
// the Ctrl-Z and "COMNT" before a SAUCE record's comment block, the Ctrl-Z
// run before either, (without `read`) the line ends and NULs before the
// offset, and the file from its start for a Ctrl-Z before the offset
// (HidingCtrlZ).  Throws Failure when the file cannot be read.
AppendPlace FindAppendPlace(File& file, std::optional<TextRead> read = std::nullopt);

// The first Ctrl-Z of `file` before `offset`: the end of its text, which
// would hide an entry appended at `offset` from every reader, as a reader
// stops there.  Nothing when there is none.  Reads the file from its start
// to the offset.  Throws Failure when the file cannot be read.
std::optional<uint64_t> HidingCtrlZ(File& file, uint64_t offset);

// Where the text of a file ends, and what lies behind it that no reader sees.
struct TextEnd {
  // The offset of the first Ctrl-Z; nothing when the text runs to the end
  // of the file.
  std::optional<uint64_t> ctrl_z;
  // Bytes after it other than further Ctrl-Zs.
  uint64_t hidden_bytes = 0;
  // CRs among them: about how many lines are hidden.
  uint64_t hidden_line_ends = 0;
};

// Reads `file` from its start to its end.  Throws Failure when it cannot be
// read.
TextEnd FindTextEnd(File& file);

}  // namespace dupward
