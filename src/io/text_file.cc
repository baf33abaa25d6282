#include "io/text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

namespace dupward {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr size_t kReadBlock = 64 * 1024;
constexpr size_t kAppendLookBack = 128;
constexpr size_t kLookBackBlock = 4096;

// Up to `n` bytes of `file` from `offset`; fewer only at the physical end.
std::string ReadAt(File& file, uint64_t offset, size_t n) {
  std::string bytes(n, '\0');
  file.Seek(offset);
  size_t got = 0;
  while (got < n) {
    const size_t more = file.Read(bytes.data() + got, n - got);
    if (more == 0) break;
    got += more;
  }
  bytes.resize(got);
  return bytes;
}

bool IsCtrlZ(char c) { return c == kCtrlZ; }
bool IsLineEndOrNul(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Where the run of bytes that `in_run` accepts and that ends at `end` begins:
// the byte before it is not accepted, or it starts the file.
uint64_t RunStart(File& file, uint64_t end, bool (*in_run)(char)) {
  uint64_t start = end;
  while (start > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(start, kLookBackBlock));
    const std::string block = ReadAt(file, start - n, n);
    if (block.size() < n) return start;  // shorter than it was a moment ago
    size_t i = n;
    while (i > 0 && in_run(block[i - 1])) --i;
    start -= n - i;
    if (i > 0) break;
  }
  return start;
}

// How the bytes of `file` before `end` end, as LineReader would take them.
// Only the bytes after the last ordinary byte (one that is neither CR, LF nor
// NUL) can decide it, so only they are read.  A reader sees nothing after a
// Ctrl-Z, so what follows one is judged as if it began a file.
TextEnding EndingAt(File& file, uint64_t end) {
  const uint64_t anchor = RunStart(file, end, IsLineEndOrNul);
  bool inside = anchor > 0 && ReadAt(file, anchor - 1, 1) != std::string(1, kCtrlZ);
  bool after_data_line_feed = false;
  bool after_line_end = false;
  for (uint64_t at = anchor; at < end;) {
    const std::string block =
        ReadAt(file, at, static_cast<size_t>(std::min<uint64_t>(end - at, kReadBlock)));
    if (block.empty()) break;
    at += block.size();
    for (const char c : block) {
      if (c == '\0') continue;
      if (after_line_end) {
        after_line_end = false;
        if (c == '\n') continue;
      }
      if (c == '\r' && !after_data_line_feed) {
        inside = false;
        after_line_end = true;
        continue;
      }
      inside = true;
      after_data_line_feed = c == '\n';
    }
  }
  if (!inside) return TextEnding::kLineEnded;
  return after_data_line_feed ? TextEnding::kAfterDataLineFeed : TextEnding::kInsideLine;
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

LineReader::LineReader(Env& env, std::string_view name)
    : owned_(env.Open(name, OpenMode::kRead)), file_(owned_.get()), buffer_(kReadBlock) {}

LineReader::LineReader(File& file) : file_(&file), buffer_(kReadBlock) { file.Seek(0); }

bool LineReader::Fill() {
  if (position_ < length_) return true;
  if (ended_) return false;
  block_start_ += block_size_;
  position_ = 0;
  length_ = block_size_ = file_->Read(buffer_.data(), buffer_.size());
  if (length_ == 0) {
    ended_ = true;
    return false;
  }
  if (const void* mark = std::memchr(buffer_.data(), kCtrlZ, length_)) {
    length_ = static_cast<size_t>(static_cast<const char*>(mark) - buffer_.data());
    ended_ = true;
    return length_ > 0;
  }
  return true;
}

bool LineReader::AtEnd() {
  while (Fill()) {
    if (buffer_[position_] != '\0') return false;
    ++position_;
  }
  return true;
}

std::string LineReader::ReadLine() {
  std::string line;
  ReadLine(line);
  return line;
}

void LineReader::ReadLine(std::string& line) {
  if (AtEnd()) throw Failure("read past the end of a file");
  line.clear();
  joined_ = false;
  line_was_cut_ = false;
  bool after_data_line_feed = false;
  auto keep = [this, &line](char c) {
    if (line.size() < kMaxLineLength) {
      line.push_back(c);
    } else {
      line_was_cut_ = true;
    }
  };
  while (Fill()) {
    const char c = buffer_[position_++];
    if (c == '\0') continue;
    if (c == '\r' && !after_data_line_feed) {
      while (Fill() && buffer_[position_] == '\0') ++position_;
      if (Fill() && buffer_[position_] == '\n') ++position_;
      return;
    }
    if (c == '\r') joined_ = true;
    after_data_line_feed = c == '\n';
    keep(c);
  }
}

void LineReader::Close() {
  if (owned_) owned_->Close();
}

void ReadFirstLines(Env& env, std::string_view name, std::span<std::string> lines,
                    JoinedLines joined) {
  LineReader reader(env, name);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (reader.AtEnd()) {
      throw Failure(std::string(name) + " ends after line " + std::to_string(i) + " of the " +
                    std::to_string(lines.size()) + " needed");
    }
    reader.ReadLine(lines[i]);
    if (joined == JoinedLines::kRefuse && reader.LastLineJoined()) {
      throw Failure("line " + std::to_string(i + 1) + " of " + std::string(name) +
                    " holds two lines joined by a stray line feed");
    }
  }
  reader.Close();
}

LineAppender::LineAppender(Env& env, std::string_view name)
    : env_(env), owned_(env.Open(name, OpenMode::kReadWrite)), file_(owned_.get()) {
  file_->Lock();
  TakePosition(std::nullopt);
}

LineAppender::LineAppender(Env& env, File& file, std::optional<TextEnding> ending)
    : env_(env), file_(&file) {
  TakePosition(ending);
}

LineAppender::~LineAppender() = default;

void LineAppender::TakePosition(std::optional<TextEnding> ending) {
  size_ = file_->Size();
  position_ = size_;
  if (size_ > 0) {
    const uint64_t look_from = size_ - std::min<uint64_t>(size_, kAppendLookBack);
    const std::string last = ReadAt(*file_, look_from, static_cast<size_t>(size_ - look_from));
    const size_t mark = last.find(kCtrlZ);
    // A transfer padded with a long run of Ctrl-Z bytes must not hide the
    // new text behind the first of them.
    if (mark != std::string::npos) position_ = RunStart(*file_, look_from + mark, IsCtrlZ);
  }
  line_end_needed_ = LineEndBefore(ending ? *ending : EndingAt(*file_, position_));
}

void LineAppender::AddLine(std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) entry_ += piece;
  entry_ += "\r\n";
}

void LineAppender::Commit() {
  if (entry_.empty()) return;
  if (!hold_) hold_.emplace(env_);
  std::string bytes(line_end_needed_);
  bytes += entry_;
  entry_.clear();
  const uint64_t start = position_;
  try {
    // The old bytes the entry will cover, to be put back if it fails.
    const std::string covered =
        start < size_ ? ReadAt(*file_, start,
                               static_cast<size_t>(std::min<uint64_t>(size_ - start, bytes.size())))
                      : std::string();
    file_->Seek(start);
    try {
      file_->Write(bytes.data(), bytes.size());
      // Before the lock goes, or a node on another host may read past it.
      file_->Sync();
    } catch (const Failure&) {
      TakeBack(start, covered);
      throw;
    }
  } catch (const Failure&) {
    if (owned_) {
      try {
        owned_->Close();
      } catch (const Failure&) {
      }
      owned_.reset();
    }
    throw;
  }
  position_ = start + bytes.size();
  size_ = std::max(size_, position_);
  line_end_needed_ = "";
}

// Best effort: the disk has just refused a write, so this may fail too.  The
// file is cut back first, which frees room, before the covered bytes go back.
void LineAppender::TakeBack(uint64_t start, const std::string& covered) {
  try {
    file_->Truncate(size_);
    if (!covered.empty()) {
      file_->Seek(start);
      file_->Write(covered.data(), covered.size());
    }
    file_->Sync();
  } catch (const Failure&) {
  }
}

void LineAppender::Close() {
  Commit();
  if (!owned_) return;
  owned_->Close();
  owned_.reset();
  hold_.reset();
}

}  // namespace dupward
