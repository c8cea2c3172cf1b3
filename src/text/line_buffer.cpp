#include "text/line_buffer.h"

#if defined(__SSE2__) && !defined(TRIDICKA_PORTABLE)
#include <emmintrin.h>
#define TRIDICKA_STOP_MAP_SSE2 1
#endif

namespace tridicka {
namespace {

constexpr char kCarriageReturn = LineBuffer::kCarriageReturn;
constexpr char kEndOfFileMark = LineBuffer::kEndOfFileMark;

// Bits from `size` on belong to bytes left from an earlier fetch.
void ClearFrom(std::size_t size, std::uint64_t (&bits)[2]) {
  if (size >= kTextBufferSize) return;
  bits[0] &= size >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
  bits[1] &= size <= 64 ? 0 : (std::uint64_t{1} << (size - 64)) - 1;
}

#if defined(TRIDICKA_STOP_MAP_SSE2)
std::uint64_t Sse2Word(const char* p) {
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

}  // namespace

static_assert(kTextBufferSize == 128, "the stop map is two 64-bit words");

void MapStopsByteByByte(const char* block, std::size_t size, std::uint64_t (&bits)[2]) {
  bits[0] = bits[1] = 0;
  for (std::size_t i = 0; i < kTextBufferSize; ++i) {
    if (block[i] == kCarriageReturn || block[i] == kEndOfFileMark) bits[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  ClearFrom(size, bits);
}

namespace {

// The map made once per fetch, inline where the fetch is taken.
inline void Map(const char* block, std::size_t size, std::uint64_t (&bits)[2]) {
#if defined(TRIDICKA_STOP_MAP_SSE2)
  bits[0] = Sse2Word(block);
  bits[1] = Sse2Word(block + 64);
  ClearFrom(size, bits);
#else
  MapStopsByteByByte(block, size, bits);
#endif
}

}  // namespace

void MapStops(const char* block, std::size_t size, std::uint64_t (&bits)[2]) { Map(block, size, bits); }

void LineBuffer::Fetched(std::size_t got) {
  pos_ = 0;
  end_ = static_cast<std::uint8_t>(got < kTextBufferSize ? got : kTextBufferSize);
  if (end_ != 0) Map(Block(), end_, stops_);
}

}  // namespace tridicka
