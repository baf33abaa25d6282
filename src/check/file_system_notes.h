// What dupward --check says of the file system a board file lies on: its
// name, and for a network or FUSE file system the settings the nodes of
// several hosts need so that each reads what the others wrote, checked
// where the mount table shows them.
#pragma once

#include <string>
#include <string_view>

#include "check/check_report.h"
#include "platform/env.h"

namespace dupward {

// "on a local disk (ext4)", "on FUSE glusterfs", ...; empty when the system
// does not say.
std::string FileSystemWords(const FileSystemInfo& file_system);

// The notes for the file `dos_name` on `file_system`, under `subject`: none
// for a local disk, the settings the README requires for a network or FUSE
// file system, and a FIX for each such setting set wrong, as the mount table
// shows it or, for GlusterFS and MooseFS, as the client shows it at the
// mount's root (or "ok" with what was seen, or what could not be read); for
// a further file on a mount already told of in `report`, only that it is
// there too.
void ReportFileSystem(CheckReport& report, std::string_view subject,
                      const FileSystemInfo& file_system, std::string_view dos_name);

}  // namespace dupward
