// DOS text files over the platform, as the conversion writes its statements:
// line reading, the end-of-file test, writing through a 128-byte buffer, one
// pending error number for the whole run, and the check after every statement
// that turns a failure into the end of the run. Standard error
// (text/standard_error.h) is told which outputs are created and closed whole,
// and explains the end of a run that failed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "text/bounded_string.h"
#include "text/checksum.h"
#include "text/command_line.h"
#include "text/error_location.h"
#include "text/line_buffer.h"
#include "text/standard_error.h"

namespace tridicka {

/// The exit code of a run that the keyboard interrupt ended.
inline constexpr int kExitInterrupted = 255;

/// Error numbers that guard the text file's own state rules.
inline constexpr ErrorNumber kNotBound = 102;
inline constexpr ErrorNumber kNotOpen = 103;
inline constexpr ErrorNumber kNotOpenForReading = 104;
inline constexpr ErrorNumber kNotOpenForWriting = 105;

struct TextFile {
  enum class State : std::uint8_t { kClosed, kReading, kWriting };

  std::string_view name;  // empty: standard input or output
  bool bound = false;
  State state = State::kClosed;
  bool device = false;  // writing only: hand each statement over at once
  Handle handle = -1;
  LoneLineFeeds* line_feeds = nullptr;  // reading: counts what each lent block brings, until closing
  ByteChecksum* checksum = nullptr;     // reading: sums what each lent block brings, until closing
  LineBuffer in;                        // reading: the lent bytes not yet consumed
  std::uint8_t count = 0;               // writing: bytes waiting in `out`
  char out[kTextBlock] = {};            // the write buffer: one block of the platform's contract
};

class TextIo;

/// Where the line scanner's blocks come from: the platform's lends for the
/// file being read, the keyboard interrupt looked for after every platform
/// call, and the failure of a lend kept until the statement's check takes it.
class BlockSource {
 public:
  explicit BlockSource(Platform& platform) : platform_(platform), interrupt_flag_(platform.InterruptFlag()) {}

  /// The blocks that follow are those of `handle`, each counted in
  /// `line_feeds` when the file is watched.
  void From(Handle handle, LoneLineFeeds* line_feeds, ByteChecksum* checksum) {
    handle_ = handle;
    line_feeds_ = line_feeds;
    checksum_ = checksum;
  }
  /// Lends the next block: false, with nothing lent, at the end of the file,
  /// after a failure or once the interrupt has come. After a failure or the
  /// interrupt nothing more is asked for, so a line of any length ends at
  /// once and the next check ends the run.
  bool Next(const char** bytes, std::size_t* got);
  /// Looks for the keyboard interrupt: after every platform call.
  void Poll() { interrupted_ = interrupted_ || interrupt_flag_ != 0; }
  bool interrupted() const { return interrupted_; }
  /// The failure of a lend since the last call, 0 when none.
  ErrorNumber TakeError() {
    const ErrorNumber error = error_;
    error_ = 0;
    return error;
  }

 private:
  Platform& platform_;
  const volatile std::sig_atomic_t& interrupt_flag_;
  Handle handle_ = -1;
  LoneLineFeeds* line_feeds_ = nullptr;
  ByteChecksum* checksum_ = nullptr;
  ErrorNumber error_ = 0;
  bool interrupted_ = false;
};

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
/// the end of the run. Every operation is a checked statement that returns
/// false once the run has ended; the caller then returns at once, doing
/// nothing more. The one unchecked opening has an entry of its own.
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

  /// Binding: names the file and leaves it closed. Asks nothing of the
  /// platform and cannot fail; the name ends at its first NUL byte.
  void Bind(TextFile& file, std::string_view name);

  [[nodiscard]] bool OpenRead(TextFile& file, Where where = Where::current()) {
    Open(file, TextFile::State::kReading);
    return Check(where);
  }
  [[nodiscard]] bool OpenWrite(TextFile& file, Where where = Where::current()) {
    Open(file, TextFile::State::kWriting);
    return Check(where);
  }
  /// The one unchecked opening: opens `file` for reading and sets `present`
  /// to whether that worked, and `error` to why not (0 when it did); any
  /// failure only means the file is absent and leaves nothing pending. False
  /// when the run has ended (an interrupt).
  [[nodiscard]] bool OpenIfPresent(TextFile& file, bool& present, ErrorNumber& error, Where where = Where::current());
  /// Opening for writing, except that a name leading to a file the platform
  /// protects, or one another run holds locked, sets `refused` (and
  /// refusal() to kProtectedFile or kOutputLocked) and leaves nothing
  /// pending, so that the caller can refuse the run in its own words.
  [[nodiscard]] bool OpenWriteUnlessProtected(TextFile& file, bool& refused, Where where = Where::current()) {
    Open(file, TextFile::State::kWriting);
    refused = pending_ == kProtectedFile || pending_ == kOutputLocked;
    refusal_ = refused ? TakeError() : 0;
    return Check(where);
  }
  /// Why the last OpenWriteUnlessProtected refused, 0 when it did not.
  ErrorNumber refusal() const { return refusal_; }
  /// Counts the lone LF bytes of `file`, just opened for reading, in
  /// `line_feeds` (reset here) until the file is closed.
  void Watch(TextFile& file, LoneLineFeeds& line_feeds) {
    line_feeds = LoneLineFeeds{};
    file.line_feeds = &line_feeds;
  }
  /// Sums the bytes of `file`, just opened for reading, in `checksum` (reset
  /// here) as they are read, until the file is closed.
  void Sum(TextFile& file, ByteChecksum& checksum) {
    checksum = ByteChecksum{};
    file.checksum = &checksum;
  }
  /// Opens `file`, sums its first `bytes` bytes (fewer at its end) in
  /// `checksum` and closes it: one statement.
  [[nodiscard]] bool SumFile(TextFile& file, std::uint64_t bytes, ByteChecksum& checksum,
                             Where where = Where::current());
  [[nodiscard]] bool Close(TextFile& file, Where where = Where::current()) {
    CloseFile(file);
    return Check(where);
  }
  /// Whether the open file is an ordinary file, which can be read again from
  /// its start (not a pipe, a FIFO or a device).
  bool IsOrdinaryFile(const TextFile& file) { return platform_.IsRegularFile(file.handle); }
  /// The stamp of the open file; false when it cannot be told.
  bool Stamp(const TextFile& file, FileStamp& stamp) { return platform_.Stamp(file.handle, &stamp); }

  [[nodiscard]] bool ReadLine(TextFile& file, String& line, Where where = Where::current()) {
    if (pending_ != 0 || file.state != TextFile::State::kReading || !file.in.TakeBufferedLine(line)) {
      ReadLineInto(file, line);
    }
    return Check(where);
  }
  /// A search for the next line that `keep` accepts, shown the line's first
  /// `judged` bytes (the whole of a shorter line): line readings that leave
  /// refused lines out, each followed by an end-of-file test, for as long as
  /// the buffered bytes answer those tests. `found` tells whether `line`
  /// holds an accepted line; when not, `line` is empty and the next
  /// end-of-file test asks the file. The file is read exactly as those line
  /// readings and tests read it, so one check covers them all.
  template <class Keep>
  [[nodiscard]] bool FindLine(TextFile& file, String& line, std::size_t judged, const Keep& keep, bool& found,
                              Where where = Where::current()) {
    found = false;
    if (CanRead(file)) {
      found = file.in.Find(judged, keep, line, SourceFor(file));
      if (Settle(file)) line.SetLength(0);
    } else {
      line.SetLength(0);
    }
    return Check(where);
  }
  [[nodiscard]] bool AtEnd(TextFile& file, bool& at_end, Where where = Where::current()) {
    // Most tests are answered by the lent bytes.
    at_end = pending_ == 0 && file.state == TextFile::State::kReading && file.in.HasByte() ? file.in.AtMark()
                                                                                           : TestEnd(file);
    return Check(where);
  }
  WriteStatement Write(TextFile& file, Where where = Where::current()) { return {*this, file, where}; }
  /// The statement Write(file).Text(text).Line() in one call: the same bytes,
  /// the same hand-overs and the same check, with the common case (the line
  /// and its end fit in the buffer and stay there) copied in line.
  [[nodiscard]] bool WriteLine(TextFile& file, std::string_view text, Where where = Where::current()) {
    if (pending_ == 0 && file.state == TextFile::State::kWriting && !file.device) [[likely]] {
      if (text.size() + 2 + file.count < kTextBlock) {
        char* const out = file.out + file.count;
        CopyBytes(out, text.data(), text.size());
        out[text.size()] = '\r';
        out[text.size() + 1] = '\n';
        file.count = static_cast<std::uint8_t>(file.count + text.size() + 2);
      } else {
        WriteTextThroughBuffer(file, text);
        WriteLineEnd(file);
      }
      return Check(where);
    }
    return Write(file, where).Text(text).Line();
  }
  /// A console message: one line on standard output.
  [[nodiscard]] bool Say(std::string_view text, Where where = Where::current()) {
    return Write(console_, where).Text(text).Line();
  }

  /// The run's standard error, for its diagnostics.
  StandardError& standard_error() { return standard_error_; }

  /// Ends the run with `code` and no report. For code 0 the console's last
  /// text is handed over as a checked statement first: a run whose final
  /// lines are lost ends with the fatal error report instead of success.
  void Stop(int code, Where where = Where::current());
  /// Stop for a refusal that leaves outputs unfinished: they are named on
  /// standard error, as after a fatal error.
  void StopUnfinished(int code, Where where = Where::current()) {
    trace_at_end_ = true;
    Stop(code, where);
  }

 private:
  friend class WriteStatement;
  friend struct TextIoProbe;  // the tests' view of the unchecked operations

  // The operations themselves, unchecked: a failure leaves its number pending,
  // and while a number is pending every operation does nothing (line reading
  // yields the empty string, the end-of-file test true).
  void Open(TextFile& file, TextFile::State mode);
  void CloseFile(TextFile& file);
  void ReadLineInto(TextFile& file, String& line);
  bool TestEnd(TextFile& file);
  void WriteText(TextFile& file, std::string_view text) {
    // Most texts fit in the buffer as it stands: copied in line.
    if (pending_ == 0 && file.state == TextFile::State::kWriting && text.size() + file.count < kTextBlock) {
      CopyBytes(file.out + file.count, text.data(), text.size());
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
  [[nodiscard]] bool Check(Where where) { return (!ended_ && !source_.interrupted() && pending_ == 0) || Fail(where); }
  /// Returns the pending number and clears it.
  ErrorNumber TakeError();

  bool Fail(Where where);
  // The keyboard interrupt is looked for after every platform call.
  void Poll() { source_.Poll(); }
  // The block source, lending the blocks of `file`.
  BlockSource& SourceFor(const TextFile& file) {
    source_.From(file.handle, file.line_feeds, file.checksum);
    return source_;
  }
  // After the scanner's steps: a failed lend becomes the pending number;
  // whether one is pending.
  bool Settle(TextFile& file) {
    if (const ErrorNumber error = source_.TakeError(); error != 0) [[unlikely]] {
      Raise(error, file, Operation::kRead);
    }
    return pending_ != 0;
  }
  // The scanner's steps that may need a block, out of line.
  LineBuffer::Rest CopyLine(TextFile& file, String& line, std::size_t limit);
  void FinishLine(TextFile& file, LineBuffer::Rest rest);
  // False, with the number pending for a file not open for reading, when no
  // line can be read.
  bool CanRead(TextFile& file) {
    return (pending_ == 0 && file.state == TextFile::State::kReading) || RefuseRead(file);
  }
  bool RefuseRead(TextFile& file);
  // Any text: what fits, then the buffer handed over whenever it is full.
  void WriteTextThroughBuffer(TextFile& file, std::string_view text);
  void HandOver(TextFile& file);
  // Sets the pending number unless one is pending, with the file and the
  // operation that met it.
  void Raise(ErrorNumber error, const TextFile& file, Operation operation);
  void End(int code, const ErrorLocation* report);

  Platform& platform_;
  BlockSource source_;
  TextFile console_;
  ErrorNumber pending_ = 0;
  const TextFile* failed_file_ = nullptr;
  Operation failed_operation_ = Operation::kOpen;
  bool ended_ = false;
  bool trace_at_end_ = false;
  ErrorNumber refusal_ = 0;
  int exit_code_ = 0;
  StandardError standard_error_;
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

}  // namespace tridicka
