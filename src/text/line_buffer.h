// The line scanner of DOS text: the block lent by the platform and the rules
// that cut it into lines. CR ends a line and one LF right after it belongs to
// the line end; the end-of-file mark 0x1A ends the readable text and is never
// consumed; a line keeps its first 255 bytes; every other byte, a lone LF
// included, is data. This file pair is the only home of those rules, and of
// the count of the lone LF bytes that they read as data.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__) && !defined(TRIDICKA_PORTABLE)
#include <emmintrin.h>
#define TRIDICKA_STOP_MAP_SSE2 1
#endif

#include "text/bounded_string.h"
#include "text/copy_bytes.h"

namespace tridicka {

/// Bytes that one word of the stop map covers.
inline constexpr std::size_t kStopWordBytes = 64;

/// The stop map of one word, byte by byte: bit i is set when bytes[i] is a CR
/// or an end-of-file mark, for i below `size` (at most 64 counted); reads
/// only those bytes. The portable way, and what any faster way must give.
std::uint64_t StopWordByteByByte(const char* bytes, std::size_t size);

/// The same, sixteen bytes at a time where the processor can (unless built
/// with TRIDICKA_PORTABLE) and at least 64 bytes are there.
inline std::uint64_t StopWord(const char* bytes, std::size_t size) {
#if defined(TRIDICKA_STOP_MAP_SSE2)
  if (size >= kStopWordBytes) [[likely]] {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
      const __m128i hits =
          _mm_or_si128(_mm_cmpeq_epi8(lane, _mm_set1_epi8(0x0D)), _mm_cmpeq_epi8(lane, _mm_set1_epi8(0x1A)));
      word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (16 * i);
    }
    return word;
  }
#endif
  return StopWordByteByByte(bytes, size);
}

/// The unconsumed bytes of the block the platform lent last, with the stop
/// map (CR and end-of-file marks) of the 64 bytes the search has reached, so a
/// line's end is found without scanning its bytes again. A line that spans two
/// blocks is the only one copied on its way. The operations that may need a
/// byte past the block take `source`, whose Next(&bytes, &got) lends the next
/// block and returns whether bytes came (false at the end of the file, after
/// a failure or an interrupt, which the source keeps track of); a block is
/// asked for only when a byte past this one is needed.
class LineBuffer {
 public:
  /// Where a line's reading stands once its bytes have been copied.
  enum class Rest : std::uint8_t {
    kMore,    // bytes of the line may follow
    kAtStop,  // the CR or end-of-file mark after the line's bytes is next
    kEnded,   // no byte is left: the end of the file, or a failure
  };

  /// Empty, as after opening: the view of the last block is given up.
  void Clear() {
    block_ = nullptr;
    pos_ = end_ = chunk_ = 0;
    stops_ = 0;
  }
  /// Whether a byte is waiting in the block.
  bool HasByte() const { return pos_ < end_; }
  /// Whether the waiting byte is the end-of-file mark. REQUIRES HasByte().
  bool AtMark() const { return block_[pos_] == kEndOfFileMark; }
  /// Takes the next block from `source`; whether a byte is then there.
  /// REQUIRES !HasByte().
  template <class Source>
  bool Fetch(Source& source) {
    if (!source.Next(&block_, &end_)) {
      pos_ = end_ = 0;
      return false;
    }
    pos_ = chunk_ = 0;
    stops_ = StopWord(block_, end_);
    return true;
  }

  /// The common line reading: a line that lies in the block with its CR and
  /// the byte after it, so no block is needed. Consumes it into `line`;
  /// false, consuming nothing, for any other line. (An end-of-file mark is a
  /// stop but no CR, so no line is taken past it.)
  bool TakeBufferedLine(String& line) {
    if (pos_ >= end_) return false;
    const std::size_t pos = pos_;
    const std::size_t stop = NextStop();
    if (!TakeLineEnd(stop)) return false;
    Put(line, block_ + pos, stop - pos);
    return true;
  }

  /// Reads lines from a line's start until `keep` accepts one, shown its
  /// first `judged` bytes (the whole of a shorter line): true with that line
  /// in `line`. Each refused line is passed over as a line reading would pass
  /// it, and the search goes on only while a byte other than the end-of-file
  /// mark waits in the block, where an end-of-file test would need no block;
  /// false otherwise, with `line` empty. So it asks for exactly the blocks
  /// that line readings and end-of-file tests of those lines would.
  template <class Keep, class Source>
  bool Find(std::size_t judged, const Keep& keep, String& line, Source& source);

  /// Copies the line's bytes from where its reading stands (`line` holds the
  /// ones before) up to its stop, until `line` holds `limit` bytes (at most
  /// 255).
  template <class Source>
  Rest CopyLine(String& line, std::size_t limit, Source& source);
  /// Copies the rest of the line, up to 255 bytes in all.
  template <class Source>
  Rest CopyRest(String& line, Source& source) {
    return CopyLine(line, kMaxLength, source);
  }
  /// Passes the line end: the rest of the line up to and including its CR,
  /// then one LF; an end-of-file mark stops in front of itself.
  template <class Source>
  void FinishLine(Rest rest, Source& source);

  static constexpr char kCarriageReturn = 0x0D;
  static constexpr char kLineFeed = 0x0A;
  static constexpr char kEndOfFileMark = 0x1A;

 private:
  /// `line` becomes the first 255 of the `n` bytes at `bytes` (not
  /// overlapping it); the rest of a longer line is dropped with its end.
  static void Put(String& line, const char* bytes, std::size_t n) {
    if (n > static_cast<std::size_t>(kMaxLength)) n = kMaxLength;
    CopyBytes(line.Data(), bytes, n);
    line.SetLength(static_cast<int>(n));
  }
  /// Position of the first stop at or after the next byte, or `end_` when
  /// there is none. REQUIRES pos_ < end_.
  std::size_t NextStop() { return StopFrom(block_, end_, pos_, chunk_, stops_); }
  /// The same from `pos` in `block` of `end` bytes, with `stops` the map of
  /// the word at `chunk`, both moved on as the search reaches further words.
  /// Apart from the members, so a search keeps them in locals.
  static std::size_t StopFrom(const char* block, std::size_t end, std::size_t pos, std::size_t& chunk,
                              std::uint64_t& stops) {
    if (pos - chunk < kStopWordBytes) {
      const std::uint64_t ahead = stops >> (pos - chunk);
      if (ahead != 0) [[likely]] {
        return pos + static_cast<std::size_t>(std::countr_zero(ahead));
      }
      chunk += kStopWordBytes;
    } else {
      chunk = pos & ~(kStopWordBytes - 1);
    }
    for (; chunk < end; chunk += kStopWordBytes) {
      stops = StopWord(block + chunk, end - chunk);
      const std::size_t start = pos > chunk ? pos : chunk;
      const std::uint64_t ahead = stops >> (start - chunk);
      if (ahead != 0) return start + static_cast<std::size_t>(std::countr_zero(ahead));
    }
    // Nothing mapped past the block: the last word stays the one mapped.
    chunk -= kStopWordBytes;
    return end;
  }
  /// Where reading goes on after the line end at `stop` when it is a CR with
  /// the byte after it in the block (one LF right after the CR belongs to
  /// it); 0 for any other stop, as no line end leaves a position of 0.
  static std::size_t PastLineEnd(const char* block, std::size_t end, std::size_t stop) {
    if (stop + 1 >= end || block[stop] != kCarriageReturn) return 0;
    return stop + 1 + (block[stop + 1] == kLineFeed ? 1 : 0);
  }
  /// Consumes the line end at `stop` when PastLineEnd finds one; whether it did.
  bool TakeLineEnd(std::size_t stop) {
    const std::size_t next = PastLineEnd(block_, end_, stop);
    if (next == 0) return false;
    pos_ = next;
    return true;
  }
  /// Find's reading of a line whose end is not in the block with the byte
  /// after it, `stop` being its next stop (`end_` when there is none or the
  /// block is used up); whether `keep` accepted it.
  template <class Keep, class Source>
  bool ReadJudged(std::size_t judged, std::size_t stop, const Keep& keep, String& line, Source& source);
  /// Passes a line end whose stop (or the block's end) lies at `stop`, from
  /// a position at or before it with no stop between.
  template <class Source>
  void PassLineEnd(std::size_t stop, Source& source) {
    // Mostly a CR with the byte after it in the block.
    if (!TakeLineEnd(stop)) [[unlikely]] {
      pos_ = stop;
      FinishLine(stop < end_ ? Rest::kAtStop : Rest::kMore, source);
    }
  }
  /// The judgement of a line whose head has been copied into `line`, with
  /// `rest` telling where its reading stands; the rest is copied when kept.
  template <class Keep, class Source>
  bool JudgeCopied(Rest rest, const Keep& keep, String& line, Source& source);
  /// Whether the search can go on without a block: a byte other than the
  /// end-of-file mark is waiting.
  bool Readable() const { return pos_ < end_ && block_[pos_] != kEndOfFileMark; }
  /// Takes a block when this one is used up; whether a byte is then there.
  template <class Source>
  bool Fill(Source& source) {
    return pos_ < end_ || Fetch(source);
  }

  const char* block_ = nullptr;  // lent by the platform: valid until the next block is asked for
  std::size_t pos_ = 0;          // next unconsumed byte
  std::size_t end_ = 0;          // bytes in the block
  std::size_t chunk_ = 0;        // start of the 64 bytes that `stops_` maps
  std::uint64_t stops_ = 0;
};

template <class Source>
LineBuffer::Rest LineBuffer::CopyLine(String& line, std::size_t limit, Source& source) {
  if (limit > static_cast<std::size_t>(kMaxLength)) limit = kMaxLength;
  char* const out = line.Data();
  // Positions are kept in locals: the copy's stores could otherwise alias them.
  std::size_t length = static_cast<std::size_t>(line.Length());
  Rest rest = Rest::kMore;
  while (length < limit) {
    if (!Fill(source)) {
      rest = Rest::kEnded;
      break;
    }
    const std::size_t pos = pos_;
    const std::size_t room = limit - length;
    const std::size_t stop = NextStop();  // `end_` when none
    const std::size_t n = stop - pos < room ? stop - pos : room;
    pos_ = pos + n;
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

template <class Source>
void LineBuffer::FinishLine(Rest rest, Source& source) {
  if (rest == Rest::kEnded) return;
  // A line whose bytes ended at their stop needs no second search.
  bool at_stop = rest == Rest::kAtStop;
  std::size_t stop = pos_;
  while (!at_stop && Fill(source)) {
    stop = NextStop();
    at_stop = stop < end_;
    pos_ = stop;
  }
  if (at_stop && block_[stop] == kCarriageReturn) {
    pos_ = stop + 1;
    if (Fill(source) && block_[pos_] == kLineFeed) ++pos_;
  }
}

template <class Keep, class Source>
bool LineBuffer::Find(std::size_t judged, const Keep& keep, String& line, Source& source) {
  // A line holds 255 bytes at most, so no rule sees more.
  const std::size_t head = judged < static_cast<std::size_t>(kMaxLength) ? judged : kMaxLength;
  for (;;) {
    std::size_t stop = end_;
    if (pos_ < end_) [[likely]] {
      // The common lines: whole in the block with their CR and the byte after
      // it. The search's state is kept in locals while they last.
      const char* const block = block_;
      const std::size_t end = end_;
      std::size_t pos = pos_;
      std::size_t chunk = chunk_;
      std::uint64_t stops = stops_;
      bool kept = false;
      bool general = false;  // the line at `pos` needs the general reading
      for (;;) {
        stop = StopFrom(block, end, pos, chunk, stops);
        const std::size_t next = PastLineEnd(block, end, stop);
        if (next == 0) {
          general = true;
          break;
        }
        const std::size_t length = stop - pos;
        kept = keep(std::string_view(block + pos, length < head ? length : head));
        if (kept) Put(line, block + pos, length);
        pos = next;
        if (kept || pos >= end || block[pos] == kEndOfFileMark) break;
      }
      pos_ = pos;
      chunk_ = chunk;
      stops_ = stops;
      if (kept) return true;
      if (!general) break;  // refused, and the next byte is not in the block or is the mark
    }
    if (ReadJudged(head, stop, keep, line, source)) return true;
    if (!Readable()) break;
  }
  line.SetLength(0);
  return false;
}

template <class Keep, class Source>
bool LineBuffer::ReadJudged(std::size_t judged, std::size_t stop, const Keep& keep, String& line, Source& source) {
  line.SetLength(0);
  // A line that goes on past the block with its head in it: a refused one is
  // passed over from the next block on, without a copy.
  if (stop == end_ && end_ - pos_ >= judged) {
    if (!keep(std::string_view(block_ + pos_, judged))) {
      pos_ = end_;
      if (Fetch(source)) PassLineEnd(NextStop(), source);
      return false;
    }
    FinishLine(CopyRest(line, source), source);
    return true;
  }
  // Otherwise the head is copied first, across blocks, and decides whether
  // the rest is.
  return JudgeCopied(CopyLine(line, judged, source), keep, line, source);
}

template <class Keep, class Source>
bool LineBuffer::JudgeCopied(Rest rest, const Keep& keep, String& line, Source& source) {
  if (!keep(line.View())) {
    FinishLine(rest, source);
    line.SetLength(0);
    return false;
  }
  FinishLine(rest == Rest::kMore ? CopyRest(line, source) : rest, source);
  return true;
}

// Lone LF bytes that join data: a file saved with Linux line ends, whole or in
// part, is read with runs of its lines joined into one and cut at 255 bytes.
/// Counts, over the bytes of a file read from its start, the LF bytes that
/// join data: an LF not right after a CR, followed by a byte other than a CR
/// or the end-of-file mark. An LF at the file's end (after its last CR LF,
/// say) joins nothing, and nothing behind the end-of-file mark is read. It
/// also tells whether the file ends inside a line, as a cut export does.
class LoneLineFeeds {
 public:
  /// The next `size` bytes of the file.
  void Scan(const char* bytes, std::size_t size);
  /// How many LF bytes joined data.
  std::uint64_t Count() const { return count_; }
  /// The line (counted by CR, from 1) that holds the first of them.
  std::uint64_t FirstLine() const { return first_line_; }
  /// Whether the bytes so far end inside a line: the last is no CR and no LF,
  /// and no end-of-file mark came. An empty file ends no line.
  bool EndsInsideLine() const { return !ended_ && last_ != '\r' && last_ != '\n'; }

 private:
  void ScanBytes(const char* bytes, std::size_t size);

  std::uint64_t count_ = 0;
  std::uint64_t first_line_ = 0;
  std::uint64_t line_ends_ = 0;  // CRs so far
  bool after_cr_ = false;
  bool pending_ = false;  // an LF whose next byte decides
  bool ended_ = false;    // the end-of-file mark came
  char last_ = '\n';      // the last byte before the mark
};

}  // namespace tridicka
