/*
 * Maps stops for StopWord when fewer than 64 bytes remain or SSE2 is not used.
 */
#include "text/line_buffer.h"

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

}  // namespace tridicka
