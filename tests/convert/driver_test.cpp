/*
 * Runs the whole conversion end to end against a fake platform and checks what a user would see:
 * console bytes, exit code and file contents. A test fills a FakePlatform, usually through Inputs,
 * adds old outputs, links or faults, and hands it to RunProgram, which turns argument strings into
 * a command line. Setup has to be complete before that call, because the run is over when it
 * returns. Afterwards the test compares the fake's state with fixed texts such as kListing, and
 * uses Creates and IndexOf on its call log where the order of operations matters. Several tests
 * take a Contents snapshot first, so one comparison shows that no file changed.
 */
#include "convert/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "convert/fixtures.h"
#include "convert/news_file.h"
#include "support/fake_platform.h"

namespace tridicka {
namespace {

// An entry line: file-name field, library field, columns 23-33, description.
std::string Entry(std::string_view file, std::string_view library, std::string_view description) {
  // The literal is 11 characters long and fills columns 23 to 33 exactly, so the description
  // begins at column 34. A literal of another length would shift it.
  return SourceLine(file, library, " 120k 12/26" + std::string(description));
}

// Runs the program as "TRIDICKA args...".
void RunProgram(FakePlatform& fake, const std::vector<std::string>& args) {
  std::vector<const char*> argv{"TRIDICKA"};
  // The loop variable must stay a reference: argv borrows the characters of the strings in args,
  // and a copy would die at the end of each round and leave dangling pointers.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  // The count includes the program name but not the closing null pointer: three arguments give a
  // count of 4 and a vector of 5 elements.
  RunTridicka(fake, CommandLine(static_cast<int>(args.size() + 1), argv.data()));
}

// Compared byte for byte, so the two empty lines at the start and the one at the end belong to the
// expected output.
const std::string kUsage = DosLines({
    "",
    "",
    "Program TRIDICKA, ktery slouzi k prevodu souboru s kompletnim obsahem nasi",
    "BBS-ky do prehlednejsi podoby, pouzivejte takto:",
    "",
    "TRIDICKA ZdrojovySoubor CilovySouborKomplet CilovySouborAnonym",
    "",
    "ZdrojovySoubor je nazev souboru se seznamem knihoven stahnuty z BBS-ky.",
    "CilovySouborKomplet a CilovySouborAnonym jsou nazvy souboru, ktere se",
    " prevodem vytvori a ve kterem bude seznam knihoven BBS-ky prehledne usporadan.",
    "V souboru TRIDICKA.LIB, ktery musi byt programu k dispozici, je seznam volne",
    " pristupnych knihoven.",
    "",
    "V pripade, ze je programu k dispozici i soubor NOVE.TXT obsahujici seznam",
    " novych souboru v BBSce, vytvori se i soubor NOVINKY.TXT, ktery bude obsahovat",
    " seznam techto novych souboru i s jejich umistenim a popisy.",
    "",
});

// Kept without its line end; the overlap test adds that through DosLines.
constexpr std::string_view kOverlap =
    "Chyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim.";

// The console is `before` followed by exactly one fatal error report.
void ExpectReport(const std::string& console, const std::string& before, int error) {
  // The literal only supplies the length, which is the same for any three-digit error number.
  // Together with the prefix and suffix checks below, the exact length rules out extra text
  // between the console lines and the report.
  EXPECT_EQ(console.size(), before.size() + std::string_view("Runtime error 002 at 0000:0000.\r\n").size());
  EXPECT_EQ(console.substr(0, before.size()), before);
  EXPECT_TRUE(EndsWithFatalReport(console, error)) << console;
}

// Copies only names and bytes, so a snapshot is independent of the later run and ignores a file's
// other attributes.
std::map<std::string, std::string> Contents(const FakePlatform& fake) {
  std::map<std::string, std::string> contents;
  for (const auto& [name, file] : fake.files) contents[name] = file.data;
  return contents;
}

// Keeps the order of the log, so comparing the result with a list checks the sequence of creations
// as well as their number.
std::vector<std::string> Creates(const FakePlatform& fake) {
  std::vector<std::string> creates;
  for (const std::string& entry : fake.log) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (entry.rfind("create ", 0) == 0) creates.push_back(entry);
  }
  return creates;
}

// Gives the position of the first matching log entry, or -1 when there is none. Since -1 sorts
// before any real position, a caller comparing two positions must first rule it out.
std::ptrdiff_t IndexOf(const FakePlatform& fake, const std::string& entry) {
  const auto it = std::find(fake.log.begin(), fake.log.end(), entry);
  return it == fake.log.end() ? -1 : it - fake.log.begin();
}

const std::string kSource = DosLines({"Obsah BBS", "============", Entry("CHESS.ZIP", "GAMES", "Sachy")});
// The library name is padded to nine characters, GAMES plus four spaces, and the underline is as
// long as the padded heading.
const std::string kHeader = DosLines({"Knihovna GAMES    ", "==================", ""});
// Has to stay below kHeader: strings at namespace scope in one source file are initialized in
// order of definition, and this one reads kHeader. The two empty strings are the lines that close
// a library's section.
const std::string kListing = kHeader + DosLines({Entry("CHESS.ZIP", "GAMES", "Sachy"), "", ""});

// A run's inputs: source listing, TRIDICKA.LIB naming GAMES, and NOVE.TXT on request.
FakePlatform Inputs(bool new_files) {
  FakePlatform fake;
  fake.Add("SEZNAM.TXT", kSource);
  // Written in lower case while the listing says GAMES, so a run puts the library into the
  // anonymous listing only if names are matched without regard to case.
  fake.Add("TRIDICKA.LIB", DosLines({"games"}));
  if (new_files) fake.Add("NOVE.TXT", DosLines({"C:\\BBS\\GAMES\\CHESS.ZIP"}));
  return fake;
}

TEST(DriverUsage, FewerThanThreeArgumentsPrintUsageAndTouchNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"SEZNAM.TXT"},
      {"SEZNAM.TXT", "KOMPLET.TXT"},
      {"SEZNAM.TXT", "", "KOMPLET.TXT"},  // an empty argument is no argument
  };
  for (const auto& args : cases) {
    // The trace shows the raw argument count, so the case with the empty argument appears as 3
    // although only two of its arguments count.
    SCOPED_TRACE(args.size());
    // The inputs are complete, NOVE.TXT included, so a run that wrongly went ahead would find its
    // files and leave traces in the log.
    FakePlatform fake = Inputs(true);
    fake.Add("NOVINKY.TXT", "old news");
    const auto before = Contents(fake);
    RunProgram(fake, args);
    EXPECT_EQ(fake.standard_output, kUsage);
    // A missing input file also ends with 2, so it is the console text that tells the two endings
    // apart.
    EXPECT_EQ(fake.exit_code, 2);
    // Any number of console writes is accepted, but a single opening or creation of a file fails
    // the test.
    for (const std::string& entry : fake.log) EXPECT_EQ(entry, "write <stdout>");
    EXPECT_EQ(Contents(fake), before);
  }
}

TEST(DriverRun, ConsoleShowsNineLinesInOrder) {
  for (const bool new_files : {false, true}) {
    SCOPED_TRACE(new_files ? "with NOVE.TXT" : "without NOVE.TXT");
    FakePlatform fake = Inputs(new_files);
    RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
    EXPECT_EQ(fake.standard_output, ConsoleLines(9, new_files));
    EXPECT_EQ(fake.exit_code, 0);
    EXPECT_EQ(fake.calls_after_exit, 0);
    // GAMES is the only library and is on the free list, so both listings come out identical.
    EXPECT_EQ(fake.Content("KOMPLET.TXT"), kListing);
    EXPECT_EQ(fake.Content("ANONYM.TXT"), kListing);
    EXPECT_EQ(fake.Has("NOVINKY.TXT"), new_files);
    // Holds without NOVE.TXT too, because a failed opening is logged as well. Console lines
    // printed earlier do not show up before it, as their text is buffered and handed over later.
    EXPECT_EQ(IndexOf(fake, "open NOVE.TXT"), 0);
  }
}

TEST(DriverRun, NewsFileIsCreatedAfterBothListings) {
  FakePlatform fake = Inputs(true);
  fake.Add("NOVINKY.TXT", "old news");
  RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
  const std::vector<std::string> expected = {"create KOMPLET.TXT", "create ANONYM.TXT", "create NOVINKY.TXT"};
  // Comparing the whole list also catches a file that is created twice or one that should not be
  // created.
  EXPECT_EQ(Creates(fake), expected);
  EXPECT_EQ(fake.Content("NOVINKY.TXT").rfind("Vazeni uzivatele,\r\n", 0), 0u);
  // The old text must be gone: the news file is replaced, not appended to.
  EXPECT_EQ(fake.Content("NOVINKY.TXT").find("old news"), std::string::npos);
}

TEST(DriverRun, ArgumentsAfterTheThirdAreIgnored) {
  FakePlatform fake = Inputs(false);
  // NAVIC.TXT exists beforehand and DALSI.TXT does not, so both overwriting an extra argument's
  // file and creating one would be noticed.
  fake.Add("NAVIC.TXT", "keep");
  RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT", "NAVIC.TXT", "DALSI.TXT"});
  EXPECT_EQ(fake.standard_output, ConsoleLines(9, false));
  EXPECT_EQ(fake.exit_code, 0);
  EXPECT_EQ(fake.Content("KOMPLET.TXT"), kListing);
  EXPECT_EQ(fake.Content("ANONYM.TXT"), kListing);
  EXPECT_EQ(fake.Content("NAVIC.TXT"), "keep");
  EXPECT_FALSE(fake.Has("DALSI.TXT"));
  for (const std::string& entry : fake.log) {
    EXPECT_EQ(entry.find("NAVIC"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("DALSI"), std::string::npos) << entry;
  }
}

TEST(DriverRun, WithoutNewFilesListAnOldNewsFileStaysUnchanged) {
  FakePlatform fake = Inputs(false);
  fake.Add("NOVINKY.TXT", "old news\r\n");
  RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
  EXPECT_EQ(fake.exit_code, 0);
  EXPECT_EQ(fake.Content("NOVINKY.TXT"), "old news\r\n");
  // Unchanged content alone would not show an opening, so the log is searched for the name too.
  for (const std::string& entry : fake.log) EXPECT_EQ(entry.find("NOVINKY"), std::string::npos) << entry;
}

TEST(DriverRun, NewFilesListThatIsADirectoryCountsAsAbsent) {
  FakePlatform fake = Inputs(false);
  // A directory fails to open with a different error than a missing file, yet the run must treat
  // both as having no list.
  fake.directories.insert("NOVE.TXT");
  RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
  EXPECT_EQ(fake.standard_output, ConsoleLines(9, false));
  EXPECT_EQ(fake.exit_code, 0);
  EXPECT_FALSE(fake.Has("NOVINKY.TXT"));
  EXPECT_EQ(fake.Content("KOMPLET.TXT"), kListing);
}

TEST(DriverRun, BodyWithoutLibraryGivesEmptyListingsAndBareNewsHeader) {
  FakePlatform fake = Inputs(true);
  // The expected text prints day and month without leading zeros: month 3 and day 5 become "5.
  // 3.".
  fake.date = {2026, 3, 5, 4};
  // Replaces the fixture's listing with a body that names no library: an empty line, a
  // continuation line whose text starts at column 34, and a six-character line that ends before
  // the library field at column 14.
  fake.Add("SEZNAM.TXT",
           DosLines({"Obsah BBS", "============", "", std::string(33, ' ') + "jen pokracovani", "KRATKY"}));
  RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
  EXPECT_EQ(fake.standard_output, ConsoleLines(9, true));
  EXPECT_EQ(fake.exit_code, 0);
  EXPECT_EQ(fake.Content("KOMPLET.TXT"), "");
  EXPECT_EQ(fake.Content("ANONYM.TXT"), "");
  const NewsFile defaults{};
  // The file named in NOVE.TXT adds nothing here, since the listing has no entry to match it. The
  // addresses come from a default NewsFile, so this text follows a change of those defaults.
  EXPECT_EQ(fake.Content("NOVINKY.TXT"),
            DosLines({"Vazeni uzivatele,", "", "predkladame Vam seznam novinek FTP Orvanixu ze dne 5. 3. 2026", "",
                      "Adresa serveru:", defaults.web_address, defaults.ftp_address, ""}));
}

TEST(DriverFailure, MissingSourceListingStopsAfterLineFour) {
  for (const bool new_files : {false, true}) {
    SCOPED_TRACE(new_files ? "with NOVE.TXT" : "without NOVE.TXT");
    FakePlatform fake = Inputs(new_files);
    fake.files.erase("SEZNAM.TXT");
    fake.Add("KOMPLET.TXT", "old complete");
    RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
    // The error number 2 appears both in the report and as the exit code.
    ExpectReport(fake.standard_output, ConsoleLines(4, new_files), 2);
    EXPECT_EQ(fake.exit_code, 2);
    EXPECT_EQ(fake.calls_after_exit, 0);
    EXPECT_TRUE(Creates(fake).empty());
    EXPECT_EQ(fake.Content("KOMPLET.TXT"), "old complete");
    EXPECT_FALSE(fake.Has("ANONYM.TXT"));
    EXPECT_FALSE(fake.Has("NOVINKY.TXT"));
    if (new_files) {
      // The new-files list was read to its end and closed before.
      const std::ptrdiff_t closed = IndexOf(fake, "close NOVE.TXT");
      // Needed before the next check, because a missing close would give -1 and pass as smaller.
      EXPECT_GE(closed, 0);
      EXPECT_LT(closed, IndexOf(fake, "open SEZNAM.TXT"));
    }
  }
}

TEST(DriverFailure, MissingFreeListStopsAfterLineSixKeepingOldListings) {
  FakePlatform fake = Inputs(true);
  fake.files.erase("TRIDICKA.LIB");
  fake.Add("KOMPLET.TXT", "old complete");
  fake.Add("ANONYM.TXT", "old anonymous");
  fake.Add("NOVINKY.TXT", "old news");
  RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
  ExpectReport(fake.standard_output, ConsoleLines(6, true), 2);
  EXPECT_EQ(fake.exit_code, 2);
  // The free list is read before any output is created, so failing here costs none of the results
  // of an earlier run.
  EXPECT_TRUE(Creates(fake).empty());
  EXPECT_EQ(fake.Content("KOMPLET.TXT"), "old complete");
  EXPECT_EQ(fake.Content("ANONYM.TXT"), "old anonymous");
  EXPECT_EQ(fake.Content("NOVINKY.TXT"), "old news");
}

TEST(DriverFailure, OutputNamingAnotherFileOfTheRunStopsBeforeCreatingAnything) {
  // The last two members have default values, so a row can leave them out. In links the key is the
  // link's name and the value its target.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> links;
    std::map<std::string, std::string> files = {};
    std::vector<std::string> unresolved = {};
  };
  const Case cases[] = {
      {"complete is the source", {"SEZNAM.TXT", "SEZNAM.TXT", "ANONYM.TXT"}, {}},
      {"anonymous is the source", {"SEZNAM.TXT", "KOMPLET.TXT", "SEZNAM.TXT"}, {}},
      {"complete is TRIDICKA.LIB", {"SEZNAM.TXT", "TRIDICKA.LIB", "ANONYM.TXT"}, {}},
      {"anonymous is NOVE.TXT", {"SEZNAM.TXT", "KOMPLET.TXT", "NOVE.TXT"}, {}},
      {"complete is NOVINKY.TXT", {"SEZNAM.TXT", "NOVINKY.TXT", "ANONYM.TXT"}, {}},
      {"both outputs one name", {"SEZNAM.TXT", "VYSTUP.TXT", "VYSTUP.TXT"}, {}},
      {"link to the source", {"SEZNAM.TXT", "KOMPLET.TXT", "ALIAS.TXT"}, {{"ALIAS.TXT", "SEZNAM.TXT"}}},
      {"link to TRIDICKA.LIB", {"SEZNAM.TXT", "ALIAS.TXT", "ANONYM.TXT"}, {{"ALIAS.TXT", "TRIDICKA.LIB"}}},
      {"link to NOVE.TXT", {"SEZNAM.TXT", "ALIAS.TXT", "ANONYM.TXT"}, {{"ALIAS.TXT", "NOVE.TXT"}}},
      {"link to NOVINKY.TXT", {"SEZNAM.TXT", "KOMPLET.TXT", "ALIAS.TXT"}, {{"ALIAS.TXT", "NOVINKY.TXT"}}},
      {"link to the other output", {"SEZNAM.TXT", "KOMPLET.TXT", "ALIAS.TXT"}, {{"ALIAS.TXT", "KOMPLET.TXT"}}},
      {"source through a link", {"ALIAS.TXT", "SEZNAM.TXT", "ANONYM.TXT"}, {{"ALIAS.TXT", "SEZNAM.TXT"}}},
      // NOVINKY.TXT is an output too: never one of the inputs.
      {"NOVINKY.TXT a link to the source",
       {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"},
       {{"NOVINKY.TXT", "SEZNAM.TXT"}}},
      {"NOVINKY.TXT a link to TRIDICKA.LIB",
       {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"},
       {{"NOVINKY.TXT", "TRIDICKA.LIB"}}},
      {"NOVINKY.TXT a link to NOVE.TXT", {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"}, {{"NOVINKY.TXT", "NOVE.TXT"}}},
      {"source is NOVINKY.TXT", {"NOVINKY.TXT", "KOMPLET.TXT", "ANONYM.TXT"}, {}, {{"NOVINKY.TXT", kSource}}},
      // A name that cannot be told is not guessed at.
      {"an output that cannot be resolved", {"SEZNAM.TXT", "KOMPLET.TXT", "SMYCKA.TXT"}, {}, {}, {"SMYCKA.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake = Inputs(true);
    fake.Add("NOVINKY.TXT", "old news");
    fake.Add("KOMPLET.TXT", "old complete");
    fake.links.insert(c.links.begin(), c.links.end());
    // Must follow the "old news" line above: the case that uses NOVINKY.TXT as its source needs
    // kSource to replace that text.
    for (const auto& [name, data] : c.files) fake.Add(name, data);
    fake.unresolved.insert(c.unresolved.begin(), c.unresolved.end());
    // Taken after the case's own files are in place, otherwise the comparison after the run would
    // report the setup as a change.
    const auto before = Contents(fake);
    RunProgram(fake, c.args);
    // The refusal comes after line seven, when the inputs have been read but no output has been
    // created, and prints its own message instead of a runtime error report.
    EXPECT_EQ(fake.standard_output, ConsoleLines(7, true) + DosLines({kOverlap}));
    EXPECT_EQ(fake.exit_code, 204);
    EXPECT_TRUE(Creates(fake).empty());
    EXPECT_EQ(Contents(fake), before);
    EXPECT_TRUE(fake.standard_error.starts_with("tridicka: ")) << fake.standard_error;
  }
}

// Standard output redirected into a file of the run would put the console's
// bytes into it: refused before the first console byte.
TEST(DriverFailure, StandardOutputIntoAFileOfTheRunIsRefusedBeforeAnyConsoleText) {
  const char* const names[] = {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT", "TRIDICKA.LIB", "NOVE.TXT", "NOVINKY.TXT"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    FakePlatform fake = Inputs(true);
    // Inputs lacks the two listings and the news file, so these get an empty file to redirect
    // into. The condition keeps the content of those already there.
    if (!fake.Has(name)) fake.Add(name, "");
    fake.standard_output_file = name;
    const auto before = Contents(fake);
    RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
    EXPECT_EQ(fake.exit_code, 204);
    EXPECT_EQ(fake.standard_output, "");
    // Not even NOVE.TXT has been opened, which is otherwise the first call of a run. The
    // diagnostic on standard error does not appear in this log.
    EXPECT_TRUE(fake.log.empty());
    EXPECT_EQ(Contents(fake), before);
    EXPECT_NE(fake.standard_error.find(name), std::string::npos) << fake.standard_error;
  }
}

TEST(DriverRun, StandardOutputIntoAnotherFileIsNoOverlap) {
  struct Case {
    const char* file;
    bool new_files;
  };
  // NOVINKY.TXT is no file of a run without NOVE.TXT.
  for (const Case c : {Case{"PROTOKOL.TXT", true}, Case{"NOVINKY.TXT", false}}) {
    SCOPED_TRACE(c.file);
    FakePlatform fake = Inputs(c.new_files);
    fake.Add(c.file, "");
    // The same redirection into NOVINKY.TXT is refused when NOVE.TXT exists, because the run would
    // then create that file itself.
    fake.standard_output_file = c.file;
    RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
    EXPECT_EQ(fake.exit_code, 0);
    EXPECT_EQ(fake.standard_output, ConsoleLines(9, c.new_files));
    EXPECT_EQ(fake.standard_error, "");
  }
}

// Every pass reads the source listing again from its start: a pipe or a
// device would give its text to the first reading only.
TEST(DriverFailure, SourceListingThatIsNoOrdinaryFileStopsBeforeAnyOutput) {
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "a device" : "a pipe");
    FakePlatform fake = Inputs(true);
    (device ? fake.files["SEZNAM.TXT"].device : fake.files["SEZNAM.TXT"].pipe) = true;
    RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
    EXPECT_EQ(fake.exit_code, 205);
    EXPECT_EQ(
        fake.standard_output,
        ConsoleLines(4, true) + DosLines({"Chyba: zdrojovy soubor neni obycejny soubor, nelze ho cist opakovane."}));
    EXPECT_TRUE(Creates(fake).empty());
    // The refusal has to come before the first read, since reading from a pipe would already use
    // up its text.
    EXPECT_EQ(std::count(fake.log.begin(), fake.log.end(), "read SEZNAM.TXT"), 0);
  }
}

TEST(DriverFailure, InterruptDuringTheNewFilesOpeningEndsBeforeItsConsoleLine) {
  for (const bool new_files : {false, true}) {
    SCOPED_TRACE(new_files ? "with NOVE.TXT" : "without NOVE.TXT");
    FakePlatform fake = Inputs(new_files);
    // Call 1 is the opening of NOVE.TXT, whether or not the file exists.
    fake.interrupt_at_call = 1;
    RunProgram(fake, {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
    EXPECT_EQ(fake.exit_code, 255);
    // The third line tells how that opening went, so an interrupted run must stop after two.
    EXPECT_EQ(fake.standard_output, ConsoleLines(2));
    // The single write hands over the two buffered lines; no other file is touched after the
    // interrupt.
    EXPECT_EQ(fake.log, std::vector<std::string>({"open NOVE.TXT", "write <stdout>"}));
  }
}

TEST(DriverRun, NewsFileNameIsAFreeOutputNameWithoutNewFilesList) {
  FakePlatform fake = Inputs(false);
  // With NOVE.TXT present the same arguments are refused with 204, because NOVINKY.TXT is then an
  // output of the run's own.
  RunProgram(fake, {"SEZNAM.TXT", "NOVINKY.TXT", "ANONYM.TXT"});
  EXPECT_EQ(fake.standard_output, ConsoleLines(9, false));
  EXPECT_EQ(fake.exit_code, 0);
  EXPECT_EQ(fake.Content("NOVINKY.TXT"), kListing);
}

}  // namespace
}  // namespace tridicka
