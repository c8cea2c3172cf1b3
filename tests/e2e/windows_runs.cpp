// The real tridicka.exe end to end on Windows (wine in CI), where no shell
// runs the scripts: the example byte for byte, the usage stop, a missing
// file, every refusal and the same-file guard. TRIDICKA_EXE in the
// environment names another binary to run (the one unpacked from the zip).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/windows_scratch.h"

namespace {

using tridicka::Ansi;
using tridicka::ScratchFolder;

std::string Binary() {
  const char* chosen = std::getenv("TRIDICKA_EXE");
  return chosen != nullptr && *chosen != '\0' ? chosen : TRIDICKA_EXE;
}
const std::string kExamples = std::string(TRIDICKA_SOURCE) + "/examples/";
const std::string kExpected = std::string(TRIDICKA_SOURCE) + "/tests/e2e/expected/";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void Spill(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The first `n` console lines of a run; `found` tells which line 3 it prints.
std::string ConsoleLines(int n, bool found) {
  const std::vector<std::string> lines = {
      "",
      "Prevadim:",
      found ? "  - soubor NOVE.TXT nalezen, vytvarim si seznam novych souboru." : "  - soubor NOVE.TXT nenalezen.",
      "  - ze zdrojoveho souboru si vytvarim seznam vsech knihoven",
      "  - serazuji seznam knihoven podle abecedy",
      "  - vytvarim si seznam volnych knihoven ze souboru TRIDICKA.LIB",
      "  - vytvarim cilove soubory"};
  return DosLines({lines.begin(), lines.begin() + n});
}

// Where the run's standard output goes; kOthersNull and kOthersNoHandle give
// it a file but start the run without standard input and standard error
// (none at all, or a value that is no open handle); kOneLog gives standard
// error a handle of its own to the same file (as >LOG 2>&1), kErrorIntoPipe
// a pipe that the test reads once the run has ended.
enum class Console { kFile, kClosed, kPipeWithoutReader, kOthersNull, kOthersNoHandle, kOneLog, kErrorIntoPipe };

struct Outcome {
  DWORD code = 0;
  std::string out;
  std::string err;
};

class WindowsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_folder_.path().empty());
    scratch_ = scratch_folder_.path();
    folder_ = scratch_ + "\\run";
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
  }

  // Every file of the folder with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) files[found.cFileName] = Slurp(In(found.cFileName));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return files;
  }

  std::string In(const std::string& name) const { return folder_ + "\\" + name; }
  void Copy(const std::string& name) { Spill(In(name), Slurp(kExamples + name)); }
  void CopyExample() {
    for (const char* name : {"SEZNAM.TXT", "TRIDICKA.LIB", "NOVE.TXT"}) Copy(name);
  }

  // Runs the binary in the folder; standard output goes to `console` there
  // when given (appended to), else to a file of its own.
  Outcome Run(const std::vector<std::string>& arguments, const std::string& console = "",
              Console kind = Console::kFile) {
    // Appended piece by piece: GCC 12 warns of a false overlap in a + chain here.
    std::string command = "\"";
    command.append(Binary()).append("\"");
    for (const std::string& argument : arguments) command.append(" \"").append(argument).append("\"");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::string out_path = console.empty() ? scratch_ + "\\out" : In(console);
    const std::string err_path = scratch_ + "\\err";
    HANDLE out = CreateFileA(out_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             console.empty() ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = err;
    HANDLE reader = nullptr;
    if (kind == Console::kClosed) start.hStdOutput = nullptr;
    if (kind == Console::kOthersNull || kind == Console::kOthersNoHandle) {
      // A value no handle of this process has, so none of the child's either.
      HANDLE none = kind == Console::kOthersNull ? nullptr : reinterpret_cast<HANDLE>(std::uintptr_t{0x7FF0});
      start.hStdInput = start.hStdError = none;
    }
    if (kind == Console::kOneLog) {
      start.hStdError = CreateFileA(out_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    HANDLE error_reader = nullptr;
    if (kind == Console::kErrorIntoPipe && CreatePipe(&error_reader, &start.hStdError, &inherit, 0)) {
      SetHandleInformation(error_reader, HANDLE_FLAG_INHERIT, 0);
    }
    if (kind == Console::kPipeWithoutReader && CreatePipe(&reader, &start.hStdOutput, &inherit, 0)) {
      CloseHandle(reader);
    }
    PROCESS_INFORMATION process{};
    Outcome outcome;
    const BOOL started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder_.c_str(), &start, &process);
    if (start.hStdOutput != out && start.hStdOutput != nullptr) CloseHandle(start.hStdOutput);
    CloseHandle(out);
    CloseHandle(err);
    if (start.hStdError != err && start.hStdError != nullptr && kind != Console::kOthersNoHandle) {
      CloseHandle(start.hStdError);
    }
    EXPECT_TRUE(started) << command << ": error " << GetLastError();
    if (started) {
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &outcome.code);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
    outcome.out = Slurp(out_path);
    outcome.err = Slurp(err_path);
    if (error_reader != nullptr) {
      char bytes[4096];
      DWORD n = 0;
      while (ReadFile(error_reader, bytes, sizeof bytes, &n, nullptr) && n > 0) outcome.err.append(bytes, n);
      CloseHandle(error_reader);
    }
    return outcome;
  }

  ScratchFolder scratch_folder_;
  std::string scratch_;
  std::string folder_;
};

// The expected news file with `date` on its third line and this build's addresses.
std::string ExpectedNews(const std::string& date) {
  std::istringstream expected(Slurp(kExpected + "NOVINKY.TXT"));
  std::string news;
  std::string line;
  for (int n = 1; std::getline(expected, line); ++n) {
    if (n == 3) line = "predkladame Vam seznam novinek FTP Orvanixu ze dne " + date + "\r";
    if (n == 6) line = std::string(TRIDICKA_WEB_ADDRESS) + "\r";
    if (n == 7) line = std::string(TRIDICKA_FTP_ADDRESS) + "\r";
    news += line + "\n";
  }
  return news;
}

std::string Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return std::to_string(now.wDay) + ". " + std::to_string(now.wMonth) + ". " + std::to_string(now.wYear);
}

TEST_F(WindowsRun, TheExampleGivesTheExpectedFilesByteForByte) {
  CopyExample();
  const std::string before = Today();
  const Outcome run = Run({"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
  const std::string after = Today();
  EXPECT_EQ(run.code, 0U);
  EXPECT_EQ(run.out, Slurp(kExpected + "console.txt"));
  EXPECT_EQ(run.err, Slurp(kExpected + "stderr.txt"));
  for (const char* name : {"KOMPLET.TXT", "ANONYM.TXT"}) EXPECT_EQ(Slurp(In(name)), Slurp(kExpected + name)) << name;
  const std::string news = Slurp(In("NOVINKY.TXT"));
  EXPECT_TRUE(news == ExpectedNews(before) || news == ExpectedNews(after)) << news;

  // Without NOVE.TXT the listings are the same and no news file is written.
  DeleteFileA(In("NOVE.TXT").c_str());
  DeleteFileA(In("NOVINKY.TXT").c_str());
  const Outcome again = Run({"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"});
  EXPECT_EQ(again.code, 0U);
  EXPECT_EQ(again.out, Slurp(kExpected + "console_no_news.txt"));
  EXPECT_EQ(again.err, "");
  for (const char* name : {"KOMPLET.TXT", "ANONYM.TXT"}) EXPECT_EQ(Slurp(In(name)), Slurp(kExpected + name)) << name;
  EXPECT_FALSE(Exists(In("NOVINKY.TXT")));
}

TEST_F(WindowsRun, FewerThanThreeArgumentsGiveTheUsageText) {
  CopyExample();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"SEZNAM.TXT"}, {"SEZNAM.TXT", "KOMPLET.TXT"}}) {
    const Outcome run = Run(arguments);
    EXPECT_EQ(run.code, 2U) << arguments.size() << " arguments";
    EXPECT_EQ(run.out, Slurp(kExpected + "usage.txt"));
    EXPECT_EQ(run.err, "tridicka: tridicka " TRIDICKA_VERSION "; podrobny navod: README.txt ve slozce programu\n");
    EXPECT_FALSE(Exists(In("KOMPLET.TXT")));
  }
}

// A diagnostic's data as standard error shows it: the backslash doubled.
std::string Quoted(const std::string& text) {
  std::string quoted;
  for (const char c : text) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return quoted;
}

const std::string kNoOutputsYet =
    "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)\n";

// The explanation names the folder searched, the run's own current folder.
TEST_F(WindowsRun, AMissingFileEndsTheRunWithError2) {
  const struct {
    const char* missing;
    int lines;
  } cases[] = {{"CHYBI.TXT", 4}, {"TRIDICKA.LIB", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    DeleteFileA(In("TRIDICKA.LIB").c_str());
    if (std::string(c.missing) != "TRIDICKA.LIB") Copy("TRIDICKA.LIB");
    Copy("SEZNAM.TXT");
    const std::string source = std::string(c.missing) == "CHYBI.TXT" ? "CHYBI.TXT" : "SEZNAM.TXT";
    const Outcome run = Run({source, "KOMPLET.TXT", "ANONYM.TXT"});
    EXPECT_EQ(run.code, 2U);
    const std::string head = ConsoleLines(c.lines, false);
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(run.out.substr(head.size()),
                                 std::regex("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << run.out;
    EXPECT_EQ(run.err, "tridicka: " + std::string(c.missing) +
                           ": nelze otevrit pro cteni: soubor neexistuje (chyba 002)\ntridicka: " + c.missing +
                           ": hledan ve slozce " + Quoted(folder_) + ", kde neni ani v jine velikosti pismen\n" +
                           kNoOutputsYet);
    EXPECT_FALSE(Exists(In("KOMPLET.TXT")));
  }
}

// A name Windows can never create fails at its creation with its own number
// and reason, as on Linux; it is no 204.
TEST_F(WindowsRun, ANameWindowsCannotCreateFailsWithItsOwnError) {
  // A last name of 256 characters: what the host says of it (Windows
  // ERROR_FILENAME_EXCED_RANGE, 36; wine finds no such file, 2).
  const std::string long_leaf(256, 'D');
  const struct {
    std::string name;
    std::vector<unsigned> codes;
  } cases[] = {
      {"K?.TXT", {2}}, {"K*.TXT", {2}}, {"K<.TXT", {2}}, {"K>.TXT", {2}}, {"K|.TXT", {2}}, {long_leaf, {2, 36}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 8));
    CopyExample();
    DeleteFileA(In("ANONYM.TXT").c_str());
    const Outcome run = Run({"SEZNAM.TXT", c.name, "ANONYM.TXT"});
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), run.code), c.codes.end()) << run.code;
    const std::string head = ConsoleLines(7, true);
    EXPECT_EQ(run.out.substr(0, head.size()), head);
    EXPECT_EQ(run.err.rfind("tridicka: " + c.name + ": nelze vytvorit: ", 0), 0u) << run.err;
    EXPECT_FALSE(Exists(In("ANONYM.TXT")));
  }
}

// A listing whose body holds one line for each of `libraries` libraries.
std::string Listing(int libraries) {
  std::string text = "Hlavicka\r\n============\r\n";
  for (int i = 1; i <= libraries; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "F%011d L%07d  01/97   1k Popis\r\n", i, i);
    text += line;
  }
  return text;
}

std::string Lines(int count, const std::string& prefix, const std::string& suffix) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += prefix + std::to_string(i) + suffix + "\r\n";
  return text;
}

// Every refusal comes before any output exists, with its console line and
// the reason on standard error.
TEST_F(WindowsRun, EveryRefusalComesBeforeAnyOutput) {
  const std::string c_small = Ansi(L"\u010d.txt");
  const std::string c_capital = Ansi(L"\u010c.TXT");
  const std::string kOverlap = "Chyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim.";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    std::vector<std::string> arguments;
    DWORD code;
    int lines;
    bool found;
    std::string tail;
  } cases[] = {
      {"no separator line",
       {{"SEZNAM.TXT", "jen hlavicka\r\n"}},
       {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"},
       200,
       4,
       false,
       "Chyba: zdrojovy soubor nema oddelovaci radek hlavicky (============)."},
      {"256 libraries",
       {{"SEZNAM.TXT", Listing(256)}},
       {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"},
       201,
       4,
       false,
       "Chyba: zdrojovy soubor obsahuje vice nez 255 knihoven."},
      {"256 lines of TRIDICKA.LIB",
       {{"TRIDICKA.LIB", Lines(256, "", "")}},
       {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"},
       202,
       6,
       false,
       "Chyba: soubor TRIDICKA.LIB obsahuje vice nez 255 radku."},
      {"256 new files",
       {{"NOVE.TXT", Lines(256, "C:\\BBS\\GAMES\\F", ".ZIP")}},
       {"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"},
       203,
       3,
       true,
       "Chyba: soubor NOVE.TXT obsahuje vice nez 255 novych souboru."},
      {"an output that is the source listing in other letters",
       {},
       {"SEZNAM.TXT", "seznam.txt", "ANONYM.TXT"},
       204,
       7,
       false,
       kOverlap},
      {"an output that is TRIDICKA.LIB by another path",
       {},
       {"SEZNAM.TXT", "KOMPLET.TXT", ".\\tridicka.lib"},
       204,
       7,
       false,
       kOverlap},
      {"two new names that differ in case", {}, {"SEZNAM.TXT", "OUT.TXT", "out.txt"}, 204, 7, false, kOverlap},
      {"two new Czech names that differ in case",
       {},
       {"SEZNAM.TXT", c_small.empty() ? "X.TXT" : c_small, c_small.empty() ? "x.txt" : c_capital},
       204,
       7,
       false,
       kOverlap},
      {"a device as the source listing",
       {},
       {"NUL", "KOMPLET.TXT", "ANONYM.TXT"},
       205,
       4,
       false,
       "Chyba: zdrojovy soubor neni obycejny soubor, nelze ho cist opakovane."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Copy("SEZNAM.TXT");
    Copy("TRIDICKA.LIB");
    DeleteFileA(In("NOVE.TXT").c_str());
    for (const auto& [name, bytes] : c.files) Spill(In(name), bytes);
    const auto before = Snapshot();
    const Outcome run = Run(c.arguments);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, ConsoleLines(c.lines, c.found) + c.tail + "\r\n");
    EXPECT_EQ(run.err.rfind("tridicka: ", 0), 0U) << run.err;
    EXPECT_EQ(Snapshot(), before) << "a file was created or changed";
  }
}

// Standard output into a file the run reads is refused before the first
// console byte, and the file is left as it was.
TEST_F(WindowsRun, StandardOutputIntoAnInputIsRefused) {
  CopyExample();
  const Outcome run = Run({"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"}, "TRIDICKA.LIB");
  EXPECT_EQ(run.code, 204U);
  EXPECT_EQ(run.out, Slurp(kExamples + "TRIDICKA.LIB"));
  EXPECT_EQ(run.err.rfind("tridicka: standardni vystup je presmerovan do souboru TRIDICKA.LIB", 0), 0U) << run.err;
  EXPECT_FALSE(Exists(In("KOMPLET.TXT")));
  EXPECT_FALSE(Exists(In("NOVINKY.TXT")));
}

// Standard output closed, or a pipe whose reader has gone, is the error a
// POSIX host gives for it (9, 32), with its reason on standard error.
TEST_F(WindowsRun, AConsoleThatCannotBeWrittenEndsTheRunWithTheHostsNumber) {
  const struct {
    Console kind;
    DWORD code;
    std::string reason;
  } cases[] = {
      {Console::kClosed, 9, "neplatny popisovac souboru (zavreny vystup?) (chyba 009)"},
      {Console::kPipeWithoutReader, 32, "roura nema ctenare (chyba 032)"},
  };
  for (const auto& c : cases) {
    CopyExample();
    const Outcome run = Run({"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"}, "", c.kind);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, "tridicka: standardni vystup: chyba pri zapisu: " + c.reason + "\n" + kNoOutputsYet);
  }
}

// Standard output and standard error into one file: the console's lines stay
// whole, each warning after the console line of its phase.
TEST_F(WindowsRun, OneLogForBothStreamsHoldsWholeLines) {
  CopyExample();
  Spill(In("LOG.TXT"), "");
  const Outcome run = Run({"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"}, "LOG.TXT", Console::kOneLog);
  EXPECT_EQ(run.code, 0U);
  const std::string console = Slurp(kExpected + "console.txt");
  std::size_t seventh = 0;
  for (int line = 0; line < 7; ++line) seventh = console.find('\n', seventh) + 1;
  EXPECT_EQ(run.out, console.substr(0, seventh) + Slurp(kExpected + "stderr.txt") + console.substr(seventh));
  EXPECT_EQ(Slurp(In("KOMPLET.TXT")), Slurp(kExpected + "KOMPLET.TXT"));
}

// The last line after a fatal error goes to a file (above) but not into a
// pipe, where nothing tells without waiting that it has room.
TEST_F(WindowsRun, TheLastLineIsLeftOutOfAPipe) {
  Copy("SEZNAM.TXT");
  const Outcome run = Run({"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"}, "", Console::kErrorIntoPipe);
  EXPECT_EQ(run.code, 2U);
  EXPECT_EQ(run.err,
            "tridicka: TRIDICKA.LIB: nelze otevrit pro cteni: soubor neexistuje (chyba 002)\ntridicka: TRIDICKA.LIB: "
            "hledan ve slozce " +
                Quoted(folder_) + ", kde neni ani v jine velikosti pismen\n");
}

// Standard input and standard error missing at the start are closed for the
// run: it converts as always, and no file of the run takes their place.
TEST_F(WindowsRun, ClosedStandardStreamsAtTheStartLeaveTheRunAsItIs) {
  for (const Console kind : {Console::kOthersNull, Console::kOthersNoHandle}) {
    SCOPED_TRACE(kind == Console::kOthersNull ? "none" : "no open handle");
    CopyExample();
    DeleteFileA(In("NOVINKY.TXT").c_str());
    const Outcome run = Run({"SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"}, "", kind);
    EXPECT_EQ(run.code, 0U);
    EXPECT_EQ(run.out, Slurp(kExpected + "console.txt"));
    EXPECT_EQ(run.err, "");
    for (const char* name : {"KOMPLET.TXT", "ANONYM.TXT"}) EXPECT_EQ(Slurp(In(name)), Slurp(kExpected + name)) << name;
    EXPECT_TRUE(Exists(In("NOVINKY.TXT")));
  }
}

// The run keeps its tables in static storage; the image asks for 16 KiB of stack.
TEST(WindowsImage, TheProgramAsksForASmallStack) {
  const std::string image = Slurp(Binary());
  ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, image.data(), sizeof dos);
  ASSERT_LT(static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64), image.size());
  IMAGE_NT_HEADERS64 nt;
  std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
  EXPECT_EQ(nt.OptionalHeader.SizeOfStackReserve, 16384U);
}

}  // namespace
