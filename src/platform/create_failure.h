// Why a file cannot be created under a name, said so that the sysop sees
// which path, which link and which folder are at fault.
#pragma once

#include <string>

#include "platform/env.h"

namespace dupward {

// For `info`, what Env::Examine found for a name where nothing is
// (NameInfo::Kind::kMissing): the failure of creating a file there, such as
// "cannot create /bbs/DUPWARD.DAT (a link to /shared/DUPWARD.DAT): the
// folder /shared does not exist"; empty when a file can be created there.
std::string CreateFailure(const NameInfo& info);

}  // namespace dupward
