#include "text/line_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace tridicka {
namespace {

// Blocks mostly of stops and of bytes close to them (other control bytes,
// the same low bits with the high bit set), so every lane sees both.
void RandomBlock(std::mt19937& random, char (&block)[kTextBufferSize]) {
  constexpr unsigned char kBytes[] = {0x0D, 0x1A, 0x0A, 0x0C, 0x0E, 0x1B, 0x8D, 0x9A, 0xFF, 0x00, 'a', ' '};
  for (char& c : block) c = static_cast<char>(kBytes[random() % sizeof kBytes]);
}

bool IsStop(char c) { return c == 0x0D || c == 0x1A; }

unsigned Bit(const std::uint64_t (&bits)[2], std::size_t i) {
  return static_cast<unsigned>((bits[i / 64] >> (i % 64)) & 1);
}

TEST(StopMapTest, BlockMapMarksEveryCrAndMark) {
  std::mt19937 random(20261222);
  char block[kTextBufferSize];
  for (int round = 0; round < 2000; ++round) {
    RandomBlock(random, block);
    if (round == 0) {
      for (char& c : block) c = 0x0D;
    }
    std::uint64_t bits[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
    std::uint64_t by_bytes[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
    MapStops(block, kTextBufferSize, bits);
    MapStopsByteByByte(block, kTextBufferSize, by_bytes);  // the portable way
    for (std::size_t i = 0; i < kTextBufferSize; ++i) {
      const unsigned expected = IsStop(block[i]) ? 1u : 0u;
      ASSERT_EQ(Bit(bits, i), expected) << "round " << round << ", byte " << i;
      ASSERT_EQ(Bit(by_bytes, i), expected) << "bytes, round " << round << ", byte " << i;
    }
  }
}

TEST(StopMapTest, BytesPastTheFetchedSizeAreNoStops) {
  std::mt19937 random(7);
  char block[kTextBufferSize];
  for (std::size_t size = 0; size <= kTextBufferSize; ++size) {
    RandomBlock(random, block);
    std::uint64_t bits[2] = {};
    std::uint64_t by_bytes[2] = {};
    MapStops(block, size, bits);
    MapStopsByteByByte(block, size, by_bytes);
    for (std::size_t i = 0; i < kTextBufferSize; ++i) {
      ASSERT_EQ(Bit(bits, i), i < size && IsStop(block[i]) ? 1u : 0u) << "size " << size << ", byte " << i;
      ASSERT_EQ(Bit(by_bytes, i), Bit(bits, i)) << "bytes, size " << size << ", byte " << i;
    }
  }
}

}  // namespace
}  // namespace tridicka
