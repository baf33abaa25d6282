#include "io/read_at.h"

namespace dupward {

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

}  // namespace dupward
