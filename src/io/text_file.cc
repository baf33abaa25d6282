/*
 * Reads DOS text line by line through a block buffer, and appends entries at the place
 * FindAppendPlace gives. The reader's calls all draw on Fill, which hides everything from the
 * first Ctrl-Z on. The appender gathers lines in memory until Commit writes them in one piece,
 * with an intent noted beforehand and the old bytes held for undoing a failure. Both work on a
 * file they opened themselves or on one the caller lends, and close only their own.
 */
#include "io/text_file.h"

#include <algorithm>
#include <cstring>

#include "io/append_intent.h"
#include "io/read_at.h"
#include "platform/failure.h"

namespace dupward {
namespace {

constexpr size_t kReadBlock = 64 * 1024;

}  // namespace

LineReader::LineReader(Env& env, std::string_view name)
    : owned_(env.Open(name, OpenMode::kRead)), file_(owned_.get()), buffer_(kReadBlock) {}

LineReader::LineReader(File& file, uint64_t from)
    : file_(&file), buffer_(kReadBlock), block_start_(from) {
  file.Seek(from);
}

bool LineReader::Fill() {
  // Tested before `ended_`, because bytes in front of a Ctrl-Z are still to be served after the
  // mark has been found.
  if (position_ < length_) return true;
  if (ended_) return false;
  block_start_ += block_size_;
  position_ = 0;
  // `block_size_` keeps the full count read while `length_` may be cut at a Ctrl-Z, so
  // `block_start_` stays a true file offset.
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

// Skips NULs first, so a file holding nothing else is at its end, and otherwise `position_` stands
// on a text byte.
bool LineReader::AtEnd() {
  while (Fill()) {
    if (!IsDropped(buffer_[position_])) return false;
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
  data_feed_ = false;
  line_was_cut_ = false;
  ByteRole role = kRoleBeforeText;
  while (Fill()) {
    const char c = buffer_[position_++];
    if (IsDropped(c)) continue;
    // For "a", LF, CR, CR, LF the first LF and CR are data, the second CR ends the line, and the
    // last LF goes with it.
    role = RoleAfter(role, c);
    if (role == ByteRole::kLineEnd) {
      // The line end takes the LF after it along, past any NULs between.
      if (!AtEnd() && RoleAfter(role, buffer_[position_]) == ByteRole::kLineEndFeed) {
        role = ByteRole::kLineEndFeed;
        ++position_;
      }
      break;
    }
    if (role == ByteRole::kDataFeed) data_feed_ = true;
    if (line.size() < kMaxLineLength) {
      line.push_back(c);
    } else {
      // The loop runs on to the line end, so the next call starts on a new line and not in the cut
      // remainder.
      line_was_cut_ = true;
    }
  }
  last_role_ = role;
}

void LineReader::Close() {
  if (owned_) owned_->Close();
}

void ReadFirstLines(Env& env, std::string_view name, std::span<std::string> lines,
                    const LineCheck& check) {
  LineReader reader(env, name);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (reader.AtEnd()) {
      throw Failure(std::string(name) + " ends after line " + std::to_string(i) + " of the " +
                    std::to_string(lines.size()) + " needed");
    }
    reader.ReadLine(lines[i]);
    if (check) check(i + 1, reader);
  }
  reader.Close();
}

LineAppender::LineAppender(Env& env, std::string_view name)
    : env_(env), owned_(env.Open(name, OpenMode::kReadWrite)), file_(owned_.get()) {
  file_->Lock();
  owned_intent_ = std::make_unique<IntentNote>(env, *file_);
  intent_ = owned_intent_.get();
  intent_->Settle();
  // The folder of the file itself, which a link's own may not be.
  if (file_->Size() == 0) store_name_ = file_->RealName();
  // Comes after the lock and Settle, since a change to the file in between would make the offset
  // and size stale.
  TakePlace(FindAppendPlace(*file_));
}

LineAppender::LineAppender(Env& env, File& file, IntentNote& intent, std::optional<TextRead> read)
    : env_(env), file_(&file), intent_(&intent) {
  TakePlace(FindAppendPlace(file, read));
}

void LineAppender::TakePlace(const AppendPlace& place) {
  position_ = place.offset;
  size_ = place.file_size;
  line_end_needed_ = place.line_end;
  refusal_ = place.refusal;
  if (place.KeepsTheRestLast()) {
    // Held in memory for the appender's life, as each Commit writes over these bytes and puts them
    // back behind its entry.
    kept_last_ = ReadAt(*file_, place.offset, static_cast<size_t>(size_ - place.offset));
    if (kept_last_.size() < size_ - place.offset) {
      throw Failure("the file shrank while it was read");
    }
  }
}

LineAppender::~LineAppender() = default;

void LineAppender::AddLine(std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) entry_ += piece;
  entry_ += "\r\n";
}

// With "one", a Ctrl-Z and a 128-byte record, the size is 132 and the place 3. A 10-byte entry
// writes 2 + 10 + 129 bytes; the next entry starts at 15 and the size becomes 144.
void LineAppender::Commit() {
  if (entry_.empty()) return;
  if (!hold_) hold_.emplace(env_);
  std::string bytes(line_end_needed_);
  bytes += entry_;
  // Emptied before the write, so an entry that failed is not tried again by Close.
  entry_.clear();
  const uint64_t next = position_ + bytes.size();
  bytes += kept_last_;
  const uint64_t start = position_;
  try {
    if (!refusal_.empty()) throw Failure(refusal_);
    // The old bytes the entry will cover, to be put back if it fails.
    const std::string covered =
        start < size_ ? ReadAt(*file_, start,
                               static_cast<size_t>(std::min<uint64_t>(size_ - start, bytes.size())))
                      : std::string();
    // The intent has to be down before the first byte of the file changes.
    intent_->Write(start, size_, covered, bytes, file_->Stamp());
    file_->Seek(start);
    try {
      file_->Write(bytes.data(), bytes.size());
      // Before the lock goes, or a node on another host may read past it.
      file_->Sync();
      // Whoever made the file, its name is stored before a caller is told.
      if (!store_name_.empty()) env_.SyncFolder(store_name_);
      store_name_.clear();
      intent_->RecordStored(file_->Stamp());
    } catch (const Failure&) {
      TakeBack(start, covered);
      throw;
    }
  } catch (const Failure&) {
    if (owned_) {
      // The intent was built on this file, so it goes before the file is closed.
      owned_intent_.reset();
      try {
        owned_->Close();
      } catch (const Failure&) {
      }
      owned_.reset();
    }
    throw;
  }
  position_ = next;
  size_ = std::max(size_, start + bytes.size());
  // The entry just written ended in CR LF, so the next one already starts a line.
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
  owned_intent_->Close();
  owned_intent_.reset();
  owned_->Close();
  owned_.reset();
  hold_.reset();
}

}  // namespace dupward
