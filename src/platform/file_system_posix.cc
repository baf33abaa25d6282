/*
 * Tells which file system a descriptor or path lies on and what options its mount has. The 32-bit
 * magic number from statfs is looked up in a fixed table, which settles the kind and name for
 * nearly every number. Only tmpfs's and FUSE's numbers need more: for them the device number from
 * stat selects a line of /proc/self/mountinfo, whose type field refines the answer. The options
 * come from the same search, whatever the magic number. Nothing is cached, so a later call sees
 * mounts made meanwhile, and a failed system call gives a default or empty result instead of an
 * exception.
 */
#include "platform/file_system_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/posix_fd.h"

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
  std::string type;  // "devtmpfs", "fuse.glusterfs"
  // The mount's own options, then the file system's, separated by commas.
  std::string options;
};

// The entry of /proc/self/mountinfo for `device`, or nothing when the table
// cannot be read or has no such mount.
std::optional<MountEntry> FindMount(dev_t device) {
  // Closed on exec, so that a program started meanwhile by another thread does not inherit the
  // descriptor.
  UniqueFd table(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
  if (table.get() < 0) return std::nullopt;
  std::string text;
  char buffer[16384];
  // Files under /proc do not tell their length, so the table is read until read() gives 0. An
  // interrupted read is repeated; any other error ends the loop, and what was read so far is still
  // searched.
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
  // The table writes device numbers in decimal as major:minor. Two 32-bit numbers, the colon and
  // the final zero take at most 22 bytes.
  std::snprintf(wanted, sizeof wanted, "%u:%u", ::major(device), ::minor(device));
  std::string_view rest = text;
  while (!rest.empty()) {
    // When the last line lacks a newline, end is npos: substr then takes all that is left and rest
    // becomes empty, which ends the loop.
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::vector<std::string_view> fields;
    // Splits at each single space. The bound is <= so that an empty last field still counts: "a "
    // gives "a" and "", while "a b" gives two fields and stops with at = 4.
    for (size_t at = 0; at <= line.size();) {
      const size_t space = std::min(line.find(' ', at), line.size());
      fields.push_back(line.substr(at, space - at));
      at = space + 1;
    }
    // Guarantees that fields[5] exists and that begin() + 6 is at most end(). The first usable
    // line for the device is the one returned, even if the device is mounted in several places.
    if (fields.size() < 6 || fields[2] != wanted) continue;
    // The optional fields, such as "master:1", vary in number, so the separator has to be searched
    // for. Starting after the sixth field keeps a mount point or root called "-" from being taken
    // for it.
    const auto separator = std::find(fields.begin() + 6, fields.end(), "-");
    // Without a separator the difference is 0, and with nothing after it 1; either way there is no
    // type to read.
    if (fields.end() - separator < 2) continue;
    MountEntry entry;
    entry.type = separator[1];
    entry.options = fields[5];
    // In the example above, "-", "ext3", "/dev/root" and "rw" make four, so the options become
    // "rw,noatime,rw". A shorter line keeps the mount's own options alone.
    if (fields.end() - separator >= 4) {
      entry.options.push_back(',');
      entry.options.append(separator[3]);
    }
    return entry;
  }
  return std::nullopt;
}

// What the mount table adds to what the magic number says.
FileSystemType Describe(uint32_t magic, dev_t device) {
  FileSystemType type = ClassifyFileSystem(magic);
  // For the other numbers the table's answer is final, which spares reading the mount table.
  if (magic != kTmpfsMagic && magic != kFuseMagic) return type;
  const std::optional<MountEntry> mount = FindMount(device);
  if (!mount) return type;
  const std::string* mounted = &mount->type;
  // devtmpfs holds device nodes, so it must not pass for ordinary memory files as its magic number
  // suggests.
  if (*mounted == "devtmpfs") return {FileSystemKind::kPseudo, "devtmpfs"};
  // Drops the five characters of "fuse.", so "fuse.glusterfs" becomes "FUSE glusterfs". The kind
  // stays kFuse.
  if (mounted->starts_with("fuse.")) type.name = "FUSE " + mounted->substr(5);
  if (*mounted == "fuseblk") type.name = "FUSE on a block device";
  return type;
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

FileSystemType FileSystemOf(int fd) {
  // The word struct is needed here, as statfs and stat are also the names of functions.
  struct statfs system;
  struct stat file;
  if (::fstatfs(fd, &system) != 0 || ::fstat(fd, &file) != 0) return {};
  // The type of f_type differs between architectures and may be signed. The cast brings a number
  // such as 0xFF534D42 back to the unsigned form the table holds.
  return Describe(static_cast<uint32_t>(system.f_type), file.st_dev);
}

FileSystemType FileSystemAt(const std::string& path) {
  struct statfs system;
  struct stat file;
  // Both calls follow symbolic links, so the magic number and the device describe the same target.
  if (::statfs(path.c_str(), &system) != 0 || ::stat(path.c_str(), &file) != 0) return {};
  return Describe(static_cast<uint32_t>(system.f_type), file.st_dev);
}

std::string MountOptionsAt(const std::string& path) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) return "";
  // The lookup goes by device number, so the result is also empty when no line of the table
  // carries the number stat() gave.
  const std::optional<MountEntry> mount = FindMount(file.st_dev);
  return mount ? mount->options : "";
}

}  // namespace dupward
