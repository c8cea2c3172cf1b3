// DOS text files over the platform: line reading by CR, the end-of-file mark
// 0x1A, writing through a 128-byte buffer, one pending error number for the
// whole run, and the check that turns a failure into the end of the run.
#pragma once

#include <cstdint>
#include <string_view>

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
};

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
    ReadLineInto(file, line);
    return Check(where);
  }
  [[nodiscard]] bool AtEnd(TextFile& file, bool& at_end, Where where = Where::current()) {
    at_end = TestEnd(file);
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
