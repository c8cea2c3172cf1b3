// DOS text files over the platform: line reading by CR, the end-of-file mark
// 0x1A, writing through a 128-byte buffer, one pending error number for the
// whole run, and the check that turns a failure into the end of the run.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/bounded_string.h"
#include "text/platform.h"

namespace tridicka {

/// The place of a checked statement in the source; the fatal error report
/// names it. Taken as a default argument, so it is always the caller's place.
/// (std::source_location would do, but clang 14 cannot build it with
/// libstdc++ 12.)
struct Where {
  const char* file = "";
  unsigned line = 0;
  static constexpr Where current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept {
    return {file, line};
  }
};

inline constexpr std::size_t kTextBufferSize = 128;
inline constexpr char kEndOfFileMark = 0x1A;

struct TextFile {
  enum class State : std::uint8_t { kClosed, kReading, kWriting };

  std::string_view name;  // empty: standard input or output
  bool bound = false;
  State state = State::kClosed;
  bool device = false;  // writing only: hand each statement over at once
  Handle handle = -1;
  std::uint8_t pos = 0;         // reading: next unread byte in buffer
  std::uint8_t end = 0;         // reading: bytes fetched into buffer
  std::uint8_t count = 0;       // writing: bytes waiting in buffer
  std::uint64_t stops[2] = {};  // reading: a bit for every CR and end-of-file mark in buffer
  char buffer[kTextBufferSize] = {};

  /// Position of the first CR or end-of-file mark at or after `pos` in the
  /// buffer, or `end` when there is none. REQUIRES pos < end.
  unsigned NextStop() const {
    const unsigned at = pos;
    if (at < 64) {
      const std::uint64_t low = stops[0] >> at;
      if (low != 0) return at + static_cast<unsigned>(std::countr_zero(low));
      return stops[1] != 0 ? 64u + static_cast<unsigned>(std::countr_zero(stops[1])) : end;
    }
    const std::uint64_t high = stops[1] >> (at - 64);
    return high != 0 ? at + static_cast<unsigned>(std::countr_zero(high)) : end;
  }
};

namespace text_detail {

// memcpy for the short pieces of a line. Left to itself the compiler expands
// the call into a string instruction that costs more than the bytes it moves.
inline void CopyBytes(char* to, const char* from, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    // The last 16 bytes, overlapping what the loop copied.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
    return;
  }
#else
  if (n >= 16) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    return;
  }
#endif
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

}  // namespace text_detail

/// The error location of a statement: a number for its source file, then its
/// line, each as four upper-case hexadecimal digits ("3F2A:0041").
struct ErrorLocation {
  std::uint16_t file = 0;
  std::uint16_t line = 0;
  static ErrorLocation Of(const Where& where);
};

class TextIo;

/// One write statement: text and number writings to one file, then an
/// optional line end, then the check. Discarding it unfinished is a compile
/// error, so no statement goes unchecked.
class [[nodiscard]] WriteStatement {
 public:
  WriteStatement Text(std::string_view text) &&;
  WriteStatement Number(std::int32_t value) &&;
  /// Ends the line and the statement; false when the run has ended.
  [[nodiscard]] bool Line() &&;
  /// Ends the statement without a line end; false when the run has ended.
  [[nodiscard]] bool Done() &&;

 private:
  friend class TextIo;
  WriteStatement(TextIo& io, TextFile& file, Where where) : io_(&io), file_(&file), where_(where) {}
  TextIo* io_;
  TextFile* file_;
  Where where_;
};

/// The text-file runtime of one run: the console, the pending error number and
/// the end of the run. Checked operations return false once the run has ended;
/// the caller then returns at once, doing nothing more.
class TextIo {
 public:
  /// Opens the console on standard output.
  explicit TextIo(Platform& platform);
  TextIo(const TextIo&) = delete;
  TextIo& operator=(const TextIo&) = delete;

  Platform& platform() { return platform_; }
  TextFile& console() { return console_; }
  bool ended() const { return ended_; }
  int exit_code() const { return exit_code_; }

  // Checked statements: the operation, then the check at the caller's place.
  [[nodiscard]] bool OpenRead(TextFile& file, Where where = Where::current()) {
    Open(file, TextFile::State::kReading);
    return Check(where);
  }
  [[nodiscard]] bool OpenWrite(TextFile& file, Where where = Where::current()) {
    Open(file, TextFile::State::kWriting);
    return Check(where);
  }
  [[nodiscard]] bool Close(TextFile& file, Where where = Where::current()) {
    CloseFile(file);
    return Check(where);
  }
  [[nodiscard]] bool ReadLine(TextFile& file, String& line, Where where = Where::current()) {
    std::string_view whole;
    if (TakeBufferedLine(file, whole)) {
      text_detail::CopyBytes(line.Data(), whole.data(), whole.size());
      line.SetLength(static_cast<int>(whole.size()));
    } else {
      ReadLineInto(file, line);
    }
    return Check(where);
  }
  /// A line reading for a caller that wants only some lines and tells them by
  /// their first `judged` bytes (at most 128): `keep` is asked with those
  /// bytes, or with the whole of a shorter line, and a line it refuses is left
  /// out of `line`, which is then empty. The file is read exactly as ReadLine
  /// reads it.
  template <class Keep>
  [[nodiscard]] bool ReadLineIf(TextFile& file, String& line, std::size_t judged, const Keep& keep, bool& kept,
                                Where where = Where::current()) {
    std::string_view text;
    if (TakeBufferedLine(file, text)) {
      kept = keep(text.substr(0, judged));
      // A refused line is not copied: most lines of a pass are refused.
      if (kept) text_detail::CopyBytes(line.Data(), text.data(), text.size());
      line.SetLength(kept ? static_cast<int>(text.size()) : 0);
    } else if (BufferedHead(file, judged, text)) {
      kept = keep(text);
      if (kept) {
        ReadLineInto(file, line);
      } else {
        SkipLine(file);
        line.SetLength(0);
      }
    } else {
      ReadLineInto(file, line);
      kept = keep(line.View().substr(0, judged));
      if (!kept) line.SetLength(0);
    }
    return Check(where);
  }
  [[nodiscard]] bool AtEnd(TextFile& file, bool& at_end, Where where = Where::current()) {
    // Most tests are answered by the fetched bytes.
    at_end = pending_ == 0 && file.state == TextFile::State::kReading && file.pos < file.end
                 ? file.buffer[file.pos] == kEndOfFileMark
                 : TestEnd(file);
    return Check(where);
  }
  WriteStatement Write(TextFile& file, Where where = Where::current()) { return {*this, file, where}; }
  /// A console message: one line on standard output.
  [[nodiscard]] bool Say(std::string_view text, Where where = Where::current()) {
    return Write(console_, where).Text(text).Line();
  }

  // The operations themselves, unchecked: a failure leaves its number pending,
  // and while a number is pending every operation does nothing (line reading
  // yields the empty string, the end-of-file test true).
  void Bind(TextFile& file, std::string_view name);
  void Open(TextFile& file, TextFile::State mode);
  void CloseFile(TextFile& file);
  void ReadLineInto(TextFile& file, String& line);
  bool TestEnd(TextFile& file);
  void WriteText(TextFile& file, std::string_view text);
  void WriteNumber(TextFile& file, std::int32_t value);
  void WriteLineEnd(TextFile& file);
  /// End of a write statement: a device gets its buffer at once.
  void EndStatement(TextFile& file);

  /// Ends the run with the fatal error report when a number is pending, or
  /// with 255 after a keyboard interrupt; false then. Runs after every
  /// statement, so the common case stays inline.
  [[nodiscard]] bool Check(Where where = Where::current()) {
    return (!ended_ && !interrupted_ && pending_ == 0) || Fail(where);
  }
  /// Returns the pending number and clears it.
  ErrorNumber TakeError();
  /// Ends the run with `code` and no report. For code 0 the console's last
  /// text is handed over as a checked statement first: a run whose final
  /// lines are lost ends with the fatal error report instead of success.
  void Stop(int code, Where where = Where::current());

 private:
  bool Fail(Where where);
  // The keyboard interrupt is looked for after every platform call.
  void Poll() { interrupted_ = interrupted_ || platform_.Interrupted(); }
  bool Fill(TextFile& file);
  // The common line reading, inline: a line that lies in the buffer with its
  // CR and the byte after it, so no fetch is needed. Consumes it and gives its
  // bytes in the buffer; false, consuming nothing, for any other line.
  bool TakeBufferedLine(TextFile& file, std::string_view& whole) const {
    if (pending_ != 0 || file.state != TextFile::State::kReading || file.pos >= file.end) return false;
    const unsigned pos = file.pos;
    const unsigned stop = file.NextStop();
    if (stop + 1u >= file.end || file.buffer[stop] != '\r') return false;
    file.pos = static_cast<std::uint8_t>(stop + 1u + (file.buffer[stop + 1u] == '\n' ? 1u : 0u));
    whole = {file.buffer + pos, stop - pos};
    return true;
  }
  // The first `judged` bytes of a line that goes on past them, when they lie
  // in the buffer; consumes nothing.
  bool BufferedHead(const TextFile& file, std::size_t judged, std::string_view& head) const {
    if (pending_ != 0 || file.state != TextFile::State::kReading || file.pos >= file.end) return false;
    const std::size_t pos = file.pos;
    if (file.end - pos < judged || file.NextStop() - pos < judged) return false;
    head = {file.buffer + file.pos, judged};
    return true;
  }
  // Passes over the rest of a line and its line end, as a line reading would.
  // REQUIRES a file open for reading and no pending number.
  void SkipLine(TextFile& file) { FinishLine(file, false, 0); }
  void FinishLine(TextFile& file, bool at_stop, unsigned stop);
  void HandOver(TextFile& file);
  void End(int code, const ErrorLocation* report);

  Platform& platform_;
  TextFile console_;
  ErrorNumber pending_ = 0;
  bool ended_ = false;
  bool interrupted_ = false;
  int exit_code_ = 0;
};

/// The arguments of the command line, as the host split them. Empty ones are
/// no arguments; the others are used whole, blanks included.
class CommandLine {
 public:
  CommandLine(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}
  int Count() const;
  /// The n-th argument (from 1); empty when there are fewer than n.
  std::string_view Argument(int n) const;

 private:
  int argc_;
  const char* const* argv_;
};

}  // namespace tridicka
