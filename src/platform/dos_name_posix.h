// How a DOS file name is found in a POSIX file tree.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace dupward {

// What looking a DOS name up in the file tree finds.
struct DosNameLookup {
  // The POSIX path the name stands for, as MapDosName gives it; empty when
  // `failure` is set.
  std::string path;
  // Why the name cannot be used, in the words of MapDosName's Failure.
  std::string failure;
  // With LookUpDosName(name, true): every spelling, with its folder, of the
  // first part of the name that several entries match ignoring case, the
  // exact spelling among them or not.
  std::vector<std::string> case_variants;
  // Whether `path` was found there under its exact spelling, and then its
  // stat() as the look-up made it, so that an open need not look again.
  bool found = false;
  struct stat info {};
};

// Looks the DOS name `name` up as MapDosName does.  With `list_variants` it
// also reads every folder on the way for case variants, which costs a
// directory listing a part.
DosNameLookup LookUpDosName(std::string_view name, bool list_variants = false);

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
