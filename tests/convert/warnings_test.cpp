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

// `argc` decides how many of these names the run sees: 4 gives the source and two targets, 8 adds
// four surplus names, and 2 leaves the source alone, which brings up the usage text.
void RunProgram(FakePlatform& fake, int argc = 4, const char* source = "SEZNAM.TXT") {
  const char* argv[] = {"TRIDICKA", source, "KOMPLET.TXT", "ANONYM.TXT", "NAVIC.TXT", "DVA", "TRI", "CTYRI", nullptr};
  RunTridicka(fake, CommandLine(argc, argv));
}

const std::string kHeader = "Seznam\r\n============\r\n";
const std::string kGames = SourceLine("DOOM.ZIP", "GAMES", "01/97  2M Doom");
const std::string kUtil = SourceLine("ARJ.EXE", "UTIL", "01/97  1k Arj");

// A file beside the ones a run names, with its modification time.
struct OtherFile {
  std::string name;
  std::string data;
  // The cases use 1 for a file newer than its namesake in the current folder and -1 for an older
  // one.
  std::int64_t modified = 0;
  std::string link_to = {};  // set: `name` is a link to that file instead
};

struct WarnedRun {
  const char* what;
  std::string source;
  std::string free_list;
  // nullopt means that NOVE.TXT does not exist, an empty string that it exists without content.
  // The console text differs between the two, and so does the warning about a NOVE.TXT beside the
  // listing.
  std::optional<std::string> new_files;
  std::vector<std::string> warnings;  // standard error, line by line, "tridicka: " left out
};

// A run with more arguments, or with the listing in another folder beside
// files of its own.
struct PlacedRun {
  WarnedRun run;
  // Counts the program name too, so 4 stands for three arguments and 8 for seven.
  int argc;
  const char* source_name;
  std::vector<OtherFile> others;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // Standard error ends its lines with a bare LF, unlike the CR LF of the listings. An empty list
  // gives an empty text, so a case without warnings demands silence.
  for (const std::string& line : lines) text += "tridicka: " + line + "\n";
  return text;
}

std::string LineFeeds(std::string_view name, int count, int line) {
  return "varovani [lf]: " + std::string(name) + ": " + std::to_string(count) +
         "x samotny znak LF spojil radky (konce radku z Linuxu?), poprve v radku " + std::to_string(line) +
         "; spojene radky se ctou jako jeden a zkracuji na 255 znaku; prevedte soubor: unix2dos " + std::string(name);
}

// The lines of a listing that the listings do not hold: `count`, the first
// at line `line`, shown as `shown`.
std::string Unheld(int count, int line, std::string_view shown) {
  // `shown` is the escaped form of the first such line, in which a byte like C5 appears as \xC5.
  // Callers pass raw strings so that the backslashes survive.
  return "varovani [nezarazene]: SEZNAM.TXT: " + std::to_string(count) +
         "x radek, ktery neni v zadne knihovne seznamu (sloupce 14 az 22 nenesou knihovnu a radek nepokracuje "
         "zaznam), poprve v radku " +
         std::to_string(line) + ": '" + std::string(shown) + "'";
}

std::string Utf8(int count, int line) {
  // `count` is in lines, not letters: a line with two two-byte letters adds one.
  return "varovani [utf8]: SEZNAM.TXT: " + std::to_string(count) + "x radek se znaky UTF-8, poprve v radku " +
         std::to_string(line) +
         "; sloupce se pocitaji v bajtech a vicebajtove znaky posunou knihovnu; prevedte soubor do CP852: iconv -f "
         "UTF-8 -t CP852 SEZNAM.TXT";
}

std::string ByteOrderMark(std::string_view name) {
  // The doubled backslashes become single ones in the message, because the sed command has to
  // reach the user with the bytes spelled out as \xEF\xBB\xBF.
  return "varovani [bom]: " + std::string(name) +
         ": zacina znackou poradi bajtu UTF-8 (BOM, bajty EF BB BF), ktera se cte jako text prvniho radku; ulozte "
         "soubor bez ni a v CP852, napr. sed -i '1s/^\\xEF\\xBB\\xBF//' " +
         std::string(name);
}

std::string Beside(std::string_view name, std::string_view what) {
  // `what` brings its own leading colon. The folder at the end is fixed, so this helper fits a
  // listing given as bbs/SEZNAM.TXT while the current folder is /srv/bbs.
  return "varovani [slozka]: " + std::string(name) + std::string(what) +
         "; pevne nazvy se ctou jen z aktualni slozky: spustte program ve slozce /srv/bbs/bbs";
}

// What the mark spoils depends on the file. In TRIDICKA.LIB it turns the first name into one that
// matches no library; in the listing it lands on the header line; in NOVE.TXT it sits before the
// drive letter, where neither library nor file name is touched.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// A name of eight letters in UTF-8: two of them take two bytes each, so its
// library stands two columns to the right.
const std::string kUtf8Name =
    "\xC5\xBD\xC3\x81"
    "BY.ZIP";
// Ten bytes of name and five blanks put GAMES at column 16. Columns 14 to 22 then begin with two
// blanks and the line belongs to no library. This definition must stay below kUtf8Name, because
// such objects in one file are initialised in order of definition.
const std::string kUtf8Line = kUtf8Name + "     GAMES    01/97  1k Zaby";
// Ten bytes of name and four blanks put GAMES at column 15, so the library columns read ' GAMES
// '. A single leading blank still makes a library, with a section of its own. The literal is split
// after \xA0 because a hex escape swallows the hex digits that follow it, and the A and C of ACHY
// are such digits.
const std::string kShiftedLine =
    "\xC5\xA0"
    "ACHY.ZIP"
    "    GAMES    01/97  1k Sachy";
// 77 characters, of which 69 are the directory part.
const std::string kLongPath = R"(C:\BBS\)" + std::string(55, 'D') + R"(\GAMES\DOOM.ZIP)";

std::string UnusedNames(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "NIKDE" + std::to_string(i) + "\r\n";
  return text;
}

// Each warning alone on standard error; the console and the exit code as
// without it.
void ExpectWarned(const PlacedRun& placed) {
  const WarnedRun& run = placed.run;
  SCOPED_TRACE(run.what);
  FakePlatform fake;
  fake.Add(placed.source_name, run.source);
  fake.Add("TRIDICKA.LIB", run.free_list);
  if (run.new_files) fake.Add("NOVE.TXT", *run.new_files);
  for (const OtherFile& other : placed.others) {
    if (!other.link_to.empty()) {
      // A link has no data of its own. Going on to Add would put an ordinary file under the same
      // name.
      fake.links[other.name] = other.link_to;
      continue;
    }
    fake.Add(other.name, other.data);
    // The time is set after Add, so that it applies to the file just put in.
    fake.files[other.name].modified = other.modified;
  }
  RunProgram(fake, placed.argc, placed.source_name);
  EXPECT_EQ(fake.exit_code, 0);
  EXPECT_EQ(fake.standard_output, ConsoleLines(9, run.new_files.has_value()));
  // Comparing the whole text fixes the order of the warnings and rejects extra ones, so a case
  // must list whatever its input raises.
  EXPECT_EQ(fake.standard_error, Joined(run.warnings));
}

// Knock-on warnings belong to a case too: a byte-order mark in TRIDICKA.LIB also makes its first
// library unknown, which in turn leaves the anonymous listing empty.
TEST(WarningsTest, EverySilentLossIsToldAndTheRunGoesOnAsSpecified) {
  // This list frees GAMES, the library of kGames, and so keeps the warning about an empty
  // anonymous listing out of cases that test something else.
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
       {"varovani [prazdny-anonym]: TRIDICKA.LIB je prazdny: zadna knihovna neni volna a anonymni seznam je prazdny"}},
      {"a TRIDICKA.LIB that frees no library",
       kHeader + kGames + "\r\n",
       "\r\n  GAMES\r\n",
       std::nullopt,
       {"varovani [lib-radek]: TRIDICKA.LIB, radek 2: knihovna '  GAMES' neni ve zdrojovem souboru",
        "varovani [prazdny-anonym]: TRIDICKA.LIB neuvolnuje zadnou knihovnu zdrojoveho souboru: anonymni seznam je "
        "prazdny"}},
      {"ten lines that free nothing are told", kHeader + kGames + "\r\n", games_lib + UnusedNames(10), std::nullopt,
       [] {
         // Ten warnings of a kind are still told one by one, so ten unused names bring no closing
         // summary.
         std::vector<std::string> lines;
         for (int i = 1; i <= 10; ++i) {
           lines.push_back("varovani [lib-radek]: TRIDICKA.LIB, radek " + std::to_string(i + 1) + ": knihovna 'NIKDE" +
                           std::to_string(i) + "' neni ve zdrojovem souboru");
         }
         return lines;
       }()},
      {"the rest in one line", kHeader + kGames + "\r\n", games_lib + UnusedNames(13), std::nullopt,
       [] {
         std::vector<std::string> lines;
         for (int i = 1; i <= 10; ++i) {
           lines.push_back("varovani [lib-radek]: TRIDICKA.LIB, radek " + std::to_string(i + 1) + ": knihovna 'NIKDE" +
                           std::to_string(i) + "' neni ve zdrojovem souboru");
         }
         // Of 13 unused names ten are told in full; the summary stands for the other 13 - 10 = 3
         // and describes the kind of line without naming them.
         lines.push_back(
             "varovani [lib-radek]: dalsich 3 varovani tohoto druhu neuvedeno (radky TRIDICKA.LIB, ktere neuvolnuji "
             "zadnou "
             "knihovnu)");
         return lines;
       }()},
      {"ten missing new files, each listed twice, are each told once", kHeader + kGames + "\r\n", games_lib,
       [] {
         // Two passes give 20 lines, in which file number i stands on lines i and i + 10.
         std::string list;
         for (int pass = 0; pass < 2; ++pass) {
           for (int i = 1; i <= 10; ++i) list += "C:\\BBS\\GAMES\\CHYBI" + std::to_string(i) + ".ZIP\r\n";
         }
         return list;
       }(),
       [] {
         // The warning gives the first of the two lines. If repeats counted as warnings of their
         // own, the limit of ten would be passed and a summary line would follow.
         std::vector<std::string> lines;
         for (int i = 1; i <= 10; ++i) {
           lines.push_back("varovani [nove-chybi]: NOVE.TXT, radek " + std::to_string(i) + ": soubor GAMES\\CHYBI" +
                           std::to_string(i) + ".ZIP neni ve zdrojovem souboru pod svou knihovnou");
         }
         return lines;
       }()},
      {"NOVE.TXT lines that give no entry",
       kHeader + kGames + "\r\n",
       games_lib,
       DosLines({R"(C:\BBS\GAMES\DOOM.ZIP)", "", "C:/BBS/GAMES/DOOM.ZIP", "/srv/ftp/games/doom.zip", "DOOM.ZIP",
                 R"(C:\DOOM.ZIP)", R"(C:\BBS\GAMES\00-INDEX.TXT)", "ESC\x1b[2J"}),
       {"varovani [nove-radek]: NOVE.TXT, radek 3: 'C:/BBS/GAMES/DOOM.ZIP' neurcuje zadny novy soubor: slozky oddeluje "
        "zpetne "
        "lomitko, ne '/'",
        "varovani [nove-radek]: NOVE.TXT, radek 4: '/srv/ftp/games/doom.zip' neurcuje zadny novy soubor: slozky "
        "oddeluje zpetne "
        "lomitko, ne '/'",
        R"(varovani [nove-radek]: NOVE.TXT, radek 5: 'DOOM.ZIP' neurcuje zadny novy soubor: chybi slozka knihovny (cekam celou cestu, napr. C:\BBS\GAMES\HRA.ZIP))",
        R"(varovani [nove-radek]: NOVE.TXT, radek 6: 'C:\\DOOM.ZIP' neurcuje zadny novy soubor: chybi slozka knihovny (cekam celou cestu, napr. C:\BBS\GAMES\HRA.ZIP))",
        R"(varovani [nove-radek]: NOVE.TXT, radek 8: 'ESC\x1B[2J' neurcuje zadny novy soubor: chybi slozka knihovny (cekam celou cestu, napr. C:\BBS\GAMES\HRA.ZIP))"}},
      {"a listing cut inside its last line",
       kHeader + kGames + "\r\n" + kUtil,
       games_lib,
       std::nullopt,
       {"varovani [konec]: SEZNAM.TXT: konci uprostred radku (bez CR LF a bez znaku konce souboru); export mozna "
        "neni uplny (zapisuje se jeste?), posledni radek se cte, jak je"}},
      {"a listing ended by CR alone", kHeader + kGames + "\r\n" + kUtil + "\r", games_lib, std::nullopt, {}},
      {"a listing ended by the end-of-file mark",
       kHeader + kGames + "\r\n" + kUtil + "\x1A",
       games_lib,
       std::nullopt,
       {}},
      {"lines no section holds, counted once; empty, blank and continued lines not",
       kHeader + kGames + "\r\n" + ContinuationLine("dal") + "\r\n\r\n   \r\nKRATKY\r\n" + ContinuationLine("osirely") +
           "\r\n" + kUtil + "\r\n",
       games_lib,
       std::nullopt,
       {Unheld(2, 7, "KRATKY")}},
      {"UTF-8 names shift the library out of its columns",
       kHeader + kGames + "\r\n" + kUtf8Line + "\r\n" + kUtf8Line + "\r\n",
       games_lib,
       std::nullopt,
       {Unheld(2, 4, R"(\xC5\xBD\xC3\x81BY.ZIP     GAMES    01/97  1k Zaby)"), Utf8(2, 4)}},
      {"a one-byte shift gives a library that begins with a blank",
       kHeader + kShiftedLine + "\r\n" + kGames + "\r\n",
       games_lib,
       std::nullopt,
       {"varovani [mezera]: SEZNAM.TXT, radek 3: knihovna ' GAMES   ' zacina mezerou a ma v seznamech vlastni oddil "
        "(sloupce posunute o znak?): '\\xC5\\xA0ACHY.ZIP    GAMES    01/97  1k Sachy'",
        Utf8(1, 3)}},
      {"byte-order marks in all three inputs",
       std::string(kBom) + kHeader + kGames + "\r\n",
       std::string(kBom) + games_lib,
       std::string(kBom) + R"(C:\BBS\GAMES\DOOM.ZIP)" + "\r\n",
       {ByteOrderMark("NOVE.TXT"), ByteOrderMark("SEZNAM.TXT"), ByteOrderMark("TRIDICKA.LIB"),
        R"(varovani [lib-radek]: TRIDICKA.LIB, radek 1: knihovna '\xEF\xBB\xBFGAMES' neni ve zdrojovem souboru)",
        "varovani [prazdny-anonym]: TRIDICKA.LIB neuvolnuje zadnou knihovnu zdrojoveho souboru: anonymni seznam je "
        "prazdny"}},
      {"NOVE.TXT lines cut at 79 characters or with a long directory part",
       kHeader + kGames + "\r\n",
       games_lib,
       DosLines({R"(C:\BBS\GAMES\DOOM.ZIP)" + std::string(70, ' '),
                 R"(C:\BBS\GAMES\DOOM.ZIP)" + std::string(60, ' ') + "X", kLongPath}),
       {"varovani [nove-zkracen]: NOVE.TXT, radek 2: radek je delsi nez 79 znaku a plati z nej jen '" +
            (R"(C:\\BBS\\GAMES\\DOOM.ZIP)" + std::string(79 - 21, ' ')) + "'; zkratte cestu",
        "varovani [nove-slozka]: NOVE.TXT, radek 3: cesta ke slozce je delsi nez 67 znaku a knihovna se bere z "
        "jejiho zacatku '" +
            (R"(C:\\BBS\\)" + std::string(55, 'D') + R"(\\GAME)") + "'; zkratte cestu",
        "varovani [nove-chybi]: NOVE.TXT, radek 3: soubor GAM\\DOOM.ZIP neni ve zdrojovem souboru pod svou "
        "knihovnou"}},
  };
  // These cases share the plain set-up: three arguments, the listing in the current folder and no
  // further files.
  for (const WarnedRun& run : runs) ExpectWarned({run, 4, "SEZNAM.TXT", {}});
}

// Seven arguments less the three in use leave four, of which the warning quotes three and marks
// the rest with dots.
TEST(WarningsTest, ExtraArgumentsAndFilesBesideAListingInAnotherFolderAreTold) {
  const std::string games_lib = "GAMES\r\n";
  // A file beside the listing is reported if the current folder has none of that name, or if it is
  // both newer and different. The third case holds the near misses: a NOVE.TXT that differs but is
  // older, and a TRIDICKA.LIB that is newer but equal. In the fourth, ten lines differ just in the
  // last ZAP against ZIP, so neither the size nor the beginning tells the files apart.
  const PlacedRun runs[] = {
      {{
           "arguments after the third",
           kHeader + kGames + "\r\n",
           games_lib,
           std::nullopt,
           {"varovani [argumenty]: pouzivaji se jen tri argumenty, 4x dalsi se nepouziva: 'NAVIC.TXT', 'DVA', 'TRI', "
            "...; "
            "nazev s mezerou dejte do uvozovek, prevod pouziva prvni tri"},
       },
       8,
       "SEZNAM.TXT",
       {}},
      {{"a listing in another folder that holds a NOVE.TXT and a newer, other TRIDICKA.LIB",
        kHeader + kGames + "\r\n",
        games_lib,
        std::nullopt,
        {Beside("NOVE.TXT", ": neni v aktualni slozce /srv/bbs, ale je ve slozce zdrojoveho souboru /srv/bbs/bbs"),
         Beside("TRIDICKA.LIB",
                ": ve slozce zdrojoveho souboru /srv/bbs/bbs je novejsi a jiny nez v aktualni slozce /srv/bbs, ktery "
                "se pouzije")}},
       4,
       "bbs/SEZNAM.TXT",
       {{"bbs/NOVE.TXT", "C:\\BBS\\GAMES\\DOOM.ZIP\r\n"}, {"bbs/TRIDICKA.LIB", "GAMES\r\nUTIL\r\n", 1}}},
      {{"another folder whose files are older, or newer with the same bytes",
        kHeader + kGames + "\r\n",
        games_lib,
        "",
        {}},
       4,
       "bbs/SEZNAM.TXT",
       {{"bbs/NOVE.TXT", "C:\\BBS\\GAMES\\DOOM.ZIP\r\n", -1}, {"bbs/TRIDICKA.LIB", games_lib, 1}}},
      {{"another folder whose newer NOVE.TXT differs late in a file of one size",
        kHeader + kGames + "\r\n",
        games_lib,
        RepeatedDosLines(R"(C:\BBS\GAMES\DOOM.ZIP)", 10),
        {Beside("NOVE.TXT",
                ": ve slozce zdrojoveho souboru /srv/bbs/bbs je novejsi a jiny nez v aktualni slozce /srv/bbs, ktery "
                "se pouzije")}},
       4,
       "bbs/SEZNAM.TXT",
       {{"bbs/NOVE.TXT", RepeatedDosLines(R"(C:\BBS\GAMES\DOOM.ZIP)", 9) + R"(C:\BBS\GAMES\DOOM.ZAP)" + "\r\n", 1}}},
      // A path that leads into the current folder by another text (a link to
      // it, or "../bbs/") is the same folder.
      {{"the current folder by another path", kHeader + kGames + "\r\n", games_lib, std::nullopt, {}},
       4,
       "tady/SEZNAM.TXT",
       {{"tady/TRIDICKA.LIB", "", 0, "TRIDICKA.LIB"}, {"tady/NOVE.TXT", "", 0, "NOVE.TXT"}}},
  };
  for (const PlacedRun& run : runs) ExpectWarned(run);
}

// Without TRIDICKA.LIB the run ends with exit code 2, as specified; its
// explanation says where one is.
TEST(WarningsTest, AMissingFreeListThatLiesBesideTheListingIsNamedInTheExplanation) {
  FakePlatform fake;
  fake.Add("bbs/SEZNAM.TXT", kHeader + kGames + "\r\n");
  fake.Add("bbs/TRIDICKA.LIB", "GAMES\r\n");
  RunProgram(fake, 4, "bbs/SEZNAM.TXT");
  EXPECT_EQ(fake.exit_code, 2);
  EXPECT_EQ(fake.standard_error,
            "tridicka: TRIDICKA.LIB: nelze otevrit pro cteni: soubor neexistuje (chyba 002)\n"
            "tridicka: TRIDICKA.LIB: hledan ve slozce /srv/bbs, kde neni ani v jine velikosti pismen\n"
            "tridicka: TRIDICKA.LIB: neni v aktualni slozce /srv/bbs, ale je ve slozce zdrojoveho souboru "
            "/srv/bbs/bbs; pevne nazvy se ctou jen z aktualni slozky: spustte program ve slozce /srv/bbs/bbs\n"
            "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)\n");
  // The closing line reports no unfinished outputs, and this checks that no complete listing was
  // left behind.
  EXPECT_FALSE(fake.Has("KOMPLET.TXT"));
}

// Whatever the body, the lines the warning counts are exactly the non-blank
// body lines that the complete listing leaves out.
TEST(WarningsTest, TheUnheldCountIsWhatTheCompleteListingLeavesOut) {
  const std::string cont = ContinuationLine("dal");
  // The bodies mix held lines with lines that have no entry to belong to. In the first, kGames,
  // its continuation and kUtil are held, but the continuation after the empty line is not: four
  // non-blank lines, three written and one told. The row of 22 '=' is longer than a section's
  // underline of 18, so the count below cannot confuse the two.
  const std::vector<std::vector<std::string>> bodies = {
      {kGames, cont, "", cont, kUtil},
      {SourceLine("A.ZIP", "games"), cont, SourceLine("B.ZIP", "Games"), "KRATKY", cont, cont},
      {"", "   ", cont, SourceLine("C.ZIP", " X"), cont, SourceLine("D.ZIP", "  X"), cont},
      {std::string(22, '='), cont, "Z", SourceLine("E.ZIP", "_UNDER"), "\t", SourceLine("F", "G")},
      {cont + "  UTIL", SourceLine("G.ZIP", "UTIL").substr(0, 14), cont, "            x", kGames},
  };
  for (const std::vector<std::string>& body : bodies) {
    FakePlatform fake;
    fake.Add("SEZNAM.TXT", kHeader + DosLines(body));
    fake.Add("TRIDICKA.LIB", "GAMES\r\n");
    RunProgram(fake);
    ASSERT_EQ(fake.exit_code, 0);
    std::uint64_t nonblank = 0;
    // The comparison gives 0 or 1, which is added for the line. A line of blanks or tabs adds
    // nothing.
    for (const std::string& line : body) nonblank += line.find_first_not_of(" \t\n") != std::string::npos;
    // The complete listing: each section's heading and underline, then the
    // library's lines, none of them blank here.
    std::uint64_t written = 0;
    const std::string complete = fake.Content("KOMPLET.TXT");
    // `end` is the CR of the current line and the next line begins two characters later, so the
    // walk relies on CR LF at the end of the listing's lines.
    for (std::size_t at = 0, end = 0; at < complete.size(); at = end + 2) {
      end = complete.find("\r\n", at);
      const std::string line = complete.substr(at, end - at);
      // rfind with position 0 tests whether the line begins with the heading word. A body line of
      // that shape would be skipped here and upset the sum, so new bodies must not contain one.
      if (line.empty() || line.rfind("Knihovna ", 0) == 0 || line == std::string(18, '=')) continue;
      ++written;
    }
    const std::string& err = fake.standard_error;
    const std::size_t at = err.find("[nezarazene]: SEZNAM.TXT: ");
    // The search text is 26 characters long, so the number starts right behind it, and stoull
    // stops at the "x" that follows. If there is no such warning, the count is 0.
    const std::uint64_t told = at == std::string::npos ? 0 : std::stoull(err.substr(at + 26));
    SCOPED_TRACE(err);
    EXPECT_EQ(written + told, nonblank);
    // A body without unheld lines would satisfy the sum even if the warning did not exist, so each
    // body here must raise it.
    EXPECT_NE(told, 0u);
  }
}

// After an interrupt on a terminal, the closing line starts on a line of its
// own: the terminal has echoed "^C" without a line end.
TEST(SharedLogRunTest, AnInterruptOnATerminalStartsTheClosingLineAfresh) {
  // Indexed by `terminal`, 0 without and 1 with, so that the console texts of both runs can be
  // compared after the loop.
  std::string console[2];
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    FakePlatform fake;
    fake.standard_error_is_device = terminal;
    fake.Add("SEZNAM.TXT", kHeader + kGames + "\r\n");
    fake.Add("TRIDICKA.LIB", "GAMES\r\n");
    // The interrupt comes so early that no output is unfinished, hence "zadne" in the closing
    // line.
    fake.interrupt_at_call = 3;
    RunProgram(fake);
    EXPECT_EQ(fake.exit_code, kExitInterrupted);
    EXPECT_EQ(fake.standard_error, std::string(terminal ? "\n" : "") +
                                       "tridicka: beh prerusen; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo "
                                       "jeste nevznikly)\n");
    console[terminal] = fake.standard_output;
  }
  EXPECT_EQ(console[true], console[false]);  // standard output untouched
  // Two empty texts would be equal as well, so the interrupt has to come after something was
  // printed.
  EXPECT_NE(console[true], "");
}

// A NOVE.TXT in other letter case is not the list (names are used exactly),
// but the run says where it looked and what it found.
TEST(WarningsTest, AListOfNewFilesInOtherLetterCaseIsToldWithTheFolder) {
  FakePlatform fake;
  fake.Add("SEZNAM.TXT", kHeader + kGames + "\r\n");
  fake.Add("TRIDICKA.LIB", "GAMES\r\n");
  // Both spellings must be named in the warning, where Nove.Txt comes first although it is added
  // second.
  fake.Add("nove.txt", "C:\\BBS\\GAMES\\DOOM.ZIP\r\n");
  fake.Add("Nove.Txt", "");
  RunProgram(fake);
  EXPECT_EQ(fake.exit_code, 0);
  // `false` asks for the console text of a run without NOVE.TXT, which shows that neither file was
  // taken for the list.
  EXPECT_EQ(fake.standard_output, ConsoleLines(9, false));
  EXPECT_EQ(fake.standard_error,
            "tridicka: varovani [pismena]: NOVE.TXT: nenalezen ve slozce /srv/bbs, ale je tam Nove.Txt, nove.txt (lisi "
            "se jen "
            "velikosti pismen); prejmenujte ho na NOVE.TXT\n");
  EXPECT_EQ(fake.calls_after_exit, 0);
}

// The usage text stays as it is on standard output; standard error adds
// where to read more.
TEST(WarningsTest, UsageAddsTheVersionAndTheManualOnStandardError) {
  FakePlatform fake;
  RunProgram(fake, 2);
  EXPECT_EQ(fake.exit_code, kExitUsage);
  // This checks the beginning alone and leaves the version behind it open, so a new version does
  // not break the test.
  EXPECT_EQ(fake.standard_error.rfind("tridicka: tridicka ", 0), 0u) << fake.standard_error;
  // TRIDICKA_MANUAL has to be a string literal, because it is joined to its neighbours at compile
  // time.
  EXPECT_NE(fake.standard_error.find("; podrobny navod: " TRIDICKA_MANUAL "\n"), std::string::npos)
      << fake.standard_error;
  // With too few arguments nothing may be opened or created; a file call in the log would fail
  // here.
  for (const std::string& call : fake.log) EXPECT_EQ(call, "write <stdout>");
}

// A listing of this program's own shape given as the source (the arguments
// swapped after an earlier run) is refused before any output exists.
TEST(OwnListingTest, AListingThisProgramWroteIsRefusedAsTheSource) {
  // 18 is the length of a section heading: nine characters of "Knihovna " and nine of the library
  // name.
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
    // The refusal follows the fourth console line, where a full run goes on to the ninth.
    EXPECT_EQ(
        fake.standard_output,
        ConsoleLines(4, false) + "Chyba: zdrojovy soubor je seznam vytvoreny timto programem, nic nevytvarim.\r\n");
    EXPECT_EQ(fake.standard_error,
              "tridicka: SEZNAM.TXT: vypada jako seznam, ktery vytvoril tento program (radek 1 'Knihovna ...', "
              "radek 2 osmnact '='); argumenty jsou nejspis prehozene, poradi je ZdrojovySoubor "
              "CilovySouborKomplet CilovySouborAnonym\n");
    // With swapped arguments a target name may be that of the real source, and creating it would
    // overwrite that file.
    EXPECT_FALSE(fake.Has("KOMPLET.TXT"));
    EXPECT_FALSE(fake.Has("ANONYM.TXT"));
  }
}

// In a log that holds both streams (2>&1), every line is whole and each
// warning follows the console line of the phase that reads its file.
TEST(SharedLogRunTest, WarningsStandAfterTheirPhaseLineInWholeLines) {
  FakePlatform fake;
  // With this set, standard error ends up in the same text as the console, so standard_output
  // below is checked for both.
  fake.error_shares_output = true;
  fake.Add("SEZNAM.TXT", kHeader + kGames + "\r\n" + kUtil + "\n" + kUtil + "\r\n");
  fake.Add("TRIDICKA.LIB", "GAMES\r\nHRY\r\n");
  fake.Add("NOVE.TXT", "DOOM.ZIP\r\nC:\\BBS\\GAMES\\CHYBI.ZIP\r\n");
  RunProgram(fake);
  EXPECT_EQ(fake.exit_code, 0);
  const std::string console = ConsoleLines(9, true);
  // Cuts out console line number `lines` by dropping the text of the lines before it. This needs
  // the shorter text to be the exact beginning of the longer one.
  const auto after = [&](int lines) { return ConsoleLines(lines, true).substr(ConsoleLines(lines - 1, true).size()); };
  EXPECT_EQ(fake.standard_output,
            ConsoleLines(3, true) +
                "tridicka: varovani [nove-radek]: NOVE.TXT, radek 1: 'DOOM.ZIP' neurcuje zadny novy soubor: chybi "
                "slozka knihovny "
                "(cekam celou cestu, napr. C:\\BBS\\GAMES\\HRA.ZIP)\n" +
                after(4) + "tridicka: " + LineFeeds("SEZNAM.TXT", 1, 4) + "\n" + after(5) + after(6) +
                "tridicka: varovani [lib-radek]: TRIDICKA.LIB, radek 2: knihovna 'HRY' neni ve zdrojovem souboru\n" +
                after(7) +
                "tridicka: varovani [nove-chybi]: NOVE.TXT, radek 2: soubor GAMES\\CHYBI.ZIP neni ve zdrojovem souboru "
                "pod svou "
                "knihovnou\n" +
                after(8) + after(9));
  // Sharing applies to the console log alone; the listing itself must stay free of warning text.
  EXPECT_EQ(fake.Content("KOMPLET.TXT").find("tridicka"), std::string::npos);
}

// An interrupt during the passes leaves the line that names what is unfinished.
TEST(SharedLogRunTest, AnInterruptedRunNamesItsUnfinishedOutputs) {
  // This first, complete run serves to find the call at which the second one is to be interrupted.
  FakePlatform fake;
  fake.Add("SEZNAM.TXT", kHeader + kGames + "\r\n" + kUtil + "\r\n");
  fake.Add("TRIDICKA.LIB", "GAMES\r\n");
  fake.Add("NOVE.TXT", "C:\\BBS\\GAMES\\DOOM.ZIP\r\n");
  RunProgram(fake);
  // The search below needs the log of a complete run, so the test stops here if this one failed.
  ASSERT_EQ(fake.exit_code, 0);
  int read_in_pass = 0;
  // Looking up the creation of NOVINKY.TXT and going three beyond its index ties the interrupt to
  // the passes, so that calls added or removed earlier in the run do not move it out of them.
  for (std::size_t i = 0; i < fake.log.size() && read_in_pass == 0; ++i) {
    if (fake.log[i] == "create NOVINKY.TXT") read_in_pass = static_cast<int>(i) + 3;
  }
  FakePlatform interrupted;
  // Just the three inputs are taken over. The first platform also holds the finished outputs by
  // now, and the second run has to start without them.
  interrupted.files = {{"SEZNAM.TXT", fake.files["SEZNAM.TXT"]},
                       {"TRIDICKA.LIB", fake.files["TRIDICKA.LIB"]},
                       {"NOVE.TXT", fake.files["NOVE.TXT"]}};
  interrupted.interrupt_at_call = read_in_pass;
  RunProgram(interrupted);
  EXPECT_EQ(interrupted.exit_code, kExitInterrupted);
  // At that point the three outputs have been created and none is finished, so the line names them
  // all.
  EXPECT_EQ(interrupted.standard_error,
            "tridicka: beh prerusen; nedokoncene vystupy: KOMPLET.TXT, ANONYM.TXT, NOVINKY.TXT\n");
}

}  // namespace
}  // namespace tridicka
