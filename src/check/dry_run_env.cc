#include "check/dry_run_env.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "platform/create_failure.h"
#include "platform/dos_name.h"
#include "platform/failure.h"

namespace dupward {

// One file as the rehearsal sees it: the bytes on disk that are still
// visible, with what the run wrote laid over them.  Shared by every handle
// on the file, so a read sees the writes of any of them.
struct DryRunEnv::Overlay {
  std::string path;
  std::string name;
  // File::RealName of a file the run creates: where a link it was made
  // through leads, as the system names it, or else the name it was made by.
  std::string real_name;
  bool on_disk = false;
  uint64_t size = 0;
  // The bytes of the file on disk from 0 to here still show where nothing
  // was written over them; after a truncate below that, fewer do.
  uint64_t disk_visible = 0;
  // What the run wrote, by offset, none overlapping another.
  std::map<uint64_t, std::string> written;
  std::optional<size_t> write_index;  // into writes_, once written or created
  bool removed = false;

  bool Unchanged() const { return written.empty() && size == disk_visible; }

  void Write(uint64_t start, std::string_view bytes) {
    // Writing nothing changes nothing, on disk as here; so the file's own
    // bytes may still be mapped (DryFile::MapWindow), as the door maps them.
    if (bytes.empty()) return;
    uint64_t end = start + bytes.size();
    std::string merged(bytes);
    auto it = written.lower_bound(start);
    if (it != written.begin()) {
      const auto before = std::prev(it);
      if (before->first + before->second.size() > start) it = before;
    }
    while (it != written.end() && it->first < end) {
      const uint64_t piece_start = it->first;
      const uint64_t piece_end = piece_start + it->second.size();
      if (piece_end > end) merged += it->second.substr(end - piece_start);
      if (piece_start < start) {
        merged.insert(0, it->second, 0, start - piece_start);
        start = piece_start;
      }
      end = std::max(end, piece_end);
      it = written.erase(it);
    }
    written[start] = std::move(merged);
    size = std::max(size, end);
  }

  void Truncate(uint64_t new_size) {
    for (auto it = written.lower_bound(new_size); it != written.end();) it = written.erase(it);
    if (!written.empty()) {
      auto& [start, bytes] = *written.rbegin();
      if (start + bytes.size() > new_size) bytes.resize(new_size - start);
    }
    disk_visible = std::min(disk_visible, new_size);
    size = new_size;
  }
};

namespace {

class DryFile final : public File {
 public:
  DryFile(DryRunEnv& env, std::unique_ptr<File> disk, std::shared_ptr<DryRunEnv::Overlay> overlay,
          bool writable)
      : env_(env), disk_(std::move(disk)), overlay_(std::move(overlay)), writable_(writable) {}

  size_t Read(char* buffer, size_t n) override {
    const DryRunEnv::Overlay& file = *overlay_;
    if (position_ >= file.size || n == 0) return 0;
    uint64_t limit = file.size;
    auto next = file.written.upper_bound(position_);
    if (next != file.written.begin()) {
      const auto& [start, bytes] = *std::prev(next);
      if (start + bytes.size() > position_) {
        const size_t got =
            static_cast<size_t>(std::min<uint64_t>(n, start + bytes.size() - position_));
        std::copy_n(bytes.data() + (position_ - start), got, buffer);
        position_ += got;
        return got;
      }
    }
    if (next != file.written.end()) limit = next->first;
    size_t got = static_cast<size_t>(std::min<uint64_t>(n, limit - position_));
    if (position_ < file.disk_visible) {
      got = static_cast<size_t>(std::min<uint64_t>(got, file.disk_visible - position_));
      disk_->Seek(position_);
      got = disk_->Read(buffer, got);
    } else {
      // Past the bytes on disk and what was written: the zeros of a gap.
      std::fill_n(buffer, got, '\0');
    }
    position_ += got;
    return got;
  }

  // The file on disk, while the rehearsal has not changed it: so the door's
  // search before the lock is rehearsed too.
  std::optional<FileStamp> Stamp() override {
    if (!disk_ || !overlay_->Unchanged()) return std::nullopt;
    return disk_->Stamp();
  }

  std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length, size_t margin) override {
    if (!disk_ || !overlay_->Unchanged()) return nullptr;
    return disk_->MapWindow(offset, length, margin);
  }

  void Write(const char* data, size_t n) override {
    RequireWritable("write");
    overlay_->Write(position_, std::string_view(data, n));
    position_ += n;
    env_.NoteWrite(*overlay_, n);
  }

  void Sync() override {}
  uint64_t Size() override { return overlay_->size; }
  void Seek(uint64_t offset) override { position_ = offset; }

  void Truncate(uint64_t size) override {
    RequireWritable("truncate");
    overlay_->Truncate(size);
    env_.NoteWrite(*overlay_, 0);
  }

  // The door's lock, on the file itself, so the rehearsal takes its turn.
  void Lock() override {
    if (disk_) disk_->Lock();
  }

  void Close() override {
    if (disk_) disk_->Close();
  }

  std::string RealName() override { return disk_ ? disk_->RealName() : overlay_->real_name; }
  FileIdentity Identity() override { return disk_ ? disk_->Identity() : FileIdentity{}; }

 private:
  void RequireWritable(const char* what) const {
    if (!writable_) {
      throw Failure(std::string("cannot ") + what + " " + overlay_->path + ": opened for reading");
    }
  }

  DryRunEnv& env_;
  std::unique_ptr<File> disk_;
  std::shared_ptr<DryRunEnv::Overlay> overlay_;
  bool writable_;
  uint64_t position_ = 0;
};

class DryProgram final : public Program {
 public:
  DryProgram(DryRunEnv& env, std::string name) : env_(env), name_(std::move(name)) {}

  // A program that ran and did what it was asked to.
  std::optional<int> Run(std::string_view command_line) override {
    if (env_.TerminationRequested()) return std::nullopt;
    env_.NoteCommand({name_, std::string(command_line)});
    return 0;
  }

 private:
  DryRunEnv& env_;
  std::string name_;
};

}  // namespace

DryRunEnv::DryRunEnv(Env& target, std::string denied)
    : EnvWrapper(target), denied_(std::move(denied)) {}
DryRunEnv::~DryRunEnv() = default;

void DryRunEnv::NoteWrite(Overlay& overlay, uint64_t bytes) {
  if (!overlay.write_index) {
    overlay.write_index = writes_.size();
    writes_.push_back({overlay.path, overlay.name, !overlay.on_disk, 0});
  }
  writes_[*overlay.write_index].bytes_written += bytes;
}

std::unique_ptr<File> DryRunEnv::Open(std::string_view name, OpenMode mode) {
  const NameInfo info = target().Examine(name, NameSyntax::kDos);
  if (!info.problem.empty()) throw Failure(info.problem);
  const std::string& path = info.link_target.empty() ? info.full_path : info.link_target;
  const bool writable = mode == OpenMode::kReadWrite;
  std::shared_ptr<Overlay>& overlay = overlays_[path];
  if (overlay && overlay->removed) {
    if (!writable) throw Failure("cannot open " + path + ": No such file or directory");
    overlay.reset();
  }
  if (overlay && !overlay->on_disk) {
    // Created earlier in this run: it lives in the rehearsal only.
    return std::make_unique<DryFile>(*this, nullptr, overlay, writable);
  }
  if (info.kind == NameInfo::Kind::kMissing && writable) {
    const std::string failure = CreateFailure(info);
    if (!failure.empty()) throw Failure(failure);
    overlay = std::make_shared<Overlay>();
    overlay->path = path;
    overlay->name = std::string(name);
    overlay->real_name = info.link_target.empty() ? std::string(name)
                         : IsUsableDosName(info.link_target)
                             ? info.link_target
                             : std::string(kVerbatimPrefix) + info.link_target;
    NoteWrite(*overlay, 0);
    return std::make_unique<DryFile>(*this, nullptr, overlay, writable);
  }
  // Whatever a read cannot open (nothing there, a folder, a device, no
  // permission) fails here in the system's own words.
  std::unique_ptr<File> disk = target().Open(name, OpenMode::kRead);
  if (writable && !info.writable) throw Failure("cannot open " + path + ": " + denied_);
  if (!overlay) {
    overlay = std::make_shared<Overlay>();
    overlay->path = path;
    overlay->name = std::string(name);
    overlay->on_disk = true;
    overlay->size = overlay->disk_visible = disk->Size();
  }
  return std::make_unique<DryFile>(*this, std::move(disk), overlay, writable);
}

DryRunEnv::Overlay& DryRunEnv::OverlayOf(std::string_view name) {
  const NameInfo info = target().Examine(name, NameSyntax::kDos);
  if (!info.problem.empty()) throw Failure(info.problem);
  std::shared_ptr<Overlay>& overlay = overlays_[info.full_path];
  if (!overlay) {
    overlay = std::make_shared<Overlay>();
    overlay->path = info.full_path;
    overlay->name = std::string(name);
    overlay->on_disk = info.kind != NameInfo::Kind::kMissing;
  }
  return *overlay;
}

// A file that is on disk may be removed or renamed only where the system
// allows it; one the rehearsal created stands in a folder it could create
// it in.
void DryRunEnv::RequireRemovable(const char* what, const Overlay& overlay, std::string_view name) {
  if (!overlay.on_disk) return;
  if (!target().Examine(name, NameSyntax::kDos).removable) {
    throw Failure(std::string("cannot ") + what + " " + overlay.path + ": Permission denied");
  }
}

void DryRunEnv::RenameOver(std::string_view from, std::string_view to) {
  Overlay& source = OverlayOf(from);
  if (source.removed) throw Failure("cannot rename " + source.path + ": No such file or directory");
  RequireRemovable("rename", source, from);
  Overlay& replaced = OverlayOf(to);
  replaced.removed = false;
  NoteWrite(replaced, 0);
  source.removed = true;
  NoteWrite(source, 0);
  writes_[*source.write_index].removed = true;
}

void DryRunEnv::Remove(std::string_view name) {
  Overlay& removed = OverlayOf(name);
  if (removed.removed || (!removed.on_disk && !removed.write_index)) return;
  RequireRemovable("remove", removed, name);
  removed.removed = true;
  NoteWrite(removed, 0);
  writes_[*removed.write_index].removed = true;
}

bool DryRunEnv::Exists(std::string_view name) {
  const NameInfo info = target().Examine(name, NameSyntax::kDos);
  const auto found = overlays_.find(info.full_path);
  if (found != overlays_.end() && found->second) {
    if (found->second->removed) return false;
    if (found->second->write_index) return true;
  }
  return target().Exists(name);
}

std::unique_ptr<Program> DryRunEnv::FindProgram(std::string_view dos_name) {
  // Finding starts nothing; it fails as starting would.
  target().FindProgram(dos_name);
  return std::make_unique<DryProgram>(*this, std::string(dos_name));
}

}  // namespace dupward
