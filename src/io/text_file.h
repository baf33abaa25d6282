// DOS text files read line by line and extended by whole entries, by the
// rules of io/dos_text.h: lines end in CR or CR LF, the first Ctrl-Z ends the
// text, NUL bytes are dropped, and appended entries overwrite a Ctrl-Z near
// the end instead of following it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/append_intent.h"
#include "io/dos_text.h"
#include "platform/env.h"

namespace dupward {

// Reads the lines of a DOS text file, each without its line end.
class LineReader {
 public:
  // Opens an existing file; throws Failure when it cannot be opened.
  LineReader(Env& env, std::string_view name);
  // Reads `file` from the offset `from`, its start or where a line begins;
  // the caller keeps it open until the reader is done and closes it.
  explicit LineReader(File& file, uint64_t from = 0);

  // True when no further line can be read: the physical end, or the next byte
  // (past any NULs) is Ctrl-Z.  Once true it stays true.
  bool AtEnd();

  // Reads the next line without its line end.  Throws Failure at end.
  std::string ReadLine();

  // Same, into `line`, reusing its storage.
  void ReadLine(std::string& line);

  // True when the line last read holds a LF taken as data (one that does not
  // follow a line-ending CR), in its kept part or in the part skipped beyond
  // it.  A CR taken as data can only come right after one.
  bool LastLineHeldDataFeed() const { return data_feed_; }

  // Where in the file the next line starts: the offset of the first byte
  // not yet taken into a line, its line end or the NULs around them.  The
  // bytes of one line lie from Offset() before ReadLine to Offset() after.
  uint64_t Offset() const { return block_start_ + position_; }

  // The role of the last byte the line read last took: kLineEnd when a CR
  // alone ended it, kLineEndFeed when CR LF did, and a role inside a line
  // when the text ended in it.
  ByteRole LastRole() const { return last_role_; }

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
  bool ended_ = false;  // physical end or Ctrl-Z seen; nothing more will be read
  bool data_feed_ = false;
  uint64_t block_start_ = 0;  // offset in the file of buffer_[0]
  size_t block_size_ = 0;     // bytes the last read gave, before any Ctrl-Z cut
  bool line_was_cut_ = false;
  ByteRole last_role_ = kRoleBeforeText;
};

// Called by ReadFirstLines after each line with its number (from 1) and the
// reader that has just read it; throws Failure to refuse the file.
using LineCheck = std::function<void(size_t number, const LineReader& reader)>;

// Reads the first `lines.size()` lines of the file `name` into `lines`, each
// passed to `check` when it is given.  Throws Failure when the file cannot be
// opened, ends before the last one (the description names the file and the
// line), or `check` refuses a line.
void ReadFirstLines(Env& env, std::string_view name, std::span<std::string> lines,
                    const LineCheck& check = {});

// Appends whole entries (a record, a joker entry, a block of lines) to a DOS
// text file.  The lines of an entry are gathered first and reach the file in
// one write, so a failure, a full disk or a hang-up never leaves part of one;
// each goes behind an intent (io/append_intent.h), so a power cut never
// leaves part of one either, once the next appender has taken the lock.
class LineAppender {
 public:
  // Opens the file for appending, creating it empty when missing, locks it
  // (File::Lock) until Close, takes back an entry a power cut tore
  // (SettleIntent), and finds its AppendPlace.  The name of a file found
  // empty is stored (Env::SyncFolder) with its first entry.
  LineAppender(Env& env, std::string_view name);
  // Appends through `file`, which the caller has opened for reading and
  // writing, locked, settled through `intent` (IntentNote::Settle), and
  // closes when the appender is done; the caller stores the name of a file
  // it made.  A caller that has read the file's whole text passes what it
  // knows of it (see FindAppendPlace), which saves reading the file again.
  LineAppender(Env& env, File& file, IntentNote& intent,
               std::optional<TextRead> read = std::nullopt);
  ~LineAppender();
  LineAppender(const LineAppender&) = delete;
  LineAppender& operator=(const LineAppender&) = delete;

  // Adds a line to the entry: the pieces back to back, then CR LF.  Nothing
  // reaches the file yet.
  void AddLine(std::initializer_list<std::string_view> pieces);

  // Writes the entry in one write.  The first entry goes to the file's
  // AppendPlace (io/dos_text.h), taken when the appender was made: near the
  // end, over a Ctrl-Z or a padding run of them, and after the line end the
  // text still needs so that the entry starts a line of its own.  Bytes
  // after it that the entry does not reach stay.  Before a SAUCE record, the
  // bytes from the place to the end (the Ctrl-Z run, comment block and
  // record) follow the entry in the same write, and the next entry goes
  // before them again; so do the bytes from a Ctrl-Z that ends the text
  // before that place (AppendPlace::hidden_by).  When those are too many to
  // write again, nothing is written and Failure names the Ctrl-Z's byte.
  // Termination requests are
  // held from here until the appender has closed its file or is gone
  // (Env::HoldTermination).  The entry is synced (File::Sync) before Commit
  // returns, so it has reached the file's storage before the lock is
  // released.  A failure of the write or the sync gives the file back its
  // size and bytes from before the entry, closes a file the appender opened,
  // and throws Failure.
  void Commit();

  // Commits the entry being built, if any, and closes a file the appender
  // opened itself, releasing its lock.  No Ctrl-Z is ever added.
  void Close();

 private:
  void TakePlace(const AppendPlace& place);
  void TakeBack(uint64_t start, const std::string& covered);

  Env& env_;
  std::unique_ptr<File> owned_;
  File* file_;
  std::unique_ptr<IntentNote> owned_intent_;
  IntentNote* intent_;
  // The name of a file found empty, whose folder is synced after the entry.
  std::string store_name_;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  // What the next entry starts with so that it starts a line of its own.
  std::string_view line_end_needed_;
  // What is written again after every entry, so that it stays last: a
  // SAUCE record with the Ctrl-Zs and comment block before it.
  std::string kept_last_;
  // Why no entry may be written (AppendPlace::refusal), or empty.
  std::string refusal_;
  std::string entry_;
  std::optional<TerminationHold> hold_;
};

}  // namespace dupward
