#include "text/line_buffer.h"

#include <bit>
#include <cstring>

namespace tridicka {

std::uint64_t StopWordByteByByte(const char* bytes, std::size_t size) {
  const std::size_t n = size < kStopWordBytes ? size : kStopWordBytes;
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == LineBuffer::kCarriageReturn || bytes[i] == LineBuffer::kEndOfFileMark) {
      // Widened before the shift, as i reaches 63.
      word |= std::uint64_t{1} << i;
    }
  }
  return word;
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t kHigh = 0x8080808080808080u;
constexpr bool kLittle = std::endian::native == std::endian::little;

// The high bit of every byte of `word` that equals `byte`, and no other bit.
std::uint64_t BytesEqual(std::uint64_t word, char byte) {
  const std::uint64_t t = word ^ (kOnes * static_cast<unsigned char>(byte));
  return ~(((t & kLow7) + kLow7) | t | kLow7);
}

// Whether any byte of `word` is below 0x20: CR, LF and the mark are.
bool HasControlByte(std::uint64_t word) { return ((word - kOnes * 0x20) & ~word & kHigh) != 0; }

// How many bytes a mask of high bits marks.
unsigned Marked(std::uint64_t mask) { return static_cast<unsigned>(((mask >> 7) * kOnes) >> 56); }

}  // namespace

void LoneLineFeeds::Scan(const char* bytes, std::size_t size) {
  // Eight bytes at a time where no LF in them can join data: most words hold
  // no control byte at all, and in the others the CRs are counted; any other
  // word is looked at byte by byte. The state is kept in locals, which the
  // bytes cannot alias.
  std::size_t i = 0;
  while (i + 8 <= size && !ended_) {
    bool after_cr = after_cr_;
    std::uint64_t line_ends = line_ends_;
    for (; i + 8 <= size && !pending_; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      if (!HasControlByte(word)) {
        after_cr = false;
        continue;
      }
      const std::uint64_t crs = BytesEqual(word, '\r');
      const std::uint64_t first = kLittle ? 0x80u : std::uint64_t{0x80} << 56;
      const std::uint64_t cr_before = (kLittle ? crs << 8 : crs >> 8) | (after_cr ? first : 0);
      if (BytesEqual(word, 0x1A) != 0 || (BytesEqual(word, '\n') & ~cr_before) != 0) break;
      line_ends += Marked(crs);
      after_cr = (crs & (kLittle ? std::uint64_t{0x80} << 56 : 0x80u)) != 0;
    }
    after_cr_ = after_cr;
    line_ends_ = line_ends;
    if (i + 8 > size) break;
    ScanBytes(bytes + i, 8);
    i += 8;
  }
  if (!ended_) ScanBytes(bytes + i, size - i);
  if (!ended_ && size != 0) last_ = bytes[size - 1];
}

void LoneLineFeeds::ScanBytes(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char byte = bytes[i];
    // Reading stops in front of the mark: nothing behind it is read, and an
    // LF right before it joins nothing.
    if (byte == 0x1A) {
      ended_ = true;
      pending_ = false;
      return;
    }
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
