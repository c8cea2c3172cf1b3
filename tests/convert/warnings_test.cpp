// What standard error tells a whole run about its inputs: a warning for every
// loss that the rules make silently, at most ten of a kind, and the refusal of
// a listing that this program wrote. Outputs and console stay as specified.
#include "convert/warnings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/driver.h"
#include "convert/fixtures.h"
#include "convert/refusals.h"
#include "support/fake_platform.h"

namespace tridicka {
namespace {

void RunProgram(FakePlatform& fake, int argc = 4) {
  const char* argv[] = {"TRIDICKA", "SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT", nullptr};
  RunTridicka(fake, CommandLine(argc, argv));
}

const std::string kHeader = "Seznam\r\n============\r\n";
const std::string kGames = SourceLine("DOOM.ZIP", "GAMES", "01/97  2M Doom");
const std::string kUtil = SourceLine("ARJ.EXE", "UTIL", "01/97  1k Arj");

struct WarnedRun {
  const char* what;
  std::string source;
  std::string free_list;
  std::optional<std::string> new_files;
  std::vector<std::string> warnings;  // standard error, line by line, "tridicka: " left out
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "tridicka: " + line + "\n";
  return text;
}

std::string LineFeeds(std::string_view name, int count, int line) {
  return "varovani: " + std::string(name) + ": " + std::to_string(count) +
         "x samotny znak LF spojil radky (konce radku z Linuxu?), poprve v radku " + std::to_string(line) +
         "; spojene radky se ctou jako jeden a zkracuji na 255 znaku; prevedte soubor: unix2dos " + std::string(name);
}

std::string UnusedNames(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "NIKDE" + std::to_string(i) + "\r\n";
  return text;
}

TEST(WarningsTest, EverySilentLossIsToldAndTheRunGoesOnAsSpecified) {
  const std::string games_lib = "GAMES\r\n";
  const WarnedRun runs[] = {
      {"clean inputs", kHeader + kGames + "\r\n" + kUtil + "\r\n", games_lib, std::nullopt, {}},
      {"the listing's second half with LF ends",
       kHeader + kGames + "\r\n" + kUtil + "\n" + kUtil + "\n" + kGames + "\r\n",
       games_lib,
       std::nullopt,
       {LineFeeds("SEZNAM.TXT", 2, 4)}},
      {"a trailing LF after the last CR LF", kHeader + kGames + "\r\n\n", games_lib, std::nullopt, {}},
      {"an empty TRIDICKA.LIB",
       kHeader + kGames + "\r\n",
       "",
       std::nullopt,
       {"varovani: TRIDICKA.LIB je prazdny: zadna knihovna neni volna a anonymni seznam je prazdny"}},
      {"a TRIDICKA.LIB that frees no library",
       kHeader + kGames + "\r\n",
       "\r\n  GAMES\r\n",
       std::nullopt,
       {"varovani: TRIDICKA.LIB, radek 2: knihovna '  GAMES' neni ve zdrojovem souboru",
        "varovani: TRIDICKA.LIB neuvolnuje zadnou knihovnu zdrojoveho souboru: anonymni seznam je prazdny"}},
      {"ten lines that free nothing are told", kHeader + kGames + "\r\n", games_lib + UnusedNames(10), std::nullopt,
       [] {
         std::vector<std::string> lines;
         for (int i = 1; i <= 10; ++i) {
           lines.push_back("varovani: TRIDICKA.LIB, radek " + std::to_string(i + 1) + ": knihovna 'NIKDE" +
                           std::to_string(i) + "' neni ve zdrojovem souboru");
         }
         return lines;
       }()},
      {"the rest in one line", kHeader + kGames + "\r\n", games_lib + UnusedNames(13), std::nullopt,
       [] {
         std::vector<std::string> lines;
         for (int i = 1; i <= 10; ++i) {
           lines.push_back("varovani: TRIDICKA.LIB, radek " + std::to_string(i + 1) + ": knihovna 'NIKDE" +
                           std::to_string(i) + "' neni ve zdrojovem souboru");
         }
         lines.push_back(
             "varovani: dalsich 3 varovani tohoto druhu neuvedeno (radky TRIDICKA.LIB, ktere neuvolnuji zadnou "
             "knihovnu)");
         return lines;
       }()},
      {"ten missing new files, each listed twice, are each told once", kHeader + kGames + "\r\n", games_lib,
       [] {
         std::string list;
         for (int pass = 0; pass < 2; ++pass) {
           for (int i = 1; i <= 10; ++i) list += "C:\\BBS\\GAMES\\CHYBI" + std::to_string(i) + ".ZIP\r\n";
         }
         return list;
       }(),
       [] {
         std::vector<std::string> lines;
         for (int i = 1; i <= 10; ++i) {
           lines.push_back("varovani: NOVE.TXT: soubor GAMES\\CHYBI" + std::to_string(i) +
                           ".ZIP neni ve zdrojovem souboru pod svou knihovnou");
         }
         return lines;
       }()},
      {"NOVE.TXT lines that give no entry",
       kHeader + kGames + "\r\n",
       games_lib,
       DosLines({R"(C:\BBS\GAMES\DOOM.ZIP)", "", "C:/BBS/GAMES/DOOM.ZIP", "/srv/ftp/games/doom.zip", "DOOM.ZIP",
                 R"(C:\DOOM.ZIP)", R"(C:\BBS\GAMES\00-INDEX.TXT)", "ESC\x1b[2J"}),
       {"varovani: NOVE.TXT, radek 3: 'C:/BBS/GAMES/DOOM.ZIP' neurcuje zadny novy soubor: slozky oddeluje zpetne "
        "lomitko, ne '/'",
        "varovani: NOVE.TXT, radek 4: '/srv/ftp/games/doom.zip' neurcuje zadny novy soubor: slozky oddeluje zpetne "
        "lomitko, ne '/'",
        R"(varovani: NOVE.TXT, radek 5: 'DOOM.ZIP' neurcuje zadny novy soubor: chybi slozka knihovny (cekam celou cestu, napr. C:\BBS\GAMES\HRA.ZIP))",
        R"(varovani: NOVE.TXT, radek 6: 'C:\\DOOM.ZIP' neurcuje zadny novy soubor: chybi slozka knihovny (cekam celou cestu, napr. C:\BBS\GAMES\HRA.ZIP))",
        R"(varovani: NOVE.TXT, radek 8: 'ESC\x1B[2J' neurcuje zadny novy soubor: chybi slozka knihovny (cekam celou cestu, napr. C:\BBS\GAMES\HRA.ZIP))"}},
  };
  for (const WarnedRun& run : runs) {
    SCOPED_TRACE(run.what);
    FakePlatform fake;
    fake.Add("SEZNAM.TXT", run.source);
    fake.Add("TRIDICKA.LIB", run.free_list);
    if (run.new_files) fake.Add("NOVE.TXT", *run.new_files);
    RunProgram(fake);
    EXPECT_EQ(fake.exit_code, 0);
    EXPECT_EQ(fake.standard_output, ConsoleLines(9, run.new_files.has_value()));
    EXPECT_EQ(fake.standard_error, Joined(run.warnings));
  }
}

// A NOVE.TXT in other letter case is not the list (names are used exactly),
// but the run says where it looked and what it found.
TEST(WarningsTest, AListOfNewFilesInOtherLetterCaseIsToldWithTheFolder) {
  FakePlatform fake;
  fake.Add("SEZNAM.TXT", kHeader + kGames + "\r\n");
  fake.Add("TRIDICKA.LIB", "GAMES\r\n");
  fake.Add("nove.txt", "C:\\BBS\\GAMES\\DOOM.ZIP\r\n");
  fake.Add("Nove.Txt", "");
  RunProgram(fake);
  EXPECT_EQ(fake.exit_code, 0);
  EXPECT_EQ(fake.standard_output, ConsoleLines(9, false));
  EXPECT_EQ(fake.standard_error,
            "tridicka: varovani: NOVE.TXT: nenalezen ve slozce /srv/bbs, ale je tam Nove.Txt, nove.txt (lisi se jen "
            "velikosti pismen); prejmenujte ho na NOVE.TXT\n");
  EXPECT_EQ(fake.calls_after_exit, 0);
}

// The usage text stays as it is on standard output; standard error adds
// where to read more.
TEST(WarningsTest, UsageAddsTheVersionAndTheManualOnStandardError) {
  FakePlatform fake;
  RunProgram(fake, 2);
  EXPECT_EQ(fake.exit_code, kExitUsage);
  EXPECT_EQ(fake.standard_error.rfind("tridicka: tridicka ", 0), 0u) << fake.standard_error;
  EXPECT_NE(fake.standard_error.find("; podrobny navod: " TRIDICKA_MANUAL "\n"), std::string::npos)
      << fake.standard_error;
  for (const std::string& call : fake.log) EXPECT_EQ(call, "write <stdout>");
}

// A listing of this program's own shape given as the source (the arguments
// swapped after an earlier run) is refused before any output exists.
TEST(OwnListingTest, AListingThisProgramWroteIsRefusedAsTheSource) {
  const std::string underline(18, '=');
  const struct {
    const char* what;
    std::string first;
    std::string second;
    bool refused;
  } cases[] = {
      {"a complete listing", "Knihovna GAMES    ", underline, true},
      {"a one-letter library", "Knihovna G", underline, true},
      {"a nine-byte name of blanks", "Knihovna          ", underline, true},
      {"no name", "Knihovna ", underline, false},
      {"a name of ten bytes", "Knihovna GAMESGAMES", underline, false},
      {"a longer underline", "Knihovna GAMES    ", underline + "=", false},
      {"an underline with text after it", "Knihovna GAMES    ", underline + " ", false},
      {"another heading word", "knihovna GAMES    ", underline, false},
      {"a BBS header", "Orvanix BBS", underline, false},
      {"the underline on line 3", "Knihovna BBS", "Seznam souboru\r\n" + underline, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.Add("SEZNAM.TXT", DosLines({c.first, c.second, "", kGames}));
    fake.Add("TRIDICKA.LIB", "GAMES\r\n");
    RunProgram(fake);
    if (!c.refused) {
      EXPECT_EQ(fake.exit_code, 0);
      continue;
    }
    EXPECT_EQ(fake.exit_code, kExitOwnListing);
    EXPECT_EQ(
        fake.standard_output,
        ConsoleLines(4, false) + "Chyba: zdrojovy soubor je seznam vytvoreny timto programem, nic nevytvarim.\r\n");
    EXPECT_EQ(fake.standard_error,
              "tridicka: SEZNAM.TXT: vypada jako seznam, ktery vytvoril tento program (radek 1 'Knihovna ...', "
              "radek 2 osmnact '='); argumenty jsou nejspis prehozene, poradi je ZdrojovySoubor "
              "CilovySouborKomplet CilovySouborAnonym\n");
    EXPECT_FALSE(fake.Has("KOMPLET.TXT"));
    EXPECT_FALSE(fake.Has("ANONYM.TXT"));
  }
}

// In a log that holds both streams (2>&1), every line is whole and each
// warning follows the console line of the phase that reads its file.
TEST(SharedLogRunTest, WarningsStandAfterTheirPhaseLineInWholeLines) {
  FakePlatform fake;
  fake.error_shares_output = true;
  fake.Add("SEZNAM.TXT", kHeader + kGames + "\r\n" + kUtil + "\n" + kUtil + "\r\n");
  fake.Add("TRIDICKA.LIB", "GAMES\r\nHRY\r\n");
  fake.Add("NOVE.TXT", "DOOM.ZIP\r\nC:\\BBS\\GAMES\\CHYBI.ZIP\r\n");
  RunProgram(fake);
  EXPECT_EQ(fake.exit_code, 0);
  const std::string console = ConsoleLines(9, true);
  const auto after = [&](int lines) { return ConsoleLines(lines, true).substr(ConsoleLines(lines - 1, true).size()); };
  EXPECT_EQ(fake.standard_output,
            ConsoleLines(3, true) +
                "tridicka: varovani: NOVE.TXT, radek 1: 'DOOM.ZIP' neurcuje zadny novy soubor: chybi slozka knihovny "
                "(cekam celou cestu, napr. C:\\BBS\\GAMES\\HRA.ZIP)\n" +
                after(4) + "tridicka: " + LineFeeds("SEZNAM.TXT", 1, 4) + "\n" + after(5) + after(6) +
                "tridicka: varovani: TRIDICKA.LIB, radek 2: knihovna 'HRY' neni ve zdrojovem souboru\n" + after(7) +
                "tridicka: varovani: NOVE.TXT: soubor GAMES\\CHYBI.ZIP neni ve zdrojovem souboru pod svou "
                "knihovnou\n" +
                after(8) + after(9));
  EXPECT_EQ(fake.Content("KOMPLET.TXT").find("tridicka"), std::string::npos);
}

// An interrupt during the passes leaves the line that names what is unfinished.
TEST(SharedLogRunTest, AnInterruptedRunNamesItsUnfinishedOutputs) {
  FakePlatform fake;
  fake.Add("SEZNAM.TXT", kHeader + kGames + "\r\n" + kUtil + "\r\n");
  fake.Add("TRIDICKA.LIB", "GAMES\r\n");
  fake.Add("NOVE.TXT", "C:\\BBS\\GAMES\\DOOM.ZIP\r\n");
  RunProgram(fake);
  ASSERT_EQ(fake.exit_code, 0);
  int read_in_pass = 0;
  for (std::size_t i = 0; i < fake.log.size() && read_in_pass == 0; ++i) {
    if (fake.log[i] == "create NOVINKY.TXT") read_in_pass = static_cast<int>(i) + 3;
  }
  FakePlatform interrupted;
  interrupted.files = {{"SEZNAM.TXT", fake.files["SEZNAM.TXT"]},
                       {"TRIDICKA.LIB", fake.files["TRIDICKA.LIB"]},
                       {"NOVE.TXT", fake.files["NOVE.TXT"]}};
  interrupted.interrupt_at_call = read_in_pass;
  RunProgram(interrupted);
  EXPECT_EQ(interrupted.exit_code, kExitInterrupted);
  EXPECT_EQ(interrupted.standard_error,
            "tridicka: beh prerusen; nedokoncene vystupy: KOMPLET.TXT, ANONYM.TXT, NOVINKY.TXT\n");
}

}  // namespace
}  // namespace tridicka
