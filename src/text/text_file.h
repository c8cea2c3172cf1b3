// DOS text files over the platform: line reading by CR, the end-of-file mark
// 0x1A, writing through a 128-byte buffer, one pending error number for the
// whole run, and the check that turns a failure into the end of the run.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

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

  /// Position of the first CR or end-of-file mark at or after `from` in the
  /// buffer, or `end` when there is none. REQUIRES from < end.
  unsigned NextStop(unsigned from) const {
    if (from < 64) {
      const std::uint64_t low = stops[0] >> from;
      if (low != 0) return from + static_cast<unsigned>(std::countr_zero(low));
      return stops[1] != 0 ? 64u + static_cast<unsigned>(std::countr_zero(stops[1])) : end;
    }
    const std::uint64_t high = stops[1] >> (from - 64);
    return high != 0 ? from + static_cast<unsigned>(std::countr_zero(high)) : end;
  }
  unsigned NextStop() const { return NextStop(pos); }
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
    bool kept = false;
    return ReadLineIf(
        file, line, 0, [](std::string_view) { return true; }, kept, where);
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
    } else if (HeadBuffered(file, judged)) {
      // A line that goes on past the buffer with its head in it: a refused one
      // is passed over from the next fetch on.
      kept = keep(std::string_view(file.buffer + file.pos, judged));
      if (kept) {
        ReadLineInto(file, line);
      } else {
        file.pos = file.end;
        FinishLine(file, LineRest::kMore);
        line.SetLength(0);
      }
    } else {
      // Its head decides whether the rest is copied.
      line.SetLength(0);
      if (CanRead(file)) {
        const LineRest rest = CopyLine(file, line, static_cast<unsigned>(judged));
        kept = keep(line.View());
        if (kept) {
          FinishLine(file, rest == LineRest::kMore ? CopyLine(file, line, kMaxLength) : rest);
        } else {
          FinishLine(file, rest);
          line.SetLength(0);
        }
      } else {
        kept = keep(line.View());
      }
    }
    return Check(where);
  }
  /// Passes over the lines ahead that lie in the buffer whole, with their line
  /// end, and that `keep` refuses (asked as by ReadLineIf): what end-of-file
  /// tests and selective line readings would do with them, but in one go.
  /// Asks nothing of the platform, so it cannot fail and needs no check.
  template <class Keep>
  void PassOver(TextFile& file, std::size_t judged, const Keep& keep) const {
    if (ended_ || interrupted_) return;
    for (;;) {
      const std::uint8_t pos = file.pos;
      std::string_view text;
      if (!TakeBufferedLine(file, text)) return;
      if (keep(text.substr(0, judged))) {
        file.pos = pos;  // the line is the caller's to read
        return;
      }
    }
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
  void WriteText(TextFile& file, std::string_view text) {
    // Most texts fit in the buffer as it stands: copied in line.
    if (pending_ == 0 && file.state == TextFile::State::kWriting && text.size() < kTextBufferSize - file.count) {
      text_detail::CopyBytes(file.buffer + file.count, text.data(), text.size());
      file.count = static_cast<std::uint8_t>(file.count + text.size());
      return;
    }
    WriteTextThroughBuffer(file, text);
  }
  void WriteNumber(TextFile& file, std::int32_t value);
  void WriteLineEnd(TextFile& file) { WriteText(file, "\r\n"); }
  /// End of a write statement: a device gets its buffer at once.
  void EndStatement(TextFile& file) {
    if (pending_ == 0 && file.state == TextFile::State::kWriting && file.device) HandOver(file);
  }

  /// Ends the run with the fatal error report when a number is pending, or
  /// with 255 after a keyboard interrupt; false then. Runs after every
  /// statement, so the common case stays inline.
  [[nodiscard]] bool Check(Where where = Where::current()) {
    return (!ended_ && !interrupted_ && pending_ == 0) || Fail(where);
  }
  /// Returns the pending number and clears it.
  ErrorNumber TakeError();
  /// The one unchecked opening: opens `file` for reading and sets `present`
  /// to whether that worked; any failure only means the file is absent and
  /// leaves nothing pending. False when the run has ended (an interrupt).
  [[nodiscard]] bool OpenIfPresent(TextFile& file, bool& present, Where where = Where::current());
  /// One line on standard error: "tridicka: ", the parts, a line feed. Not
  /// part of the console and never checked: a diagnostic that cannot be
  /// written is lost, never a failure of the run.
  void Diagnose(std::initializer_list<std::string_view> parts);

  /// What a failing operation was doing, for the explanation on standard error.
  enum class Operation : std::uint8_t { kOpen, kCreate, kRead, kWrite, kClose };
  /// Ends the run with `code` and no report. For code 0 the console's last
  /// text is handed over as a checked statement first: a run whose final
  /// lines are lost ends with the fatal error report instead of success.
  void Stop(int code, Where where = Where::current());

 private:
  bool Fail(Where where);
  // Sets the pending number unless one is pending, with the file and the
  // operation that met it.
  void Raise(ErrorNumber error, const TextFile& file, Operation operation);
  // The fatal error on standard error: which file, doing what, and why.
  void Explain(ErrorNumber error);
  // The keyboard interrupt is looked for after every platform call.
  void Poll() { interrupted_ = interrupted_ || interrupt_flag_ != 0; }
  bool Fill(TextFile& file);
  // Any text: what fits, then the buffer handed over whenever it is full.
  void WriteTextThroughBuffer(TextFile& file, std::string_view text);
  // The common line reading, inline: a line that lies in the buffer with its
  // CR and the byte after it, so no fetch is needed. Consumes it and gives its
  // bytes in the buffer; false, consuming nothing, for any other line.
  // (An end-of-file mark is a stop but no CR, so no line is taken past it.)
  bool TakeBufferedLine(TextFile& file, std::string_view& whole) const {
    if (pending_ != 0 || file.state != TextFile::State::kReading || file.pos >= file.end) return false;
    const unsigned pos = file.pos;
    const unsigned stop = file.NextStop();
    if (stop + 1u >= file.end || file.buffer[stop] != '\r') return false;
    file.pos = static_cast<std::uint8_t>(stop + 1u + (file.buffer[stop + 1u] == '\n' ? 1u : 0u));
    whole = {file.buffer + pos, stop - pos};
    return true;
  }
  // Whether the rest of the buffer is the first `judged` bytes or more of a
  // line that goes on past it.
  bool HeadBuffered(const TextFile& file, std::size_t judged) const {
    return pending_ == 0 && file.state == TextFile::State::kReading && file.pos < file.end &&
           std::size_t{file.end} - file.pos >= judged && file.NextStop() == file.end;
  }
  // Where a line's reading stands once its bytes have been copied.
  enum class LineRest : std::uint8_t {
    kMore,    // bytes of the line may follow
    kAtStop,  // the CR or end-of-file mark after the line's bytes is next
    kEnded,   // the file has ended, or a failure is pending
  };
  // False, with the number pending for a file not open for reading, when no
  // line can be read.
  bool CanRead(TextFile& file);
  LineRest CopyLine(TextFile& file, String& line, unsigned limit);
  void FinishLine(TextFile& file, LineRest rest);
  void HandOver(TextFile& file);
  void End(int code, const ErrorLocation* report);

  Platform& platform_;
  const volatile std::sig_atomic_t& interrupt_flag_;
  TextFile console_;
  ErrorNumber pending_ = 0;
  const TextFile* failed_file_ = nullptr;
  Operation failed_operation_ = Operation::kOpen;
  bool ended_ = false;
  bool interrupted_ = false;
  int exit_code_ = 0;
};

inline WriteStatement WriteStatement::Text(std::string_view text) && {
  io_->WriteText(*file_, text);
  return *this;
}

inline bool WriteStatement::Line() && {
  io_->WriteLineEnd(*file_);
  return std::move(*this).Done();
}

inline bool WriteStatement::Done() && {
  io_->EndStatement(*file_);
  return io_->Check(where_);
}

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
