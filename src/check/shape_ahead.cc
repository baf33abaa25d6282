#include "check/shape_ahead.h"

#include <algorithm>
#include <utility>

#include "platform/env_wrapper.h"
#include "platform/failure.h"

namespace dupward {
namespace {

// Raises the pace to the end of what each read or window took.
class PacingFile final : public FileWrapper {
 public:
  PacingFile(std::unique_ptr<File> file, ReadingPace& pace)
      : FileWrapper(std::move(file)), pace_(pace) {}

  size_t Read(char* buffer, size_t n) override {
    const size_t got = target().Read(buffer, n);
    position_ += got;
    Reached(position_);
    return got;
  }
  std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length, size_t margin) override {
    std::unique_ptr<MappedWindow> window = target().MapWindow(offset, length, margin);
    if (window) Reached(offset + window->size());
    return window;
  }
  void Seek(uint64_t offset) override {
    target().Seek(offset);
    position_ = offset;
  }

 private:
  void Reached(uint64_t end) {
    uint64_t before = pace_.reached.load();
    while (before < end && !pace_.reached.compare_exchange_weak(before, end)) {
    }
  }

  ReadingPace& pace_;
  uint64_t position_ = 0;
};

// How far behind the other reader the reading stays.  The nearer behind,
// the longer the call held DUPWARD.DAT's lock where it was measured (1000
// MB of records, two processors: 2 MiB behind, 15 % longer than alone;
// 16 MiB, 8 %; 64 MiB, 3 %; 128 MiB, within the noise; see
// docs/performance.md), while the reading ends that much after the call's.
constexpr uint64_t kBehind = uint64_t{128} << 20;
// A reader that reads nothing for this many pauses (about 2 ms) is waiting
// for something else (the lock, say), or has found what it looked for: the
// reading goes on without it until it moves again.
constexpr int kStalledPauses = 40;

// Waits, before each read or window, until the other reader is past it.
class TrailingFile final : public FileWrapper {
 public:
  TrailingFile(File& target, ReadingPace& pace) : FileWrapper(target), pace_(pace) {}

  size_t Read(char* buffer, size_t n) override {
    WaitPast(position_ + n);
    const size_t got = target().Read(buffer, n);
    position_ += got;
    return got;
  }
  std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length, size_t margin) override {
    WaitPast(offset + length);
    return target().MapWindow(offset, length, margin);
  }
  void Seek(uint64_t offset) override {
    target().Seek(offset);
    position_ = offset;
  }

 private:
  void WaitPast(uint64_t end) {
    for (;;) {
      const uint64_t reached = pace_.reached.load();
      if (pace_.over.load() || reached >= end + kBehind) return;
      if (reached != seen_) {
        seen_ = reached;
        idle_pauses_ = 0;
      } else if (idle_pauses_ >= kStalledPauses) {
        return;
      }
      ++idle_pauses_;
      WorkBeside::Pause();
    }
  }

  ReadingPace& pace_;
  uint64_t position_ = 0;
  uint64_t seen_ = 0;
  int idle_pauses_ = 0;  // in a row, since `seen_` last moved
};

}  // namespace

std::unique_ptr<File> PacedEnv::Open(std::string_view name, OpenMode mode) {
  std::unique_ptr<File> file = EnvWrapper::Open(name, mode);
  if (name != name_) return file;
  return std::make_unique<PacingFile>(std::move(file), pace_);
}

ShapeAhead::ShapeAhead(Env& env, std::string_view name)
    : env_(env), name_(name), paced_env_(env, name, pace_) {
  try {
    file_ = env.Open(name, OpenMode::kRead);
  } catch (const Failure&) {
    return;  // Take says why
  }
  if (!file_->ReadableWhileLocked()) {
    file_.reset();
    return;
  }
  reading_.emplace([this] {
    TrailingFile trailing(*file_, pace_);
    shape_ = ShapeOf(trailing);
  });
}

ShapeAhead::~ShapeAhead() { pace_.over = true; }

std::unique_ptr<File> ShapeAhead::Take(TextShape& shape) {
  pace_.over = true;
  if (!reading_) {
    std::unique_ptr<File> file = env_.Open(name_, OpenMode::kRead);
    shape = ShapeOf(*file);
    return file;
  }
  reading_->Finish();
  shape = shape_;
  return std::move(file_);
}

}  // namespace dupward
