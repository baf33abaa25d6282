#include "platform/file_system_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/path_parts.h"
#include "platform/posix_fd.h"
#include "platform/real_name_posix.h"

namespace dupward {
namespace {

// Named because Describe tests for it as well as the table: this number covers devtmpfs too.
constexpr uint32_t kTmpfsMagic = 0x01021994;
// Also tested in Describe, as the number is the same whichever program serves the mount.
constexpr uint32_t kFuseMagic = 0x65735546;

// One row of the table. Rows may share a kind and a name, as the three SMB/CIFS ones do, but a
// magic number should stand in one row only, since the search stops at the first match.
struct KnownFileSystem {
  uint32_t magic;
  FileSystemKind kind;
  const char* name;
};

// The magic numbers of Linux's <linux/magic.h> and statfs(2).
constexpr KnownFileSystem kKnownFileSystems[] = {
    // Disks of this machine.
    {0x0000EF53, FileSystemKind::kLocalDisk, "ext2/ext3/ext4"},
    {0x58465342, FileSystemKind::kLocalDisk, "XFS"},
    {0x9123683E, FileSystemKind::kLocalDisk, "Btrfs"},
    {0xF2F52010, FileSystemKind::kLocalDisk, "F2FS"},
    {0x3153464A, FileSystemKind::kLocalDisk, "JFS"},
    {0x52654973, FileSystemKind::kLocalDisk, "ReiserFS"},
    {0x00004D44, FileSystemKind::kLocalDisk, "FAT"},
    {0x2011BAB0, FileSystemKind::kLocalDisk, "exFAT"},
    {0x5346544E, FileSystemKind::kLocalDisk, "NTFS"},
    {0x7366746E, FileSystemKind::kLocalDisk, "NTFS"},
    {0x00004244, FileSystemKind::kLocalDisk, "HFS"},
    {0x0000482B, FileSystemKind::kLocalDisk, "HFS+"},
    {0x00009660, FileSystemKind::kLocalDisk, "ISO 9660"},
    {0x15013346, FileSystemKind::kLocalDisk, "UDF"},
    {0x00011954, FileSystemKind::kLocalDisk, "UFS"},
    {0x2FC12FC1, FileSystemKind::kLocalDisk, "ZFS"},
    {0xCA451A4E, FileSystemKind::kLocalDisk, "bcachefs"},
    {0x73717368, FileSystemKind::kLocalDisk, "SquashFS"},
    {0xE0F5E1E2, FileSystemKind::kLocalDisk, "EROFS"},
    {0x00003434, FileSystemKind::kLocalDisk, "NILFS"},
    {0x00004D5A, FileSystemKind::kLocalDisk, "MINIX"},
    {0x794C7630, FileSystemKind::kLocalDisk, "overlay"},
    {0x0000F15F, FileSystemKind::kLocalDisk, "eCryptfs"},
    // Memory.
    {kTmpfsMagic, FileSystemKind::kMemory, "tmpfs"},
    {0x858458F6, FileSystemKind::kMemory, "ramfs"},
    {0x958458F6, FileSystemKind::kMemory, "hugetlbfs"},
    // Network shares and cluster file systems.
    {0x00006969, FileSystemKind::kNetwork, "NFS"},
    {0x0000517B, FileSystemKind::kNetwork, "SMB/CIFS"},
    {0xFF534D42, FileSystemKind::kNetwork, "SMB/CIFS"},
    {0xFE534D42, FileSystemKind::kNetwork, "SMB/CIFS"},
    {0x5346414F, FileSystemKind::kNetwork, "AFS"},
    {0x6B414653, FileSystemKind::kNetwork, "AFS"},
    {0x00C36400, FileSystemKind::kNetwork, "Ceph"},
    {0x73757245, FileSystemKind::kNetwork, "Coda"},
    {0x01021997, FileSystemKind::kNetwork, "9P"},
    {0x0000564C, FileSystemKind::kNetwork, "NCP"},
    {0x7461636F, FileSystemKind::kNetwork, "OCFS2"},
    {0x01161970, FileSystemKind::kNetwork, "GFS2"},
    {0x0BD00BD0, FileSystemKind::kNetwork, "Lustre"},
    {0x20030528, FileSystemKind::kNetwork, "OrangeFS"},
    // In user space.
    {kFuseMagic, FileSystemKind::kFuse, "FUSE"},
    // The kernel's own views of itself.
    {0x00009FA0, FileSystemKind::kPseudo, "proc"},
    {0x62656572, FileSystemKind::kPseudo, "sysfs"},
    {0x64626720, FileSystemKind::kPseudo, "debugfs"},
    {0x74726163, FileSystemKind::kPseudo, "tracefs"},
    {0x73636673, FileSystemKind::kPseudo, "securityfs"},
    {0x0027E0EB, FileSystemKind::kPseudo, "cgroup"},
    {0x63677270, FileSystemKind::kPseudo, "cgroup2"},
    {0x00001CD1, FileSystemKind::kPseudo, "devpts"},
    {0x62656570, FileSystemKind::kPseudo, "configfs"},
    {0xDE5E81E4, FileSystemKind::kPseudo, "efivarfs"},
    {0xCAFE4A11, FileSystemKind::kPseudo, "bpf"},
    {0x6165676C, FileSystemKind::kPseudo, "pstore"},
    {0xF97CFF8C, FileSystemKind::kPseudo, "selinuxfs"},
    {0x43415D53, FileSystemKind::kPseudo, "smackfs"},
    {0x5A3C69F0, FileSystemKind::kPseudo, "apparmorfs"},
    {0x42494E4D, FileSystemKind::kPseudo, "binfmt_misc"},
    {0x65735543, FileSystemKind::kPseudo, "fusectl"},
    {0x19800202, FileSystemKind::kPseudo, "mqueue"},
    {0x67596969, FileSystemKind::kPseudo, "rpc_pipefs"},
    {0x00000187, FileSystemKind::kPseudo, "autofs"},
    {0x6E736673, FileSystemKind::kPseudo, "nsfs"},
    {0x50495045, FileSystemKind::kPseudo, "pipefs"},
    {0x534F434B, FileSystemKind::kPseudo, "sockfs"},
    {0x09041934, FileSystemKind::kPseudo, "anon_inodefs"},
    {0x62646576, FileSystemKind::kPseudo, "bdev"},
    {0xABBA1974, FileSystemKind::kPseudo, "xenfs"},
    {0x00009FA2, FileSystemKind::kPseudo, "usbdevfs"},
    {0x00009FA1, FileSystemKind::kPseudo, "openpromfs"},
    {0x6C6F6F70, FileSystemKind::kPseudo, "binderfs"},
    {0x07655821, FileSystemKind::kPseudo, "resctrl"},
};

// What the mount table says of the mount of `device`.
struct MountEntry {
  std::string root;    // where it is mounted: "/mnt/board"
  std::string type;    // "devtmpfs", "fuse.glusterfs"
  std::string source;  // "10.0.0.1:board", "mfs#10.0.0.1:9421"
  // The mount's own options, then the file system's, separated by commas.
  std::string options;
};

// A field of the mount table as it was before the table wrote a blank, tab,
// line end or backslash in it as an octal escape ("\040").
std::string Unescaped(std::string_view field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                       (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

// The entry of /proc/self/mountinfo for `device`, or nothing when the table
// cannot be read or has no such mount.
std::optional<MountEntry> FindMount(dev_t device) {
  UniqueFd table(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  if (table.get() < 0) return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(table.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
  // third field is the device, the sixth the mount's options, and after
  // " - " come the type, the source and the file system's options.
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "%u:%u", ::major(device), ::minor(device));
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::vector<std::string_view> fields;
    for (size_t at = 0; at <= line.size();) {
      const size_t space = std::min(line.find(' ', at), line.size());
      fields.push_back(line.substr(at, space - at));
      at = space + 1;
    }
    if (fields.size() < 6 || fields[2] != wanted) continue;
    const auto separator = std::find(fields.begin() + 6, fields.end(), "-");
    if (fields.end() - separator < 2) continue;
    MountEntry entry;
    entry.root = Unescaped(fields[4]);
    entry.type = Unescaped(separator[1]);
    if (fields.end() - separator >= 3) entry.source = Unescaped(separator[2]);
    entry.options = fields[5];
    if (fields.end() - separator >= 4) {
      entry.options.push_back(',');
      entry.options.append(separator[3]);
    }
    return entry;
  }
  return std::nullopt;
}

// What the mount table adds to what the magic number says.
FileSystemType Describe(uint32_t magic, const std::optional<MountEntry>& mount) {
  FileSystemType type = ClassifyFileSystem(magic);
  if (magic != kTmpfsMagic && magic != kFuseMagic) return type;
  if (!mount) return type;
  const std::string* mounted = &mount->type;
  if (*mounted == "devtmpfs") return {FileSystemKind::kPseudo, "devtmpfs"};
  if (mounted->starts_with("fuse.")) type.name = "FUSE " + mounted->substr(5);
  if (*mounted == "fuseblk") type.name = "FUSE on a block device";
  // Clients that mount with the plain type name themselves in the source,
  // as "mfs#HOST:PORT", the form FUSE's mount helper once took.
  const size_t hash = mount->source.find('#');
  if (*mounted == "fuse" && hash != std::string::npos && hash > 0) {
    type.name = "FUSE " + mount->source.substr(0, hash);
  }
  return type;
}

FileSystemType Describe(uint32_t magic, dev_t device) {
  if (magic != kTmpfsMagic && magic != kFuseMagic) return ClassifyFileSystem(magic);
  return Describe(magic, FindMount(device));
}

}  // namespace

FileSystemType ClassifyFileSystem(uint32_t magic) {
  for (const KnownFileSystem& known : kKnownFileSystems) {
    if (known.magic == magic) return {known.kind, known.name};
  }
  // An unknown number is given as eight digits, 0x1234 as "0x00001234": ten characters and the
  // final zero, which fit.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", magic);
  return {FileSystemKind::kUnknown, hex};
}

bool LockWaitMayBlock(FileSystemKind kind) {
  return kind == FileSystemKind::kLocalDisk || kind == FileSystemKind::kMemory;
}

bool LockWaitMayBlock(int fd) {
  struct statfs info;
  if (::fstatfs(fd, &info) != 0) return false;
  return LockWaitMayBlock(ClassifyFileSystem(static_cast<uint32_t>(info.f_type)).kind);
}

FileSystemType FileSystemOf(int fd, dev_t device) {
  struct statfs system;
  if (::fstatfs(fd, &system) != 0) return {};
  return Describe(static_cast<uint32_t>(system.f_type), device);
}

FileSystemType FileSystemOf(int fd) {
  struct stat file;
  if (::fstat(fd, &file) != 0) return {};
  return FileSystemOf(fd, file.st_dev);
}

FileSystemType FileSystemAt(const std::string& path, dev_t device) {
  struct statfs system;
  if (::statfs(path.c_str(), &system) != 0) return {};
  return Describe(static_cast<uint32_t>(system.f_type), device);
}

FileSystemType FileSystemAt(const std::string& path) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) return {};
  return FileSystemAt(path, file.st_dev);
}

std::string MountOptionsAt(const std::string& path) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) return "";
  // The lookup goes by device number, so the result is also empty when no line of the table
  // carries the number stat() gave.
  const std::optional<MountEntry> mount = FindMount(file.st_dev);
  return mount ? mount->options : "";
}

MountFile ReadMountFileAt(const std::string& path, std::string_view inside) {
  MountFile found;
  struct statfs system;
  struct stat file;
  std::string at = path;
  if (::stat(at.c_str(), &file) != 0) {
    // Nothing there yet: a file created by that name goes where the links
    // lead, into the folder of the last of them.
    const std::string real = FollowLinks(path);
    at = FolderOf(real.empty() ? path : real, kPosixPathSeparators);
    if (::stat(at.c_str(), &file) != 0) return found;
  }
  // The mount table tells a FUSE mount without asking its server, as
  // statfs() would; only for any other is statfs() needed, and then nothing
  // more: only a file system in user space has its files read.
  std::optional<MountEntry> mount = FindMount(file.st_dev);
  const bool fuse = mount && (mount->type == "fuse" || mount->type == "fuseblk" ||
                              mount->type.starts_with("fuse."));
  if (!fuse) {
    if (::statfs(at.c_str(), &system) != 0) return found;
    const uint32_t magic = static_cast<uint32_t>(system.f_type);
    const FileSystemType type = Describe(magic, mount);
    found.file_system.kind = type.kind;
    found.file_system.name = type.name;
    if (magic != kFuseMagic) return found;
  }
  const FileSystemType type = Describe(kFuseMagic, mount);
  found.file_system.kind = type.kind;
  found.file_system.name = type.name;
  if (mount) {
    found.root = mount->root;
    found.file_system.options = mount->options;
  }
  if (inside.empty()) return found;
  if (type.kind != FileSystemKind::kFuse || found.root.empty()) return found;
  const std::string wanted =
      (found.root == "/" ? std::string() : found.root) + "/" + std::string(inside);
  // Non-blocking, so that a FIFO put there cannot hold the open.
  UniqueFd fd(::open(wanted.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    found.problem = std::strerror(errno);
    return found;
  }
  if (::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode)) {
    found.problem = "not a regular file";
    return found;
  }
  std::string text;
  char buffer[16384];
  while (text.size() < kMountFileLimit) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      found.problem = std::strerror(errno);
      return found;
    }
    if (got == 0) break;
    text.append(buffer, std::min(static_cast<size_t>(got), kMountFileLimit - text.size()));
  }
  found.text = std::move(text);
  return found;
}

}  // namespace dupward
