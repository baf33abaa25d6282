// What kind of file system a file lives on, as the kernel names it in
// statfs(): a disk of this machine, memory, a network share, a file system in
// user space (FUSE), or one of the kernel's own views (procfs, sysfs, ...),
// whose files only look like files and may block a reader for good.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// The kinds are those Env's callers see (FileSystemInfo::Kind).
using FileSystemKind = FileSystemInfo::Kind;

struct FileSystemType {
  FileSystemKind kind = FileSystemKind::kUnknown;
  // The file system's usual name ("ext4", "NFS", "SMB/CIFS", "proc"); for
  // FUSE "FUSE", or "FUSE glusterfs" when the mount table names its subtype
  // ("fuse.glusterfs", or a source "mfs#HOST:PORT" for the type "fuse");
  // the magic number in hexadecimal when it is unknown.
  std::string name;
};

// The kind and name that the statfs() magic number `magic` (f_type) stands
// for.  Some magic numbers stand for more than one file system (devtmpfs has
// tmpfs's), so FileSystemOf says more where it can.
FileSystemType ClassifyFileSystem(uint32_t magic);

// The file system of the open descriptor `fd`, found with fstatfs() and, for
// the magic numbers that need it (tmpfs, FUSE), the mount that
// /proc/self/mountinfo gives for the file's device.  Nothing is opened but
// the mount table.  Kind kUnknown, with an empty name, when fstatfs() fails.
FileSystemType FileSystemOf(int fd);

// The same for `path`, found with statfs() and stat() without opening it.
FileSystemType FileSystemAt(const std::string& path);

// The same, for a file whose stat() (or fstat()) the caller has just made,
// `device` its st_dev: on a network mount each look saved is a round trip.
FileSystemType FileSystemAt(const std::string& path, dev_t device);
FileSystemType FileSystemOf(int fd, dev_t device);

// The options of the mount that `path` lies on, as /proc/self/mountinfo
// gives them: the mount's own, then the file system's, separated by commas
// ("rw,relatime,vers=4.2,lookupcache=none").  Empty when the table cannot be
// read.
std::string MountOptionsAt(const std::string& path);

// Whether LockExclusive's wait on `fd` blocks in the kernel, which hands the
// lock over the moment its holder lets go: on this machine's own disks and
// memory.  A network or FUSE file system may not end a blocking flock when
// a signal comes (the MooseFS client hangs in it), so there the wait tries
// again after pauses of up to 32 ms.
bool LockWaitMayBlock(int fd);
// The same for a file of the file system `kind`.
bool LockWaitMayBlock(FileSystemKind kind);

// Env::ReadMountFile for the system path `path` (its folder when nothing is
// there): the file system and, when it is a file system in user space, the
// mount's root and options from /proc/self/mountinfo and `inside` read from
// that root.
MountFile ReadMountFileAt(const std::string& path, std::string_view inside);

}  // namespace dupward
