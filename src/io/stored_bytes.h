// How DupWard's own side files (the journal of --forget, the intent an
// entry leaves first) store what they hold: numbers of 8 bytes, least
// significant first, and checksums that tell bytes that came back as they
// went from torn, half-stored or other ones.  (Not proof against intent, nor
// meant to be.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace dupward {

// Appends `n` to `bytes` as 8 bytes, least significant first.
void PutNumber(std::string& bytes, uint64_t n);
// The number PutNumber stored at `at` (8 bytes there, checked by the caller).
uint64_t NumberAt(std::string_view bytes, size_t at);

// A checksum over bytes added in any pieces: the same bytes give the same
// value however they were cut.
class Checksum {
 public:
  void Add(std::string_view bytes);
  uint64_t value();

 private:
  void Mix();

  uint64_t state_ = 0x6a09e667f3bcc908u;
  uint64_t word_ = 0;
  int filled_ = 0;
  uint64_t length_ = 0;
};

uint64_t ChecksumOf(std::string_view bytes);

// Checksums of an open file's number on its volume and of the volume
// (File::Identity); 0 for what the system does not say.
struct IdentityChecksums {
  uint64_t number = 0;
  uint64_t volume = 0;
};
IdentityChecksums IdentityChecksumsOf(File& file);

}  // namespace dupward
