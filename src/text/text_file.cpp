#include "text/text_file.h"

#include <cstring>
#include <memory>

namespace tridicka {
namespace {

// Error numbers that guard the text file's own state rules.
constexpr ErrorNumber kNotBound = 102;
constexpr ErrorNumber kNotOpen = 103;
constexpr ErrorNumber kNotOpenForReading = 104;
constexpr ErrorNumber kNotOpenForWriting = 105;

// An exit code or error number as three decimal digits, as the report shows it.
void PutThreeDigits(char* out, int n) {
  out[0] = static_cast<char>('0' + n / 100 % 10);
  out[1] = static_cast<char>('0' + n / 10 % 10);
  out[2] = static_cast<char>('0' + n % 10);
}

}  // namespace

WriteStatement WriteStatement::Number(std::int32_t value) && {
  io_->WriteNumber(*file_, value);
  return *this;
}

TextIo::TextIo(Platform& platform) : platform_(platform), interrupt_flag_(platform.InterruptFlag()) {
  Bind(console_, {});
  Open(console_, TextFile::State::kWriting);
}

void TextIo::Bind(TextFile& file, std::string_view name) {
  std::construct_at(&file);  // in place: no second file on the stack
  file.name = name.substr(0, name.find('\0'));
  file.bound = true;
}

void TextIo::Open(TextFile& file, TextFile::State mode) {
  if (pending_ != 0) return;
  if (!file.bound) {
    Raise(kNotBound, file, Operation::kOpen);
    return;
  }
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
}

void TextIo::CloseFile(TextFile& file) {
  if (pending_ != 0) return;
  if (file.state == TextFile::State::kClosed) {
    Raise(kNotOpen, file, Operation::kClose);
    return;
  }
  if (file.state == TextFile::State::kWriting) HandOver(file);
  if (!file.name.empty()) {
    const ErrorNumber error = platform_.Close(file.handle);
    Poll();
    Raise(error, file, Operation::kClose);
  }
  file.state = TextFile::State::kClosed;
}

bool TextIo::Fetch(TextFile& file) {
  // After an interrupt nothing more is fetched: a line of any length ends at
  // once, and the next check ends the run.
  if (pending_ != 0 || interrupted_) return false;
  fetched_ = 0;
  const ErrorNumber error = platform_.Read(file.handle, file.in.FetchTarget(), kTextBufferSize, &fetched_);
  Poll();
  file.in.Fetched(error == 0 ? fetched_ : 0);
  Raise(error, file, Operation::kRead);
  return file.in.HasByte();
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
  const LineBuffer::Rest rest =
      file.in.CopyLine(line, static_cast<unsigned>(limit), [this, &file] { return Fetch(file); });
  if (pending_ != 0) line.SetLength(0);
  return rest;
}

void TextIo::FinishLine(TextFile& file, LineBuffer::Rest rest) {
  file.in.FinishLine(rest, [this, &file] { return Fetch(file); });
}

bool TextIo::TestEnd(TextFile& file) {
  if (pending_ != 0) return true;
  if (file.state != TextFile::State::kReading) {
    Raise(kNotOpenForReading, file, Operation::kRead);
    return true;
  }
  return !(file.in.HasByte() || Fetch(file)) || file.in.AtMark();
}

void TextIo::WriteTextThroughBuffer(TextFile& file, std::string_view text) {
  if (pending_ != 0) return;
  if (file.state != TextFile::State::kWriting) {
    Raise(kNotOpenForWriting, file, Operation::kWrite);
    return;
  }
  while (!text.empty() && pending_ == 0) {
    const std::size_t room = kTextBufferSize - file.count;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(file.out + file.count, text.data(), n);
    file.count = static_cast<std::uint8_t>(file.count + n);
    text.remove_prefix(n);
    if (file.count == kTextBufferSize) HandOver(file);
  }
}

void TextIo::WriteNumber(TextFile& file, std::int32_t value) {
  char digits[12];
  char* p = digits + sizeof digits;
  // Negate in unsigned arithmetic so the most negative value works.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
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
    Raise(dos::kDiskFull, file, Operation::kWrite);
  }
  file.count = 0;
}

bool TextIo::Fail(Where where) {
  if (ended_) return false;
  if (interrupted_) {
    End(kExitInterrupted, nullptr);
    return false;
  }
  if (pending_ == 0) return true;
  const ErrorLocation location = ErrorLocation::Of(where);
  End(pending_, &location);
  return false;
}

bool TextIo::OpenIfPresent(TextFile& file, bool& present, Where where) {
  Open(file, TextFile::State::kReading);
  present = TakeError() == 0;
  // Only the interrupt can be left for the check: an opening that blocked
  // (a FIFO without a writer) and was interrupted ends the run here.
  return Check(where);
}

void TextIo::Diagnose(std::initializer_list<std::string_view> parts) {
  static char text[512];
  std::size_t count = 0;
  const auto put = [&](std::string_view part) {
    while (!part.empty()) {
      if (count == sizeof text) {
        std::size_t taken = 0;
        platform_.Write(kStandardError, text, count, &taken);
        count = 0;
      }
      const std::size_t n = part.size() < sizeof text - count ? part.size() : sizeof text - count;
      std::memcpy(text + count, part.data(), n);
      count += n;
      part.remove_prefix(n);
    }
  };
  put("tridicka: ");
  for (const std::string_view part : parts) put(part);
  put("\n");
  std::size_t taken = 0;
  platform_.Write(kStandardError, text, count, &taken);
}

ErrorNumber TextIo::TakeError() {
  const ErrorNumber error = pending_;
  pending_ = 0;
  failed_file_ = nullptr;
  return error;
}

void TextIo::Raise(ErrorNumber error, const TextFile& file, Operation operation) {
  if (pending_ != 0 || error == 0) return;
  pending_ = error;
  failed_file_ = &file;
  failed_operation_ = operation;
}

namespace {

// The reason for an error number, in words.
std::string_view Reason(ErrorNumber error) {
  switch (error) {
    case dos::kFileNotFound:
      return "soubor neexistuje";
    case dos::kPathNotFound:
      return "slozka v ceste neexistuje";
    case dos::kTooManyOpenFiles:
      return "neni volny popisovac souboru";
    case dos::kAccessDenied:
      return "pristup odepren (slozka, soubor jen pro cteni, chranena slozka nebo disk)";
    case dos::kDiskFull:
      return "disk je plny nebo soubor prekrocil povolenou velikost";
    case dos::kWriteProtected:
      return "medium je chranene proti zapisu";
    case dos::kDriveNotReady:
      return "zarizeni neni pripraveno";
    case dos::kGeneralFailure:
      return "chyba vstupu nebo vystupu zarizeni";
    case kNotBound:
    case kNotOpen:
    case kNotOpenForReading:
    case kNotOpenForWriting:
      return "chybne poradi operaci se souborem (chyba programu)";
    case dos::kBadHandle:
      return "neplatny popisovac souboru (zavreny vystup?)";
    case dos::kBrokenPipe:
      return "roura nema ctenare";
    case dos::kNameTooLong:
      return "prilis dlouhy nazev";
    case dos::kTooManyLinks:
      return "prilis mnoho symbolickych odkazu";
    default:
      return "chyba systemu";
  }
}

std::string_view Doing(TextIo::Operation operation) {
  switch (operation) {
    case TextIo::Operation::kOpen:
      return "nelze otevrit pro cteni";
    case TextIo::Operation::kCreate:
      return "nelze vytvorit";
    case TextIo::Operation::kRead:
      return "chyba pri cteni";
    case TextIo::Operation::kWrite:
      return "chyba pri zapisu";
    case TextIo::Operation::kClose:
      return "chyba pri zavirani";
  }
  return "";
}

}  // namespace

void TextIo::Explain(ErrorNumber error) {
  char number[3];
  PutThreeDigits(number, error);
  const std::string_view name = failed_file_ == nullptr || failed_file_ == &console_ ? "standardni vystup"
                                : failed_file_->name.empty()                         ? "standardni vstup"
                                                                                     : failed_file_->name;
  Diagnose({name, ": ", Doing(failed_operation_), ": ", Reason(error), " (chyba ",
            std::string_view(number, sizeof number), ")"});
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
  ended_ = true;
  exit_code_ = code & 0xFF;
  // The console's text first, whatever failed before.
  const TextFile* const failed_file = failed_file_;
  const Operation failed_operation = failed_operation_;
  pending_ = 0;
  if (console_.state == TextFile::State::kWriting) CloseFile(console_);
  failed_file_ = failed_file;
  failed_operation_ = failed_operation;
  if (report != nullptr) {
    char text[] = "Runtime error 000 at 0000:0000.\r\n";
    PutThreeDigits(text + 14, code);
    char location[9];
    report->Format(location);
    std::memcpy(text + 21, location, sizeof location);
    std::size_t taken = 0;
    platform_.Write(kStandardOutput, text, sizeof text - 1, &taken);
    Explain(static_cast<ErrorNumber>(code));
  }
  platform_.Exit(exit_code_);
}

}  // namespace tridicka
