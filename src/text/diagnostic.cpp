/*
 * Builds the text of error lines in buffers the caller owns. ComposeDiagnostic copies plain parts
 * unchanged and passes data parts byte by byte through QuoteByte, which alone decides how a byte
 * is shown. QuotedSize and Quote go through it too, so the measured size and the written length
 * agree.
 */
#include "text/diagnostic.h"

#include <cstring>

namespace tridicka {

std::size_t QuoteByte(char byte, char (&out)[kQuotedByteSize]) {
  // Unsigned, since a plain char may be negative and the shift below would then index before kHex.
  const auto code = static_cast<unsigned char>(byte);
  const auto escape = [&out](char letter) {
    out[0] = '\\';
    out[1] = letter;
    return std::size_t{2};
  };
  switch (code) {
    case '\\':
      return escape('\\');
    case '\n':
      return escape('n');
    case '\r':
      return escape('r');
    case '\t':
      return escape('t');
    default:
      break;
  }
  if (code >= 0x20 && code < 0x7F) {
    out[0] = byte;
    return 1;
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  out[0] = '\\';
  out[1] = 'x';
  out[2] = kHex[code >> 4];
  out[3] = kHex[code & 0xF];
  return 4;
}

std::size_t QuotedSize(std::string_view bytes) {
  std::size_t n = 0;
  for (const char byte : bytes) {
    char quoted[kQuotedByteSize];
    n += QuoteByte(byte, quoted);
  }
  return n;
}

std::size_t Quote(std::string_view bytes, char* out) {
  std::size_t n = 0;
  for (const char byte : bytes) {
    char quoted[kQuotedByteSize];
    const std::size_t size = QuoteByte(byte, quoted);
    std::memcpy(out + n, quoted, size);
    n += size;
  }
  return n;
}

Decimal::Decimal(std::uint64_t value) {
  // Fills digits_ from its end, so 405 leaves start_ at 17. The body runs once even for 0, giving
  // "0", and the largest 64-bit value needs exactly the 20 places.
  do {
    digits_[--start_] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
}

std::size_t ComposeDiagnostic(std::initializer_list<DiagnosticPart> parts, char* out, std::size_t capacity) {
  constexpr std::string_view kCut = "...";
  // Room is kept for the cut mark and the LF.
  const std::size_t room = capacity - kCut.size() - 1;
  std::size_t n = 0;
  bool cut = false;
  const auto put = [&](const char* bytes, std::size_t size) {
    if (cut) return;
    // n never passes room, so the subtraction cannot wrap. A piece goes in whole or not at all,
    // which keeps an escape such as \x1B from being split.
    if (size > room - n) {
      cut = true;
      return;
    }
    std::memcpy(out + n, bytes, size);
    n += size;
  };
  constexpr std::string_view kPrefix = "tridicka: ";
  put(kPrefix.data(), kPrefix.size());
  for (const DiagnosticPart& part : parts) {
    if (!part.data) {
      put(part.text.data(), part.text.size());
      continue;
    }
    const std::string_view shown = part.text.substr(0, kShownDataBytes);
    for (const char byte : shown) {
      char quoted[kQuotedByteSize];
      put(quoted, QuoteByte(byte, quoted));
    }
    if (shown.size() < part.text.size()) put(kCut.data(), kCut.size());
  }
  if (cut) {
    std::memcpy(out + n, kCut.data(), kCut.size());
    n += kCut.size();
  }
  out[n++] = '\n';
  return n;
}

}  // namespace tridicka
