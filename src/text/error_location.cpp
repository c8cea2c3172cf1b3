/*
 * Reduces a source place to two 16-bit numbers and writes them at fixed width, with no NUL after
 * them.
 */
#include "text/error_location.h"

#include <string_view>

#include "text/bounded_string.h"

namespace tridicka {
namespace {

void PutHex(char* out, std::uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4)) out[i] = kDigits[value & 0xF];
}

}  // namespace

ErrorLocation ErrorLocation::Of(const Where& where) {
  std::string_view path = where.file;
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  const std::uint32_t hash = Fnv1a(path);
  // XOR folds the hash's halves: 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C. The line keeps its low
  // 16 bits, so 65537 becomes 1.
  return {static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF)), static_cast<std::uint16_t>(where.line)};
}

void ErrorLocation::Format(char (&out)[9]) const {
  PutHex(out, file);
  out[4] = ':';
  PutHex(out + 5, line);
}

}  // namespace tridicka
