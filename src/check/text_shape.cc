#include "check/text_shape.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonedb/scan_kernels.h"

namespace dupward {
namespace {

constexpr size_t kBlock = 1 << 20;
constexpr size_t kWindowSize = 2 * kMapWindowAlignment;
constexpr size_t kPiece = 64 * 1024;

// The bytes whose role may differ from that of an ordinary byte of a line
// (and a Ctrl-Z, which ends the text): a run of any others only continues
// a line, so the walk need take just the last of them.
bool MayEndARun(char c) { return c == '\r' || c == '\n' || IsDropped(c) || c == kCtrlZ; }

// Where the run of NULs from `from` ends, 64 and then eight at a time
// where it can (a file's lost blocks read as NULs, often megabytes of them).
size_t SkipNuls(const char* bytes, size_t from, size_t end) {
  while (from + 64 <= end) {
    uint64_t words[8];
    std::memcpy(words, bytes + from, sizeof words);
    uint64_t any = 0;
    for (const uint64_t word : words) any |= word;
    if (any != 0) break;
    from += 64;
  }
  while (from + 8 <= end) {
    uint64_t word;
    std::memcpy(&word, bytes + from, 8);
    if (word != 0) break;
    from += 8;
  }
  while (from < end && IsDropped(bytes[from])) ++from;
  return from;
}

// Counts the lines as a reader reads them, from the roles of the walk.
class LineCounter {
 public:
  explicit LineCounter(TextShape& shape) : shape_(shape) {}

  // `bytes` text bytes of one line were taken.
  void Add(uint64_t bytes) { length_ += bytes; }

  void EndLine() {
    ++shape_.lines;
    shape_.empty_lines += length_ == 0;
    if (length_ > kMaxLineLength && shape_.long_lines++ == 0) {
      shape_.first_long_line = shape_.lines;
    }
    length_ = 0;
  }

  // Lines the search loops counted (none of them long), and the bytes of
  // the line going on after them.
  void Take(const scan::CrLfTally& tally) {
    shape_.lines += tally.line_ends;
    shape_.empty_lines += tally.empty_lines;
    length_ = tally.line_length;
  }
  uint64_t length() const { return length_; }

  // The text has ended: a last line without a line end still counts.
  void Finish(ByteRole last) {
    if (IsInLine(last)) EndLine();
  }

 private:
  TextShape& shape_;
  uint64_t length_ = 0;
};

// Whether the search loops may take over after a byte of role `role`: a
// byte of a line or the LF of a line end (see scan::Kernels).
bool LoopsMayFollow(ByteRole role) {
  return role == ByteRole::kContent || role == ByteRole::kLineEndFeed ||
         role == ByteRole::kDataReturn;
}

// Sets `walk` to go on after a byte of role `role` (one of a line, a
// line-ending CR or the LF after it), as the bytes that lead to it would.
void ResumeAfter(TextWalk& walk, ByteRole role) {
  walk.Take('x');
  if (role == ByteRole::kContent) return;
  walk.Take('\r');
  if (role == ByteRole::kLineEndFeed) walk.Take('\n');
}

}  // namespace

TextShape ShapeOf(File& file, const scan::Kernels& kernels) {
  TextShape shape;
  shape.size = file.Size();

  const std::string_view mark = "\xEF\xBB\xBF";
  std::string head;
  TextWalk walk;
  LineCounter lines(shape);
  std::vector<char> block;
  std::unique_ptr<MappedWindow> window;
  bool mapping = true;
  // After a window the system was slow to map, the file is read up to here
  // before the next is mapped (as the door's scan does).
  uint64_t map_again_at = 0;
  uint64_t stretch = kWindowSize;
  bool positioned = true;  // the file's position is `offset`
  // Where the walk hands over to the search loops next: they take ordinary
  // blocks at a time, and after one they refuse the walk goes a block on
  // by itself.
  size_t loops_from = 0;
  file.Seek(0);
  uint64_t offset = 0;
  // One pass: the text up to the first Ctrl-Z, then what it hides.  The
  // file is mapped a window at a time where it can be, as the door's scan
  // maps it, so its bytes are not copied; otherwise it is read.
  bool last_window = false;
  for (;;) {
    const char* chunk = nullptr;
    size_t whole = 0;
    if (window) window->Release();
    window.reset();
    if (mapping && offset >= map_again_at) {
      window = file.MapWindow(offset, kWindowSize, 0);
      if (window) {
        chunk = reinterpret_cast<const char*>(window->data());
        whole = window->size();
        last_window = whole < kWindowSize;
        positioned = false;
        if (window->slow()) {
          map_again_at = offset + whole + stretch;
          stretch = std::min<uint64_t>(2 * stretch, 16 * kWindowSize);
        } else {
          stretch = kWindowSize;
        }
      } else {
        mapping = false;
      }
    }
    if (!window) {
      if (!positioned) file.Seek(offset);
      positioned = true;
      block.resize(kBlock);
      const size_t wanted =
          mapping ? static_cast<size_t>(std::min<uint64_t>(kBlock, map_again_at - offset)) : kBlock;
      whole = file.Read(block.data(), wanted);
      chunk = block.data();
    }
    if (whole == 0) break;
    // A piece at a time: the text up to the first Ctrl-Z, which the walk
    // and the search loops stop at, and then what it hides.
    for (size_t start = 0; start < whole; start += kPiece) {
      const char* bytes = chunk + start;
      const size_t got = std::min(kPiece, whole - start);
      size_t used = shape.ctrl_z ? 0 : got;
      for (size_t i = 0; i < used;) {
        if (i >= loops_from && offset + i >= mark.size() && LoopsMayFollow(walk.role())) {
          scan::CrLfTally tally;
          tally.line_length = lines.length();
          const size_t taken = kernels.tally_cr_lf_lines(
              reinterpret_cast<const unsigned char*>(bytes + i), used - i, &tally);
          if (taken > 0) {
            // (A CR LF whose LF the walk takes next is counted there.)
            shape.cr_lf += tally.line_ends - (tally.open_return ? 1 : 0);
            lines.Take(tally);
            ResumeAfter(walk, tally.open_return              ? ByteRole::kLineEnd
                              : bytes[i + taken - 1] == '\n' ? ByteRole::kLineEndFeed
                                                             : ByteRole::kContent);
            i += taken;
          }
          loops_from = i + 64;
          if (i >= used) break;
        }
        const char c = bytes[i];
        if (c == kCtrlZ) {
          shape.ctrl_z = offset + i;
          used = i;
          break;
        }
        if (head.size() < mark.size() && offset + i < mark.size()) head += c;
        if (IsDropped(c)) {
          const size_t after = SkipNuls(bytes, i, used);
          if (shape.nuls == 0) shape.first_nul = offset + i;
          shape.nuls += after - i;
          i = after;
          continue;
        }
        if (!MayEndARun(c) && offset + i >= mark.size()) {
          size_t after = i + 1;
          while (after < used && !MayEndARun(bytes[after])) ++after;
          walk.Take(bytes[after - 1]);
          lines.Add(after - i);
          i = after;
          continue;
        }
        const ByteRole before = walk.role();
        walk.Take(c);
        const ByteRole role = walk.role();
        shape.cr_lf += role == ByteRole::kLineEndFeed;
        shape.lone_lf += role == ByteRole::kDataFeed;
        shape.bare_cr += before == ByteRole::kLineEnd && role != ByteRole::kLineEndFeed;
        if (role == ByteRole::kLineEnd) {
          lines.EndLine();
        } else if (IsInLine(role)) {
          lines.Add(1);
        }
        ++i;
      }
      for (size_t i = used; i < got; ++i) {
        shape.hidden_bytes += bytes[i] != kCtrlZ;
        shape.hidden_line_ends += bytes[i] == '\r';
      }
      loops_from = loops_from > got ? loops_from - got : 0;
      offset += got;
    }
    if (window && last_window) break;
  }
  if (window) window->Release();
  // A CR at the very end of the text ends a line too.
  shape.bare_cr += walk.role() == ByteRole::kLineEnd;
  lines.Finish(walk.role());
  shape.byte_order_mark = head == mark;
  shape.ending = walk.ending();
  shape.place =
      FindAppendPlace(file, TextRead{shape.ending, shape.ctrl_z.has_value(), shape.ctrl_z});
  shape.ends_in_line_end = shape.place.line_end.empty();
  return shape;
}

}  // namespace dupward
