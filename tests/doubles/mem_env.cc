/*
 * Keeps a DOS board in memory: nodes_ maps a full key to a node, and the bytes lie in Contents
 * objects that several names and open handles can share. Resolve turns a name, with its dots, case
 * and links, into one key, and the operations look that key up. Handles work on Contents directly,
 * so they outlive a rename or removal of the name. What a power cut leaves is kept apart: Sync
 * copies the bytes to Contents::synced, and StoreFolder copies a folder's file names to
 * stored_files_.
 */
#include "doubles/mem_env.h"

#include <algorithm>
#include <utility>

#include "platform/ascii.h"
#include "platform/dos_name.h"
#include "platform/failure.h"

namespace dupward {

// One file's state, shared by its names and handles: a lock taken or a byte written through one is
// seen through the others.
struct MemEnv::Contents {
  std::string bytes;
  std::string synced;  // the bytes as of the last Sync
  // Only compared with, never read through; the holder clears it in MemFile::Release, and a power
  // cut clears it too.
  const File* lock_holder = nullptr;
  size_t open_handles = 0;
  // Counts power cuts; a handle opened before the last one is dead.
  int power_cuts = 0;
  // When set, it takes the place of the env's own pattern for handles opened from then on.
  std::optional<ReadPattern> read_pattern;  // this file's own
  uint64_t serial = 0;                      // which file it is (File::Identity)
  uint64_t links = 1;                       // names it has (MemEnv::LinkFile)
  uint64_t changes = 0;                     // moved on by every change (File::Stamp)
};

// One entry of the tree. The root has the key "", a file in it "\NAME", and one in a folder
// "\DIR\NAME", so the text before the last backslash is the key of the parent.
struct MemEnv::Node {
  enum class Kind { kFile, kDirectory, kLink, kDevice };
  std::string spelling;
  Kind kind = Kind::kFile;
  bool read_only = false;
  std::shared_ptr<Contents> contents;  // files only
  std::string link_target;             // links only: a name from the root

  bool directory() const { return kind == Kind::kDirectory; }
};

// A window of a file in memory is a copy of its bytes, with the margins.
class MemWindow final : public MappedWindow {
 public:
  // Bytes are zero in both margins. Ten bytes with a margin of 4 take 18 bytes of storage, and
  // data() points at index 4. Being a copy, the window shows no later write and stays valid after
  // the file is closed.
  MemWindow(std::string_view bytes, size_t margin, bool slow)
      : storage_(margin + bytes.size() + margin, 0),
        margin_(margin),
        size_(bytes.size()),
        slow_(slow) {
    std::copy(bytes.begin(), bytes.end(), storage_.begin() + static_cast<std::ptrdiff_t>(margin));
  }
  unsigned char* data() override { return storage_.data() + margin_; }
  size_t size() const override { return size_; }
  bool slow() const override { return slow_; }
  // The pointer that data() gave is dead after this, though size() keeps its value.
  void Release() override { storage_.clear(); }

 private:
  std::vector<unsigned char> storage_;
  size_t margin_;
  size_t size_;
  bool slow_;
};

// An open handle: position, write permission and read pattern are its own, the contents are
// shared. Nearly every operation starts with Check, which refuses a handle that is closed, older
// than the last power cut, or shut out by another handle's lock.
class MemFile final : public File {
 public:
  MemFile(std::shared_ptr<MemEnv::Contents> contents, std::string spelling, bool writable,
          const ReadPattern& pattern)
      : contents_(std::move(contents)),
        spelling_(std::move(spelling)),
        writable_(writable),
        power_cuts_(contents_->power_cuts),
        pattern_(pattern),
        random_(pattern.seed) {}
  // A handle dropped without Close still gives back its lock and its place in the count; after
  // Close there is nothing left to release.
  ~MemFile() override { Release(); }

  size_t Read(char* buffer, size_t n) override {
    Check("read");
    const std::string& bytes = contents_->bytes;
    if (position_ >= bytes.size()) return 0;
    // At position 90 of 100 bytes with n = 50, a pattern limit of 7 gives 7 bytes and no limit
    // gives the remaining 10.
    const size_t got = std::min<uint64_t>(std::min(n, NextReadLength()), bytes.size() - position_);
    std::copy_n(bytes.data() + position_, got, buffer);
    position_ += got;
    return got;
  }

  std::unique_ptr<MappedWindow> MapWindow(uint64_t offset, size_t length, size_t margin) override {
    Check("read");
    // Null tells the caller that this file cannot be mapped; a misaligned offset throws instead.
    if (!pattern_.mappable) return nullptr;
    if (offset % kMapWindowAlignment != 0) throw Failure("cannot map " + spelling_ + " there");
    const std::string& bytes = contents_->bytes;
    // Clamped to the file's size, so an offset past the end gives an empty window and the
    // subtraction below cannot wrap.
    const size_t from = static_cast<size_t>(std::min<uint64_t>(offset, bytes.size()));
    const size_t size = std::min(length, bytes.size() - from);
    return std::make_unique<MemWindow>(std::string_view(bytes).substr(from, size), margin,
                                       pattern_.slow_windows);
  }

  void Write(const char* data, size_t n) override {
    Check("write");
    if (!writable_) throw Failure("cannot write " + spelling_ + ": opened for reading");
    std::string& bytes = contents_->bytes;
    // A write after a Seek past the end fills the gap with zeros: 3 bytes at position 10 of a
    // 4-byte file make it 13 bytes long, with zeros at 4 to 9.
    if (bytes.size() < position_ + n) bytes.resize(position_ + n, '\0');
    std::copy_n(data, n, bytes.data() + position_);
    position_ += n;
    // Lets Stamp differ even when an overwrite leaves the size as it was.
    ++contents_->changes;
  }

  void Sync() override {
    Check("store");
    // Stores the bytes only; whether the name survives a harsh cut is up to StoreFolder.
    contents_->synced = contents_->bytes;
  }

  // A link was followed when the file was opened: this is the file's own
  // spelling.
  std::string RealName() override { return spelling_; }

  FileIdentity Identity() override {
    Check("examine");
    return {"mem", std::to_string(contents_->serial), contents_->links};
  }

  uint64_t Size() override {
    Check("examine");
    return contents_->bytes.size();
  }

  void Seek(uint64_t offset) override {
    Check("position in");
    position_ = offset;
  }

  void Truncate(uint64_t size) override {
    Check("truncate");
    if (!writable_) throw Failure("cannot truncate " + spelling_ + ": opened for reading");
    // Can lengthen the file as well, with zeros, and leaves this handle's position where it was.
    contents_->bytes.resize(size, '\0');
    ++contents_->changes;
  }

  std::optional<FileStamp> Stamp() override {
    // A closed or dead handle gives no stamp instead of throwing, and another handle's lock does
    // not stand in the way.
    if (!contents_ || contents_->power_cuts != power_cuts_) return std::nullopt;
    return FileStamp{contents_->bytes.size(), contents_->changes};
  }

  void Lock() override {
    Check("lock");
    if (contents_->lock_holder != nullptr && contents_->lock_holder != this) {
      throw Failure("gave up waiting for the lock on " + spelling_);
    }
    // The lock belongs to this handle. Taking it again succeeds and is not counted, so one Close
    // gives it back.
    contents_->lock_holder = this;
  }

  void Close() override {
    // A second Close throws here, because the first one let go of contents_.
    Check("close");
    Release();
  }

 private:
  // The most bytes the next Read may give, by the pattern.
  size_t NextReadLength() {
    // A limit of 0 means none. A seed of 0 gives reads of the fixed longest length, since the
    // generator would stay at 0 for good. Otherwise the length is drawn from 1 to the limit: a
    // draw of 21 with a limit of 8 gives 1 + 5 = 6. The 1 keeps the result from being 0, which is
    // what Read gives at the end of the file.
    if (pattern_.longest_read == 0) return static_cast<size_t>(-1);
    if (random_ == 0) return pattern_.longest_read;
    // About one draw in four takes the rare limit, when there is one.
    const bool rare = pattern_.rare_longest_read != 0 && NextRandom() % 4 == 0;
    const size_t longest = rare ? pattern_.rare_longest_read : pattern_.longest_read;
    return 1 + static_cast<size_t>(NextRandom() % longest);
  }

  // xorshift64: cheap, and the same on every platform.
  uint64_t NextRandom() {
    random_ ^= random_ << 13;
    random_ ^= random_ >> 7;
    random_ ^= random_ << 17;
    return random_;
  }

  // Every operation on a closed handle, or on a file another handle has
  // locked, fails as it would on a system with mandatory locks.
  void Check(const char* what) const {
    // Must come first, as the tests after it read through contents_.
    if (!contents_) throw Failure(std::string("cannot ") + what + " " + spelling_ + ": closed");
    if (contents_->power_cuts != power_cuts_) {
      throw Failure(std::string("cannot ") + what + " " + spelling_ + ": the power was cut");
    }
    if (contents_->lock_holder != nullptr && contents_->lock_holder != this) {
      throw Failure(std::string("cannot ") + what + " " + spelling_ + ": locked by another handle");
    }
  }

  void Release() {
    if (!contents_) return;
    // A power cut has already set the count to 0 and freed the lock, and newer handles may have
    // them now. A handle from before it must touch neither, or the unsigned count would wrap.
    if (contents_->power_cuts == power_cuts_) {
      if (contents_->lock_holder == this) contents_->lock_holder = nullptr;
      --contents_->open_handles;
    }
    contents_.reset();
  }

  // Must stay declared before power_cuts_: members are initialised in this order, and the
  // constructor reads the count through contents_.
  std::shared_ptr<MemEnv::Contents> contents_;
  std::string spelling_;
  bool writable_;
  int power_cuts_;
  ReadPattern pattern_;
  uint64_t random_;
  uint64_t position_ = 0;
};

// The root has to exist from the start, since Open looks up the parent of "\NAME" under the key
// "".
MemEnv::MemEnv() { nodes_[""] = Node{"", Node::Kind::kDirectory, false, nullptr, ""}; }
MemEnv::~MemEnv() = default;

namespace {

// The parts of `dos` with "." and ".." worked out, as DOS works them out
// before it looks at the disk.
std::vector<std::string> PlainParts(const DosPath& dos) {
  std::vector<std::string> parts;
  for (const std::string& component : dos.components) {
    if (component == ".") continue;
    if (component == "..") {
      // In the root ".." has nowhere to go and is dropped, so "\..\A" gives just A.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(component);
  }
  return parts;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

}  // namespace

// Walks the parts from the root and lengthens key by one entry at a time. A missing entry is no
// failure: its key is built as spelt, and the caller finds out by looking it up. Real failures are
// put into the result, not thrown, so that Examine can report them. Without follow_last_link a
// link in the last place is itself the result, while links before it are still followed.
MemEnv::Resolved MemEnv::Resolve(std::string_view name, bool follow_last_link) const {
  Resolved resolved;
  const std::optional<DosPath> dos = ParseDosName(name);
  if (!dos) {
    resolved.failure = "unusable file name " + Quoted(name);
    return resolved;
  }
  std::vector<std::string> parts = PlainParts(*dos);
  int links_followed = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    resolved.parent_key = resolved.key;
    const std::string folder = resolved.key + "\\";
    std::string next = folder + part;
    if (Find(next) == nullptr) {
      // No entry spelt so: the one that differs only in case, if one does.
      std::vector<std::string> matches;
      // The map is sorted, so the keys below this folder stand together from lower_bound on. A
      // rest without a backslash is an entry of the folder itself, not of one deeper down.
      for (auto it = nodes_.lower_bound(folder); it != nodes_.end(); ++it) {
        if (!it->first.starts_with(folder)) break;
        const std::string_view rest = std::string_view(it->first).substr(folder.size());
        if (rest.find('\\') == std::string_view::npos && EqualIgnoringAsciiCase(rest, part)) {
          matches.push_back(it->first);
        }
      }
      // One match is taken in its stored spelling. With none, next keeps the caller's spelling,
      // which a newly made file then gets. Several leave no way to choose.
      if (matches.size() == 1) next = matches.front();
      if (matches.size() > 1) {
        resolved.case_variants = matches;
        resolved.failure = Quoted(name) + " could mean several entries of " +
                           (resolved.key.empty() ? std::string("\\") : resolved.key) +
                           ": no entry is spelt " + Quoted(part) + " exactly";
        return resolved;
      }
    } else if (resolved.case_variants.empty()) {
      // The exact spelling wins; the others are still worth knowing of.
      for (auto it = nodes_.lower_bound(folder); it != nodes_.end(); ++it) {
        if (!it->first.starts_with(folder)) break;
        const std::string_view rest = std::string_view(it->first).substr(folder.size());
        if (rest.find('\\') == std::string_view::npos && EqualIgnoringAsciiCase(rest, part)) {
          resolved.case_variants.push_back(it->first);
        }
      }
      // The exact entry matches itself, so a list of one holds no variant at all.
      if (resolved.case_variants.size() < 2) resolved.case_variants.clear();
    }
    const Node* node = Find(next);
    const bool last = i + 1 == parts.size();
    if (node != nullptr && node->kind == Node::Kind::kLink && (!last || follow_last_link)) {
      // Ends a circle such as A to B to A; the ninth link followed fails.
      if (++links_followed > 8) {
        resolved.failure = "cannot open " + next + ": too many levels of links";
        return resolved;
      }
      // Only the first link in the last place is kept: for A to B to a file, link names A and key
      // names the file.
      if (last && resolved.link.empty()) resolved.link = next;
      // The target's parts take the link's place, from the root.
      std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                    parts.end());
      // With L leading to "\D\E", the name "L\X" goes on as D, E, X. The parse cannot come back
      // empty, because MakeLink refuses a target that does not parse.
      parts = PlainParts(*ParseDosName(node->link_target));
      parts.insert(parts.end(), rest.begin(), rest.end());
      resolved.key.clear();
      resolved.parent_key.clear();
      // The loop's ++i wraps this to 0, so the walk starts again with the new parts.
      i = static_cast<size_t>(-1);
      continue;
    }
    resolved.key = next;
  }
  // A name given as a directory is its own parent here, so SyncFolder on it stores that folder's
  // own files and not those of the one above.
  if (dos->names_directory && !parts.empty()) resolved.parent_key = resolved.key;
  resolved.names_directory = dos->names_directory || parts.empty();
  return resolved;
}

MemEnv::Resolved MemEnv::ResolveUsable(std::string_view name) const {
  // For callers that cannot go on without a key: the failure becomes an exception.
  Resolved resolved = Resolve(name);
  if (!resolved.failure.empty()) throw Failure(resolved.failure);
  return resolved;
}

const MemEnv::Node* MemEnv::Find(const std::string& key) const {
  const auto found = nodes_.find(key);
  return found == nodes_.end() ? nullptr : &found->second;
}

void MemEnv::HandleOpened(Contents& contents) {
  ++contents.open_handles;
  // A high-water mark, so a test can still see after the run how many handles one file had at
  // once.
  most_handles_on_one_file_ = std::max(most_handles_on_one_file_, contents.open_handles);
}

std::unique_ptr<File> MemEnv::Open(std::string_view name, OpenMode mode) {
  const Resolved path = ResolveUsable(name);
  if (path.names_directory) throw Failure(path.key + " is a directory");
  const Node* parent = Find(path.parent_key);
  if (parent == nullptr || !parent->directory()) {
    throw Failure("cannot open " + path.key + ": No such file or directory");
  }
  // Find is const for the benefit of the const methods; nodes_ itself can be changed here.
  Node* node = const_cast<Node*>(Find(path.key));
  if (node != nullptr && node->directory()) throw Failure(path.key + " is a directory");
  if (node != nullptr && node->kind == Node::Kind::kDevice) {
    throw Failure(path.key + " is not a regular file");
  }
  if (node == nullptr) {
    // Only reading refuses a missing file; the other modes make it.
    if (mode == OpenMode::kRead) {
      throw Failure("cannot open " + path.key + ": No such file or directory");
    }
    // A read-only folder stops new names only; a file already in it opens by its own flag.
    if (parent->read_only) throw Failure("cannot open " + path.key + ": Permission denied");
    node = &nodes_[path.key];
    *node = Node{path.key, Node::Kind::kFile, false, std::make_shared<Contents>(), ""};
    // A new serial lets Identity tell a file made again under an old name from the earlier one.
    node->contents->serial = ++files_made_;
  }
  const bool writable = mode == OpenMode::kReadWrite;
  if (writable && node->read_only) {
    throw Failure("cannot open " + path.key + ": Permission denied");
  }
  HandleOpened(*node->contents);
  // The handle copies its pattern now, so a later SetReadPattern does not change it.
  return std::make_unique<MemFile>(node->contents, node->spelling, writable,
                                   node->contents->read_pattern.value_or(read_pattern));
}

MountFile MemEnv::ReadMountFile(std::string_view, NameSyntax, std::string_view inside) {
  MountFile found;
  found.file_system = mount_file_system;
  found.root = mount_root;
  // The files inside the mount are looked up for a FUSE file system only. There, a name absent
  // from mount_files is missing, and one listed without text stands for a file that may not be
  // read.
  if (mount_file_system.kind != FileSystemInfo::Kind::kFuse || inside.empty()) return found;
  const auto file = mount_files.find(std::string(inside));
  if (file == mount_files.end()) {
    found.problem = "No such file or directory";
  } else if (!file->second) {
    found.problem = "Permission denied";
  } else {
    found.text = file->second;
  }
  return found;
}

// Never throws for a bad name: what is wrong goes into problem or missing_folder, together with
// the case variants found.
NameInfo MemEnv::Examine(std::string_view name, NameSyntax) {
  NameInfo info;
  const Resolved path = Resolve(name);
  info.case_variants = path.case_variants;
  if (!path.failure.empty()) {
    info.problem = path.failure;
    return info;
  }
  if (path.names_directory) {
    info.problem = std::string(name) + " names a directory";
    return info;
  }
  // For a link the paths show the link itself, and link_target shows where it leads.
  const std::string& spelling = path.link.empty() ? path.key : path.link;
  info.path = spelling;
  info.full_path = spelling;
  if (!path.link.empty()) info.link_target = path.key;
  if (const Node* node = Find(path.key)) {
    switch (node->kind) {
      case Node::Kind::kDirectory:
        info.kind = NameInfo::Kind::kDirectory;
        break;
      case Node::Kind::kDevice:
        info.kind = NameInfo::Kind::kCharacterDevice;
        break;
      case Node::Kind::kFile:
      case Node::Kind::kLink:
        info.kind = NameInfo::Kind::kFile;
        break;
    }
    info.readable = true;
    info.writable = !node->read_only;
    const Node* folder = Find(path.parent_key);
    // Removal changes the folder, so the folder's flag decides and not the file's.
    info.removable = folder == nullptr || !folder->read_only;
    const std::string upper = UpperCaseAscii(path.key);
    // There are no permission bits for running a program here, so the extension decides.
    info.executable =
        node->kind == Node::Kind::kFile &&
        (upper.ends_with(".COM") || upper.ends_with(".EXE") || upper.ends_with(".BAT"));
    return info;
  }
  // The first folder on the way that is missing or is a file.
  size_t end = 0;
  // Starting at end + 1 skips the leading backslash. For "\A\B\C" this looks at "\A" and then
  // "\A\B"; the missing last entry itself is not reported as a folder.
  while ((end = path.key.find('\\', end + 1)) != std::string::npos) {
    const Node* folder = Find(path.key.substr(0, end));
    if (folder == nullptr || !folder->directory()) {
      info.missing_folder = path.key.substr(0, end);
      return info;
    }
  }
  const Node* parent = Find(path.parent_key);
  // For a name that does not exist yet, writable means that the file could be made.
  info.writable = parent != nullptr && !parent->read_only;
  return info;
}

// Goes through Open and a handle, so a read-only file or one locked by another handle makes it
// throw.
void MemEnv::WriteFile(std::string_view name, std::string_view bytes) {
  std::unique_ptr<File> file = Open(name, OpenMode::kReadWrite);
  file->Truncate(0);
  file->Write(bytes.data(), bytes.size());
  file->Sync();
  file->Close();
  // A board set up by the test is on the disk, names too.
  SyncFolder(name);
  // Setting up a board is not a run: it does not count towards the handles.
  most_handles_on_one_file_ = 0;
}

void MemEnv::WriteFileAsSpelled(std::string_view name, std::string_view bytes) {
  const Resolved path = ResolveUsable(name);
  // Open alone would take an existing entry that differs only in case. Making the exact key first
  // lets Resolve prefer it, so "Readme.txt" can stand beside "README.TXT".
  const std::string key = path.parent_key + "\\" + ParseDosName(name)->components.back();
  if (Find(key) == nullptr) {
    nodes_[key] = Node{key, Node::Kind::kFile, false, std::make_shared<Contents>(), ""};
    nodes_[key].contents->serial = ++files_made_;
  }
  WriteFile(key, bytes);
}

void MemEnv::MakeLink(std::string_view name, std::string_view target) {
  // Resolve parses a link's target without checking the outcome, so a bad one must be refused
  // here. The target need not exist.
  if (!ParseDosName(target)) throw Failure("unusable file name " + Quoted(target));
  // The last link is not followed, so a link made over another takes its place and leaves its
  // target alone.
  const Resolved path = Resolve(name, false);
  if (!path.failure.empty()) throw Failure(path.failure);
  nodes_[path.key] = Node{path.key, Node::Kind::kLink, false, nullptr, std::string(target)};
}

void MemEnv::MakeDevice(std::string_view name) {
  const Resolved path = ResolveUsable(name);
  nodes_[path.key] = Node{path.key, Node::Kind::kDevice, false, nullptr, ""};
}

std::optional<std::string> MemEnv::ReadFile(std::string_view name) const {
  const Node* node = Find(ResolveUsable(name).key);
  if (node == nullptr || node->kind != Node::Kind::kFile) return std::nullopt;
  // The bytes as last written, synced or not, and whoever holds the lock.
  return node->contents->bytes;
}

void MemEnv::MakeDirectory(std::string_view name) {
  const std::optional<DosPath> dos = ParseDosName(name);
  if (!dos) throw Failure("unusable file name " + Quoted(name));
  std::string partial;
  for (const std::string& component : dos->components) {
    if (!partial.empty()) partial += "\\";
    partial += component;
    // Each step is resolved anew from the root, so "A\B" makes "\A" and then "\A\B", and folders
    // already there are kept in their own spelling.
    const Resolved path = ResolveUsable("\\" + partial);
    const Node* node = Find(path.key);
    if (node == nullptr) {
      nodes_[path.key] = Node{path.key, Node::Kind::kDirectory, false, nullptr, ""};
    } else if (!node->directory()) {
      throw Failure(path.key + " is a file");
    }
  }
}

bool MemEnv::Exists(std::string_view name) {
  // A link stands there even when it leads nowhere.
  const Resolved path = Resolve(name, false);
  // A name that fails to resolve, such as one with several case variants, counts as existing.
  return !path.failure.empty() || Find(path.key) != nullptr;
}

std::optional<std::string> MemEnv::Spelling(std::string_view name) const {
  const Resolved path = Resolve(name);
  if (!path.failure.empty() || Find(path.key) == nullptr) return std::nullopt;
  return Find(path.key)->spelling;
}

void MemEnv::RemoveFile(std::string_view name) {
  const Resolved path = Resolve(name, false);
  const auto found = nodes_.find(path.key);
  // Does nothing when there is no such file. Unlike Remove it pays no heed to a read-only folder,
  // and it stores the folder at once, so the removal outlasts a harsh cut.
  if (path.failure.empty() && found != nodes_.end() && !found->second.directory()) {
    // Links and devices have no contents to count names for.
    if (found->second.contents) --found->second.contents->links;
    nodes_.erase(found);
    StoreFolder(path.parent_key);
  }
}

void MemEnv::SetReadPattern(std::string_view name, const ReadPattern& pattern) {
  const auto found = nodes_.find(ResolveUsable(name).key);
  if (found == nodes_.end() || found->second.kind != Node::Kind::kFile) {
    throw Failure("no file " + std::string(name));
  }
  // Set on the contents, so it holds for every hard link to the file.
  found->second.contents->read_pattern = pattern;
}

void MemEnv::SetReadOnly(std::string_view name, bool read_only) {
  const auto found = nodes_.find(ResolveUsable(name).key);
  if (found == nodes_.end()) throw Failure("no file " + std::string(name));
  // Belongs to the name and is looked at when the file is opened; a handle already open for
  // writing can go on writing.
  found->second.read_only = read_only;
}

void MemEnv::CutPower(const std::vector<std::string>& kept_unsynced) {
  std::vector<std::string> kept;
  // Resolved before anything changes, so an unusable name throws with the board still intact.
  for (const std::string& name : kept_unsynced) kept.push_back(ResolveUsable(name).key);
  for (auto& [key, node] : nodes_) {
    if (node.kind != Node::Kind::kFile) continue;
    Contents& contents = *node.contents;
    if (std::find(kept.begin(), kept.end(), key) != kept.end()) {
      contents.synced = contents.bytes;
    } else {
      // Bytes written since the last Sync are lost, but the names stay as they are, whether stored
      // or not.
      contents.bytes = contents.synced;
    }
    contents.lock_holder = nullptr;
    contents.open_handles = 0;
    // Makes Check refuse the handles opened before the cut, while new ones work.
    ++contents.power_cuts;
    ++contents.changes;
  }
}

void MemEnv::LinkFile(std::string_view existing, std::string_view link) {
  const Node* node = Find(ResolveUsable(existing).key);
  if (node == nullptr || node->kind != Node::Kind::kFile) {
    throw Failure("no file " + std::string(existing));
  }
  const Resolved path = ResolveUsable(link);
  // Both names now lead to one Contents, so a write through either shows under both.
  ++node->contents->links;
  nodes_[path.key] = Node{path.key, Node::Kind::kFile, node->read_only, node->contents, ""};
  StoreFolder(path.parent_key);
}

void MemEnv::SyncFolder(std::string_view name) { StoreFolder(ResolveEntry(name).parent_key); }

void MemEnv::StoreFolder(const std::string& folder_key) {
  const std::string folder = folder_key + "\\";
  const auto in_folder = [&](const std::string& key) {
    return key.starts_with(folder) && key.find('\\', folder.size()) == std::string::npos;
  };
  // Clearing the folder's old entries first makes names that have been removed or renamed away
  // vanish from the stored state. The nodes copied next share their Contents, so a later Sync
  // reaches them too.
  std::erase_if(stored_files_, [&](const auto& entry) { return in_folder(entry.first); });
  for (const auto& [key, node] : nodes_) {
    if (node.kind == Node::Kind::kFile && in_folder(key)) stored_files_[key] = node;
  }
}

void MemEnv::CutPowerHarshly(const HarshCut& cut) {
  std::vector<std::shared_ptr<Contents>> all;
  // Stored names are included because a removed file may come back. Each Contents is taken once,
  // however many names it has, so it is torn only once.
  for (const auto* map : {&nodes_, &stored_files_}) {
    for (const auto& [key, node] : *map) {
      if (node.kind == Node::Kind::kFile &&
          std::find(all.begin(), all.end(), node.contents) == all.end()) {
        all.push_back(node.contents);
      }
    }
  }
  // splitmix64 first, so that small seeds draw as freely as large ones.
  uint64_t random = cut.sector_seed + 0x9e3779b97f4a7c15u;
  random = (random ^ (random >> 30)) * 0xbf58476d1ce4e5b9u;
  random = (random ^ (random >> 27)) * 0x94d049bb133111ebu;
  random ^= random >> 31;
  // The xorshift below would give nothing but zeros from 0.
  if (random == 0) random = 1;
  const auto coin = [&] {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    return (random >> 11) % 2 == 0;
  };
  constexpr size_t kSector = 512;
  for (const std::shared_ptr<Contents>& contents : all) {
    // A sector_seed of 0 tears nothing: the file just goes back to its synced bytes.
    if (cut.sector_seed != 0 && contents->bytes != contents->synced) {
      const std::string& now = contents->bytes;
      const std::string& stored = contents->synced;
      // One draw picks the length, then one per sector picks old or new bytes. With 1200 bytes now
      // and 600 stored, a kept length of 1200 has sectors at 0, 512 and 1024. The second, drawn as
      // stored, gets 88 old bytes and then zeros; the third, drawn so, is all zeros.
      std::string kept(coin() ? now.size() : stored.size(), '\0');
      for (size_t at = 0; at < kept.size(); at += kSector) {
        const std::string& from = coin() ? now : stored;
        for (size_t i = at; i < std::min(kept.size(), at + kSector) && i < from.size(); ++i) {
          kept[i] = from[i];
        }
      }
      contents->synced = std::move(kept);
    }
    contents->bytes = contents->synced;
    contents->lock_holder = nullptr;
    contents->open_handles = 0;
    ++contents->power_cuts;
    ++contents->changes;
  }
  if (!cut.strict_names) return;
  // Files whose names were not stored vanish, and the next step brings back stored ones that had
  // been removed. Folders, links and devices stay.
  std::erase_if(nodes_, [&](const auto& entry) {
    return entry.second.kind == Node::Kind::kFile && !stored_files_.contains(entry.first);
  });
  for (const auto& [key, node] : stored_files_) nodes_[key] = node;
}

// A rename and a removal take a link itself, never what it leads to.
MemEnv::Resolved MemEnv::ResolveEntry(std::string_view name) const {
  Resolved resolved = Resolve(name, false);
  if (!resolved.failure.empty()) throw Failure(resolved.failure);
  return resolved;
}

void MemEnv::RenameOver(std::string_view from, std::string_view to) {
  const Resolved source = ResolveEntry(from);
  const Resolved target = ResolveEntry(to);
  const auto found = nodes_.find(source.key);
  if (found == nodes_.end() || found->second.directory()) {
    throw Failure("cannot rename " + source.key + ": No such file or directory");
  }
  const Node* parent = Find(target.parent_key);
  if (target.names_directory || parent == nullptr || !parent->directory()) {
    throw Failure("cannot rename " + source.key + " to " + target.key +
                  ": No such file or directory");
  }
  const Node* replaced = Find(target.key);
  if (replaced != nullptr && replaced->directory()) {
    throw Failure("cannot rename " + source.key + " to " + target.key + ": Is a directory");
  }
  // Nothing to move. This also covers two names that resolve to one entry because they differ only
  // in case.
  if (source.key == target.key) return;
  RequireWritableFolder("rename", source);
  // Copied before the erase, which ends the iterator. The contents go along, so open handles and a
  // lock carry on under the new name.
  Node moved = found->second;
  moved.spelling = target.key;
  nodes_.erase(found);
  nodes_[target.key] = std::move(moved);
  // A rename is stored when it returns, as on the system (Env::RenameOver).
  StoreFolder(source.parent_key);
  // Storing both folders keeps a harsh cut from bringing back the old name or losing the new one.
  StoreFolder(target.parent_key);
}

void MemEnv::RequireWritableFolder(const char* what, const Resolved& entry) const {
  const Node* folder = Find(entry.parent_key);
  if (folder != nullptr && folder->read_only) {
    throw Failure(std::string("cannot ") + what + " " + entry.key + ": Permission denied");
  }
}

void MemEnv::Remove(std::string_view name) {
  const Resolved path = ResolveEntry(name);
  const auto found = nodes_.find(path.key);
  // Removing what is not there is no error.
  if (found == nodes_.end()) return;
  if (path.names_directory || found->second.directory()) {
    throw Failure("cannot remove " + path.key + ": Is a directory");
  }
  RequireWritableFolder("remove", path);
  if (found->second.contents) --found->second.contents->links;
  // The folder is not stored here, so until SyncFolder a harsh cut with strict_names can bring the
  // name back.
  nodes_.erase(found);
}

bool MemEnv::SameFile(std::string_view a, std::string_view b) {
  const Resolved first_path = Resolve(a);
  const Resolved second_path = Resolve(b);
  if (!first_path.failure.empty() || !second_path.failure.empty()) return false;
  const Node* first = Find(first_path.key);
  const Node* second = Find(second_path.key);
  // Compares the contents, not the names, so hard links and followed links count as the same file.
  // A missing or unusable name gives false.
  return first != nullptr && second != nullptr && first->kind == Node::Kind::kFile &&
         second->kind == Node::Kind::kFile && first->contents == second->contents;
}

std::map<std::string, std::string> MemEnv::Files() const {
  std::map<std::string, std::string> files;
  for (const auto& [key, node] : nodes_) {
    if (node.kind == Node::Kind::kFile) files[node.spelling] = node.contents->bytes;
  }
  return files;
}

ClockReading MemEnv::Now() {
  // Gives the readings in turn and then repeats the last: with two, the third call gets the second
  // again. clock must hold at least one, or size() - 1 would wrap.
  const ClockReading reading = clock[std::min(clock_reads_, clock.size() - 1)];
  ++clock_reads_;
  return reading;
}

std::optional<std::string> MemEnv::GetEnvironment(std::string_view name) {
  const auto found = environment.find(std::string(name));
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

ComPortRoute MemEnv::RouteComPort(int port) {
  ComPortRoute route;
  route.variable = "COM" + std::to_string(port);
  const std::optional<std::string> device = GetEnvironment(route.variable);
  // A variable set to nothing counts as not set.
  if (device && !device->empty()) route.device = device;
  return route;
}

namespace {

class MemProgram final : public Program {
 public:
  MemProgram(MemEnv& env, std::string name) : env_(env), name_(std::move(name)) {}

  std::optional<int> Run(std::string_view command_line) override {
    // Comes before the record, so a command refused after a termination request does not appear in
    // commands.
    if (env_.termination_requested) return std::nullopt;
    const CommandCall call{name_, std::string(command_line)};
    env_.commands.push_back(call);
    // The call is already recorded when the callback sees it, and the status is read afterwards,
    // so the callback can still choose it.
    if (env_.on_command) env_.on_command(call);
    return env_.command_exit_status;
  }

 private:
  MemEnv& env_;
  std::string name_;
};

}  // namespace

std::unique_ptr<Program> MemEnv::FindProgram(std::string_view dos_name) {
  const Resolved path = ResolveUsable(dos_name);
  const Node* node = Find(path.key);
  const std::string cannot = "cannot start the command interpreter " + path.key;
  if (path.names_directory || (node != nullptr && node->directory())) {
    throw Failure(cannot + ": it is a directory");
  }
  // Without this setting a name that leads nowhere is accepted, so a test needs no interpreter
  // file on its board.
  if (programs_need_files) {
    if (node == nullptr) throw Failure(cannot + ": No such file or directory");
    if (node->kind != Node::Kind::kFile) throw Failure(cannot + ": it is not a regular file");
    if (!Examine(dos_name, NameSyntax::kDos).executable) {
      throw Failure(cannot + ": Permission denied");
    }
  }
  return std::make_unique<MemProgram>(*this, std::string(dos_name));
}

void MemEnv::HoldTermination() {
  ++termination_holds;
  // Keeps the deepest nesting, which a test can still read once the holds have been released.
  most_termination_holds = std::max(most_termination_holds, termination_holds);
}

void MemEnv::ReleaseTermination() {
  // A release without a hold is ignored, so the count stays at zero or above.
  if (termination_holds > 0) --termination_holds;
}

}  // namespace dupward
