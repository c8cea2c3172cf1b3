#include "text/line_feeds.h"

#include <bit>
#include <cstring>

namespace tridicka {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// The high bit of every byte of `word` that equals `byte`, and no other bit.
std::uint64_t BytesEqual(std::uint64_t word, char byte) {
  const std::uint64_t t = word ^ (kOnes * static_cast<unsigned char>(byte));
  return ~(((t & kLow7) + kLow7) | t | kLow7);
}

}  // namespace

void LoneLineFeeds::Scan(const char* bytes, std::size_t size) {
  if (ended_) return;
  if (const void* mark = std::memchr(bytes, 0x1A, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - bytes);
    ended_ = true;
  }
  // Eight bytes at a time while no LF in them can join data: the CRs are
  // counted, and any other word is looked at byte by byte.
  constexpr bool kLittle = std::endian::native == std::endian::little;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    const std::uint64_t crs = BytesEqual(word, '\r');
    const std::uint64_t first = kLittle ? 0x80u : std::uint64_t{0x80} << 56;
    const std::uint64_t cr_before = (kLittle ? crs << 8 : crs >> 8) | (after_cr_ ? first : 0);
    if (pending_ || (BytesEqual(word, '\n') & ~cr_before) != 0) {
      ScanBytes(bytes + i, 8);
      continue;
    }
    line_ends_ += static_cast<unsigned>(std::popcount(crs));
    after_cr_ = bytes[i + 7] == '\r';
  }
  ScanBytes(bytes + i, size - i);
  if (ended_) pending_ = false;  // followed by the mark
}

void LoneLineFeeds::ScanBytes(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char byte = bytes[i];
    if (pending_) {
      pending_ = false;
      if (byte != '\r' && ++count_ == 1) first_line_ = line_ends_ + 1;
    }
    if (byte == '\r') {
      ++line_ends_;
    } else if (byte == '\n' && !after_cr_) {
      pending_ = true;
    }
    after_cr_ = byte == '\r';
  }
}

}  // namespace tridicka
