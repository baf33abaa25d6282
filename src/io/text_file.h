// DOS text files: lines end in CR or CR LF, the first Ctrl-Z (0x1A) ends the
// file, NUL bytes are dropped, and appended lines overwrite a Ctrl-Z near the
// end instead of following it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace dupward {

// The longest line a reader keeps.  The rest of a longer line is skipped, so
// memory stays bounded whatever a file holds.
inline constexpr size_t kMaxLineLength = 32767;

// Reads lines from a DOS text file.
//
// A CR ends a line and a LF right after it is consumed with it.  A LF that
// does not follow a line-ending CR is data, and so is a CR right after such a
// LF.  NUL bytes are dropped wherever they stand, as if they were not there.
class LineReader {
 public:
  // Opens an existing file; throws Failure when it cannot be opened.
  LineReader(Env& env, std::string_view name);
  // Reads `file` from its start; the caller keeps it open until the reader
  // is done and closes it.
  explicit LineReader(File& file);

  // True when no further line can be read: the physical end, or the next byte
  // (past any NULs) is Ctrl-Z.  Once true it stays true.
  bool AtEnd();

  // Reads the next line without its line end.  Throws Failure at end.
  std::string ReadLine();

  // Same, into `line`, reusing its storage.
  void ReadLine(std::string& line);

  // Where in the file the next line starts: the offset of the first byte
  // not yet taken into a line, its line end or the NULs around them.  The
  // bytes of one line lie from Offset() before ReadLine to Offset() after.
  uint64_t Offset() const { return block_start_ + position_; }

  // True when the line read last was longer than kMaxLineLength, so that
  // its end was skipped.
  bool LineWasCut() const { return line_was_cut_; }

  // Closes a file the reader opened itself.
  void Close();

 private:
  // Makes the next byte available; false at the end of the text.
  bool Fill();

  std::unique_ptr<File> owned_;
  File* file_;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t length_ = 0;
  bool ended_ = false;        // physical end or Ctrl-Z seen; nothing more will be read
  uint64_t block_start_ = 0;  // offset in the file of buffer_[0]
  size_t block_size_ = 0;     // bytes the last read gave, before any Ctrl-Z cut
  bool line_was_cut_ = false;
};

// Reads the first `lines.size()` lines of the file `name` into `lines`.
// Throws Failure when the file cannot be opened or ends before the last one.
void ReadFirstLines(Env& env, std::string_view name, std::span<std::string> lines);

// Appends lines to a DOS text file.
class LineAppender {
 public:
  // Opens the file for appending, creating it empty when missing, locks it
  // (File::Lock) until Close, and takes the position: the first Ctrl-Z among
  // the last 128 bytes, else the end.
  LineAppender(Env& env, std::string_view name);
  // Appends through `file`, which the caller has opened for reading and
  // writing, locked, and closes when the appender is done; the position is
  // taken as above.
  explicit LineAppender(File& file);

  // Writes the pieces back to back, then CR LF.  A write the disk does not
  // take completely throws Failure after closing the file and giving back the
  // bytes of that line that did reach it, so no half line is left behind.
  void WriteLine(std::initializer_list<std::string_view> pieces);

  // Closes a file the appender opened itself, releasing its lock.  No Ctrl-Z
  // is ever added.
  void Close();

 private:
  void TakePosition();
  void Restore(uint64_t line_start);

  std::unique_ptr<File> owned_;
  File* file_;
  uint64_t position_ = 0;
  uint64_t original_size_ = 0;
  // The bytes from the starting position to the old end, which the first
  // lines may overwrite.
  std::string original_tail_;
  uint64_t tail_start_ = 0;
  std::string line_;
};

}  // namespace dupward
