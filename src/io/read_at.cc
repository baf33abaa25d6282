/*
 * Reads a stretch of a file into a string, or copies one through a 64 KiB block, looping because
 * one Read may give fewer bytes than asked.
 */
#include "io/read_at.h"

#include <algorithm>
#include <vector>

#include "platform/failure.h"

namespace dupward {
namespace {

constexpr size_t kCopyBlock = 64 * 1024;

}  // namespace

std::string ReadAt(File& file, uint64_t offset, size_t n) {
  std::string bytes(n, '\0');
  file.Seek(offset);
  size_t got = 0;
  while (got < n) {
    const size_t more = file.Read(bytes.data() + got, n - got);
    if (more == 0) break;
    got += more;
  }
  bytes.resize(got);
  return bytes;
}

void CopyBytes(File& from, uint64_t from_offset, File& to, uint64_t to_offset, uint64_t length,
               const std::function<void(const char* data, size_t n)>& seen) {
  std::vector<char> block(kCopyBlock);
  for (uint64_t done = 0; done < length;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block.size(), length - done));
    // The seek is repeated for each block because the write below moves the position when `from`
    // and `to` are one file.
    from.Seek(from_offset + done);
    for (size_t got = 0; got < n;) {
      const size_t read = from.Read(block.data() + got, n - got);
      // Unlike ReadAt, which returns what it got, a copy cannot be short.
      if (read == 0) throw Failure("a file ended before the bytes to be copied");
      got += read;
    }
    if (seen) seen(block.data(), n);
    to.Seek(to_offset + done);
    to.Write(block.data(), n);
    done += n;
  }
}

}  // namespace dupward
