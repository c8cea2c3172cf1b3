// A checksum of a file's bytes as they are read, to tell a rewrite that put
// the old modification time back from a mere change of attributes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tridicka {

/// Sums bytes in the order they come, however they are cut into pieces: the
/// same bytes give the same value. Four lanes of 64-bit multiply and rotate
/// over 8-byte words, so it costs little beside reading; not made to resist
/// a forger, only to see a rewrite.
class ByteChecksum {
 public:
  /// The next `size` bytes.
  void Add(const char* bytes, std::size_t size);
  /// The value of every byte added so far.
  std::uint64_t Value() const;
  /// Bytes added so far.
  std::uint64_t Bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kStripe = 32;  // four lanes of eight bytes
  void Stripe(const char* bytes);

  std::uint64_t lanes_[4] = {0x9E3779B97F4A7C15u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u, 0x85EBCA77C2B2AE63u};
  std::uint64_t bytes_ = 0;
  char held_[kStripe] = {};  // a stripe begun
  std::size_t held_count_ = 0;
};

}  // namespace tridicka
