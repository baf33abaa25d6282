/*
 * Measures a file as text: its line ends by kind, its NULs, a byte order mark and its tail.
 * FindTextEnd settles where the text stops, one pass in blocks feeds the bytes before that to a
 * TextWalk, and FindAppendPlace judges the ending.
 */
#include "sysop/text_shape.h"

#include <string>
#include <string_view>
#include <vector>

#include "io/dos_text.h"

namespace dupward {
namespace {

constexpr size_t kBlock = 64 * 1024;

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
  std::vector<char> block(kBlock);
  file.Seek(0);
  for (uint64_t offset = 0; offset < text_end;) {
    const size_t got = file.Read(block.data(), block.size());
    if (got == 0) break;
    for (size_t i = 0; i < got && offset < text_end; ++i, ++offset) {
      const char c = block[i];
      if (head.size() < mark.size()) head += c;
      if (IsDropped(c)) {
        if (shape.nuls++ == 0) shape.first_nul = offset;
        // Skipped before the walk sees it, so CR NUL LF still counts as one CR LF.
        continue;
      }
      const ByteRole before = walk.role();
      walk.Take(c);
      shape.cr_lf += walk.role() == ByteRole::kLineEndFeed;
      shape.lone_lf += walk.role() == ByteRole::kDataFeed;
      // A CR proves bare only at the next kept byte: in "a\rb" the b settles it.
      shape.bare_cr += before == ByteRole::kLineEnd && walk.role() != ByteRole::kLineEndFeed;
    }
  }
  // A CR at the very end of the text ends a line too.
  shape.bare_cr += walk.role() == ByteRole::kLineEnd;
  shape.byte_order_mark = head == mark;
  shape.ends_in_line_end = FindAppendPlace(file).line_end.empty();
  return shape;
}

}  // namespace dupward
