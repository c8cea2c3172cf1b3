// Bounded strings: byte strings of 0 to 255 characters in variables of fixed
// capacity. Every operation is total: out-of-range positions and counts have a
// defined outcome and over-long values are cut without notice.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tridicka {

inline constexpr int kMaxLength = 255;

/// A variable of capacity `Capacity` holding 0..Capacity bytes. All 256 byte
/// values are ordinary characters; only the first Length() bytes exist.
template <int Capacity>
class BoundedString {
  static_assert(Capacity >= 1 && Capacity <= kMaxLength);

 public:
  constexpr BoundedString() = default;
  /// Stores the first min(length, Capacity) bytes of `value`.
  constexpr BoundedString(std::string_view value) { Store(value); }  // NOLINT: values convert like literals

  /// Store: keeps the first min(length, Capacity) bytes, silently.
  constexpr void Store(std::string_view value) {
    const std::size_t n = value.size() < Capacity ? value.size() : Capacity;
    for (std::size_t i = 0; i < n; ++i) chars_[i] = value[i];
    length_ = static_cast<std::uint8_t>(n);
  }
  constexpr BoundedString& operator=(std::string_view value) {
    Store(value);
    return *this;
  }

  static constexpr int capacity() { return Capacity; }
  constexpr int Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  /// The byte at 1-based position i; REQUIRES 1 <= i <= Length().
  constexpr char At(int i) const { return chars_[static_cast<std::size_t>(i - 1)]; }

  constexpr std::string_view View() const { return {chars_.data(), length_}; }
  constexpr operator std::string_view() const { return View(); }  // NOLINT: every operation reads values as views

  /// Raw access for the text file, which fills a line in place. SetLength
  /// keeps the length within 0..Capacity.
  char* Data() { return chars_.data(); }
  void SetLength(int n) { length_ = static_cast<std::uint8_t>(n < 0 ? 0 : n > Capacity ? Capacity : n); }

 private:
  std::uint8_t length_ = 0;
  std::array<char, Capacity> chars_{};
};

/// Every produced value (substring, concatenation, upper-casing) has capacity 255.
using String = BoundedString<kMaxLength>;
using PathString = BoundedString<79>;
using DirString = BoundedString<67>;
using NameString = BoundedString<8>;
using ExtString = BoundedString<4>;

/// Characters from `pos` on, at most `count` of them. A position below 1 counts
/// as 1 (count unchanged); a position past the end or a count below 1 gives
/// the empty value.
String Substring(std::string_view value, int pos, int count);

/// The bytes of `a` then `b`, cut to the first 255.
String Concat(std::string_view a, std::string_view b);

/// Removes `count` bytes at `pos` in place. Nothing changes for a count below
/// 1, a position below 1 (unlike Substring) or above 255, or a position past
/// the end; a count past the end removes the tail.
template <int Capacity>
void Delete(BoundedString<Capacity>& s, int pos, int count) {
  if (count < 1 || pos < 1 || pos > kMaxLength || pos > s.Length()) return;
  if (count > kMaxLength) count = kMaxLength;
  const int keep_from = pos + count;  // 1-based start of the kept tail
  char* d = s.Data();
  int length = pos - 1;
  for (int i = keep_from; i <= s.Length(); ++i) d[length++] = d[i - 1];
  s.SetLength(length);
}

/// Unsigned byte order; when one value is a prefix of the other the shorter is
/// less. Equal means same length and same bytes.
inline std::strong_ordering Compare(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

/// FNV-1a of the bytes: a cheap hash for tables of names and for the error
/// locations.
inline std::uint32_t Fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

/// A hash of a field's first 16 bytes and its length, two words multiplied:
/// the indexes that a field is looked up in once a line use its top bits.
inline std::uint64_t FieldHash(std::string_view field) {
  char bytes[16] = {};
  std::memcpy(bytes, field.data(), field.size() < sizeof bytes ? field.size() : sizeof bytes);
  std::uint64_t head;
  std::uint64_t tail;
  std::memcpy(&head, bytes, sizeof head);
  std::memcpy(&tail, bytes + 8, sizeof tail);
  return head * 0x9E3779B97F4A7C15u ^ (tail + field.size()) * 0xC2B2AE3D27D4EB4Fu;
}

/// Same length and same bytes, compared in line: the run compares short
/// fields millions of times, most of them differing in the first byte.
inline bool Equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

/// a..z become A..Z; every other byte, 0x80..0xFF included, is itself.
constexpr char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

/// Eight bytes upper-cased as UpCase does each (a to z only, any byte order).
constexpr std::uint64_t UpCaseWord(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t low = word & ~kHigh;
  const std::uint64_t from_a = low + 0x1F1F1F1F1F1F1F1Fu;  // high bit set from 'a' on, no carry out
  const std::uint64_t past_z = low + 0x0505050505050505u;  // and from past 'z' on
  return word - ((from_a & ~past_z & ~word & kHigh) >> 2);
}

/// Whether `value`, upper-cased, equals `upper`, with no upper-cased copy:
/// a library field against a catalogue name, in the passes' hot loop.
inline bool EqualUpCased(std::string_view value, std::string_view upper) {
  if (value.size() != upper.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (UpCase(value[i]) != upper[i]) return false;
  }
  return true;
}

/// Whether two values are equal but for ASCII letter case (a to z only).
inline bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  }
  return true;
}

/// Upper-cases the variable's bytes in place (a to z only).
template <int Capacity>
void UpCaseInPlace(BoundedString<Capacity>& value) {
  char* const bytes = value.Data();
  for (int i = 0; i < value.Length(); ++i) bytes[i] = UpCase(bytes[i]);
}

/// The value with every byte upper-cased; same length.
String UpCase(std::string_view value);

/// Splits a DOS path at its last backslash or colon and its name's first dot.
/// All three parts are written, each cut to its own capacity; each part starts
/// where the previous one ends in the path, cut or not.
void SplitPath(const PathString& path, DirString& dir, NameString& name, ExtString& ext);

}  // namespace tridicka
