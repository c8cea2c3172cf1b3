#include "text/line_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tridicka {
namespace {

// Words mostly of stops and of bytes close to them (other control bytes,
// the same low bits with the high bit set), so every lane sees both.
void RandomWord(std::mt19937& random, char (&bytes)[kStopWordBytes]) {
  constexpr unsigned char kBytes[] = {0x0D, 0x1A, 0x0A, 0x0C, 0x0E, 0x1B, 0x8D, 0x9A, 0xFF, 0x00, 'a', ' '};
  for (char& c : bytes) c = static_cast<char>(kBytes[random() % sizeof kBytes]);
}

bool IsStop(char c) { return c == 0x0D || c == 0x1A; }

unsigned Bit(std::uint64_t word, std::size_t i) { return static_cast<unsigned>((word >> i) & 1); }

TEST(StopMapTest, WordMarksEveryCrAndMark) {
  std::mt19937 random(20261222);
  char bytes[kStopWordBytes];
  for (int round = 0; round < 2000; ++round) {
    RandomWord(random, bytes);
    if (round == 0) {
      for (char& c : bytes) c = 0x0D;
    }
    const std::uint64_t word = StopWord(bytes, kStopWordBytes);
    const std::uint64_t by_bytes = StopWordByteByByte(bytes, kStopWordBytes);  // the portable way
    for (std::size_t i = 0; i < kStopWordBytes; ++i) {
      const unsigned expected = IsStop(bytes[i]) ? 1u : 0u;
      ASSERT_EQ(Bit(word, i), expected) << "round " << round << ", byte " << i;
      ASSERT_EQ(Bit(by_bytes, i), expected) << "bytes, round " << round << ", byte " << i;
    }
  }
}

TEST(StopMapTest, BytesPastTheSizeAreNeitherReadNorStops) {
  std::mt19937 random(7);
  for (std::size_t size = 0; size <= kStopWordBytes + 1; ++size) {
    // Exactly `size` bytes on the heap, so a sanitizer sees any byte read past them.
    std::vector<char> bytes(size);
    char word_bytes[kStopWordBytes];
    RandomWord(random, word_bytes);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = word_bytes[i % kStopWordBytes];
    const std::uint64_t word = StopWord(bytes.data(), size);
    const std::uint64_t by_bytes = StopWordByteByByte(bytes.data(), size);
    for (std::size_t i = 0; i < kStopWordBytes; ++i) {
      ASSERT_EQ(Bit(word, i), i < size && IsStop(bytes[i]) ? 1u : 0u) << "size " << size << ", byte " << i;
      ASSERT_EQ(Bit(by_bytes, i), Bit(word, i)) << "bytes, size " << size << ", byte " << i;
    }
  }
}

}  // namespace
}  // namespace tridicka
