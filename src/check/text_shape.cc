#include "check/text_shape.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace dupward {
namespace {

constexpr size_t kBlock = 1 << 20;

// The bytes whose role may differ from that of an ordinary byte of a line:
// a run of any others only continues a line, so the walk need take just
// the last of them.
bool MayEndARun(char c) { return c == '\r' || c == '\n' || IsDropped(c); }

// Where the run of NULs from `from` ends, eight at a time where it can.
size_t SkipNuls(const char* bytes, size_t from, size_t end) {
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

  // The text has ended: a last line without a line end still counts.
  void Finish(ByteRole last) {
    if (IsInLine(last)) EndLine();
  }

 private:
  TextShape& shape_;
  uint64_t length_ = 0;
};

}  // namespace

TextShape ShapeOf(File& file) {
  TextShape shape;
  const TextEnd end = FindTextEnd(file);
  shape.ctrl_z = end.ctrl_z;
  shape.hidden_bytes = end.hidden_bytes;
  shape.hidden_line_ends = end.hidden_line_ends;
  shape.size = file.Size();
  const uint64_t text_end = end.ctrl_z.value_or(shape.size);

  const std::string_view mark = "\xEF\xBB\xBF";
  std::string head;
  TextWalk walk;
  LineCounter lines(shape);
  std::vector<char> block(kBlock);
  file.Seek(0);
  for (uint64_t offset = 0; offset < text_end;) {
    const size_t got = file.Read(block.data(), block.size());
    if (got == 0) break;
    const size_t used = static_cast<size_t>(std::min<uint64_t>(got, text_end - offset));
    const char* bytes = block.data();
    for (size_t i = 0; i < used;) {
      const char c = bytes[i];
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
    offset += got;
  }
  // A CR at the very end of the text ends a line too.
  shape.bare_cr += walk.role() == ByteRole::kLineEnd;
  lines.Finish(walk.role());
  shape.byte_order_mark = head == mark;
  shape.ending = walk.ending();
  shape.place = FindAppendPlace(file, TextRead{shape.ending, shape.ctrl_z.has_value()});
  shape.ends_in_line_end = shape.place.line_end.empty();
  return shape;
}

}  // namespace dupward
