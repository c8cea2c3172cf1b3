// The line scanner of DOS text: the block fetched from a file and the rules
// that cut it into lines. CR ends a line and one LF right after it belongs to
// the line end; the end-of-file mark 0x1A ends the readable text and is never
// consumed; a line keeps its first 255 bytes; every other byte, a lone LF
// included, is data. This file pair is the only home of those rules and of
// the fetch size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/bounded_string.h"
#include "text/copy_bytes.h"

namespace tridicka {

/// The text file's buffer: what one fetch brings and one hand-over takes.
inline constexpr std::size_t kTextBufferSize = 128;

/// Bit i of bits[i / 64] is set when block[i] is a CR or an end-of-file mark,
/// for i below `size` (at most 128); the bits from `size` on are clear. All
/// 128 bytes at `block` must be readable. Sixteen bytes at a time where the
/// processor can (unless built with TRIDICKA_PORTABLE).
void MapStops(const char* block, std::size_t size, std::uint64_t (&bits)[2]);
/// The same, byte by byte: the portable way, and what any faster way must give.
void MapStopsByteByByte(const char* block, std::size_t size, std::uint64_t (&bits)[2]);

/// The unconsumed bytes of the last fetch, with the map of their stops (CR
/// and end-of-file marks), so a line's end is found without scanning its
/// bytes again. The operations that may need more bytes take `fetch`, a
/// callable that refills the buffer by Fetched() and returns whether bytes
/// are now there (false at the end of the file, after a failure or an
/// interrupt, which the caller keeps track of).
class LineBuffer {
 public:
  /// Where a line's reading stands once its bytes have been copied.
  enum class Rest : std::uint8_t {
    kMore,    // bytes of the line may follow
    kAtStop,  // the CR or end-of-file mark after the line's bytes is next
    kEnded,   // no byte is left: the end of the file, or a failure
  };

  /// Empty, as after opening.
  void Clear() { pos_ = end_ = 0; }
  /// Whether a byte is waiting in the buffer.
  bool HasByte() const { return pos_ < end_; }
  /// Whether the waiting byte is the end-of-file mark. REQUIRES HasByte().
  bool AtMark() const { return block_[pos_] == kEndOfFileMark; }

  /// Where a fetch puts its bytes: kTextBufferSize of them at most.
  char* FetchTarget() { return block_; }
  /// The fetch brought `got` bytes (0 at the end or after a failure).
  void Fetched(std::size_t got);

  /// The common line reading: a line that lies in the buffer with its CR and
  /// the byte after it, so no fetch is needed. Consumes it and gives its bytes
  /// in place; false, consuming nothing, for any other line. (An end-of-file
  /// mark is a stop but no CR, so no line is taken past it.)
  bool TakeBufferedLine(std::string_view& line) {
    if (pos_ >= end_) return false;
    const unsigned pos = pos_;
    const unsigned stop = NextStop();
    if (stop + 1u >= end_ || block_[stop] != kCarriageReturn) return false;
    pos_ = static_cast<std::uint8_t>(stop + 1u + (block_[stop + 1u] == kLineFeed ? 1u : 0u));
    line = {block_ + pos, stop - pos};
    return true;
  }

  /// What lies ahead, found with one search for the next stop.
  enum class Ahead : std::uint8_t {
    kLine,   // a whole line, taken as by TakeBufferedLine
    kHead,   // the rest of the buffer is the line's first `judged` bytes or more, and the line
             // goes on past it: `text` is that head; nothing consumed
    kOther,  // neither: the line needs fetches before its head is known
  };
  Ahead Look(std::size_t judged, std::string_view& text) {
    if (pos_ >= end_) return Ahead::kOther;
    const unsigned pos = pos_;
    const unsigned stop = NextStop();
    if (stop == end_) {
      if (std::size_t{end_} - pos < judged) return Ahead::kOther;
      text = {block_ + pos, judged};
      return Ahead::kHead;
    }
    if (stop + 1u >= end_ || block_[stop] != kCarriageReturn) return Ahead::kOther;
    pos_ = static_cast<std::uint8_t>(stop + 1u + (block_[stop + 1u] == kLineFeed ? 1u : 0u));
    text = {block_ + pos, stop - pos};
    return Ahead::kLine;
  }

  /// Passes over the lines ahead that lie in the buffer whole, with their
  /// line end, and that `keep` refuses when shown their first `judged` bytes:
  /// what line readings of them would do, without a fetch.
  template <class Keep>
  void PassOver(std::size_t judged, const Keep& keep) {
    for (;;) {
      const std::uint8_t pos = pos_;
      std::string_view line;
      if (!TakeBufferedLine(line)) return;
      if (keep(line.substr(0, judged))) {
        pos_ = pos;  // the line is the caller's to read
        return;
      }
    }
  }

  /// Copies the line's bytes from where its reading stands (`line` holds the
  /// ones before) up to its stop, until `line` holds `limit` bytes (at most
  /// 255).
  template <class Fetch>
  Rest CopyLine(String& line, unsigned limit, const Fetch& fetch);
  /// Copies the rest of the line, up to 255 bytes in all.
  template <class Fetch>
  Rest CopyRest(String& line, const Fetch& fetch) {
    return CopyLine(line, kMaxLength, fetch);
  }
  /// Passes the line end: the rest of the line up to and including its CR,
  /// then one LF; an end-of-file mark stops in front of itself.
  template <class Fetch>
  void FinishLine(Rest rest, const Fetch& fetch);
  /// Passes over the rest of a line whose head Look() gave.
  template <class Fetch>
  void SkipLine(const Fetch& fetch) {
    pos_ = end_;
    FinishLine(Rest::kMore, fetch);
  }

 private:
  static constexpr char kCarriageReturn = 0x0D;
  static constexpr char kLineFeed = 0x0A;
  static constexpr char kEndOfFileMark = 0x1A;

  /// Position of the first stop at or after the next byte, or `end_` when
  /// there is none. REQUIRES pos_ < end_.
  unsigned NextStop() const {
    const unsigned from = pos_;
    if (from < 64) {
      const std::uint64_t low = stops_[0] >> from;
      if (low != 0) return from + static_cast<unsigned>(std::countr_zero(low));
      return stops_[1] != 0 ? 64u + static_cast<unsigned>(std::countr_zero(stops_[1])) : end_;
    }
    const std::uint64_t high = stops_[1] >> (from - 64);
    return high != 0 ? from + static_cast<unsigned>(std::countr_zero(high)) : end_;
  }
  /// Fetches when the buffer is used up; whether a byte is then there.
  template <class Fetch>
  bool Fill(const Fetch& fetch) {
    return pos_ < end_ || fetch();
  }

  std::uint8_t pos_ = 0;  // next unconsumed byte
  std::uint8_t end_ = 0;  // bytes fetched
  std::uint64_t stops_[2] = {};
  char block_[kTextBufferSize] = {};
};

template <class Fetch>
LineBuffer::Rest LineBuffer::CopyLine(String& line, unsigned limit, const Fetch& fetch) {
  if (limit > static_cast<unsigned>(kMaxLength)) limit = kMaxLength;
  char* const out = line.Data();
  // Positions are kept in locals: the copy's stores could otherwise alias them.
  unsigned length = static_cast<unsigned>(line.Length());
  Rest rest = Rest::kMore;
  while (length < limit) {
    if (!Fill(fetch)) {
      rest = Rest::kEnded;
      break;
    }
    const unsigned pos = pos_;
    const unsigned room = limit - length;
    const unsigned stop = NextStop();  // `end_` when none
    const unsigned n = stop - pos < room ? stop - pos : room;
    pos_ = static_cast<std::uint8_t>(pos + n);
    CopyBytes(out + length, block_ + pos, n);
    length += n;
    if (stop - pos < room && stop < end_) {
      rest = Rest::kAtStop;
      break;
    }
  }
  line.SetLength(static_cast<int>(length));
  return rest;
}

template <class Fetch>
void LineBuffer::FinishLine(Rest rest, const Fetch& fetch) {
  if (rest == Rest::kEnded) return;
  // A line whose bytes ended at their stop needs no second search.
  bool at_stop = rest == Rest::kAtStop;
  unsigned stop = pos_;
  while (!at_stop && Fill(fetch)) {
    stop = NextStop();
    at_stop = stop < end_;
    pos_ = static_cast<std::uint8_t>(stop);
  }
  if (at_stop && block_[stop] == kCarriageReturn) {
    pos_ = static_cast<std::uint8_t>(stop + 1);
    if (Fill(fetch) && block_[pos_] == kLineFeed) ++pos_;
  }
}

}  // namespace tridicka
