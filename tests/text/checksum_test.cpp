// The listing's checksum: the same bytes give the same value however they
// are cut into lent blocks, and a rewrite of the same size does not.
#include "text/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace tridicka {
namespace {

std::uint64_t SumInPieces(const std::string& bytes, std::size_t piece) {
  ByteChecksum sum;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    sum.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  EXPECT_EQ(sum.Bytes(), bytes.size());
  return sum.Value();
}

std::string Listing(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>("ABCDEFGH\r\n 0123"[i % 16] + i / 16);
  return bytes;
}

TEST(ByteChecksumTest, TheSameBytesSumAlikeHoweverTheyAreCut) {
  for (const std::size_t size : {0, 1, 31, 32, 33, 100, 1000}) {
    SCOPED_TRACE(size);
    const std::string bytes = Listing(size);
    const std::uint64_t whole = SumInPieces(bytes, size == 0 ? 1 : size);
    for (const std::size_t piece : {1, 2, 7, 8, 31, 32, 33, 64, 129}) EXPECT_EQ(SumInPieces(bytes, piece), whole);
  }
}

// A byte changed anywhere, in a whole stripe or in the tail: another value;
// as do two bytes swapped, and the same bytes one longer.
TEST(ByteChecksumTest, ARewriteOfTheSameSizeSumsOtherwise) {
  const std::string bytes = Listing(1000);
  const std::uint64_t before = SumInPieces(bytes, 64);
  for (const std::size_t at : {0, 7, 8, 31, 32, 500, 990, 999}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_NE(SumInPieces(changed, 64), before) << "byte " << at;
  }
  std::string swapped = bytes;
  std::swap(swapped[100], swapped[101]);
  EXPECT_NE(SumInPieces(swapped, 64), before);
  EXPECT_NE(SumInPieces(bytes + '\0', 64), before);
  EXPECT_NE(SumInPieces(std::string(40, '\0'), 8), SumInPieces(std::string(41, '\0'), 8));
}

}  // namespace
}  // namespace tridicka
