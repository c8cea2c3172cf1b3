/*
 * Checks StopWord and StopWordByteByByte against a plain test of single bytes, and LoneLineFeeds
 * against counts worked out by hand. Both word functions must set bit i exactly when byte i lies
 * below the size and is 0x0D or 0x1A. The LF counter gets the same text cut at different block
 * sizes, so what it carries from one Scan to the next is checked too.
 */
#include "text/line_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tridicka {
namespace {

// Words mostly of stops and of bytes close to them (other control bytes,
// the same low bits with the high bit set), so every lane sees both.
void RandomWord(std::mt19937& random, char (&bytes)[kStopWordBytes]) {
  constexpr unsigned char kBytes[] = {0x0D, 0x1A, 0x0A, 0x0C, 0x0E, 0x1B, 0x8D, 0x9A, 0xFF, 0x00, 'a', ' '};
  for (char& c : bytes) c = static_cast<char>(kBytes[random() % sizeof kBytes]);
}

// Where char is signed, 0x8D turns into -115, which still differs from 0x0D, so the comparison
// works with either signedness.
bool IsStop(char c) { return c == 0x0D || c == 0x1A; }

unsigned Bit(std::uint64_t word, std::size_t i) { return static_cast<unsigned>((word >> i) & 1); }

TEST(StopMapTest, WordMarksEveryCrAndMark) {
  std::mt19937 random(20261222);
  char bytes[kStopWordBytes];
  for (int round = 0; round < 2000; ++round) {
    RandomWord(random, bytes);
    // Round 0 is a word of nothing but stops, a pattern that random bytes hardly ever give.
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
  // At size 0 data() may be null and no bit may be set. The last size is one byte more than a map
  // covers.
  for (std::size_t size = 0; size <= kStopWordBytes + 1; ++size) {
    // Exactly `size` bytes on the heap, so a sanitizer sees any byte read past them.
    std::vector<char> bytes(size);
    char word_bytes[kStopWordBytes];
    RandomWord(random, word_bytes);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = word_bytes[i % kStopWordBytes];
    const std::uint64_t word = StopWord(bytes.data(), size);
    const std::uint64_t by_bytes = StopWordByteByByte(bytes.data(), size);
    for (std::size_t i = 0; i < kStopWordBytes; ++i) {
      // The size is tested first, since bytes[i] does not exist from i == size on.
      ASSERT_EQ(Bit(word, i), i < size && IsStop(bytes[i]) ? 1u : 0u) << "size " << size << ", byte " << i;
      ASSERT_EQ(Bit(by_bytes, i), Bit(word, i)) << "bytes, size " << size << ", byte " << i;
    }
  }
}

struct FeedCase {
  const char* what;
  std::string bytes;
  std::uint64_t count;
  std::uint64_t first_line;
};

TEST(LoneLineFeedsTest, CountsTheLfBytesThatJoinDataWhereverTheFetchesEnd) {
  const FeedCase cases[] = {
      {"DOS text", "A\r\nB\r\n", 0, 0},
      {"Linux text", "A\nB\nC\n", 2, 1},
      {"a trailing LF after the last CR LF", "A\r\nB\r\n\n", 0, 0},
      {"CR LF LF then data", "A\r\n\nB\r\n", 1, 2},
      {"the second half with LF ends", "H\r\n====\r\nA\r\nB\nC\nD\r\n", 2, 4},
      {"an LF before a CR joins nothing", "A\n\r\nB\r\n", 0, 0},
      {"an LF before the end-of-file mark", "A\n\x1a", 0, 0},
      {"nothing behind the mark is read", "A\r\n\x1a\nB\nC", 0, 0},
      {"CR alone ends lines", "A\rB\rC\nD", 1, 3},
      {"LF LF", "\n\n", 1, 1},
      {"an empty file", "", 0, 0},
      // Long enough to be looked at eight bytes at a time.
      {"CR LF on either side of eight-byte words", "aaaaaaa\r\nbbbbbbbbbbbbbb\r\ncccccc\r\n", 0, 0},
      {"a lone LF deep in DOS text",
       std::string(30, 'x') + "\r\n" + std::string(20, 'y') + "\nz\r\n" + std::string(17, 'w') + "\n" +
           std::string(9, 'v'),
       2, 2},
  };
  for (const FeedCase& c : cases) {
    // The last block size exceeds the text, which then goes in whole; the empty text gets no Scan
    // at all.
    for (std::size_t block = 1; block <= c.bytes.size() + 1; ++block) {
      SCOPED_TRACE(testing::Message() << c.what << ", fetched " << block << " bytes at a time");
      LoneLineFeeds feeds;
      for (std::size_t at = 0; at < c.bytes.size(); at += block) {
        feeds.Scan(c.bytes.data() + at, std::min(block, c.bytes.size() - at));
      }
      EXPECT_EQ(feeds.Count(), c.count);
      EXPECT_EQ(feeds.FirstLine(), c.first_line);
    }
  }
}

}  // namespace
}  // namespace tridicka
