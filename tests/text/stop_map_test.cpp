/*
 * Checks the bit maps that mark where the stops, the bytes 0x0D and 0x1A, lie in a block: byte i
 * has bit i % 64 of word i / 64. The mappers that Available lists are compared with a plain byte
 * test over random blocks, then MapStops over each fetched size from 0 to kStopBlock. The seeds
 * are fixed, so a failing round comes back the same.
 */
#include "text/stop_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace tridicka {
namespace {

// Blocks mostly of stops and of bytes close to them (other control bytes,
// the same low bits with the high bit set), so every lane sees both.
void RandomBlock(std::mt19937& random, char (&block)[kStopBlock]) {
  constexpr unsigned char kBytes[] = {0x0D, 0x1A, 0x0A, 0x0C, 0x0E, 0x1B, 0x8D, 0x9A, 0xFF, 0x00, 'a', ' '};
  for (char& c : block) c = static_cast<char>(kBytes[random() % sizeof kBytes]);
}

bool IsStop(char c) { return c == 0x0D || c == 0x1A; }

TEST(StopMapTest, EveryWayOfMappingAgreesWithTheBytes) {
  const stop_map_detail::Mappers all = stop_map_detail::Available();
  ASSERT_GE(all.count, 1);
  std::mt19937 random(20261222);
  char block[kStopBlock];
  for (int round = 0; round < 2000; ++round) {
    RandomBlock(random, block);
    if (round == 0)
      for (char& c : block) c = 0x0D;
    for (int m = 0; m < all.count; ++m) {
      // Both words start with all bits set, so a mapper that sets bits but leaves stale ones
      // standing fails.
      std::uint64_t bits[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
      all.mappers[m](block, bits);
      for (std::size_t i = 0; i < kStopBlock; ++i) {
        ASSERT_EQ((bits[i / 64] >> (i % 64)) & 1, IsStop(block[i]) ? 1u : 0u)
            << all.names[m] << ", round " << round << ", byte " << i;
      }
    }
  }
}

TEST(StopMapTest, BytesPastTheFetchedSizeAreNoStops) {
  std::mt19937 random(7);
  char block[kStopBlock];
  for (std::size_t size = 0; size <= kStopBlock; ++size) {
    RandomBlock(random, block);
    std::uint64_t bits[2] = {};
    MapStops(block, size, bits);
    for (std::size_t i = 0; i < kStopBlock; ++i) {
      ASSERT_EQ((bits[i / 64] >> (i % 64)) & 1, i < size && IsStop(block[i]) ? 1u : 0u)
          << "size " << size << ", byte " << i;
    }
  }
}

}  // namespace
}  // namespace tridicka
