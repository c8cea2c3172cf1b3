/*
 * Input is gathered into 32-byte stripes, and each full one updates the four lanes, a word to a
 * lane. An unfinished stripe is held between calls of Add. Value folds byte count, lanes and held
 * bytes together without changing them, so adding can go on afterwards.
 */
#include "text/checksum.h"

#include <bit>
#include <cstring>

namespace tridicka {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;

std::uint64_t RotateLeft(std::uint64_t value, int by) { return (value << by) | (value >> (64 - by)); }

std::uint64_t Word(const char* bytes) {
  // Little-endian on every host, so a listing sums alike on each.
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t word) { return RotateLeft(lane + word * kPrime2, 31) * kPrime1; }

}  // namespace

void ByteChecksum::Stripe(const char* bytes) {
  for (std::size_t i = 0; i < 4; ++i) lanes_[i] = Round(lanes_[i], Word(bytes + 8 * i));
}

void ByteChecksum::Add(const char* bytes, std::size_t size) {
  if (size == 0) return;  // the end of a file lends no bytes, and maybe no pointer
  bytes_ += size;
  if (held_count_ != 0) {
    // With 10 bytes held and 40 coming, 22 complete the stripe and the other 18 end up held.
    const std::size_t n = size < kStripe - held_count_ ? size : kStripe - held_count_;
    std::memcpy(held_ + held_count_, bytes, n);
    held_count_ += n;
    bytes += n;
    size -= n;
    if (held_count_ < kStripe) return;
    Stripe(held_);
    held_count_ = 0;
  }
  for (; size >= kStripe; bytes += kStripe, size -= kStripe) Stripe(bytes);
  std::memcpy(held_, bytes, size);
  held_count_ = size;
}

std::uint64_t ByteChecksum::Value() const {
  std::uint64_t value = bytes_ * kPrime1;
  for (std::size_t i = 0; i < 4; ++i) value = Round(value ^ lanes_[i], i + 1);
  for (std::size_t i = 0; i < held_count_; ++i) {
    // The position sits above the byte's eight bits, so equal bytes at different places give
    // different words.
    value = Round(value, static_cast<unsigned char>(held_[i]) + (std::uint64_t{i} << 8));
  }
  // Multiplication carries only upward; these shifts bring high bits down into the low ones.
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  return value;
}

}  // namespace tridicka
