#include "check/text_shape.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "phonedb/phone_scan.h"
#include "phonedb/scan_kernels.h"

namespace dupward {
namespace {

constexpr size_t kBlock = 1 << 20;
constexpr size_t kPiece = 64 * 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes whose role may differ from that of an ordinary byte of a line
// (and a Ctrl-Z, which ends the text): a run of any others only continues
// a line, so the walk need take just the last of them.
bool MayEndARun(char c) { return c == '\r' || c == '\n' || IsDropped(c) || c == kCtrlZ; }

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

void ShapeReader::EndLine() {
  ++shape_.lines;
  shape_.empty_lines += line_length_ == 0;
  if (line_length_ > kMaxLineLength && shape_.long_lines++ == 0) {
    shape_.first_long_line = shape_.lines;
  }
  line_length_ = 0;
}

void ShapeReader::Feed(const char* bytes, size_t n) {
  for (size_t start = 0; start < n; start += kPiece) {
    TakePiece(bytes + start, std::min(kPiece, n - start));
  }
}

// The text up to the first Ctrl-Z, which the walk and the search loops stop
// at, and then what it hides.
void ShapeReader::TakePiece(const char* bytes, size_t got) {
  const std::string_view mark = kByteOrderMark;
  size_t used = shape_.ctrl_z ? 0 : got;
  for (size_t i = 0; i < used;) {
    if (i >= loops_from_ && offset_ + i >= mark.size() && LoopsMayFollow(walk_.role())) {
      scan::CrLfTally tally;
      tally.line_length = line_length_;
      const size_t taken = kernels_.tally_cr_lf_lines(
          reinterpret_cast<const unsigned char*>(bytes + i), used - i, &tally);
      if (taken > 0) {
        // (A CR LF whose LF the walk takes next is counted there.)  The
        // lines the loops counted are none of them long.
        shape_.cr_lf += tally.line_ends - (tally.open_return ? 1 : 0);
        shape_.lines += tally.line_ends;
        shape_.empty_lines += tally.empty_lines;
        line_length_ = tally.line_length;
        ResumeAfter(walk_, tally.open_return              ? ByteRole::kLineEnd
                           : bytes[i + taken - 1] == '\n' ? ByteRole::kLineEndFeed
                                                          : ByteRole::kContent);
        i += taken;
      }
      loops_from_ = i + 64;
      if (i >= used) break;
    }
    const char c = bytes[i];
    if (c == kCtrlZ) {
      shape_.ctrl_z = offset_ + i;
      used = i;
      break;
    }
    if (head_.size() < mark.size() && offset_ + i < mark.size()) head_ += c;
    if (IsDropped(c)) {
      const size_t after =
          i + kernels_.skip_nuls(reinterpret_cast<const unsigned char*>(bytes + i), used - i);
      if (shape_.nuls == 0) shape_.first_nul = offset_ + i;
      shape_.nuls += after - i;
      i = after;
      continue;
    }
    if (!MayEndARun(c) && offset_ + i >= mark.size()) {
      size_t after = i + 1;
      while (after < used && !MayEndARun(bytes[after])) ++after;
      walk_.Take(bytes[after - 1]);
      line_length_ += after - i;
      i = after;
      continue;
    }
    const ByteRole before = walk_.role();
    walk_.Take(c);
    const ByteRole role = walk_.role();
    shape_.cr_lf += role == ByteRole::kLineEndFeed;
    shape_.lone_lf += role == ByteRole::kDataFeed;
    shape_.bare_cr += before == ByteRole::kLineEnd && role != ByteRole::kLineEndFeed;
    if (role == ByteRole::kLineEnd) {
      EndLine();
    } else if (IsInLine(role)) {
      ++line_length_;
    }
    ++i;
  }
  for (size_t i = used; i < got; ++i) {
    shape_.hidden_bytes += bytes[i] != kCtrlZ;
    shape_.hidden_line_ends += bytes[i] == '\r';
  }
  loops_from_ = loops_from_ > got ? loops_from_ - got : 0;
  offset_ += got;
}

TextShape ShapeReader::Finish(File& file) {
  shape_.size = file.Size();
  std::vector<char> block;
  std::unique_ptr<MappedWindow> window;
  bool mapping = true;
  // After a window the system was slow to map, the file is read up to here
  // before the next is mapped (as the door's scan does); so is it from the
  // bytes not yet taken to the alignment of the first window.
  uint64_t map_again_at =
      (offset_ + kMapWindowAlignment - 1) / kMapWindowAlignment * kMapWindowAlignment;
  uint64_t stretch = kScanWindowSize;
  uint64_t offset = offset_;  // of the next window or read
  bool positioned = false;    // the file's position is `offset`
  // The file is mapped a window at a time where it can be, as the door's
  // scan maps it, so its bytes are not copied; otherwise it is read.
  bool last_window = false;
  for (;;) {
    const char* chunk = nullptr;
    size_t whole = 0;
    if (window) window->Release();
    window.reset();
    if (mapping && offset >= map_again_at) {
      window = file.MapWindow(offset, kScanWindowSize, 0);
      if (window) {
        chunk = reinterpret_cast<const char*>(window->data());
        whole = window->size();
        last_window = whole < kScanWindowSize;
        positioned = false;
        if (window->slow()) {
          map_again_at = offset + whole + stretch;
          stretch = std::min(2 * stretch, kLongestReadStretch);
        } else {
          stretch = kScanWindowSize;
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
    Feed(chunk, whole);
    offset += whole;
    if (window && last_window) break;
  }
  if (window) window->Release();
  // A CR at the very end of the text ends a line too.
  shape_.bare_cr += walk_.role() == ByteRole::kLineEnd;
  if (IsInLine(walk_.role())) EndLine();
  shape_.byte_order_mark = head_ == kByteOrderMark;
  shape_.ending = walk_.ending();
  shape_.place =
      FindAppendPlace(file, TextRead{shape_.ending, shape_.ctrl_z.has_value(), shape_.ctrl_z});
  shape_.ends_in_line_end = shape_.place.line_end.empty();
  return shape_;
}

TextShape ShapeOf(File& file, const scan::Kernels& kernels) {
  ShapeReader reader(kernels);
  return reader.Finish(file);
}

}  // namespace dupward
