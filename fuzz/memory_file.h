// A read-only File over bytes in memory that hands them out in short reads,
// so that a reader meets a read boundary at every kind of place, and maps
// windows of them (as copies) when asked to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/env.h"

class MemoryFile final : public dupward::File {
 public:
  // Each read gives at most `chunk` bytes.  With a `seed` other than 0 each
  // read gives a length drawn from 1 to `chunk` instead, the same lengths for
  // the same seed.
  MemoryFile(std::string_view bytes, size_t chunk, uint64_t seed = 0, bool mappable = false)
      : bytes_(bytes), chunk_(std::max<size_t>(chunk, 1)), random_(seed), mappable_(mappable) {}

  std::unique_ptr<dupward::MappedWindow> MapWindow(uint64_t offset, size_t length,
                                                   size_t margin) override {
    if (!mappable_) return nullptr;
    const size_t from = std::min<size_t>(offset, bytes_.size());
    return std::make_unique<Window>(bytes_.substr(from, std::min(length, bytes_.size() - from)),
                                    margin);
  }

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
  // Read-only: nothing to store.
  void Sync() override {}
  uint64_t Size() override { return bytes_.size(); }
  void Seek(uint64_t offset) override { position_ = std::min<size_t>(offset, bytes_.size()); }
  void Truncate(uint64_t) override { std::abort(); }
  void Lock() override {}
  void Close() override {}

 private:
  class Window final : public dupward::MappedWindow {
   public:
    Window(std::string_view bytes, size_t margin)
        : storage_(margin + bytes.size() + margin, 0), margin_(margin), size_(bytes.size()) {
      std::copy(bytes.begin(), bytes.end(), storage_.begin() + static_cast<ptrdiff_t>(margin));
    }
    unsigned char* data() override { return storage_.data() + margin_; }
    size_t size() const override { return size_; }
    void Release() override {}

   private:
    std::vector<unsigned char> storage_;
    size_t margin_;
    size_t size_;
  };

  std::string_view bytes_;
  size_t chunk_;
  uint64_t random_;
  bool mappable_;
  size_t position_ = 0;
};
