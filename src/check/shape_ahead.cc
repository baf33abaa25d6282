#include "check/shape_ahead.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/env_wrapper.h"
#include "platform/failure.h"

namespace dupward {
namespace {

// A window whose bytes are fed to a ShapeTap once the reader is through
// with them, at its release, while the processor's cache still holds them
// (the door's scan leaves a window's bytes as they are).
class TappedWindow final : public MappedWindow {
 public:
  TappedWindow(std::unique_ptr<MappedWindow> window, uint64_t offset, FileIdentity identity,
               ShapeTap& tap)
      : window_(std::move(window)), offset_(offset), identity_(std::move(identity)), tap_(tap) {}
  // Unmapped without Release: the bytes fed may not have been the file's.
  ~TappedWindow() override {
    if (fed_ && !released_) tap_.spoilt = true;
  }
  TappedWindow(const TappedWindow&) = delete;
  TappedWindow& operator=(const TappedWindow&) = delete;

  unsigned char* data() override { return window_->data(); }
  size_t size() const override { return window_->size(); }
  bool slow() const override { return window_->slow(); }
  void Release() override {
    fed_ = tap_.Take(offset_, reinterpret_cast<const char*>(window_->data()), window_->size(),
                     identity_);
    window_->Release();
    released_ = true;
  }

 private:
  std::unique_ptr<MappedWindow> window_;
  uint64_t offset_;
  FileIdentity identity_;
  ShapeTap& tap_;
  bool fed_ = false;
  bool released_ = false;
};

// Raises the pace to the end of what each read or window took, and feeds
// the tap what it reads.
class PacingFile final : public FileWrapper {
 public:
  PacingFile(std::unique_ptr<File> file, ReadingPace& pace, ShapeTap& tap)
      : FileWrapper(std::move(file)), pace_(pace), tap_(tap) {}

  size_t Read(char* buffer, size_t n) override {
    const uint64_t at = position_;
    const size_t got = target().Read(buffer, n);
    position_ += got;
    Reached(position_);
    // (Before the reader changes them: the scan makes text in its buffer.)
    if (tap_.Continues(at, got)) tap_.Take(at, buffer, got, identity());
    return got;
  }
  std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length, size_t margin) override {
    std::unique_ptr<MappedWindow> window = target().MapWindow(offset, length, margin);
    if (!window) return window;
    Reached(offset + window->size());
    if (!tap_.Continues(offset, window->size())) return window;
    return std::make_unique<TappedWindow>(std::move(window), offset, identity(), tap_);
  }
  void Seek(uint64_t offset) override {
    target().Seek(offset);
    position_ = offset;
  }
  void Lock() override {
    tap_.locked = true;
    target().Lock();
  }

 private:
  void Reached(uint64_t end) {
    uint64_t before = pace_.reached.load();
    while (before < end && !pace_.reached.compare_exchange_weak(before, end)) {
    }
  }

  const FileIdentity& identity() {
    if (!identity_) identity_ = target().Identity();
    return *identity_;
  }

  ReadingPace& pace_;
  ShapeTap& tap_;
  uint64_t position_ = 0;
  std::optional<FileIdentity> identity_;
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

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return !a.number.empty() && a.volume == b.volume && a.number == b.number;
}

}  // namespace

bool ShapeTap::Continues(uint64_t at, size_t n) const {
  const uint64_t fed = reader.fed();
  return on && !locked && !spoilt && at <= fed && fed < at + n;
}

bool ShapeTap::Take(uint64_t at, const char* bytes, size_t n, const FileIdentity& of) {
  if (!Continues(at, n)) return false;
  if (reader.fed() == 0) identity = of;
  if (!SameIdentity(of, identity)) return false;
  const size_t known = static_cast<size_t>(reader.fed() - at);
  reader.Feed(bytes + known, n - known);
  return true;
}

std::unique_ptr<File> PacedEnv::Open(std::string_view name, OpenMode mode) {
  std::unique_ptr<File> file = EnvWrapper::Open(name, mode);
  if (name != name_) return file;
  return std::make_unique<PacingFile>(std::move(file), pace_, tap_);
}

ShapeAhead::ShapeAhead(Env& env, std::string_view name)
    : env_(env), name_(name), paced_env_(env, name, pace_, tap_) {
  // Unless the reading is started beside the caller, the caller's reading
  // of the file feeds it.
  tap_.on = true;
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
  if (reading_->beside()) {
    tap_.on = false;
  } else {
    reading_.reset();
  }
}

ShapeAhead::~ShapeAhead() { pace_.over = true; }

std::unique_ptr<File> ShapeAhead::Take(TextShape& shape) {
  pace_.over = true;
  if (!reading_) {
    tap_.on = false;
    std::unique_ptr<File> file = file_ ? std::move(file_) : env_.Open(name_, OpenMode::kRead);
    // The bytes fed are this file's only if it is the file they were read
    // from (and not another renamed over it since, say).
    ShapeReader afresh;
    ShapeReader& reader =
        !tap_.spoilt && tap_.reader.fed() > 0 && SameIdentity(file->Identity(), tap_.identity)
            ? tap_.reader
            : afresh;
    shape = reader.Finish(*file);
    return file;
  }
  reading_->Finish();
  shape = shape_;
  return std::move(file_);
}

}  // namespace dupward
