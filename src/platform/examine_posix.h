// Env::Examine on a POSIX file tree.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// What stands behind `name`, found with stat(), access() and directory
// listings only: nothing is opened for reading or writing, so neither a
// serial line nor a FIFO notices.  A DOS name is mapped as MapDosName maps
// it.  Permissions are those of the effective user, as open() checks them.
NameInfo ExamineName(std::string_view name, NameSyntax syntax);

// The name of the user `uid`, or "user <uid>" when it has none.
std::string ExamineUserName(unsigned uid);

}  // namespace dupward
