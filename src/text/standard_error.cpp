/*
 * Writes the run's messages to standard error: diagnostics about failed file operations, hints for
 * files not found, and a last line that names the unfinished outputs. Diagnose composes text into
 * line_ and hands it to Emit, which stays quiet once the object is silenced or an interrupt was
 * noted. Explain builds its message from the helper texts and, for a missing input, goes on to
 * ExplainNotFound. Created and ClosedWhole keep the table that Trace reads at the end. Diagnose
 * and Trace share line_, so a composed message must be written out before the next one is
 * composed.
 */
#include "text/standard_error.h"

#include <cstring>

#include "text/bounded_string.h"
#include "text/fatal_report.h"
#include "text/text_file.h"
#include "text/warning_class.h"

namespace tridicka {

// Whether errors and output go to the same place is asked once, here; Emit relies on this answer
// for the whole life of the object.
StandardError::StandardError(Platform& platform, BlockSource& source, TextFile& console)
    : platform_(platform), source_(source), console_(console), shared_log_(platform.ErrorSharesOutput()) {}

void StandardError::Diagnose(std::initializer_list<DiagnosticPart> parts) {
  // After a signal, a warning could block the end of the run on a pipe that
  // nobody reads.
  source_.Poll();
  if (silenced_ || source_.interrupted()) return;
  static_assert(sizeof line_ >= kLongestDiagnostic);
  Emit(line_, ComposeDiagnostic(parts, line_, kLongestDiagnostic));
}

// Polls again although Diagnose has just done so, because a signal may arrive while the text is
// composed and because kept text comes here directly. The line gets a single write, and a short or
// failed one is not repeated, since there is nowhere left to report it.
void StandardError::Emit(const char* line, std::size_t size) {
  source_.Poll();
  if (silenced_ || source_.interrupted()) return;
  if (shared_log_) ShareConsole();
  std::size_t taken = 0;
  platform_.Write(kStandardError, line, size, &taken);
}

// Composes the text now but holds it back until ExplainNotFound runs for the same name. There is
// one slot, so a later call replaces the earlier text.
void StandardError::KeepForNotFound(std::string_view name, std::initializer_list<DiagnosticPart> parts) {
  kept_name_ = name;
  static_assert(sizeof kept_ >= kLongestDiagnostic);
  kept_size_ = ComposeDiagnostic(parts, kept_, kLongestDiagnostic);
}

// Pushes out console text still in the buffer before an error line, so that a shared log shows
// both in the order they were produced. The write's error number is dropped here: bytes not taken
// simply stay in the buffer.
void StandardError::ShareConsole() {
  TextFile& console = console_;
  if (console.state != TextFile::State::kWriting || console.count == 0) return;
  std::size_t taken = 0;
  platform_.Write(console.handle, console.out, console.count, &taken);
  source_.Poll();
  // What was taken is written; the rest waits for the regular hand-over.
  if (taken > console.count) taken = console.count;
  // The two ranges may overlap, hence memmove. With count 100 and taken 40, the last 60 bytes move
  // to the front and count becomes 60.
  std::memmove(console.out, console.out + taken, console.count - taken);
  console.count = static_cast<std::uint8_t>(console.count - taken);
}

void StandardError::ExplainNotFound(std::string_view name, bool only_if_other_case) {
  // Names that differ only in letter case, up to a few; the rest as "...".
  constexpr int kShown = kOtherNames;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is the leaf. For
  // "a/b.txt" the leaf is "b.txt".
  const std::string_view leaf = name.substr(name.rfind('/') + 1);
  const auto same_but_case = [leaf](std::string_view other) { return other != leaf && EqualIgnoringCase(other, leaf); };
  char(&others)[kShown][sizeof listing_.name] = other_names_;
  std::size_t lengths[kShown] = {};
  int found = 0;
  // listing_ is a member and still holds the state of an earlier search, so the count is reset
  // before the loop.
  listing_.listed = 0;
  while (platform_.ListFolder(name, listing_)) {
    const std::string_view other(listing_.name, strnlen(listing_.name, sizeof listing_.name));
    if (!same_but_case(other)) continue;
    if (found < kShown) {
      std::memcpy(others[found], other.data(), other.size());
      lengths[found] = other.size();
    }
    // Counts matches beyond kShown too, though their names are not stored; that is how the message
    // knows to add ", ...".
    ++found;
  }
  // Leaves before the kept text as well, so a caller that asks only about letter case gets no
  // output at all without a match.
  if (found == 0 && only_if_other_case) return;
  const std::string_view folder(listing_.folder, strnlen(listing_.folder, sizeof listing_.folder));
  // Gives an empty view past the last match, so the fixed list of parts below can name three
  // places whatever the count.
  const auto other = [&](int i) { return i < found ? std::string_view(others[i], lengths[i]) : std::string_view{}; };
  const std::string_view comma = ", ";
  if (found == 0) {
    Diagnose({Data(name), ": hledan ve slozce ", Data(folder), ", kde neni ani v jine velikosti pismen"});
  } else {
    Diagnose({only_if_other_case ? Warning(WarningClass::kOtherLetterCase) : DiagnosticPart(""), Data(name),
              ": nenalezen ve slozce ", Data(folder), ", ale je tam ", Data(other(0)), found > 1 ? comma : "",
              Data(other(1)), found > 2 ? comma : "", Data(other(2)), found > kShown ? ", ..." : "",
              " (lisi se jen velikosti pismen); prejmenujte ho na ", Data(leaf)});
  }
  if (kept_size_ != 0 && name == kept_name_) Emit(kept_, kept_size_);
}

// Finds the entry by the address of the TextFile, not by its name; null means the file was never
// recorded.
StandardError::Output* StandardError::OutputOf(const TextFile& file) {
  for (int i = 0; i < output_count_; ++i) {
    if (outputs_[i].file == &file) return &outputs_[i];
  }
  return nullptr;
}

// A file created again reuses its entry. When the table is full, a new file goes unrecorded and
// Trace will not name it.
void StandardError::Created(const TextFile& file) {
  Output* output = OutputOf(file);
  if (output == nullptr && output_count_ < kOutputs) output = &outputs_[output_count_++];
  if (output == nullptr) return;
  output->file = &file;
  // A longer name keeps its start, marked by "...".
  constexpr std::size_t kKept = sizeof output->name - 4;
  // Either way the stored length stays below the size of the field: a field of 20 bytes would hold
  // names up to 19 whole, and longer ones as 16 characters plus "...".
  const std::string_view kept = file.name.substr(0, file.name.size() < sizeof output->name ? file.name.size() : kKept);
  std::memcpy(output->name, kept.data(), kept.size());
  output->length = static_cast<std::uint8_t>(kept.size());
  if (kept.size() < file.name.size()) {
    constexpr std::string_view kCut = "...";
    std::memcpy(output->name + kept.size(), kCut.data(), kCut.size());
    output->length = static_cast<std::uint8_t>(kept.size() + kCut.size());
  }
  output->unfinished = true;
}

void StandardError::ClosedWhole(const TextFile& file) {
  if (Output* output = OutputOf(file)) output->unfinished = false;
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
    // These four share one text because they come from calls made in the wrong order, not from the
    // host.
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

std::string_view Doing(Operation operation) {
  switch (operation) {
    case Operation::kOpen:
      return "nelze otevrit pro cteni";
    case Operation::kCreate:
      return "nelze vytvorit";
    case Operation::kRead:
      return "chyba pri cteni";
    case Operation::kWrite:
      return "chyba pri zapisu";
    case Operation::kClose:
      return "chyba pri zavirani";
  }
  return "";
}

}  // namespace

// A null file or the console is reported as standard output, and any other file with an empty name
// as standard input.
void StandardError::Explain(ErrorNumber error, const TextFile* file, Operation operation) {
  char number[3];
  PutThreeDigits(number, error);
  const std::string_view name = file == nullptr || file == &console_ ? "standardni vystup"
                                : file->name.empty()                 ? "standardni vstup"
                                                                     : file->name;
  // The one number that stands for several host errors: the host's name tells which.
  const std::string_view host = error == kCollidingHostError ? platform_.CollidingHostError() : std::string_view{};
  Diagnose({Data(name), ": ", Doing(operation), ": ", Reason(error), host.empty() ? "" : " ", host, " (chyba ",
            std::string_view(number, sizeof number), ")"});
  // Only a named file that failed to open for reading gets the folder search; the search runs
  // after the main message, so its hint follows it.
  if (error == dos::kFileNotFound && operation == Operation::kOpen && file != nullptr && !file->name.empty()) {
    ExplainNotFound(file->name, false);
  }
}

// Unlike Diagnose, this does not stop on an interrupt, since reporting one is part of its job. It
// uses WriteIfReady in place of Write so that the end of the run does not hang.
void StandardError::Trace() {
  if (silenced_) return;
  // Short enough to go out in one piece, so it cannot be torn or block.
  static_assert(sizeof line_ >= kAtomicWrite);
  char* const line = line_;
  constexpr std::size_t kLine = kAtomicWrite - 1;
  // After an interrupt on a terminal, the line starts a line of its own
  // rather than after the "^C" that the terminal echoed.
  const std::size_t lead = source_.interrupted() && platform_.IsDevice(kStandardError) ? 1 : 0;
  line[0] = '\n';  // the lead, when there is one
  std::size_t n = lead + ComposeDiagnostic(
                             {source_.interrupted() ? "beh prerusen" : "beh skoncil chybou", "; nedokoncene vystupy: "},
                             line + lead, kLine - lead);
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
    // Set before the size check, so that a list cut at its very first name ends in "..." and does
    // not also claim that there are no unfinished outputs.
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
