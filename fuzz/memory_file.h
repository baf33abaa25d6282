// A read-only File over bytes in memory that hands them out in short reads,
// so that a reader meets a read boundary at every kind of place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/env.h"

class MemoryFile final : public dupward::File {
 public:
  // Each read gives at most `chunk` bytes.  With a `seed` other than 0 each
  // read gives a length drawn from 1 to `chunk` instead, the same lengths for
  // the same seed.
  MemoryFile(std::string_view bytes, size_t chunk, uint64_t seed = 0)
      : bytes_(bytes), chunk_(std::max<size_t>(chunk, 1)), random_(seed) {}

  size_t Read(char* buffer, size_t n) override {
    size_t longest = chunk_;
    if (random_ != 0) {
      // xorshift64: cheap, and the same on every platform.
      random_ ^= random_ << 13;
      random_ ^= random_ >> 7;
      random_ ^= random_ << 17;
      longest = 1 + static_cast<size_t>(random_ % chunk_);
    }
    const size_t got = std::min({n, longest, bytes_.size() - position_});
    std::copy_n(bytes_.data() + position_, got, buffer);
    position_ += got;
    return got;
  }
  void Write(const char*, size_t) override { std::abort(); }
  uint64_t Size() override { return bytes_.size(); }
  void Seek(uint64_t offset) override { position_ = std::min<size_t>(offset, bytes_.size()); }
  void Truncate(uint64_t) override { std::abort(); }
  void Lock() override {}
  void Close() override {}

 private:
  std::string_view bytes_;
  size_t chunk_;
  uint64_t random_;
  size_t position_ = 0;
};
