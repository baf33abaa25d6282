// Reading a stretch of a file at a given offset, and copying one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/env.h"

namespace dupward {

// Up to `n` bytes of `file` from `offset`; fewer only at the physical end.
// Leaves the file positioned after them.  Throws Failure.
std::string ReadAt(File& file, uint64_t offset, size_t n);

// Copies `length` bytes at `from_offset` of `from` to `to_offset` of `to`,
// front to back in blocks, so that `from` and `to` may be one file as long
// as the bytes move towards its start.  `seen`, when given, is shown each
// block on its way.  Throws Failure, also when `from` ends before `length`
// bytes.
void CopyBytes(File& from, uint64_t from_offset, File& to, uint64_t to_offset, uint64_t length,
               const std::function<void(const char* data, size_t n)>& seen = {});

}  // namespace dupward
