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
#include <cstring>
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
  bool AtMark() const { return Block()[pos_] == kEndOfFileMark; }

  /// Where a fetch puts its bytes: kTextBufferSize of them at most.
  char* FetchTarget() { return Block(); }
  /// The fetch brought `got` bytes (0 at the end or after a failure).
  void Fetched(std::size_t got);

  /// The common line reading: a line that lies in the buffer with its CR and
  /// the byte after it, so no fetch is needed. Consumes it into `line`; false,
  /// consuming nothing, for any other line. (An end-of-file mark is a stop but
  /// no CR, so no line is taken past it.)
  bool TakeBufferedLine(String& line) {
    if (pos_ >= end_) return false;
    const unsigned pos = pos_;
    const unsigned stop = NextStop();
    if (!TakeLineEnd(stop)) return false;
    Put(line, Block() + pos, stop - pos);
    return true;
  }

  /// Reads lines from a line's start until `keep` accepts one, shown its
  /// first `judged` bytes (the whole of a shorter line): true with that line
  /// in `line`. Each refused line is passed over as a line reading would pass
  /// it, and the search goes on only while a byte other than the end-of-file
  /// mark waits in the buffer, where an end-of-file test would need no fetch;
  /// false otherwise, with `line` empty. So it fetches exactly what line
  /// readings and end-of-file tests of those lines would fetch.
  template <class Keep, class Fetch>
  bool Find(std::size_t judged, const Keep& keep, String& line, const Fetch& fetch);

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

  static constexpr char kCarriageReturn = 0x0D;
  static constexpr char kLineFeed = 0x0A;
  static constexpr char kEndOfFileMark = 0x1A;

 private:
  /// `line` becomes the `n` bytes at `bytes` (at most 255, not overlapping it).
  static void Put(String& line, const char* bytes, unsigned n) {
    CopyBytes(line.Data(), bytes, n);
    line.SetLength(static_cast<int>(n));
  }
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
  /// Consumes the line end at `stop` when it is a CR with the byte after it
  /// in the buffer, and one LF right after the CR; whether it was.
  bool TakeLineEnd(unsigned stop) {
    if (stop + 1u >= end_ || Block()[stop] != kCarriageReturn) return false;
    pos_ = static_cast<std::uint8_t>(stop + 1u + (Block()[stop + 1u] == kLineFeed ? 1u : 0u));
    return true;
  }
  /// Find's reading of a line whose end is not in the buffer with the byte
  /// after it, `stop` being its next stop (`end_` when there is none or the
  /// buffer is empty); whether `keep` accepted it.
  template <class Keep, class Fetch>
  bool ReadJudged(unsigned judged, unsigned stop, const Keep& keep, String& line, const Fetch& fetch);
  /// Find's reading of a line that goes on into the next fetch with fewer
  /// than `judged` (at most kBehind) bytes in the buffer.
  template <class Keep, class Fetch>
  bool ReadStraddling(unsigned judged, const Keep& keep, String& line, const Fetch& fetch);
  /// Passes a line end whose stop (or the buffer's end) lies at `stop`, from
  /// a position at or before it with no stop between.
  template <class Fetch>
  void PassLineEnd(unsigned stop, const Fetch& fetch) {
    // Mostly a CR with the byte after it in the buffer.
    if (!TakeLineEnd(stop)) [[unlikely]] {
      pos_ = static_cast<std::uint8_t>(stop);
      FinishLine(stop < end_ ? Rest::kAtStop : Rest::kMore, fetch);
    }
  }
  /// The judgement of a line whose head has been copied into `line`, with
  /// `rest` telling where its reading stands; the rest is copied when kept.
  template <class Keep, class Fetch>
  bool JudgeCopied(Rest rest, const Keep& keep, String& line, const Fetch& fetch);
  /// Whether the search can go on without a fetch: a byte other than the
  /// end-of-file mark is waiting.
  bool Readable() const { return pos_ < end_ && Block()[pos_] != kEndOfFileMark; }
  /// Fetches when the buffer is used up; whether a byte is then there.
  template <class Fetch>
  bool Fill(const Fetch& fetch) {
    return pos_ < end_ || fetch();
  }

  std::uint8_t pos_ = 0;  // next unconsumed byte
  std::uint8_t end_ = 0;  // bytes fetched
  std::uint64_t stops_[2] = {};
  // A line's first bytes are kept in front of the fetched block when the line
  // goes on into the next fetch, so its head lies in one piece.
  static constexpr unsigned kBehind = 32;
  char* Block() { return area_ + kBehind; }
  const char* Block() const { return area_ + kBehind; }
  char area_[kBehind + kTextBufferSize] = {};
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
    CopyBytes(out + length, Block() + pos, n);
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
  if (at_stop && Block()[stop] == kCarriageReturn) {
    pos_ = static_cast<std::uint8_t>(stop + 1);
    if (Fill(fetch) && Block()[pos_] == kLineFeed) ++pos_;
  }
}

template <class Keep, class Fetch>
bool LineBuffer::Find(std::size_t judged, const Keep& keep, String& line, const Fetch& fetch) {
  // A line holds 255 bytes at most, so no rule sees more.
  const unsigned head = judged < static_cast<std::size_t>(kMaxLength) ? static_cast<unsigned>(judged) : kMaxLength;
  for (;;) {
    unsigned stop = end_;
    if (pos_ < end_) [[likely]] {
      const unsigned pos = pos_;
      stop = NextStop();
      // The common line: whole in the buffer with its CR and the byte after it.
      if (TakeLineEnd(stop)) [[likely]] {
        const unsigned length = stop - pos;
        if (keep(std::string_view(Block() + pos, length < head ? length : head))) {
          Put(line, Block() + pos, length);
          return true;
        }
        if (Readable()) continue;
        break;
      }
    }
    // The line goes on into the next fetch with less than its head here, or
    // needs the general reading.
    const bool kept = pos_ < end_ && stop == end_ && unsigned{end_} - pos_ < head && head <= kBehind
                          ? ReadStraddling(head, keep, line, fetch)
                          : ReadJudged(head, stop, keep, line, fetch);
    if (kept) return true;
    if (!Readable()) break;
  }
  line.SetLength(0);
  return false;
}

template <class Keep, class Fetch>
bool LineBuffer::ReadStraddling(unsigned judged, const Keep& keep, String& line, const Fetch& fetch) {
  // The bytes here go in front of the block, and the next fetch brings the
  // rest of the head right after them.
  const unsigned have = unsigned{end_} - pos_;
  char behind[kBehind];
  std::memcpy(behind, area_ + end_, kBehind);  // the last kBehind bytes up to the block's end
  std::memcpy(area_, behind, kBehind);
  const char* const start = area_ + kBehind - have;
  pos_ = end_;
  if (!fetch()) {
    // The file ends inside the head (or the fetch failed): that is the line.
    const bool kept = keep(std::string_view(start, have));
    if (kept) {
      Put(line, start, have);
    }
    return kept;
  }
  const unsigned stop = NextStop();  // from the block's start
  const unsigned wanted = judged - have;
  if (stop == end_ && end_ < wanted) {
    // A short fetch that still leaves the head open: copied, the rest as ever.
    Put(line, start, have + end_);
    pos_ = end_;
    return JudgeCopied(CopyLine(line, judged, fetch), keep, line, fetch);
  }
  const unsigned more = stop < wanted ? stop : wanted;
  if (keep(std::string_view(start, have + more))) {
    Put(line, start, have + more);
    pos_ = static_cast<std::uint8_t>(more);
    FinishLine(CopyRest(line, fetch), fetch);
    return true;
  }
  PassLineEnd(stop, fetch);
  return false;
}

template <class Keep, class Fetch>
bool LineBuffer::ReadJudged(unsigned judged, unsigned stop, const Keep& keep, String& line, const Fetch& fetch) {
  line.SetLength(0);
  // A line that goes on past the buffer with its head in it: a refused one
  // is passed over from the next fetch on, without a copy.
  if (stop == end_ && unsigned{end_} - pos_ >= judged) {
    if (!keep(std::string_view(Block() + pos_, judged))) {
      pos_ = end_;
      if (fetch()) PassLineEnd(NextStop(), fetch);
      return false;
    }
    FinishLine(CopyRest(line, fetch), fetch);
    return true;
  }
  // Otherwise the head is copied first, across fetches, and decides whether
  // the rest is.
  return JudgeCopied(CopyLine(line, judged, fetch), keep, line, fetch);
}

template <class Keep, class Fetch>
bool LineBuffer::JudgeCopied(Rest rest, const Keep& keep, String& line, const Fetch& fetch) {
  if (!keep(line.View())) {
    FinishLine(rest, fetch);
    line.SetLength(0);
    return false;
  }
  FinishLine(rest == Rest::kMore ? CopyRest(line, fetch) : rest, fetch);
  return true;
}

}  // namespace tridicka
