/*
 * Text reading and writing run as statements that share one pending error number. A failing step
 * records its number through Raise, and later openings, closings, reads and writes do nothing
 * while it stands; the check closing a statement sends it to Fail, which ends the run through End.
 * Blocks to read come from BlockSource, whose failure Settle turns into the pending number, while
 * written bytes gather in the file's buffer until HandOver gives them to the platform. A file is
 * bound, opened, used and then closed, and closing hands over the last buffered bytes.
 */
#include "text/text_file.h"

#include <cstring>
#include <memory>

#include "text/fatal_report.h"

namespace tridicka {

WriteStatement WriteStatement::Number(std::int32_t value) && {
  io_->WriteNumber(*file_, value);
  return *this;
}

// An error stays in error_ until TakeError collects it, and until then no further block is asked
// for. A block that arrives together with the interrupt is still delivered; the refusal starts
// with the following call.
bool BlockSource::Next(const char** bytes, std::size_t* got) {
  if (error_ != 0 || interrupted_) return false;
  const ErrorNumber error = platform_.Lend(handle_, bytes, got);
  Poll();
  if (error != 0) {
    error_ = error;
    return false;
  }
  if (line_feeds_ != nullptr) [[unlikely]]
    line_feeds_->Scan(*bytes, *got);
  if (checksum_ != nullptr) [[unlikely]]
    checksum_->Add(*bytes, *got);
  return *got != 0;
}

TextIo::TextIo(Platform& platform)
    : platform_(platform), source_(platform), standard_error_(platform, source_, console_) {
  // The empty name makes Open use the standard output handle, so nothing is created and the
  // console is not recorded among the named outputs.
  Bind(console_, {});
  Open(console_, TextFile::State::kWriting);
}

void TextIo::Bind(TextFile& file, std::string_view name) {
  std::construct_at(&file);  // in place: no second file on the stack
  // Only a view is kept, so the characters of the name must outlive their use through the file.
  // The file must not be open here, since its handle and buffered text would be forgotten.
  file.name = name.substr(0, name.find('\0'));
  file.bound = true;
}

void TextIo::Open(TextFile& file, TextFile::State mode) {
  if (pending_ != 0) return;
  if (!file.bound) {
    Raise(kNotBound, file, Operation::kOpen);
    return;
  }
  // Opening an open file closes it first, which hands over its buffered text; if that fails, the
  // new opening is not attempted.
  if (file.state != TextFile::State::kClosed) {
    CloseFile(file);
    if (pending_ != 0) return;
  }
  file.in.Clear();
  file.count = 0;
  file.device = false;
  const bool writing = mode == TextFile::State::kWriting;
  if (file.name.empty()) {
    file.handle = writing ? kStandardOutput : kStandardInput;
  } else {
    const ErrorNumber error =
        writing ? platform_.Create(file.name, &file.handle) : platform_.Open(file.name, &file.handle);
    Poll();
    if (error != 0) {
      Raise(error, file, writing ? Operation::kCreate : Operation::kOpen);
      return;
    }
  }
  if (writing) file.device = platform_.IsDevice(file.handle);
  file.state = mode;
  if (writing && !file.name.empty()) standard_error_.Created(file);
}

void TextIo::CloseFile(TextFile& file) {
  if (pending_ != 0) return;
  if (file.state == TextFile::State::kClosed) {
    Raise(kNotOpen, file, Operation::kClose);
    return;
  }
  const bool writing = file.state == TextFile::State::kWriting;
  if (writing) HandOver(file);
  // Standard input and output are only marked closed; their handles stay usable, and End relies on
  // this to write its report after closing the console.
  if (!file.name.empty()) {
    // Written means on the device: a device's write error shows only when
    // the data goes there, and closing does not tell it.
    if (writing && pending_ == 0) {
      const ErrorNumber error = platform_.Flush(file.handle);
      Poll();
      Raise(error, file, Operation::kClose);
    }
    // Reached even when the hand-over or the flush failed, so the handle is still given back.
    // Raise then keeps the earlier error.
    const ErrorNumber error = platform_.Close(file.handle);
    Poll();
    Raise(error, file, Operation::kClose);
  }
  file.state = TextFile::State::kClosed;
  file.line_feeds = nullptr;
  file.checksum = nullptr;
  if (writing && pending_ == 0) standard_error_.ClosedWhole(file);
}

void TextIo::ReadLineInto(TextFile& file, String& line) {
  line.SetLength(0);
  if (!CanRead(file)) return;
  FinishLine(file, CopyLine(file, line, kMaxLength));
}

bool TextIo::RefuseRead(TextFile& file) {
  if (pending_ == 0) Raise(kNotOpenForReading, file, Operation::kRead);
  return false;
}

LineBuffer::Rest TextIo::CopyLine(TextFile& file, String& line, std::size_t limit) {
  const LineBuffer::Rest rest = file.in.CopyLine(line, limit, SourceFor(file));
  // A failed lend may leave part of a line, which is dropped so that the caller gets an empty
  // string.
  if (Settle(file)) line.SetLength(0);
  return rest;
}

void TextIo::FinishLine(TextFile& file, LineBuffer::Rest rest) {
  file.in.FinishLine(rest, SourceFor(file));
  Settle(file);
}

bool TextIo::TestEnd(TextFile& file) {
  // Answering true on failure lets a loop that reads until the end stop.
  if (pending_ != 0) return true;
  if (file.state != TextFile::State::kReading) {
    Raise(kNotOpenForReading, file, Operation::kRead);
    return true;
  }
  if (file.in.HasByte()) return file.in.AtMark();
  const bool fetched = file.in.Fetch(SourceFor(file));
  Settle(file);
  return !fetched || file.in.AtMark();
}

void TextIo::WriteTextThroughBuffer(TextFile& file, std::string_view text) {
  if (pending_ != 0) return;
  if (file.state != TextFile::State::kWriting) {
    Raise(kNotOpenForWriting, file, Operation::kWrite);
    return;
  }
  // Each time the text fills the buffer, the buffer is handed over.
  std::size_t count = file.count;
  // A text that exactly fills the buffer is handed over too, so the count left is always below the
  // block size. With 100 bytes waiting and a text of 300, the loop takes 28, 128 and 128 bytes,
  // and 16 stay in the buffer.
  while (text.size() >= kTextBlock - count) {
    const std::size_t n = kTextBlock - count;
    CopyBytes(file.out + count, text.data(), n);
    text.remove_prefix(n);
    file.count = static_cast<std::uint8_t>(kTextBlock);
    HandOver(file);
    if (pending_ != 0) return;
    count = 0;
  }
  CopyBytes(file.out + count, text.data(), text.size());
  file.count = static_cast<std::uint8_t>(count + text.size());
}

void TextIo::WriteNumber(TextFile& file, std::int32_t value) {
  char digits[12];
  char* p = digits + sizeof digits;
  // Negate in unsigned arithmetic so the most negative value works.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  // Digits are laid down from the end of the array backwards, and the test after the body gives 0
  // its one digit. For -45 the steps store 5, 4, then the sign. The longest result, -2147483648,
  // takes 11 of the 12 places.
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  WriteText(file, {p, static_cast<std::size_t>(digits + sizeof digits - p)});
}

void TextIo::HandOver(TextFile& file) {
  if (file.count == 0) return;
  std::size_t taken = 0;
  const ErrorNumber error = platform_.Write(file.handle, file.out, file.count, &taken);
  Poll();
  if (error != 0) {
    Raise(error, file, Operation::kWrite);
  } else if (!file.device && taken < file.count) {
    // A short write without an error counts as a full disk, except on a device.
    Raise(dos::kDiskFull, file, Operation::kWrite);
  }
  // Emptied after a failure too, so a later closing does not write the same bytes again.
  file.count = 0;
}

bool TextIo::Fail(Where where) {
  if (ended_) return false;
  // The interrupt goes before a pending error: the run then ends with 255 and no fatal report.
  if (source_.interrupted()) {
    End(kExitInterrupted, nullptr);
    return false;
  }
  if (pending_ == 0) return true;
  const ErrorLocation location = ErrorLocation::Of(where);
  End(pending_, &location);
  return false;
}

bool TextIo::SumFile(TextFile& file, std::uint64_t bytes, ByteChecksum& checksum, Where where) {
  checksum = ByteChecksum{};
  Open(file, TextFile::State::kReading);
  if (pending_ == 0) {
    BlockSource& source = SourceFor(file);
    const char* block = nullptr;
    std::size_t got = 0;
    // The count is tested first, so no block is lent once enough is summed. For 200 bytes in
    // blocks of 128, the second pass adds only 72.
    while (checksum.Bytes() < bytes && source.Next(&block, &got)) {
      const std::uint64_t left = bytes - checksum.Bytes();
      checksum.Add(block, got < left ? got : static_cast<std::size_t>(left));
    }
    Settle(file);
    CloseFile(file);
  }
  return Check(where);
}

bool TextIo::OpenIfPresent(TextFile& file, bool& present, ErrorNumber& error, Where where) {
  Open(file, TextFile::State::kReading);
  // Taken before the check, which would otherwise end the run for an absent file.
  error = TakeError();
  present = error == 0;
  // Only the interrupt can be left for the check: an opening that blocked
  // (a FIFO without a writer) and was interrupted ends the run here.
  return Check(where);
}

ErrorNumber TextIo::TakeError() {
  const ErrorNumber error = pending_;
  pending_ = 0;
  failed_file_ = nullptr;
  return error;
}

void TextIo::Raise(ErrorNumber error, const TextFile& file, Operation operation) {
  // The first failure wins, and a zero is ignored so callers can pass any result. The file is kept
  // by address and must live until the run ends.
  if (pending_ != 0 || error == 0) return;
  pending_ = error;
  failed_file_ = &file;
  failed_operation_ = operation;
}

void TextIo::Stop(int code, Where where) {
  if (code == 0 && !ended_) {
    CloseFile(console_);
    if (!Check(where)) return;
  }
  End(code, nullptr);
}

void TextIo::End(int code, const ErrorLocation* report) {
  if (ended_) return;
  // Set before anything else, so a second ending returns at once and the exit code stays the first
  // one.
  ended_ = true;
  exit_code_ = code & 0xFF;
  // The console's text first, whatever failed before.
  const TextFile* const failed_file = failed_file_;
  const Operation failed_operation = failed_operation_;
  // CloseFile does nothing while an error is pending, so the number is cleared to let the
  // console's text out. That closing may fail and record itself, hence the saved file and
  // operation are put back for the explanation.
  pending_ = 0;
  if (console_.state == TextFile::State::kWriting) CloseFile(console_);
  failed_file_ = failed_file;
  failed_operation_ = failed_operation;
  if (report != nullptr) {
    char line[kFatalReportSize];
    FormatFatalReport(code, *report, line);
    std::size_t taken = 0;
    platform_.Write(kStandardOutput, line, sizeof line, &taken);
    standard_error_.Explain(static_cast<ErrorNumber>(code), failed_file_, failed_operation_);
  }
  if (report != nullptr || code == kExitInterrupted || trace_at_end_) standard_error_.Trace();
  platform_.Exit(exit_code_);
}

}  // namespace tridicka
