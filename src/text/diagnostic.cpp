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

namespace {

constexpr std::string_view kCut = "...";
constexpr std::string_view kPrefix = "tridicka: ";

// The quoted bytes that each data part of a line of `room` bytes may take:
// every part whole where the line has room, else one length for the longest
// parts, so a short name beside a long one stays whole. Where not even the
// words fit, the line itself is cut.
std::size_t DataRoom(std::initializer_list<DiagnosticPart> parts, std::size_t room) {
  std::size_t words = kPrefix.size();
  std::size_t data = 0;
  for (const DiagnosticPart& part : parts) {
    if (part.data) {
      data += QuotedSize(part.text);
    } else {
      words += part.text.size();
    }
  }
  if (words > room || data <= room - words) return room;
  const std::size_t left = room - words;
  // The most each part may take, with a cut mark for each part cut: the
  // largest level whose total fits.
  const auto total = [&](std::size_t level) {
    std::size_t sum = 0;
    for (const DiagnosticPart& part : parts) {
      if (!part.data) continue;
      const std::size_t quoted = QuotedSize(part.text);
      sum += quoted <= level ? quoted : level + kCut.size();
    }
    return sum;
  };
  std::size_t low = 0;
  std::size_t high = left;
  while (low < high) {
    const std::size_t mid = (low + high + 1) / 2;
    if (total(mid) <= left) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

}  // namespace

std::size_t ComposeDiagnostic(std::initializer_list<DiagnosticPart> parts, char* out, std::size_t capacity) {
  // Room is kept for the cut mark and the LF.
  const std::size_t room = capacity - kCut.size() - 1;
  const std::size_t data_room = DataRoom(parts, room);
  std::size_t n = 0;
  bool cut = false;
  const auto put = [&](const char* bytes, std::size_t size) {
    if (cut || size == 0) return;  // an empty part may have no bytes at all
    if (size > room - n) {
      cut = true;
      return;
    }
    std::memcpy(out + n, bytes, size);
    n += size;
  };
  put(kPrefix.data(), kPrefix.size());
  for (const DiagnosticPart& part : parts) {
    if (!part.data) {
      put(part.text.data(), part.text.size());
      continue;
    }
    std::size_t taken = 0;
    bool whole = true;
    for (const char byte : part.text) {
      char quoted[kQuotedByteSize];
      const std::size_t size = QuoteByte(byte, quoted);
      if (taken + size > data_room) {
        whole = false;
        break;
      }
      put(quoted, size);
      taken += size;
    }
    if (!whole) put(kCut.data(), kCut.size());
  }
  if (cut) {
    std::memcpy(out + n, kCut.data(), kCut.size());
    n += kCut.size();
  }
  out[n++] = '\n';
  return n;
}

}  // namespace tridicka
