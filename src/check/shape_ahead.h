// A file's shape (check/text_shape.h) read while the caller goes on with
// something else: --check reads DUPWARD.DAT's for its findings while the
// call is rehearsed, so the check takes about as long as the longer of the
// two readings rather than both.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "check/text_shape.h"
#include "platform/env.h"
#include "platform/env_wrapper.h"
#include "platform/work_beside.h"

namespace dupward {

// How far another reader of a file (the rehearsed call) has read it.
struct ReadingPace {
  std::atomic<uint64_t> reached{0};
  // The other reader is done with the file: nothing to keep behind.
  std::atomic<bool> over{false};
};

// Where the shape is not read beside the other reader, the bytes that
// reader reads of the file without its lock, handed on in order to a
// ShapeReader while the processor's cache still holds them: the file is
// then read once.
struct ShapeTap {
  ShapeReader reader;
  bool on = false;
  // A handle of the file has asked for its lock: from then on nothing is
  // fed, so the lock is held no longer than without the tap (what is read
  // under it is read again once it is let go).
  bool locked = false;
  // A window fed from could not be read through (MappedWindow::Release
  // failed, or was never reached): the bytes fed may not be the file's.
  bool spoilt = false;
  // The file the fed bytes are of.
  FileIdentity identity;

  // Whether `n` bytes read at `at` would take the reader on from where its
  // bytes end.  Bytes read again (back at a Ctrl-Z, for a found line) or
  // further on do not.
  bool Continues(uint64_t at, size_t n) const;
  // Feeds the part of them beyond fed() when they continue the bytes fed,
  // of the file `of`; true when it fed any.
  bool Take(uint64_t at, const char* bytes, size_t n, const FileIdentity& of);
};

// Over an Env, tells a ReadingPace how far its users have read the file it
// opens by one name, and hands what they read of it on to a ShapeTap.
class PacedEnv final : public EnvWrapper {
 public:
  PacedEnv(Env& target, std::string_view name, ReadingPace& pace, ShapeTap& tap)
      : EnvWrapper(target), name_(name), pace_(pace), tap_(tap) {}

  std::unique_ptr<File> Open(std::string_view name, OpenMode mode) override;

 private:
  std::string name_;
  ReadingPace& pace_;
  ShapeTap& tap_;
};

class ShapeAhead {
 public:
  // Opens `name` and starts reading its shape beside the caller
  // (platform/work_beside.h), where the file may be read while another
  // handle holds its lock; elsewhere, and when the file cannot be opened
  // now, it is opened and read in Take, as it would be without this.
  ShapeAhead(Env& env, std::string_view name);
  // Waits for the reading, if it was started and not taken.
  ~ShapeAhead();
  ShapeAhead(const ShapeAhead&) = delete;
  ShapeAhead& operator=(const ShapeAhead&) = delete;

  // The Env to do the other work on, the call's rehearsal.  The reading
  // keeps well behind what that reads of the file: two threads that read
  // near each other in a file slow each other down, and the call, which
  // holds the file's lock meanwhile, would hold it the longer.  Where the
  // reading is not done beside it, what the work reads of the file before
  // it takes the lock is taken into the shape as it reads it, and Take
  // reads only the rest.
  Env& paced_env() { return paced_env_; }

  // Waits for the reading; returns the open file and its shape, and throws
  // Failure as opening or reading it throws.  Called once, after the work
  // on paced_env() is done.
  std::unique_ptr<File> Take(TextShape& shape);

 private:
  Env& env_;
  std::string name_;
  ReadingPace pace_;
  ShapeTap tap_;
  PacedEnv paced_env_;
  // What the reading uses: destroyed after it, which waits for it to end.
  std::unique_ptr<File> file_;
  TextShape shape_;
  std::optional<WorkBeside> reading_;
};

}  // namespace dupward
