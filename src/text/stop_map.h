// The stops of a fetched block: one bit for every byte that is a CR or an
// end-of-file mark. Made once per fetch, so a line's end is then found without
// scanning its bytes again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tridicka {

inline constexpr std::size_t kStopBlock = 128;

/// Bit i of bits[i / 64] is set when block[i] is 0x0D or 0x1A, for i below
/// `size` (at most 128); the bits from `size` on are clear. All 128 bytes at
/// `block` must be readable.
void MapStops(const char* block, std::size_t size, std::uint64_t (&bits)[2]);

namespace stop_map_detail {

using Mapper = void (*)(const char* block, std::uint64_t (&bits)[2]);

/// Every way of making the map that this build has, the byte-by-byte one
/// first; the ones this processor cannot run are left out.
struct Mappers {
  const char* names[3];
  Mapper mappers[3];
  int count;
};
Mappers Available();

}  // namespace stop_map_detail
}  // namespace tridicka
