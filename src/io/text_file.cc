#include "io/text_file.h"

#include <algorithm>
#include <cstring>

#include "platform/failure.h"

namespace dupward {
namespace {

constexpr char kCtrlZ = 0x1A;
constexpr size_t kReadBlock = 64 * 1024;
constexpr size_t kAppendLookBack = 128;

}  // namespace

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
    after_data_line_feed = c == '\n';
    keep(c);
  }
}

void LineReader::Close() {
  if (owned_) owned_->Close();
}

void ReadFirstLines(Env& env, std::string_view name, std::span<std::string> lines) {
  LineReader reader(env, name);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (reader.AtEnd()) {
      throw Failure(std::string(name) + " ends after line " + std::to_string(i) + " of the " +
                    std::to_string(lines.size()) + " needed");
    }
    reader.ReadLine(lines[i]);
  }
  reader.Close();
}

LineAppender::LineAppender(Env& env, std::string_view name)
    : owned_(env.Open(name, OpenMode::kReadWrite)), file_(owned_.get()) {
  file_->Lock();
  TakePosition();
}

LineAppender::LineAppender(File& file) : file_(&file) { TakePosition(); }

void LineAppender::TakePosition() {
  original_size_ = file_->Size();
  position_ = original_size_;
  if (original_size_ > 0) {
    const uint64_t look_from = original_size_ - std::min<uint64_t>(original_size_, kAppendLookBack);
    std::string last(static_cast<size_t>(original_size_ - look_from), '\0');
    file_->Seek(look_from);
    size_t got = 0;
    while (got < last.size()) {
      const size_t n = file_->Read(last.data() + got, last.size() - got);
      if (n == 0) break;
      got += n;
    }
    last.resize(got);
    const size_t mark = last.find(kCtrlZ);
    if (mark != std::string::npos) {
      position_ = look_from + mark;
      original_tail_ = last.substr(mark);
    }
  }
  tail_start_ = position_;
  file_->Seek(position_);
}

void LineAppender::WriteLine(std::initializer_list<std::string_view> pieces) {
  line_.clear();
  for (std::string_view piece : pieces) line_ += piece;
  line_ += "\r\n";
  const uint64_t line_start = position_;
  try {
    file_->Write(line_.data(), line_.size());
  } catch (const Failure&) {
    Restore(line_start);
    if (owned_) {
      try {
        owned_->Close();
      } catch (const Failure&) {
      }
    }
    throw;
  }
  position_ += line_.size();
}

// Best effort: the disk has just refused a write, so this may fail too.
void LineAppender::Restore(uint64_t line_start) {
  try {
    if (line_start < original_size_) {
      const size_t offset = static_cast<size_t>(line_start - tail_start_);
      file_->Seek(line_start);
      file_->Write(original_tail_.data() + offset, original_tail_.size() - offset);
      file_->Truncate(original_size_);
    } else {
      file_->Truncate(line_start);
    }
  } catch (const Failure&) {
  }
}

void LineAppender::Close() {
  if (owned_) owned_->Close();
}

}  // namespace dupward
