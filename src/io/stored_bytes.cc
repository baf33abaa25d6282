/*
 * Converts numbers to and from eight-byte fields, and folds bytes into a 64-bit checksum one
 * eight-byte word at a time.
 */
#include "io/stored_bytes.h"

namespace dupward {

void PutNumber(std::string& bytes, uint64_t n) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

uint64_t NumberAt(std::string_view bytes, size_t at) {
  uint64_t n = 0;
  for (int i = 7; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[at + i]);
  return n;
}

void Checksum::Add(std::string_view bytes) {
  for (const char c : bytes) {
    // A partly filled word carries over to the next Add, so how the input is cut has no effect.
    word_ |= static_cast<uint64_t>(static_cast<unsigned char>(c)) << (8 * filled_);
    if (++filled_ == 8) Mix();
  }
  length_ += bytes.size();
}

// Mixing in the length separates "a" from "a" plus a NUL, whose padded words match. This changes
// the state, so call it once, last.
uint64_t Checksum::value() {
  Mix();
  word_ = length_;
  Mix();
  return state_;
}

void Checksum::Mix() {
  state_ = (state_ ^ word_) * 0x9e3779b97f4a7c15u;
  state_ ^= state_ >> 29;
  word_ = 0;
  filled_ = 0;
}

uint64_t ChecksumOf(std::string_view bytes) {
  Checksum checksum;
  checksum.Add(bytes);
  return checksum.value();
}

IdentityChecksums IdentityChecksumsOf(File& file) {
  const FileIdentity identity = file.Identity();
  return {identity.number.empty() ? 0 : ChecksumOf(identity.number),
          identity.volume.empty() ? 0 : ChecksumOf(identity.volume)};
}

}  // namespace dupward
