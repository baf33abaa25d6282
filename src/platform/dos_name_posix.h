// How a DOS file name is found in a POSIX file tree.
#pragma once

#include <string>
#include <string_view>

namespace dupward {

// The POSIX path that the DOS name `name` stands for.  The drive letter is
// dropped, "\" and "/" both separate directories, and a component that does
// not exist under its exact spelling is looked up ignoring ASCII case (the
// exact spelling wins when it exists).  Components that are not found keep
// the spelling given, so a file that is created takes that spelling.
// Throws Failure for an unusable name, one that ends in a separator, and one
// with a component missing under its exact spelling that several entries
// match ignoring case; that Failure names every one of them.
std::string MapDosName(std::string_view name);

}  // namespace dupward
