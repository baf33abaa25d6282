// Reading a stretch of a file at a given offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/env.h"

namespace dupward {

// Up to `n` bytes of `file` from `offset`; fewer only at the physical end.
// Leaves the file positioned after them.  Throws Failure.
std::string ReadAt(File& file, uint64_t offset, size_t n);

}  // namespace dupward
