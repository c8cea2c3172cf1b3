// A copy for the short pieces of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tridicka {

/// memcpy for `n` bytes that do not overlap. Left to itself the compiler
/// expands a call of unknown length into a string instruction that costs more
/// than the bytes it moves; copies of a fixed size become plain moves.
inline void CopyBytes(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    // The last 16 bytes, overlapping what the loop copied.
    std::memcpy(to + n - 16, from + n - 16, 16);
    return;
  }
  // Two overlapping words cover any length from one word to two.
  const auto pair = [&](auto word) {
    constexpr std::size_t w = sizeof word;
    std::memcpy(&word, from, w);
    auto last = word;
    std::memcpy(&last, from + n - w, w);
    std::memcpy(to, &word, w);
    std::memcpy(to + n - w, &last, w);
  };
  if (n >= 8) {
    pair(std::uint64_t{});
  } else if (n >= 4) {
    pair(std::uint32_t{});
  } else if (n >= 2) {
    pair(std::uint16_t{});
  } else if (n == 1) {
    *to = *from;
  }
}

}  // namespace tridicka
