/*
 * Turns a 128-byte block into two 64-bit words in which a set bit marks a CR or end-of-file byte.
 * The byte loop, the SSE2 code and the AVX2 code build the same map, and on x86-64 a processor
 * check made during static initialization picks between the last two. Whichever runs maps the full
 * block, and MapStops then clears the bits from `size` on.
 */
#include "text/stop_map.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tridicka {
namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kEndOfFileMark = 0x1A;

void MapBytes(const char* block, std::uint64_t (&bits)[2]) {
  bits[0] = bits[1] = 0;
  for (std::size_t i = 0; i < kStopBlock; ++i) {
    if (block[i] == kCarriageReturn || block[i] == kEndOfFileMark) bits[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

#if defined(__x86_64__)
std::uint64_t Sse2Word(const char* p) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kCarriageReturn)),
                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEndOfFileMark)));
    // Widened before the shift, which reaches 48. A CR at byte 37 is bit 5 of the mask for i = 2,
    // so it lands on bit 32 + 5 = 37.
    word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
  }
  return word;
}

void MapSse2(const char* block, std::uint64_t (&bits)[2]) {
  bits[0] = Sse2Word(block);
  bits[1] = Sse2Word(block + 64);
}

// The attribute allows AVX2 instructions in this function alone, so callers must check g_avx2
// first.
__attribute__((target("avx2"))) std::uint64_t Avx2Half(const char* p) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i hits = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kCarriageReturn)),
                                       _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kEndOfFileMark)));
  // A hit in byte 31 makes the int mask negative; without the unsigned cast, sign extension would
  // set the upper 32 bits too.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

__attribute__((target("avx2"))) void MapAvx2(const char* block, std::uint64_t (&bits)[2]) {
  bits[0] = Avx2Half(block) | Avx2Half(block + 32) << 32;
  bits[1] = Avx2Half(block + 64) | Avx2Half(block + 96) << 32;
}

bool HasAvx2() {
  __builtin_cpu_init();  // this may run before the constructor that would do it
  return static_cast<bool>(__builtin_cpu_supports("avx2"));
}

// Chosen once: the fetch path runs millions of times a run.
const bool g_avx2 = HasAvx2();
#endif

}  // namespace

void MapStops(const char* block, std::size_t size, std::uint64_t (&bits)[2]) {
#if defined(__x86_64__)
  if (g_avx2) {
    MapAvx2(block, bits);
  } else {
    MapSse2(block, bits);
  }
#else
  MapBytes(block, bits);
#endif
  // Bytes at or past `size` are left from an earlier fetch.
  if (size < kStopBlock) {
    // Shifting by 64 is undefined, so a full word gets its own case. Size 70 keeps all of bits[0]
    // and the low 6 bits of bits[1]; size 0 clears both.
    bits[0] &= size >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
    bits[1] &= size <= 64 ? 0 : (std::uint64_t{1} << (size - 64)) - 1;
  }
}

namespace stop_map_detail {

// Lists just the mappers this processor can run, with the byte loop first.
Mappers Available() {
  Mappers all{{"bytes"}, {MapBytes}, 1};
#if defined(__x86_64__)
  all.names[all.count] = "sse2";
  all.mappers[all.count++] = MapSse2;
  if (g_avx2) {
    all.names[all.count] = "avx2";
    all.mappers[all.count++] = MapAvx2;
  }
#endif
  return all;
}

}  // namespace stop_map_detail
}  // namespace tridicka
