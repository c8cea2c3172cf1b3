#include "text/line_buffer.h"

#include <bit>
#include <cstring>

namespace tridicka {

std::uint64_t StopWordByteByByte(const char* bytes, std::size_t size) {
  const std::size_t n = size < kStopWordBytes ? size : kStopWordBytes;
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == LineBuffer::kCarriageReturn || bytes[i] == LineBuffer::kEndOfFileMark) {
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

#if defined(TRIDICKA_STOP_MAP_SSE2)
// The set bits of `bits`, in line: without a processor flag for it, the
// standard count is a library call.
std::uint64_t CountBits(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return (bits * kOnes) >> 56;
}

// Bit i set where bytes[i] is `byte`, for 64 bytes.
std::uint64_t MapOf(const char* bytes, char byte) {
  std::uint64_t map = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    const __m128i hits = _mm_cmpeq_epi8(lane, _mm_set1_epi8(byte));
    map |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
  }
  return map;
}
#endif

}  // namespace

// 64 bytes at a time, a bit per byte, up to the 64 bytes that hold the mark;
// how many bytes it took (none without SSE2).
std::size_t LoneLineFeeds::ScanSixtyFours([[maybe_unused]] const char* bytes, [[maybe_unused]] std::size_t size) {
  std::size_t i = 0;
#if defined(TRIDICKA_STOP_MAP_SSE2)
  std::uint64_t count = count_;
  std::uint64_t line_ends = line_ends_;
  std::uint64_t after_cr = after_cr_ ? 1 : 0;
  bool pending = pending_;
  for (; i + 64 <= size && !ended_; i += 64) {
    if (MapOf(bytes + i, 0x1A) != 0) break;
    const std::uint64_t crs = MapOf(bytes + i, '\r');
    const std::uint64_t lone = MapOf(bytes + i, '\n') & ~(crs << 1 | after_cr);
    // The LF that ended the last 64 bytes joins data unless a CR comes next.
    if (pending && (crs & 1) == 0 && count++ == 0) first_line_ = line_ends + 1;
    const std::uint64_t joins = lone & ~(crs >> 1) & ~(std::uint64_t{1} << 63);
    if (joins != 0) [[unlikely]] {
      if (count == 0) first_line_ = line_ends + CountBits(crs & ((joins & -joins) - 1)) + 1;
      count += CountBits(joins);
    }
    pending = (lone >> 63) != 0;
    line_ends += CountBits(crs);
    after_cr = crs >> 63;
  }
  count_ = count;
  line_ends_ = line_ends;
  after_cr_ = after_cr != 0;
  pending_ = pending;
#endif
  return i;
}

void LoneLineFeeds::Scan(const char* bytes, std::size_t size) {
  std::size_t i = ScanSixtyFours(bytes, size);
  // Eight bytes at a time where no LF in them can join data: most words hold
  // no control byte at all, and in the others the CRs are counted; any other
  // word is looked at byte by byte. The state is kept in locals, which the
  // bytes cannot alias.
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
