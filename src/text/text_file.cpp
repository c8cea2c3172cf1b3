#include "text/text_file.h"

#include <cstring>
#include <memory>

#include "text/fatal_report.h"

namespace tridicka {
namespace {

// Error numbers that guard the text file's own state rules.
constexpr ErrorNumber kNotBound = 102;
constexpr ErrorNumber kNotOpen = 103;
constexpr ErrorNumber kNotOpenForReading = 104;
constexpr ErrorNumber kNotOpenForWriting = 105;

}  // namespace

WriteStatement WriteStatement::Number(std::int32_t value) && {
  io_->WriteNumber(*file_, value);
  return *this;
}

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

TextIo::TextIo(Platform& platform) : platform_(platform), source_(platform), shared_log_(platform.ErrorSharesOutput()) {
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
  if (writing && !file.name.empty()) {
    Output* output = OutputOf(file);
    if (output == nullptr && output_count_ < kOutputs) output = &outputs_[output_count_++];
    if (output == nullptr) return;
    output->file = &file;
    // A longer name keeps its start, marked by "...".
    constexpr std::size_t kKept = sizeof output->name - 4;
    const std::string_view kept =
        file.name.substr(0, file.name.size() < sizeof output->name ? file.name.size() : kKept);
    std::memcpy(output->name, kept.data(), kept.size());
    output->length = static_cast<std::uint8_t>(kept.size());
    if (kept.size() < file.name.size()) {
      constexpr std::string_view kCut = "...";
      std::memcpy(output->name + kept.size(), kCut.data(), kCut.size());
      output->length = static_cast<std::uint8_t>(kept.size() + kCut.size());
    }
    output->unfinished = true;
  }
}

TextIo::Output* TextIo::OutputOf(const TextFile& file) {
  for (int i = 0; i < output_count_; ++i) {
    if (outputs_[i].file == &file) return &outputs_[i];
  }
  return nullptr;
}

void TextIo::CloseFile(TextFile& file) {
  if (pending_ != 0) return;
  if (file.state == TextFile::State::kClosed) {
    Raise(kNotOpen, file, Operation::kClose);
    return;
  }
  const bool writing = file.state == TextFile::State::kWriting;
  if (writing) HandOver(file);
  if (!file.name.empty()) {
    // Written means on the device: a device's write error shows only when
    // the data goes there, and closing does not tell it.
    if (writing && pending_ == 0) {
      const ErrorNumber error = platform_.Flush(file.handle);
      Poll();
      Raise(error, file, Operation::kClose);
    }
    const ErrorNumber error = platform_.Close(file.handle);
    Poll();
    Raise(error, file, Operation::kClose);
  }
  file.state = TextFile::State::kClosed;
  file.line_feeds = nullptr;
  file.checksum = nullptr;
  if (Output* output = writing && pending_ == 0 ? OutputOf(file) : nullptr) output->unfinished = false;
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
  if (Settle(file)) line.SetLength(0);
  return rest;
}

void TextIo::FinishLine(TextFile& file, LineBuffer::Rest rest) {
  file.in.FinishLine(rest, SourceFor(file));
  Settle(file);
}

bool TextIo::TestEnd(TextFile& file) {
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
  error = TakeError();
  present = error == 0;
  // Only the interrupt can be left for the check: an opening that blocked
  // (a FIFO without a writer) and was interrupted ends the run here.
  return Check(where);
}

void TextIo::Diagnose(std::initializer_list<DiagnosticPart> parts) {
  // After a signal, a warning could block the end of the run on a pipe that
  // nobody reads.
  Poll();
  if (silenced_ || source_.interrupted()) return;
  if (shared_log_) ShareConsole();
  static_assert(sizeof diagnostic_ >= kLongestDiagnostic);
  const std::size_t size = ComposeDiagnostic(parts, diagnostic_, kLongestDiagnostic);
  std::size_t taken = 0;
  platform_.Write(kStandardError, diagnostic_, size, &taken);
}

void TextIo::ShareConsole() {
  TextFile& console = console_;
  if (pending_ != 0 || console.state != TextFile::State::kWriting || console.count == 0) return;
  std::size_t taken = 0;
  platform_.Write(console.handle, console.out, console.count, &taken);
  Poll();
  // What was taken is written; the rest waits for the regular hand-over.
  if (taken > console.count) taken = console.count;
  std::memmove(console.out, console.out + taken, console.count - taken);
  console.count = static_cast<std::uint8_t>(console.count - taken);
}

void TextIo::ExplainNotFound(std::string_view name, bool only_if_other_case) {
  // Names that differ only in letter case, up to a few; the rest as "...".
  constexpr int kShown = kOtherNames;
  const std::string_view leaf = name.substr(name.rfind('/') + 1);
  const auto same_but_case = [leaf](std::string_view other) { return other != leaf && EqualIgnoringCase(other, leaf); };
  char(&others)[kShown][sizeof listing_.name] = other_names_;
  std::size_t lengths[kShown] = {};
  int found = 0;
  listing_.listed = 0;
  while (platform_.ListFolder(name, listing_)) {
    const std::string_view other(listing_.name, strnlen(listing_.name, sizeof listing_.name));
    if (!same_but_case(other)) continue;
    if (found < kShown) {
      std::memcpy(others[found], other.data(), other.size());
      lengths[found] = other.size();
    }
    ++found;
  }
  if (found == 0 && only_if_other_case) return;
  const std::string_view folder(listing_.folder, strnlen(listing_.folder, sizeof listing_.folder));
  const auto other = [&](int i) { return i < found ? std::string_view(others[i], lengths[i]) : std::string_view{}; };
  const std::string_view comma = ", ";
  if (found == 0) {
    Diagnose({Data(name), ": hledan ve slozce ", Data(folder), ", kde neni ani v jine velikosti pismen"});
    return;
  }
  Diagnose({only_if_other_case ? "varovani: " : "", Data(name), ": nenalezen ve slozce ", Data(folder), ", ale je tam ",
            Data(other(0)), found > 1 ? comma : "", Data(other(1)), found > 2 ? comma : "", Data(other(2)),
            found > kShown ? ", ..." : "", " (lisi se jen velikosti pismen); prejmenujte ho na ", Data(leaf)});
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
    case kProtectedFile:
      return "vede na soubor, ktery beh cte nebo zapisuje";
    case kOutputLocked:
      return "soubor zapisuje jiny beh programu";
    default:
      return "chyba systemu";
  }
}

namespace {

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
  // The one number that stands for several host errors: the host's name tells which.
  const std::string_view host = error == kCollidingHostError ? platform_.CollidingHostError() : std::string_view{};
  Diagnose({Data(name), ": ", Doing(failed_operation_), ": ", Reason(error), host.empty() ? "" : " ", host, " (chyba ",
            std::string_view(number, sizeof number), ")"});
  if (error == dos::kFileNotFound && failed_operation_ == Operation::kOpen && failed_file_ != nullptr &&
      !failed_file_->name.empty()) {
    ExplainNotFound(failed_file_->name, false);
  }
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
    char line[kFatalReportSize];
    FormatFatalReport(code, *report, line);
    std::size_t taken = 0;
    platform_.Write(kStandardOutput, line, sizeof line, &taken);
    Explain(static_cast<ErrorNumber>(code));
  }
  if (report != nullptr || code == kExitInterrupted || trace_at_end_) Trace();
  platform_.Exit(exit_code_);
}

void TextIo::Trace() {
  if (silenced_) return;
  // Short enough to go out in one piece, so it cannot be torn or block.
  static_assert(sizeof diagnostic_ >= kAtomicWrite);
  char* const line = diagnostic_;
  constexpr std::size_t kLine = kAtomicWrite - 1;
  std::size_t n = ComposeDiagnostic(
      {source_.interrupted() ? "beh prerusen" : "beh skoncil chybou", "; nedokoncene vystupy: "}, line, kLine);
  --n;  // the LF, put back after the names
  const auto put = [&](std::string_view text) {
    std::memcpy(line + n, text.data(), text.size());
    n += text.size();
  };
  bool any = false;
  for (int i = 0; i < output_count_; ++i) {
    const Output& output = outputs_[i];
    if (!output.unfinished) continue;
    const std::string_view name(output.name, output.length);
    const std::string_view separator = any ? ", " : "";
    any = true;
    // Names that do not fit are left out, marked by "...".
    if (n + separator.size() + QuotedSize(name) + 6 > kLine) {
      put(separator);
      put("...");
      break;
    }
    put(separator);
    n += Quote(name, line + n);
  }
  if (!any) put("zadne (vystupy jsou uplne, nebo jeste nevznikly)");
  line[n++] = '\n';
  platform_.WriteIfReady(kStandardError, line, n);
}

}  // namespace tridicka
