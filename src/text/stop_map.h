// The stops of a fetched block: one bit for every byte that is a CR or an
// end-of-file mark. Made once per fetch, so a line's end is then found without
// scanning its bytes again.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tridicka {

inline constexpr std::size_t kStopBlock = 128;

namespace stop_map_detail {

inline constexpr char kCarriageReturn = 0x0D;
inline constexpr char kEndOfFileMark = 0x1A;

/// The map byte by byte: what any faster way must give.
inline void MapBytes(const char* block, std::uint64_t (&bits)[2]) {
  bits[0] = bits[1] = 0;
  for (std::size_t i = 0; i < kStopBlock; ++i) {
    if (block[i] == kCarriageReturn || block[i] == kEndOfFileMark) bits[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

#if defined(__SSE2__)
inline std::uint64_t Sse2Word(const char* p) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCarriageReturn)),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEndOfFileMark)));
    word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
  }
  return word;
}
#endif

/// The map of all 128 bytes, sixteen at a time where the processor can.
inline void MapBlock(const char* block, std::uint64_t (&bits)[2]) {
#if defined(__SSE2__)
  bits[0] = Sse2Word(block);
  bits[1] = Sse2Word(block + 64);
#else
  MapBytes(block, bits);
#endif
}

}  // namespace stop_map_detail

/// Bit i of bits[i / 64] is set when block[i] is 0x0D or 0x1A, for i below
/// `size` (at most 128); the bits from `size` on are clear. All 128 bytes at
/// `block` must be readable.
inline void MapStops(const char* block, std::size_t size, std::uint64_t (&bits)[2]) {
  stop_map_detail::MapBlock(block, bits);
  // Bytes at or past `size` are left from an earlier fetch.
  if (size < kStopBlock) {
    bits[0] &= size >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
    bits[1] &= size <= 64 ? 0 : (std::uint64_t{1} << (size - 64)) - 1;
  }
}

}  // namespace tridicka
