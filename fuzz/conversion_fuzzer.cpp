// The whole conversion on the in-memory platform, from one input:
//
//   byte 0    bits 0-2 the fault (none, one error, errors on files from then on,
//             everything failing from then on, one short write, short writes on
//             files from then on, keyboard interrupt, the source listing
//             changing at a pass); bit 3 the complete
//             listing is a character device; bit 4 so is standard output;
//             bits 5-7 the arguments (normal; NOVINKY.TXT a link to the source
//             listing; standard output redirected into the source listing;
//             the complete listing a chain of nine links to the anonymous
//             one; too few; overlapping names)
//   bytes 1-2 which call the fault hits; for a changing listing, bit 0 renamed
//             over (else rewritten in place, same size), bit 1 during the pass
//             (else before its opening), the rest the pass
//   byte 3    the error number (bits 0-2) and the largest read (bits 3-7)
//   byte 4    today's date
//   the rest  the source listing, TRIDICKA.LIB and NOVE.TXT, split by the two
//             bytes 00 FF; without a split there is no TRIDICKA.LIB, with
//             one split no NOVE.TXT.
//
// Every input is run once without the fault, checked against a reference of
// the catalogue and the listings, and once more with it, checked against the
// clean run: the end the fault must lead to, outputs that are beginnings of
// the clean ones, inputs unchanged, no call after the end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/driver.h"
#include "convert/free_list.h"
#include "convert/news_file.h"
#include "fuzz_check.h"
#include "reference_lines.h"
#include "support/dos_text.h"
#include "support/fake_platform.h"
#include "support/platform_wrapper.h"

namespace {

using tridicka::CommandLine;
using tridicka::Date;
using tridicka::ErrorNumber;
using tridicka::FakePlatform;
using tridicka::Handle;
using tridicka::kFreeListName;
using tridicka::kNewFilesListName;
using tridicka::kNewsFileName;
using tridicka::Platform;
using tridicka::fuzz::ReferenceLines;

constexpr std::string_view kSource = "SEZNAM.TXT";
constexpr std::string_view kComplete = "KOMPLET.TXT";
constexpr std::string_view kAnonymous = "ANONYM.TXT";
constexpr std::string_view kReportStart = "Runtime error ";
constexpr std::size_t kReportSize = 33;  // "Runtime error NNN at XXXX:XXXX.\r\n"

enum class FaultKind : std::uint8_t {
  kNone,
  kError,            // call k fails
  kFilesFromThenOn,  // every file call from k on fails; the console goes on
  kAllFromThenOn,    // every call from k on fails, the console's too
  kShortWrite,       // call k, a write to a file, takes one byte less
  kShortFromThenOn,  // so does every write to a file from k on
  kInterrupt,        // the keyboard interrupt from call k on
  kListingChanges,   // the source listing changes at a pass
};

struct Options {
  FaultKind fault = FaultKind::kNone;
  bool complete_is_device = false;
  bool console_is_device = false;
  int arguments = 0;
  unsigned fault_selector = 0;
  ErrorNumber error = 0;
  std::size_t max_read = 0;
  Date date;
  std::string source;
  std::string free_list;
  std::string new_files;
  bool has_free_list = false;
  bool has_new_files = false;
};

Options Parse(const std::uint8_t* data, std::size_t size) {
  std::uint8_t control[5] = {};
  const std::size_t head = size < 5 ? size : 5;
  for (std::size_t i = 0; i < head; ++i) control[i] = data[i];
  Options options;
  options.fault = static_cast<FaultKind>(control[0] & 7);
  options.complete_is_device = (control[0] & 8) != 0;
  options.console_is_device = (control[0] & 16) != 0;
  options.arguments = control[0] >> 5;
  options.fault_selector = control[1] | (control[2] << 8);
  static constexpr ErrorNumber kErrors[] = {2, 3, 5, 6, 101, 150, 152, 162};
  options.error = kErrors[control[3] & 7];
  options.max_read = control[3] >> 3;
  options.date = {static_cast<std::uint16_t>(control[4] * 257), static_cast<std::uint16_t>(1 + control[4] % 12),
                  static_cast<std::uint16_t>(1 + control[4] % 31), static_cast<std::uint16_t>(control[4] % 7)};
  std::string_view rest(reinterpret_cast<const char*>(data) + head, size - head);
  constexpr std::string_view kSplit("\x00\xFF", 2);
  std::string_view parts[3];
  int count = 0;
  while (count < 2) {
    const std::size_t at = rest.find(kSplit);
    if (at == std::string_view::npos) break;
    parts[count++] = rest.substr(0, at);
    rest.remove_prefix(at + kSplit.size());
  }
  parts[count] = rest;
  options.source = parts[0];
  options.has_free_list = count >= 1;
  options.free_list = parts[1];
  options.has_new_files = count >= 2;
  options.new_files = parts[2];
  return options;
}

// One fallible call as the rig saw it.
struct Call {
  std::string log;
  bool console = false;
  bool write = false;
  bool to_device = false;
  bool end_of_run = false;         // a write made by the end of the run itself
  std::size_t console_offset = 0;  // console writes: what the console held before
  std::size_t size = 0;
};

// Forwards to the fake and decides, call by call, which one fails.
class Rig final : public tridicka::PlatformWrapper {
 public:
  FaultKind fault = FaultKind::kNone;
  int first = 0;
  ErrorNumber error = 0;
  std::vector<Call> trace;
  // The source listing changes at this pass (1 the first); 0 never.
  int change_pass = 0;
  bool change_by_rename = false;
  bool change_during_pass = false;

  ErrorNumber Open(std::string_view name, Handle* handle) override {
    const bool changing = name == kSource && ++source_opened_ == change_pass + 1 && change_pass != 0;
    if (changing && !change_during_pass) ChangeSource();
    Arm(false, false);
    const ErrorNumber result = fake.Open(name, handle);
    Record({});
    if (changing && change_during_pass) ChangeSource();
    return result;
  }
  ErrorNumber Create(std::string_view name, Handle* handle) override {
    Arm(false, false);
    ErrorNumber result = fake.CreateUncut(name, handle);
    Record({});
    if (result != 0) return result;
    // The lock, a call of its own for an ordinary file.
    const bool ordinary = fake.IsRegularFile(*handle);
    if (ordinary) Arm(false, false);
    result = fake.LockAndCut(*handle);
    if (ordinary) Record({});
    return result;
  }
  ErrorNumber Flush(Handle handle) override {
    if (!fake.IsRegularFile(handle)) return fake.Flush(handle);
    Arm(false, false);
    const ErrorNumber result = fake.Flush(handle);
    Record({});
    return result;
  }
  ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got) override {
    Arm(false, false);
    const ErrorNumber result = fake.Lend(handle, bytes, got);
    Record({});
    return result;
  }
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override {
    // Diagnostics are no call of the run: never failed, never traced.
    if (handle == tridicka::kStandardError) return fake.Write(handle, buffer, size, taken);
    const bool console = handle == tridicka::kStandardOutput;
    const bool device = fake.IsDevice(handle);
    const std::size_t console_offset = fake.standard_output.size();
    Arm(console, true);
    const ErrorNumber result = fake.Write(handle, buffer, size, taken);
    Call call;
    call.console = console;
    call.write = true;
    call.to_device = device;
    call.console_offset = console_offset;
    call.size = size;
    // The report, or the console's last block handed over when the run ends:
    // on a console that is no device every other block is full.
    call.end_of_run = console && ((size == kReportSize && std::string_view(buffer, size).starts_with(kReportStart)) ||
                                  (!device && size != tridicka::kTextBlock));
    Record(call);
    return result;
  }
  ErrorNumber Close(Handle handle) override {
    Arm(false, false);
    const ErrorNumber result = fake.Close(handle);
    Record({});
    return result;
  }

 private:
  void Arm(bool console, bool write) {
    const int next = fake.calls + 1;
    bool fails = false;
    bool short_write = false;
    switch (fault) {
      case FaultKind::kError:
        fails = next == first;
        break;
      case FaultKind::kFilesFromThenOn:
        fails = next >= first && !console;
        break;
      case FaultKind::kAllFromThenOn:
        fails = next >= first;
        break;
      case FaultKind::kShortWrite:
        fails = short_write = next == first && write && !console;
        break;
      case FaultKind::kShortFromThenOn:
        fails = short_write = next >= first && write && !console;
        break;
      default:
        break;
    }
    if (fails) {
      fake.fault = FakePlatform::Fault{next, short_write ? ErrorNumber{0} : error, false, short_write};
    } else {
      fake.fault.reset();
    }
  }
  void Record(Call call) {
    call.log = fake.log.back();
    trace.push_back(call);
  }
  // A new export renamed over the listing, or the bytes of the listing
  // turned round in place.
  void ChangeSource() {
    std::string data = fake.Content(kSource);
    if (change_by_rename) {
      fake.RenameOver(std::string(kSource), data + "X\r\n");
    } else {
      std::reverse(data.begin(), data.end());
      fake.Rewrite(std::string(kSource), data);
    }
  }
  int source_opened_ = 0;
};

struct Run {
  Rig rig;
  std::vector<std::string> arguments;
};

constexpr int kChainLength = 9;

std::vector<std::string> Arguments(int variant) {
  switch (variant) {
    case 3:
      return {"TRIDICKA", std::string(kSource), "L1", std::string(kAnonymous)};
    case 4:
      return {"TRIDICKA", std::string(kSource), std::string(kComplete)};
    case 5:
      return {"TRIDICKA", std::string(kSource), std::string(kSource), std::string(kAnonymous)};
    case 6:
      return {"TRIDICKA", std::string(kSource), std::string(kComplete), std::string(kComplete)};
    case 7:
      return {"TRIDICKA", std::string(kSource), std::string(kNewsFileName), std::string(kAnonymous)};
    default:
      return {"TRIDICKA", std::string(kSource), std::string(kComplete), std::string(kAnonymous)};
  }
}

void Execute(const Options& options, FaultKind fault, int first, bool without_new_files, Run& run) {
  Rig& rig = run.rig;
  rig.fake.date = options.date;
  rig.fake.max_read = options.max_read;
  rig.fake.standard_output_is_device = options.console_is_device;
  rig.fake.Add(std::string(kSource), options.source);
  if (options.has_free_list) rig.fake.Add(std::string(kFreeListName), options.free_list);
  if (options.has_new_files && !without_new_files) rig.fake.Add(std::string(kNewFilesListName), options.new_files);
  if (options.complete_is_device) rig.fake.files[std::string(kComplete)].device = true;
  rig.fault = fault;
  rig.first = first;
  rig.error = options.error;
  if (fault == FaultKind::kInterrupt) rig.fake.interrupt_at_call = first;
  if (fault == FaultKind::kListingChanges) {
    rig.change_by_rename = (options.fault_selector & 1) != 0;
    rig.change_during_pass = (options.fault_selector & 2) != 0;
    rig.change_pass = 1 + static_cast<int>(options.fault_selector >> 2) % 8;
  }
  switch (options.arguments) {
    case 1:
      rig.fake.links[std::string(kNewsFileName)] = kSource;
      break;
    case 2:
      rig.fake.standard_output_file = kSource;
      break;
    case 3:
      for (int i = 1; i < kChainLength; ++i) rig.fake.links["L" + std::to_string(i)] = "L" + std::to_string(i + 1);
      rig.fake.links["L" + std::to_string(kChainLength)] = kAnonymous;
      break;
    default:
      break;
  }
  run.arguments = Arguments(options.arguments);
  std::vector<const char*> argv;
  for (const std::string& argument : run.arguments) argv.push_back(argument.c_str());
  tridicka::RunTridicka(rig, CommandLine(static_cast<int>(argv.size()), argv.data()));
}

bool IsStop(int code) { return (code >= 200 && code <= 204) || code == 207; }

std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The console ends with exactly one report, for this code.
void CheckReport(const std::string& console, int code) {
  FUZZ_CHECK(console.size() >= kReportSize);
  const std::string_view report = std::string_view(console).substr(console.size() - kReportSize);
  char number[4];
  std::snprintf(number, sizeof number, "%03d", code);
  FUZZ_CHECK(report.starts_with(kReportStart));
  FUZZ_CHECK(report.substr(14, 3) == number);
  FUZZ_CHECK(report.substr(17, 4) == " at ");
  for (const std::size_t i : {21u, 22u, 23u, 24u, 26u, 27u, 28u, 29u}) {
    const char c = report[i];
    FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
  }
  FUZZ_CHECK(report.substr(25, 1) == ":" && report.substr(30) == ".\r\n");
  FUZZ_CHECK(Occurrences(console, kReportStart) == 1);
}

std::string UpCase(std::string_view text) {
  std::string up(text);
  for (char& c : up) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return up;
}

std::string Column(std::string_view line, std::size_t from, std::size_t count) {
  return from - 1 < line.size() ? std::string(line.substr(from - 1, count)) : std::string();
}

bool LessBytes(std::string_view a, std::string_view b) {
  return std::basic_string_view<unsigned char>(reinterpret_cast<const unsigned char*>(a.data()), a.size()) <
         std::basic_string_view<unsigned char>(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

// What the run must do with its source listing and free-library list, worked
// out from the rules alone: the stop it must make, or the two listings.
struct Expected {
  int stop = 0;  // 200, 201, 202 or 207; 0 for none
  std::string complete;
  std::string anonymous;
};

Expected Reference(const Options& options) {
  Expected expected;
  const std::vector<std::string> lines = ReferenceLines(options.source);
  std::size_t header = 0;
  while (header < lines.size() && Column(lines[header], 1, 12) != "============") ++header;
  if (header == lines.size()) {
    expected.stop = 200;
    return expected;
  }
  // A listing of this program's own shape: "Knihovna " and a name of one to
  // nine bytes, then exactly eighteen '='.
  if (header == 1 && lines[0].size() >= 10 && lines[0].size() <= 18 && lines[0].starts_with("Knihovna ") &&
      lines[1] == std::string(18, '=')) {
    expected.stop = 207;
    return expected;
  }
  const std::vector<std::string> body(lines.begin() + static_cast<std::ptrdiff_t>(header) + 1, lines.end());
  std::vector<std::string> names;
  for (const std::string& line : body) {
    const std::string field = UpCase(Column(line, 14, 9));
    if (field.empty() || field.starts_with("  ")) continue;
    bool known = false;
    for (const std::string& name : names) known = known || name == field;
    if (!known) names.push_back(field);
  }
  if (names.size() > 255) {
    expected.stop = 201;
    return expected;
  }
  std::sort(names.begin(), names.end(), LessBytes);
  const std::vector<std::string> free_lines = ReferenceLines(options.free_list);
  if (free_lines.size() > 255) {
    expected.stop = 202;
    return expected;
  }
  std::set<std::string> free_names;
  for (const std::string& line : free_lines) free_names.insert(UpCase(Column(line + std::string(14, ' '), 1, 9)));
  for (const std::string& name : names) {
    std::string section = "Knihovna " + name + "\r\n==================\r\n\r\n";
    for (std::size_t i = 0; i < body.size();) {
      if (UpCase(Column(body[i], 14, 9)) != name) {
        ++i;
        continue;
      }
      section += body[i++] + "\r\n";
      while (i < body.size() && !body[i].empty() && body[i][0] == ' ') section += body[i++] + "\r\n";
    }
    section += "\r\n\r\n";
    expected.complete += section;
    if (free_names.count(name) != 0) expected.anonymous += section;
  }
  return expected;
}

std::string NewsHeader(const Date& date) {
  return "Vazeni uzivatele,\r\n\r\npredkladame Vam seznam novinek FTP Orvanixu ze dne " + std::to_string(date.day) +
         ". " + std::to_string(date.month) + ". " + std::to_string(date.year) + "\r\n\r\nAdresa serveru:\r\n";
}

bool IsOutput(const std::string& name) { return name == kComplete || name == kAnonymous || name == kNewsFileName; }

// Standard output is redirected into the source listing, and so is refused.
bool ConsoleIntoSource(const Options& options) { return options.arguments == 2 && !options.console_is_device; }

// What holds for every run, whatever happened in it.
void CheckAnyRun(const Options& options, const Run& run, bool source_changes = false) {
  const FakePlatform& fake = run.rig.fake;
  FUZZ_CHECK(fake.exit_code.has_value());
  FUZZ_CHECK(fake.calls_after_exit == 0);
  for (const auto& [name, file] : fake.files) {
    FUZZ_CHECK(name == kSource || name == kFreeListName || name == kNewFilesListName || IsOutput(name));
  }
  if (!source_changes) FUZZ_CHECK(fake.Content(kSource) == options.source);
  if (options.has_free_list) FUZZ_CHECK(fake.Content(kFreeListName) == options.free_list);
  if (fake.Has(kNewFilesListName)) FUZZ_CHECK(fake.Content(kNewFilesListName) == options.new_files);
  const int code = *fake.exit_code;
  if (IsStop(code) || options.arguments == 4 || ConsoleIntoSource(options)) {
    // Refused before anything was created.
    for (const std::string_view output : {kComplete, kAnonymous, kNewsFileName}) {
      if (!(output == kComplete && options.complete_is_device)) FUZZ_CHECK(!fake.Has(output));
    }
  }
  if (!fake.Has(kNewFilesListName) && options.arguments != 7) FUZZ_CHECK(!fake.Has(kNewsFileName));
  // Standard error holds whole lines of printable text, whatever the data.
  const std::string& errors = fake.standard_error;
  FUZZ_CHECK(errors.empty() || errors.back() == '\n');
  for (std::size_t at = 0; at < errors.size(); at = errors.find('\n', at) + 1) {
    FUZZ_CHECK(std::string_view(errors).substr(at).starts_with("tridicka: "));
    const std::size_t end = errors.find('\n', at);
    for (std::size_t i = at; i < end; ++i) FUZZ_CHECK(errors[i] >= 0x20 && errors[i] < 0x7F);
  }
}

// The clean run against the reference.
void CheckCleanRun(const Options& options, const Run& run) {
  CheckAnyRun(options, run);
  const FakePlatform& fake = run.rig.fake;
  const int code = *fake.exit_code;
  const std::string& console = fake.standard_output;
  if (options.arguments == 4) {
    FUZZ_CHECK(code == 2);
    FUZZ_CHECK(Occurrences(console, "\r\n") == 17 && Occurrences(console, kReportStart) == 0);
    for (const Call& call : run.rig.trace) FUZZ_CHECK(call.console);
    return;
  }
  if (ConsoleIntoSource(options)) {
    // Refused before the first console byte.
    FUZZ_CHECK(code == 204);
    FUZZ_CHECK(console.empty() && !fake.standard_error.empty());
    FUZZ_CHECK(run.rig.trace.empty());
    return;
  }
  const Expected expected = Reference(options);
  if (!options.has_free_list && expected.stop == 0) {
    // TRIDICKA.LIB is required, unless the run stops before it (203 included).
    FUZZ_CHECK(code == 2 || code == 203);
  }
  if (code == 2) {
    FUZZ_CHECK(!options.has_free_list);
    CheckReport(console, 2);
    return;
  }
  if (code == 203) {
    FUZZ_CHECK(options.has_new_files);
    return;
  }
  if (expected.stop != 0) {
    FUZZ_CHECK(code == expected.stop);
    FUZZ_CHECK(console.ends_with("\r\n") && Occurrences(console, "\r\nChyba: ") == 1);
    FUZZ_CHECK(Occurrences(console, kReportStart) == 0);
    return;
  }
  const bool news = fake.Has(kNewFilesListName);
  const bool overlap = options.arguments == 3 || options.arguments == 5 || options.arguments == 6 ||
                       ((options.arguments == 1 || options.arguments == 7) && news);
  if (overlap) {
    FUZZ_CHECK(code == 204);
    FUZZ_CHECK(console.ends_with(
        "\r\nChyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim.\r\n"));
    return;
  }
  FUZZ_CHECK(code == 0);
  FUZZ_CHECK(console == tridicka::ConsoleLines(9, fake.Has(kNewFilesListName)));
  const std::string_view complete_name = options.arguments == 7 ? kNewsFileName : kComplete;
  FUZZ_CHECK(fake.Content(complete_name) == expected.complete);
  FUZZ_CHECK(fake.Content(kAnonymous) == expected.anonymous);
  if (fake.Has(kNewFilesListName)) FUZZ_CHECK(fake.Content(kNewsFileName).starts_with(NewsHeader(options.date)));
}

// The faulty run against the clean one.
void CheckFaultyRun(const Options& options, const Run& clean, const Run& faulty, int first) {
  CheckAnyRun(options, faulty, faulty.rig.fault == FaultKind::kListingChanges);
  const FakePlatform& before = clean.rig.fake;
  const FakePlatform& after = faulty.rig.fake;
  const int clean_code = *before.exit_code;
  const int code = *after.exit_code;
  const FaultKind fault = faulty.rig.fault;

  const std::vector<Call>& trace = clean.rig.trace;
  const bool beyond = first > static_cast<int>(trace.size());
  // Outputs on disk get their text in order, so a run that ended early left
  // the beginning of what the clean run wrote.
  auto outputs_are_beginnings = [&] {
    for (const auto& [name, file] : after.files) {
      if (IsOutput(name) && !file.device) FUZZ_CHECK(before.Content(name).starts_with(file.data));
    }
  };
  auto identical = [&] {
    FUZZ_CHECK(code == clean_code);
    FUZZ_CHECK(after.standard_output == before.standard_output);
    FUZZ_CHECK(after.files.size() == before.files.size());
    for (const auto& [name, file] : before.files) FUZZ_CHECK(after.Content(name) == file.data);
  };
  // The first call of the clean run at or after `first` that the fault hits.
  auto first_hit = [&](auto hits) -> const Call* {
    for (std::size_t i = static_cast<std::size_t>(first) - 1; i < trace.size(); ++i) {
      if (hits(trace[i])) return &trace[i];
    }
    return nullptr;
  };
  switch (fault) {
    case FaultKind::kError:
    case FaultKind::kFilesFromThenOn:
    case FaultKind::kAllFromThenOn: {
      // A lock that fails for any reason but another run's is no failure.
      const auto is_lock = [](const Call& call) { return call.log.starts_with("lock "); };
      if (fault == FaultKind::kError && static_cast<std::size_t>(first) <= trace.size() &&
          is_lock(trace[static_cast<std::size_t>(first) - 1])) {
        return identical();
      }
      const Call* hit = first_hit(
          [&](const Call& call) { return !is_lock(call) && (fault != FaultKind::kFilesFromThenOn || !call.console); });
      if (hit == nullptr) return identical();
      if (hit->end_of_run && clean_code != 0) {
        // The run had ended: its last block or its report got lost, nothing else.
        // (At a successful end the last block is a checked statement like any other.)
        FUZZ_CHECK(code == clean_code);
        const std::string& text = before.standard_output;
        const std::string kept = text.substr(0, hit->console_offset);
        FUZZ_CHECK(after.standard_output ==
                   (fault == FaultKind::kAllFromThenOn ? kept : kept + text.substr(hit->console_offset + hit->size)));
        for (const auto& [name, file] : before.files) FUZZ_CHECK(after.Content(name) == file.data);
        return;
      }
      if (hit->log == "open NOVE.TXT" && fault == FaultKind::kError) {
        // No error: the run goes on as without a new-files list.
        Run plain;
        Execute(options, FaultKind::kNone, 0, true, plain);
        FUZZ_CHECK(code == *plain.rig.fake.exit_code);
        FUZZ_CHECK(after.standard_output == plain.rig.fake.standard_output);
        for (const auto& [name, file] : plain.rig.fake.files) FUZZ_CHECK(after.Content(name) == file.data);
        return;
      }
      outputs_are_beginnings();
      FUZZ_CHECK(code == options.error);
      if (fault == FaultKind::kAllFromThenOn) {
        // The report could not be written either.
        FUZZ_CHECK(Occurrences(after.standard_output, kReportStart) == 0);
        FUZZ_CHECK(before.standard_output.starts_with(after.standard_output));
      } else {
        CheckReport(after.standard_output, code);
      }
      return;
    }
    case FaultKind::kShortWrite:
    case FaultKind::kShortFromThenOn: {
      const Call* hit = first_hit([&](const Call& call) {
        return call.write && !call.console && !call.to_device &&
               (fault == FaultKind::kShortFromThenOn || &call == &trace[static_cast<std::size_t>(first) - 1]);
      });
      if (hit == nullptr) {
        // Nothing hit, or only writes to a device, which may take less.
        FUZZ_CHECK(code == clean_code);
        FUZZ_CHECK(after.standard_output == before.standard_output);
        return;
      }
      FUZZ_CHECK(code == 101);
      CheckReport(after.standard_output, 101);
      outputs_are_beginnings();
      return;
    }
    case FaultKind::kListingChanges: {
      // The pass's opening or its end finds the change, unless the run never
      // came to that pass.
      const auto passes =
          std::count_if(trace.begin(), trace.end(), [](const Call& call) { return call.log == "open SEZNAM.TXT"; }) - 1;
      if (faulty.rig.change_pass > passes) return identical();
      FUZZ_CHECK(code == 206);
      FUZZ_CHECK(after.standard_output ==
                 tridicka::ConsoleLines(7, before.Has(kNewFilesListName)) +
                     "Chyba: zdrojovy soubor se behem prevodu zmenil, cilove soubory jsou neuplne.\r\n");
      FUZZ_CHECK(Occurrences(after.standard_error, "tridicka: SEZNAM.TXT: zmenil se behem prevodu") == 1);
      // Found at the opening, before a byte of the new listing was read.
      if (!faulty.rig.change_during_pass) outputs_are_beginnings();
      return;
    }
    case FaultKind::kInterrupt: {
      if (beyond) return identical();
      FUZZ_CHECK(code == 255 || code == clean_code);
      outputs_are_beginnings();
      if (code == 255 && clean_code != 255) {
        FUZZ_CHECK(Occurrences(after.standard_output, kReportStart) == 0);
        FUZZ_CHECK(before.standard_output.starts_with(after.standard_output));
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Options options = Parse(data, size);
  Run clean;
  Execute(options, FaultKind::kNone, 0, false, clean);
  CheckCleanRun(options, clean);
  if (options.fault == FaultKind::kNone) return 0;
  const int first = 1 + static_cast<int>(options.fault_selector % (clean.rig.trace.size() + 1));
  Run faulty;
  Execute(options, options.fault, first, false, faulty);
  CheckFaultyRun(options, clean, faulty, first);
  return 0;
}
