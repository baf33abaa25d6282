#include "sysop/text_shape.h"

#include <string>
#include <vector>

namespace dupward {
namespace {

constexpr size_t kBlock = 64 * 1024;
// As far back from the end as an appender looks for a Ctrl-Z.
constexpr size_t kAppendLookBack = 128;
constexpr char kCtrlZ = '\x1a';

}  // namespace

TextShape ShapeOf(File& file) {
  TextShape shape;
  file.Seek(0);
  std::vector<char> block(kBlock);
  // The last bytes seen, one more than the append look-back, so the byte
  // before the append point is among them.
  std::string tail;
  char previous = 0;
  uint64_t offset = 0;
  const std::string_view mark = "\xEF\xBB\xBF";
  std::string head;
  while (const size_t got = file.Read(block.data(), block.size())) {
    for (size_t i = 0; i < got; ++i, ++offset) {
      const char c = block[i];
      if (head.size() < mark.size()) head += c;
      if (shape.ctrl_z) {
        if (c != kCtrlZ) ++shape.hidden_bytes;
        if (c == '\r') ++shape.hidden_line_ends;
        continue;
      }
      if (previous == '\r') {
        if (c == '\n') {
          ++shape.cr_lf;
        } else {
          ++shape.bare_cr;
        }
      } else if (c == '\n') {
        ++shape.lone_lf;
      }
      if (c == '\0' && shape.nuls++ == 0) shape.first_nul = offset;
      if (c == kCtrlZ) shape.ctrl_z = offset;
      previous = c;
    }
    tail.append(block.data(), got);
    if (tail.size() > kAppendLookBack + 1) tail.erase(0, tail.size() - kAppendLookBack - 1);
  }
  // A CR at the very end ends a line too.
  if (previous == '\r' && !shape.ctrl_z) ++shape.bare_cr;
  shape.size = offset;
  shape.byte_order_mark = head == mark;

  // Where an appender would start: the first Ctrl-Z among the last bytes.
  const size_t look_from = tail.size() > kAppendLookBack ? tail.size() - kAppendLookBack : 0;
  size_t append_at = tail.find(kCtrlZ, look_from);
  if (append_at == std::string::npos) append_at = tail.size();
  if (append_at > 0) {
    const char last = tail[append_at - 1];
    shape.ends_in_line_end = last == '\r' || last == '\n';
  } else {
    shape.ends_in_line_end = true;
  }
  return shape;
}

}  // namespace dupward
