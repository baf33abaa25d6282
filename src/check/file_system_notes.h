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

// The notes for a file on `file_system`, under `subject`: none for a local
// disk, the settings the README requires for a network or FUSE file system,
// and a FIX for each such setting the mount table shows set wrong; for a
// further file on a mount already told of in `report`, only that it is
// there too.
void ReportFileSystem(CheckReport& report, std::string_view subject,
                      const FileSystemInfo& file_system);

}  // namespace dupward
