// Every fallible call of one representative run made to fail in turn, with
// every error it can meet, alone and as a disk (or the whole machine) that has
// gone away from that call on. Each rerun must end the way the failure rules
// say: the error number as exit code, the console lines of the phase and one
// report naming the failing statement, the outputs as far as they had got, the
// inputs untouched, and no call after the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert/driver.h"
#include "convert/fixtures.h"
#include "convert/free_list.h"
#include "convert/news_file.h"
#include "support/fake_platform.h"
#include "support/platform_wrapper.h"

namespace tridicka {
namespace {

using Files = std::map<std::string, std::string, std::less<>>;

// A source line with its fields at their columns: 1, 14, 23, 28 and 34.
std::string Entry(std::string_view name, std::string_view library, std::string_view date, std::string_view size,
                  std::string_view description) {
  char line[256];
  std::snprintf(line, sizeof line, "%-13.*s%-9.*s%-5.*s%5.*s %.*s", static_cast<int>(name.size()), name.data(),
                static_cast<int>(library.size()), library.data(), static_cast<int>(date.size()), date.data(),
                static_cast<int>(size.size()), size.data(), static_cast<int>(description.size()), description.data());
  return line;
}

constexpr std::string_view kSource = "SEZNAM.TXT";
constexpr std::string_view kComplete = "KOMPLET.TXT";
constexpr std::string_view kAnonymous = "ANONYM.TXT";
constexpr std::string_view kConsole = "<stdout>";
constexpr std::string_view kStale = "STARY OBSAH Z MINULEHO BEHU\r\n";
constexpr int kHeaderLines = 3;

// Six libraries, three of them free; new entries in free and other
// libraries, in MAIN and in _SYSOP; entries with continuation lines, an empty
// line, a library written in lower case. Every file spans several blocks.
Files Inputs() {
  const std::string source = DosLines({
      "Orvanix BBS - seznam vsech souboru v souborovych knihovnach",
      "Nazev        Knihovna Datum Vel. Popis",
      "===========================================================================",
      Entry("ORVANIX.TXT", "MAIN", "02/97", "8k", "Informace o BBS Orvanix, pravidla a poplatky"),
      Entry("ARJ241.EXE", "UTIL", "01/97", "245k", "Archivator ARJ 2.41, samorozbalovaci archiv"),
      ContinuationLine("Vhodny i pro zalohovani celych disku"),
      Entry("DOOM19S.ZIP", "GAMES", "01/97", "2.3M", "Doom 1.9 shareware, akcni hra z pohledu hrace"),
      ContinuationLine("Potrebuje 4 MB pameti a graficky adapter VGA"),
      ContinuationLine("Hraje se i ve vice hracich po siti IPX"),
      Entry("ZAKONY97.ZIP", "TEXTY", "02/97", "410k", "Sbirka zakonu CR, stav k 1. 1. 1997"),
      ContinuationLine("Obsahuje obchodni a obcansky zakonik"),
      "",
      Entry("USERS.DBF", "_SYSOP", "03/97", "120k", "Databaze uzivatelu, jen pro sysopa"),
      Entry("LIST92.ZIP", "UTIL", "03/97", "88k", "Prohlizec textovych souboru libovolne delky"),
      Entry("SACHY.ZIP", "GAMES", "02/97", "51k", "Sachy proti pocitaci se sedmi urovnemi"),
      ContinuationLine("Ukladani rozehranych partii na disk"),
      Entry("TETRIS.ZIP", "games", "02/97", "20k", "Tetris, knihovna zapsana malymi pismeny"),
      Entry("MODEMY.DOC", "DOKUMENTY", "03/97", "15k", "Prehled modemu a jejich nastaveni pro BBS"),
      Entry("PKZ204G.EXE", "UTIL", "12/96", "202k", "Archivator PKZIP 2.04g"),
      ContinuationLine("Shareware, registrace u autora"),
  });
  const std::string free_list = DosLines(
      {"ANTIVIR",   "games",   "GRAFIKA", "HUDBA",      "INTERNET",   "main",      "MODEMY", "OS2",     "PROGRAM",
       "SHAREWARE", "SITE",    "TEXTY",   "UNIX",       "VIDEO",      "WINDOWS",   "ZVUKY",  "FIDONET", "DEMA",
       "DATABAZE",  "CESTINA", "OBRAZKY", "TISK",       "SKOLA",      "SPORT",     "VEDA",   "VYUKA",   "ZDRAVI",
       "ZAKONY",    "HRY_DOS", "ELEKTRO", "KOMUNIKACE", "MATEMATIKA", "ASTRONOMIE"});
  const std::string new_files = DosLines({
      "C:\\BBS\\SOUBORY\\MAIN\\ORVANIX.TXT",
      "C:\\BBS\\SOUBORY\\UTIL\\ARJ241.EXE",
      "C:\\BBS\\SOUBORY\\GAMES\\DOOM19S.ZIP",
      "",
      "c:\\bbs\\soubory\\games\\sachy.zip",
      "C:\\BBS\\SOUBORY\\UTIL\\00-INDEX.TXT",
      "C:\\BBS\\SOUBORY\\_SYSOP\\USERS.DBF",
      "C:\\BBS\\SOUBORY\\UTIL\\LIST92.ZIP",
      "C:\\BBS\\SOUBORY\\DOKUMENTY\\MODEMY.DOC",
      "C:\\BBS\\SOUBORY\\TEXTY\\ZAKON98.ZIP",
  });
  return {{std::string(kSource), source},
          {std::string(kFreeListName), free_list},
          {std::string(kNewFilesListName), new_files},
          {std::string(kComplete), std::string(kStale)},
          {std::string(kAnonymous), std::string(kStale)},
          {std::string(kNewsFileName), std::string(kStale)}};
}

bool IsInput(std::string_view name) { return name == kSource || name == kFreeListName || name == kNewFilesListName; }

enum class Mode { kThatCallOnly, kDiskGone, kEverythingGone };

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kThatCallOnly:
      return "that call only";
    case Mode::kDiskGone:
      return "every file call from then on";
    case Mode::kEverythingGone:
      return "every call from then on, the console's too";
  }
  return "?";
}

struct SweepFault {
  int first = 0;
  ErrorNumber error = 0;  // 0: a short write, which only a write can meet
  Mode mode = Mode::kThatCallOnly;
  std::set<std::string, std::less<>> only_on;  // when not empty: calls on these files only
};

// One fallible call of a clean run and the state just before it.
struct Call {
  std::string log;         // as the fake logs it
  std::string op;          // open, create, lock, read, write, flush, close
  std::string file;        // kConsole for standard output
  int session = 0;         // openings of `file` so far, this one included
  std::size_t offset = 0;  // read: bytes read in this opening before; write: length before
  std::size_t size = 0;    // read: bytes got; write: bytes handed over
  bool device = false;     // write: to a character device, which gets every statement at once
  std::string written;     // write: the bytes handed over
  Files files_before;      // every file's content before the call
  std::size_t console_before = 0;
};

// Forwards every call to the fake, makes fail the calls that the fault picks,
// and records what a clean run does.
class Rig final : public PlatformWrapper {
 public:
  std::optional<SweepFault> fault;
  std::vector<Call>* trace = nullptr;
  // The source listing, the same bytes in another file (renamed over) or
  // rewritten in place, just before this call; 0 never.
  int change_listing_at = 0;
  bool rename_listing = false;

  ErrorNumber Open(std::string_view name, Handle* handle) override {
    Before("open", name);
    const ErrorNumber error = fake.Open(name, handle);
    if (error == 0) names_[*handle] = name;
    After(0);
    return error;
  }
  ErrorNumber Create(std::string_view name, Handle* handle) override {
    Before("create", name);
    ErrorNumber error = fake.CreateUncut(name, handle);
    After(0);
    if (error != 0) return error;
    // The lock, a call of its own for an ordinary file.
    const bool ordinary = fake.IsRegularFile(*handle);
    if (ordinary) Before("lock", name);
    error = fake.LockAndCut(*handle);
    if (ordinary) After(0);
    if (error == 0) names_[*handle] = name;
    return error;
  }
  ErrorNumber Flush(Handle handle) override {
    if (!fake.IsRegularFile(handle)) return fake.Flush(handle);
    Before("flush", NameOf(handle));
    const ErrorNumber error = fake.Flush(handle);
    After(0);
    return error;
  }
  ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got) override {
    Before("read", NameOf(handle));
    const ErrorNumber error = fake.Lend(handle, bytes, got);
    After(*got);
    return error;
  }
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override {
    // Diagnostics are no call of the run: never failed, never traced.
    if (handle == kStandardError) return fake.Write(handle, buffer, size, taken);
    Before("write", NameOf(handle));
    current_.device = fake.IsDevice(handle);
    current_.written.assign(buffer, size);
    const ErrorNumber error = fake.Write(handle, buffer, size, taken);
    After(size);
    return error;
  }
  ErrorNumber Close(Handle handle) override {
    Before("close", NameOf(handle));
    names_.erase(handle);
    const ErrorNumber error = fake.Close(handle);
    After(0);
    return error;
  }

 private:
  std::string NameOf(Handle handle) const {
    if (handle == kStandardOutput) return std::string(kConsole);
    const auto it = names_.find(handle);
    return it == names_.end() ? "?" : it->second;
  }

  bool Fails(std::string_view op, std::string_view name) const {
    if (!fault) return false;
    const int next = fake.calls + 1;
    if (fault->error == 0 && op != "write") return false;
    if (!fault->only_on.empty() && fault->only_on.count(name) == 0) return false;
    switch (fault->mode) {
      case Mode::kThatCallOnly:
        return next == fault->first;
      case Mode::kDiskGone:
        return next >= fault->first && name != kConsole;
      case Mode::kEverythingGone:
        return next >= fault->first;
    }
    return false;
  }

  void Before(std::string_view op, std::string_view name) {
    if (fake.calls + 1 == change_listing_at) {
      const std::string source(kSource);
      const std::string data = fake.Content(source);
      rename_listing ? fake.RenameOver(source, data) : fake.Rewrite(source, data);
    }
    if (Fails(op, name)) {
      fake.fault = FakePlatform::Fault{fake.calls + 1, fault->error, false, fault->error == 0};
    } else {
      fake.fault.reset();
    }
    current_ = Call{};
    if (trace == nullptr) return;
    current_.op = op;
    current_.file = name;
    const std::string key(name);
    if (op == "open") {
      ++sessions_[key];
      read_[key] = 0;
    }
    current_.session = sessions_[key];
    if (op == "read") current_.offset = read_[key];
    if (op == "write") current_.offset = name == kConsole ? fake.standard_output.size() : fake.Content(name).size();
    for (const auto& [file_name, file] : fake.files) current_.files_before[file_name] = file.data;
    current_.console_before = fake.standard_output.size();
  }

  void After(std::size_t size) {
    if (trace == nullptr) return;
    current_.log = fake.log.back();
    current_.size = size;
    if (current_.op == "read") read_[current_.file] += size;
    trace->push_back(std::move(current_));
  }

  Call current_;
  std::map<Handle, std::string> names_;
  std::map<std::string, int> sessions_;
  std::map<std::string, std::size_t> read_;
};

struct Outcome {
  std::optional<int> exit_code;
  std::string console;
  Files files;
  std::vector<std::string> log;
  int calls_after_exit = 0;
};

// The source listing changes just before call `at` of the run, by a rename
// when `rename`, else in place.
struct ListingChange {
  int at = 0;
  bool rename = false;
};

Outcome Convert(const Files& files, const std::optional<SweepFault>& fault, std::vector<Call>* trace = nullptr,
                const std::set<std::string>& devices = {}, ListingChange change = {}) {
  Rig rig;
  rig.change_listing_at = change.at;
  rig.rename_listing = change.rename;
  for (const auto& [name, data] : files) rig.fake.Add(name, data);
  for (const std::string& name : devices) {
    if (name != kConsole) rig.fake.files[name].device = true;
  }
  rig.fake.standard_output_is_device = devices.count(std::string(kConsole)) != 0;
  rig.fault = fault;
  rig.trace = trace;
  const char* argv[] = {"TRIDICKA", "SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"};
  RunTridicka(rig, CommandLine(4, argv));
  Outcome outcome;
  outcome.exit_code = rig.fake.exit_code;
  outcome.console = rig.fake.standard_output;
  for (const auto& [name, file] : rig.fake.files) {
    if (name != kConsole) outcome.files[name] = file.data;
  }
  outcome.log = rig.fake.log;
  outcome.calls_after_exit = rig.fake.calls_after_exit;
  return outcome;
}

constexpr std::size_t kBlock = kTextBlock;
constexpr std::size_t kReportSize = std::string_view("Runtime error 000 at 0000:0000.\r\n").size();

// The console's last block, handed over by the end of the run itself.
// A console on a device has none: every statement went out whole before.
bool IsFinalHandOver(const Call& call) { return call.file == kConsole && !call.device && call.size < kBlock; }

// What a statement is, told from the data it was handing over or reading when
// its call failed, not from the location it reported. Calls that name the same
// kind of statement on the same file in the same phase get the same name.
std::string ListingRole(std::string_view text, std::size_t at) {
  int state = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start) + 2;
    const bool empty = end - start == 2;
    std::string role;
    switch (state) {
      case 0:
        role = "heading", state = 1;
        break;
      case 1:
        role = "underline", state = 2;
        break;
      case 2:
        role = "empty line under the underline", state = 3;
        break;
      case 3:
        if (!empty) {
          role = "source line";
        } else {
          role = "first closing empty line", state = 4;
        }
        break;
      default:
        role = "second closing empty line", state = 0;
        break;
    }
    if (at < end) return role;
    start = end;
  }
  return "beyond the end";
}

constexpr std::string_view kGreeting = "Vazeni uzivatele,\r\n\r\npredkladame Vam seznam novinek FTP Orvanixu ze dne ";

// The news file of this fixture: every entry line has a second part and every
// continuation line text from column 34, so only an entry begins with an empty line.
std::string NewsRole(std::string_view text, std::size_t at) {
  if (at < kGreeting.size()) return "greeting";
  int line = 3;
  int in_entry = 0;
  for (std::size_t start = kGreeting.size(); start < text.size(); ++line) {
    const std::size_t end = text.find("\r\n", start) + 2;
    const bool empty = end - start == 2;
    std::string role;
    if (line == 3) {
      role = "date";
    } else if (line == 4) {
      role = "empty line after the date";
    } else if (line <= 7) {
      role = "addresses";
    } else if (line == 8) {
      role = "empty line after the addresses";
    } else if (empty) {
      role = "empty line before an entry", in_entry = 1;
    } else {
      role = in_entry == 1 ? "first part" : in_entry == 2 ? "second part" : "continuation";
      ++in_entry;
    }
    if (at < end) return role;
    start = end;
  }
  return "beyond the end";
}

std::string Statement(const Call& call, const Outcome& clean, const Files& inputs) {
  const std::string& file = call.file;
  // The flush is the closing's: its failure is reported by the closing statement.
  if (call.op == "flush") return "close " + file;
  if (call.op != "read" && call.op != "write") {
    if (file == kSource) return std::string(call.session == 1 ? "catalogue: " : "pass: ") + call.op + " source";
    return call.op + " " + file;
  }
  if (call.op == "read") {
    const std::string& data = inputs.at(file);
    const std::size_t o = call.offset;
    const bool line_start = o == 0 || data[o - 1] == '\n';
    const auto line = std::count(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(o), '\n');
    const std::string what = line_start ? "end test" : "line read";
    if (file == kSource && call.session == 1) {
      return line < kHeaderLines ? "catalogue: header read" : "catalogue: body " + what;
    }
    if (file == kSource) return line < kHeaderLines ? "pass: header line read" : "pass: body " + what;
    return file + ": " + what;
  }
  // A write: a full buffer, handed over by the statement whose byte filled it,
  // or the rest, handed over by the close.
  if (IsFinalHandOver(call)) return "end of the run";
  if (call.size < kBlock && file != kConsole) return "close " + file;
  const std::size_t last = call.offset + call.size - 1;
  if (file == kConsole) {
    const auto line =
        std::count(clean.console.begin(), clean.console.begin() + static_cast<std::ptrdiff_t>(last), '\n');
    return "console line " + std::to_string(line + 1);
  }
  const std::string& text = clean.files.at(file);
  return file + ": " + (file == kNewsFileName ? NewsRole(text, last) : ListingRole(text, last));
}

// How many statements of the code one name above may stand for: the header
// of the catalogue phase may be read by its end test too, and a pass reads
// its body both where a cycle starts and under a matching entry.
int StatementsNamed(const std::string& statement) {
  return statement == "catalogue: header read" || statement == "pass: body end test" ||
                 statement == "pass: body line read"
             ? 2
             : 1;
}

// Console lines printed before the phase of a failing file call.
int PhaseLines(const Call& call) {
  if (call.file == kNewFilesListName) return 3;
  if (call.file == kSource && call.session == 1) return 4;
  if (call.file == kFreeListName) return 6;
  return 7;
}

struct Expected {
  int exit_code = 0;
  std::string console;  // before the report, when there is one
  bool report = false;
  Files files;
  std::string statement;           // the failing statement, when there is a report
  std::vector<std::string> calls;  // every call up to the failing one, or all
  bool failed = false;             // then only the console's end may follow
};

// The clean run, traced, and the same run without NOVE.TXT; with the console
// on a character device, every console statement is a call of its own.
struct Baseline {
  Files inputs = Inputs();
  std::set<std::string> devices;
  std::vector<Call> trace;
  Outcome clean;
  Outcome without_new_files;

  explicit Baseline(bool console_device) {
    if (console_device) devices.insert(std::string(kConsole));
    clean = Convert(inputs, std::nullopt, &trace, devices);
    Files plain = inputs;
    plain.erase(std::string(kNewFilesListName));
    without_new_files = Convert(plain, std::nullopt, nullptr, devices);
    without_new_files.files[std::string(kNewFilesListName)] = inputs.at(std::string(kNewFilesListName));
  }

  const Call& At(int n) const { return trace[static_cast<std::size_t>(n - 1)]; }

  // The first call of the clean run that the fault makes fail; 0 for none.
  int FirstFailing(const SweepFault& fault) const {
    for (int n = fault.first; n <= static_cast<int>(trace.size()); ++n) {
      const Call& call = At(n);
      // A lock that fails for any reason but another run's lock is no
      // failure: the output is written unlocked.
      if (call.op == "lock") {
        if (fault.mode == Mode::kThatCallOnly) return 0;
        continue;
      }
      const bool meets = fault.error != 0 || call.op == "write";
      if (fault.mode == Mode::kThatCallOnly) return meets ? n : 0;
      if (fault.mode == Mode::kDiskGone && call.file == kConsole) continue;
      if (meets) return n;
    }
    return 0;
  }

  Expected For(const SweepFault& fault) const {
    Expected want;
    const int n = FirstFailing(fault);
    if (n == 0) {
      want.console = clean.console;
      want.files = clean.files;
      want.calls = clean.log;
      return want;
    }
    const Call& call = At(n);
    want.failed = true;
    want.calls.assign(clean.log.begin(), clean.log.begin() + n);
    // A close whose hand-over failed still releases the file.
    if (call.op == "write" && call.file != kConsole && call.size < kBlock) want.calls.push_back("close " + call.file);
    if (call.op == "flush") want.calls.push_back("close " + call.file);
    const int error = fault.error != 0 ? fault.error : 101;
    if (call.log == "open NOVE.TXT") {
      if (fault.mode == Mode::kThatCallOnly) {
        // No error: the run goes on without a new-files list.
        want.console = without_new_files.console;
        want.files = without_new_files.files;
        want.calls = without_new_files.log;
        want.failed = false;
        return want;
      }
      // The disk is gone: the next opening, the source listing's, fails. A
      // console on a device has written lines 3 and 4 before, or failed at
      // line 3 when it is gone too.
      want.exit_code = error;
      want.files = call.files_before;
      const bool console_device = devices.count(std::string(kConsole)) != 0;
      if (console_device && fault.mode != Mode::kEverythingGone)
        want.calls.insert(want.calls.end(), 2, "write <stdout>");
      if (!console_device || fault.mode != Mode::kEverythingGone) want.calls.push_back("open SEZNAM.TXT");
      if (fault.mode == Mode::kEverythingGone) {
        want.console = clean.console.substr(0, call.console_before);
      } else {
        want.report = true;
        want.console = ConsoleLines(4, false);
        want.statement = "catalogue: open source";
      }
      return want;
    }
    want.exit_code = error;
    want.files = call.files_before;
    if (fault.error == 0 && call.file != kConsole) {
      want.files[call.file] += call.written.substr(0, call.size - 1);
    }
    if (fault.mode == Mode::kEverythingGone) {
      want.console = clean.console.substr(0, call.console_before);
      return want;
    }
    want.report = true;
    want.statement = Statement(call, clean, inputs);
    if (call.file == kConsole) {
      want.console = clean.console.substr(0, call.console_before);
      if (fault.error == 0) want.console += call.written.substr(0, call.size - 1);
    } else {
      want.console = ConsoleLines(PhaseLines(call));
    }
    return want;
  }
};

const Baseline& TheBaseline(bool console_device = false) {
  static const Baseline buffered(false);
  static const Baseline device(true);
  return console_device ? device : buffered;
}

// Checks one rerun against what it must do; the location of its report, if
// it made one, goes to `location`.
void CheckRerun(const Baseline& base, const Outcome& got, const Expected& want, std::string* location) {
  ASSERT_TRUE(got.exit_code.has_value()) << "the run did not end";
  EXPECT_EQ(*got.exit_code, want.exit_code);
  EXPECT_EQ(got.calls_after_exit, 0);
  std::string console = got.console;
  if (want.report) {
    ASSERT_GE(console.size(), kReportSize) << console;
    const std::string report = console.substr(console.size() - kReportSize);
    console.resize(console.size() - kReportSize);
    char number[4];
    std::snprintf(number, sizeof number, "%03d", want.exit_code);
    EXPECT_EQ(report.substr(0, 14), "Runtime error ");
    EXPECT_EQ(report.substr(14, 3), number);
    EXPECT_EQ(report.substr(17, 4), " at ");
    const std::string where = report.substr(21, 9);
    EXPECT_EQ(where.find_first_not_of("0123456789ABCDEF:"), std::string::npos) << where;
    EXPECT_EQ(where[4], ':');
    EXPECT_EQ(report.substr(30), ".\r\n");
    *location = where;
  }
  EXPECT_EQ(console, want.console);
  EXPECT_EQ(console.find("Runtime error"), std::string::npos) << "a second report";
  for (const auto& [name, data] : want.files) {
    const auto it = got.files.find(name);
    ASSERT_NE(it, got.files.end()) << name << " is gone";
    EXPECT_EQ(it->second, data) << name;
  }
  EXPECT_EQ(got.files.size(), want.files.size()) << "a file was created that should not be";
  for (const auto& [name, data] : base.inputs) {
    if (IsInput(name)) {
      EXPECT_EQ(got.files.at(name), data) << "input " << name << " changed";
    }
  }
  // The run stops at once: the calls up to the failing one, then only the
  // console's last block and the report.
  const std::size_t n = want.calls.size();
  ASSERT_GE(got.log.size(), n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(got.log[i], want.calls[i]) << "call " << i + 1;
  ASSERT_LE(got.log.size(), n + (want.failed ? 2 : 0));
  for (std::size_t i = n; i < got.log.size(); ++i) EXPECT_EQ(got.log[i], "write <stdout>");
}

TEST(FaultSweep, TheCleanRunIsRepresentative) {
  const Baseline& base = TheBaseline();
  ASSERT_EQ(base.clean.exit_code, 0);
  EXPECT_EQ(base.clean.console, ConsoleLines(9));
  EXPECT_EQ(base.clean.calls_after_exit, 0);
  // Each file the run reads or writes spans several blocks, so the sweep
  // fails reads and writes in the middle of files, not only at their ends.
  for (const std::string_view name : {kSource, kFreeListName, kNewFilesListName}) {
    EXPECT_GT(base.inputs.at(std::string(name)).size(), 2 * kBlock) << name;
  }
  for (const std::string_view name : {kComplete, kAnonymous, kNewsFileName}) {
    EXPECT_GT(base.clean.files.at(std::string(name)).size(), 2 * kBlock) << name;
  }
  EXPECT_EQ(base.without_new_files.exit_code, 0);
  EXPECT_EQ(base.without_new_files.files.at(std::string(kNewsFileName)), kStale);
  // Six libraries, three free: a pass for each, and each pass reads the
  // source listing through.
  EXPECT_EQ(std::count(base.clean.log.begin(), base.clean.log.end(), "open SEZNAM.TXT"), 7);
  EXPECT_NE(base.clean.files.at(std::string(kNewsFileName)).find("DOOM19S.ZIP"), std::string::npos);
  EXPECT_EQ(base.clean.files.at(std::string(kAnonymous)).find("UTIL"), std::string::npos);
}

TEST(FaultSweep, EveryCallFailingEndsTheRunAsTheRulesSay) {
  // For each location, the statements whose failure reported it, and back,
  // over both consoles: a console on a device fails each of its statements
  // alone, so a report at a neighbour's location shows.
  std::map<std::string, std::set<std::string>> statements_at;
  std::map<std::string, std::set<std::string>> locations_of;
  std::map<std::string, std::set<int>> calls_at;
  int reruns = 0;
  int calls = 0;
  for (const bool console_device : {false, true}) {
    const Baseline& base = TheBaseline(console_device);
    calls += static_cast<int>(base.trace.size());
    for (const Mode mode : {Mode::kThatCallOnly, Mode::kDiskGone, Mode::kEverythingGone}) {
      for (const ErrorNumber error :
           {ErrorNumber{2}, ErrorNumber{5}, ErrorNumber{101}, ErrorNumber{152}, ErrorNumber{0}}) {
        for (int k = 1; k <= static_cast<int>(base.trace.size()); ++k) {
          const SweepFault fault{k, error, mode, {}};
          const int n = base.FirstFailing(fault);
          // Covered below, on its own: the console's last block is lost after the run ended.
          if (n != 0 && IsFinalHandOver(base.At(n))) continue;
          if (error == 0 && base.At(k).op != "write") continue;  // the same run as without a fault
          // A console that takes a byte less of every block would cut the report too: not a case of its own.
          if (error == 0 && mode == Mode::kEverythingGone) continue;
          // A short write to a device is no error: covered below.
          if (error == 0 && n != 0 && base.At(n).device) continue;
          SCOPED_TRACE(testing::Message()
                       << (console_device ? "console on a device, " : "") << "call " << k << " (" << base.At(k).log
                       << ") failing with " << (error == 0 ? std::string("a short write") : std::to_string(error))
                       << ", " << ModeName(mode));
          const Expected want = base.For(fault);
          const Outcome got = Convert(base.inputs, fault, nullptr, base.devices);
          std::string location;
          CheckRerun(base, got, want, &location);
          if (testing::Test::HasFailure()) return;
          ++reruns;
          if (!want.report) continue;
          statements_at[location].insert(want.statement);
          locations_of[want.statement].insert(location);
          calls_at[location].insert(n);
        }
      }
    }
  }
  // One location, one statement: two calls that reported the same location
  // were handing over or reading for the same statement.
  for (const auto& [location, statements] : statements_at) {
    EXPECT_EQ(statements.size(), 1u) << location << " reported by " << testing::PrintToString(statements);
  }
  // And one statement, one location, whatever the error and the call.
  for (const auto& [statement, locations] : locations_of) {
    EXPECT_LE(static_cast<int>(locations.size()), StatementsNamed(statement))
        << statement << " reported " << testing::PrintToString(locations);
  }
  // The checks above had something to compare: statements in loops failed
  // at several calls, many statements failed, and so did each console line.
  const auto shared =
      std::count_if(calls_at.begin(), calls_at.end(), [](const auto& at) { return at.second.size() > 1; });
  EXPECT_GT(shared, 0);
  EXPECT_GT(locations_of.size(), 20u) << testing::PrintToString(locations_of);
  for (int line = 1; line <= 9; ++line) {
    EXPECT_EQ(locations_of.count("console line " + std::to_string(line)), 1u) << "console line " << line;
  }
  EXPECT_GT(reruns, calls);
}

TEST(FaultSweep, ShortWritesToCharacterDevicesAreNoErrors) {
  const Baseline& base = TheBaseline();
  Files files = base.inputs;
  files[std::string(kComplete)].clear();
  // Every write to the complete listing and to the console takes one byte less.
  const SweepFault fault{1, 0, Mode::kEverythingGone, {std::string(kComplete), std::string(kConsole)}};
  const Outcome got = Convert(files, fault, nullptr, {std::string(kComplete), std::string(kConsole)});
  ASSERT_EQ(got.exit_code, 0) << got.console;
  // A device gets each statement at once, here one line each, and each loses its last byte.
  auto without_line_feeds = [](std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(++at, 1);
    return text;
  };
  EXPECT_EQ(got.console, without_line_feeds(ConsoleLines(9)));
  EXPECT_EQ(got.files.at(std::string(kComplete)), without_line_feeds(base.clean.files.at(std::string(kComplete))));
  EXPECT_EQ(got.files.at(std::string(kAnonymous)), base.clean.files.at(std::string(kAnonymous)));
  EXPECT_EQ(got.files.at(std::string(kNewsFileName)), base.clean.files.at(std::string(kNewsFileName)));
  EXPECT_EQ(got.calls_after_exit, 0);
}

// The console's last block goes out when the run ends, after "Hotovo!" has
// passed its check. Losing it must not look like success.
TEST(FaultSweep, LosingTheConsolesLastBlockIsNoSuccess) {
  const Baseline& base = TheBaseline();
  const int last = static_cast<int>(base.trace.size());
  ASSERT_TRUE(IsFinalHandOver(base.At(last))) << base.At(last).log;
  const Outcome got = Convert(base.inputs, SweepFault{last, 101, Mode::kThatCallOnly, {}});
  ASSERT_TRUE(got.exit_code.has_value());
  EXPECT_EQ(*got.exit_code, 101) << "the console lost \"Hotovo!\", yet the run reported success";
  EXPECT_EQ(got.calls_after_exit, 0);
}

// The listing changed at any moment of the run: every pass compares it with
// the one the catalogue read when it opens it and when it reaches its end, so
// the run ends with 206 at the first of those after the change, with the
// outputs as far as they had got; a change after the last comparison, or
// before the catalogue read it, ends as a clean run.
TEST(FaultSweep, TheListingChangingAtAnyCallEndsTheRunAtTheNextComparison) {
  const std::string changed =
      ConsoleLines(7) + "Chyba: zdrojovy soubor se behem prevodu zmenil, cilove soubory jsou neuplne.\r\n";
  int refusals = 0;
  for (const bool console_device : {false, true}) {
    const Baseline& base = TheBaseline(console_device);
    const int calls = static_cast<int>(base.trace.size());
    int catalogue_opening = 1;
    while (base.At(catalogue_opening).log != "open SEZNAM.TXT") ++catalogue_opening;
    for (const bool rename : {false, true}) {
      for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE(testing::Message() << (console_device ? "console on a device, " : "") << "listing "
                                        << (rename ? "renamed over" : "rewritten") << " before call " << k << " ("
                                        << base.At(k).log << ")");
        // The first comparison after the change: a pass's opening compares
        // after its call, a pass's end before its closing call.
        int compared = 0;
        bool at_opening = false;
        for (int j = k; j <= calls && compared == 0 && k > catalogue_opening; ++j) {
          const Call& call = base.At(j);
          if (call.file != kSource || call.session < 2) continue;
          if (call.op == "open") compared = j, at_opening = true;
          if (call.op == "close" && j > k) compared = j;
        }
        const Outcome got = Convert(base.inputs, std::nullopt, nullptr, base.devices, {k, rename});
        ASSERT_TRUE(got.exit_code.has_value());
        EXPECT_EQ(got.calls_after_exit, 0);
        if (compared == 0) {
          EXPECT_EQ(*got.exit_code, 0);
          EXPECT_EQ(got.console, base.clean.console);
          EXPECT_EQ(got.files, base.clean.files);
          continue;
        }
        ++refusals;
        EXPECT_EQ(*got.exit_code, 206);
        EXPECT_EQ(got.console, changed);
        // The calls up to the comparison, then only the console's.
        const int made = at_opening ? compared : compared - 1;
        ASSERT_GE(got.log.size(), static_cast<std::size_t>(made));
        for (int i = 0; i < made; ++i) ASSERT_EQ(got.log[i], base.clean.log[i]) << "call " << i + 1;
        for (std::size_t i = made; i < got.log.size(); ++i) EXPECT_EQ(got.log[i], "write <stdout>");
        const Files& before = base.At(made + 1).files_before;
        for (const std::string_view output : {kComplete, kAnonymous, kNewsFileName}) {
          EXPECT_EQ(got.files.at(std::string(output)), before.at(std::string(output))) << output;
        }
        if (testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(refusals, 100);
}

// Part of the driver's contract, case by case: where a failing opening leaves
// the run. Outputs of an earlier run stand in place, so "not created" shows.
TEST(FailingOpening, LeavesTheRunWhereItFailed) {
  struct Case {
    const char* what;
    std::string_view missing;    // removed from the inputs
    std::string_view directory;  // a directory of that name instead
    std::string_view read_only;  // creating it is refused
    int exit_code;
    int console_lines;  // before the report; 9: the run ends normally
    bool new_files;
    std::vector<std::string_view> emptied;  // outputs created, still empty
  };
  const Case cases[] = {
      {"source listing missing", kSource, {}, {}, 2, 4, true, {}},
      {"source listing is a directory", kSource, kSource, {}, 5, 4, true, {}},
      {"free-library list missing", kFreeListName, {}, {}, 2, 6, true, {}},
      {"complete listing refused", {}, {}, kComplete, 5, 7, true, {}},
      {"anonymous listing refused", {}, {}, kAnonymous, 5, 7, true, {kComplete}},
      {"news file refused", {}, {}, kNewsFileName, 5, 7, true, {kComplete, kAnonymous}},
      {"new-files list missing", kNewFilesListName, {}, {}, 0, 9, false, {}},
      {"new-files list is a directory", kNewFilesListName, kNewFilesListName, {}, 0, 9, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    for (const auto& [name, data] : Inputs()) {
      if (name != c.missing) rig.fake.Add(name, data);
    }
    if (!c.directory.empty()) rig.fake.directories.insert(std::string(c.directory));
    if (!c.read_only.empty()) rig.fake.files[std::string(c.read_only)].read_only = true;
    const char* argv[] = {"TRIDICKA", "SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"};
    RunTridicka(rig, CommandLine(4, argv));
    ASSERT_EQ(rig.fake.exit_code, c.exit_code);
    const std::string lines = ConsoleLines(c.console_lines, c.new_files);
    const std::string& console = rig.fake.standard_output;
    if (c.exit_code == 0) {
      EXPECT_EQ(console, lines);
      EXPECT_EQ(rig.fake.Content(kNewsFileName), kStale);
      EXPECT_EQ(std::count(rig.fake.log.begin(), rig.fake.log.end(), "create NOVINKY.TXT"), 0);
      continue;
    }
    ASSERT_EQ(console.size(), lines.size() + kReportSize) << console;
    EXPECT_EQ(console.substr(0, lines.size()), lines);
    char report[20];
    std::snprintf(report, sizeof report, "Runtime error %03d ", c.exit_code);
    EXPECT_EQ(console.substr(lines.size(), 18), report);
    for (const std::string_view output : {kComplete, kAnonymous, kNewsFileName}) {
      const bool emptied = std::find(c.emptied.begin(), c.emptied.end(), output) != c.emptied.end();
      EXPECT_EQ(rig.fake.Content(output), emptied ? "" : kStale) << output;
    }
    EXPECT_EQ(rig.fake.calls_after_exit, 0);
  }
}

}  // namespace
}  // namespace tridicka
