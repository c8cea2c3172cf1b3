/*
 * Runs the whole conversion on a fake platform and compares the two listings it writes with
 * expected text. Each row of a table gives the body of a source listing and the free libraries;
 * Convert puts the body behind a fixed header, runs the program and hands back both outputs and
 * the number of times the source was opened. The one test then checks all three against the row.
 * Expected text is put together with the same line helpers that make the input, so a row shows
 * which lines go where.
 */
#include "convert/listing_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "convert/driver.h"
#include "convert/fixtures.h"
#include "support/fake_platform.h"

namespace tridicka {
namespace {

using Body = std::vector<std::string>;

// An entry line: file-name field, library field, columns 23-33, description.
std::string Entry(std::string_view file, std::string_view library, std::string_view description) {
  // The middle piece is 11 characters wide, so after the 13 of the file name and the 9 of the
  // library the description starts at column 34. The 300-character case counts on these 33
  // characters.
  return SourceLine(file, library, " 120k 12/26" + std::string(description));
}

// What is left of one run. The strings own their text, since the platform they come from ends with
// Convert.
struct Outcome {
  std::string complete;
  std::string anonymous;
  int source_openings = 0;
};

// Converts a listing of `body` under a short header, with TRIDICKA.LIB holding `free`.
Outcome Convert(const Body& body, const Body& free) {
  // A new platform for each call keeps the files, log and exit code of one case from reaching the
  // next.
  FakePlatform fake;
  // Header lines whose columns 14-22 name a library: a pass must skip all of them.
  Body source = {"Seznam souboru BBS", "", "Soubor       ARTS     Popis", "============ ARTS     konec hlavicky"};
  // The body follows the header directly. Were the last two header lines taken for entries, an
  // ARTS section would turn up in rows that have only GAMES and UTIL, and the row with an empty
  // catalogue would open the source more than once.
  source.insert(source.end(), body.begin(), body.end());
  fake.Add("SEZNAM.TXT", DosLines(source));
  fake.Add("TRIDICKA.LIB", DosLines(free));
  // The 4 passed below counts the program name and three file names: the source, the complete
  // listing and the anonymous one. The closing null pointer is not counted, as with the argv of
  // main.
  const char* argv[] = {"TRIDICKA", "SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT", nullptr};
  RunTridicka(fake, CommandLine(4, argv));
  // ASSERT needs a function returning void, so it cannot stand here. After a failure the listings
  // are still compared, and the program's own output is shown with the message.
  EXPECT_EQ(fake.exit_code, 0) << fake.standard_output;
  // Counts log records equal to this whole text; one that merely contains it does not add to the
  // sum. The name has to stay the same as in argv.
  const auto openings = std::count(fake.log.begin(), fake.log.end(), "open SEZNAM.TXT");
  // std::count gives a signed type that may be wider than int, and braces refuse such a narrowing
  // without the cast.
  return {fake.Content("KOMPLET.TXT"), fake.Content("ANONYM.TXT"), static_cast<int>(openings)};
}

// Library names padded with blanks to the nine characters of the field: GAMES has 5 and takes 4
// blanks. The width matters, because a field cut short by the end of its line is a library of its
// own, as the ABC row shows.
const std::string kGames = "GAMES    ";
const std::string kUtil = "UTIL     ";
const std::string kArts = "ARTS     ";
const std::string kBooks = "BOOKS    ";

// One row: the input of a run, then what the run must yield.
struct ListingCase {
  const char* what;
  Body body;
  // Written to TRIDICKA.LIB one name to a line. Order and letter case are free, and the padding to
  // nine characters may be left out.
  Body free;
  std::string complete;
  std::string anonymous;
  // Distinct libraries in the body once a to z are upper-cased, which is also the number of
  // sections in the complete listing. The expected openings of the source follow from it.
  int libraries;
};

// 33 characters before the description and 267 x make 300; cut to 255, the line keeps 222 x. It
// must stand above kCases, which copies it: objects like these are initialised in the order of
// their definitions.
const std::string kLong = Entry("BIG.ZIP", "ARTS", std::string(300 - 33, 'x'));

// The GAMES lines of the mixed-case case, in source order.
const Body kMixedCaseGames = {Entry("G1.ZIP", "GAMES", "velke"), Entry("G2.ZIP", "Games", "smisene"),
                              ContinuationLine("pod smisenymi"), Entry("G3.ZIP", "games", "male"),
                              ContinuationLine("pod malymi"),    Entry("G4.ZIP", "gAMES", "smisene"),
                              Entry("G5.ZIP", "GAMES", "velke")};

// Sections are expected in ascending order of the upper-cased field, whatever the source order:
// UTIL, ARTS, GAMES come out as ARTS, GAMES, UTIL, and byte C1 goes before E1. Inside a section,
// lines keep their source order and spelling. The "last line" rows end the source inside an entry,
// with no later line to close it. In the ABC row the 16-character line has a field of 3
// characters, so it gets a section apart from the padded ABC, and the free name ABC covers just
// the padded one.
const ListingCase kCases[] = {
    {"scattered entries stay in source order with their continuation lines",
     {Entry("CHESS.ZIP", "GAMES", "Sachy"), ContinuationLine("pro dva"), Entry("PKZ.EXE", "UTIL", "Zip"),
      ContinuationLine("balic"), Entry("DAMA.ZIP", "GAMES", "Dama"), Entry("ARJ.EXE", "UTIL", "Arj"),
      Entry("GO.ZIP", "GAMES", "Go"), ContinuationLine("prvni"), ContinuationLine("druha"),
      Entry("RAR.EXE", "UTIL", "Rar")},
     {"GAMES"},
     Section(kGames,
             {Entry("CHESS.ZIP", "GAMES", "Sachy"), ContinuationLine("pro dva"), Entry("DAMA.ZIP", "GAMES", "Dama"),
              Entry("GO.ZIP", "GAMES", "Go"), ContinuationLine("prvni"), ContinuationLine("druha")}) +
         Section(kUtil, {Entry("PKZ.EXE", "UTIL", "Zip"), ContinuationLine("balic"), Entry("ARJ.EXE", "UTIL", "Arj"),
                         Entry("RAR.EXE", "UTIL", "Rar")}),
     Section(kGames,
             {Entry("CHESS.ZIP", "GAMES", "Sachy"), ContinuationLine("pro dva"), Entry("DAMA.ZIP", "GAMES", "Dama"),
              Entry("GO.ZIP", "GAMES", "Go"), ContinuationLine("prvni"), ContinuationLine("druha")}),
     2},
    {"last line: an entry of A right after another entry of A",
     {Entry("B1.TXT", "BOOKS", "b"), Entry("A1.TXT", "ARTS", "a"), Entry("A2.TXT", "ARTS", "konec")},
     {"ARTS", "BOOKS"},
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), Entry("A2.TXT", "ARTS", "konec")}) +
         Section(kBooks, {Entry("B1.TXT", "BOOKS", "b")}),
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), Entry("A2.TXT", "ARTS", "konec")}) +
         Section(kBooks, {Entry("B1.TXT", "BOOKS", "b")}),
     2},
    {"last line: a continuation of an entry of A",
     {Entry("A1.TXT", "ARTS", "a"), Entry("B1.TXT", "BOOKS", "b"), Entry("A2.TXT", "ARTS", "a2"),
      ContinuationLine("konec")},
     {"ARTS"},
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), Entry("A2.TXT", "ARTS", "a2"), ContinuationLine("konec")}) +
         Section(kBooks, {Entry("B1.TXT", "BOOKS", "b")}),
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), Entry("A2.TXT", "ARTS", "a2"), ContinuationLine("konec")}),
     2},
    {"last line: a single-line entry after another library's entry",
     {Entry("A1.TXT", "ARTS", "a"), ContinuationLine("pod a1"), Entry("B1.TXT", "BOOKS", "konec")},
     {"BOOKS"},
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), ContinuationLine("pod a1")}) +
         Section(kBooks, {Entry("B1.TXT", "BOOKS", "konec")}),
     Section(kBooks, {Entry("B1.TXT", "BOOKS", "konec")}),
     2},
    {"lower-case library field of a free library: in both listings, written as read",
     {Entry("CHESS.ZIP", "games", "Sachy"), ContinuationLine("pod malymi")},
     {"GAMES"},
     Section(kGames, {Entry("CHESS.ZIP", "games", "Sachy"), ContinuationLine("pod malymi")}),
     Section(kGames, {Entry("CHESS.ZIP", "games", "Sachy"), ContinuationLine("pod malymi")}),
     1},
    {"mixed case: every line under the one heading, in source order",
     {Entry("G1.ZIP", "GAMES", "velke"), Entry("G2.ZIP", "Games", "smisene"), ContinuationLine("pod smisenymi"),
      Entry("U1.EXE", "util", "male"), Entry("G3.ZIP", "games", "male"), ContinuationLine("pod malymi"),
      Entry("G4.ZIP", "gAMES", "smisene"), Entry("U2.EXE", "UTIL", "velke"), Entry("G5.ZIP", "GAMES", "velke")},
     {"GAMES"},
     Section(kGames, kMixedCaseGames) +
         Section(kUtil, {Entry("U1.EXE", "util", "male"), Entry("U2.EXE", "UTIL", "velke")}),
     Section(kGames, kMixedCaseGames),
     2},
    {"lower-case fields at both edges of the letter range, a and z, are letters too",
     {Entry("AV.ZIP", "antivir", "mala a"), Entry("Z1.TXT", "zines", "mala z"), Entry("AV2.ZIP", "ANTIVIR", "velka a"),
      Entry("Z2.TXT", "ZINES", "velka z")},
     {"ANTIVIR", "zines"},
     Section("ANTIVIR  ", {Entry("AV.ZIP", "antivir", "mala a"), Entry("AV2.ZIP", "ANTIVIR", "velka a")}) +
         Section("ZINES    ", {Entry("Z1.TXT", "zines", "mala z"), Entry("Z2.TXT", "ZINES", "velka z")}),
     Section("ANTIVIR  ", {Entry("AV.ZIP", "antivir", "mala a"), Entry("AV2.ZIP", "ANTIVIR", "velka a")}) +
         Section("ZINES    ", {Entry("Z1.TXT", "zines", "mala z"), Entry("Z2.TXT", "ZINES", "velka z")}),
     2},
    {"bytes from 0x80 up have no case: two libraries",
     {Entry("A.ZIP", "hry\xE1", "a"), Entry("B.ZIP", "HRY\xC1", "b"), Entry("C.ZIP", "HRY\xE1", "c")},
     {"HRY\xE1"},
     Section("HRY\xC1     ", {Entry("B.ZIP", "HRY\xC1", "b")}) +
         Section("HRY\xE1     ", {Entry("A.ZIP", "hry\xE1", "a"), Entry("C.ZIP", "HRY\xE1", "c")}),
     Section("HRY\xE1     ", {Entry("A.ZIP", "hry\xE1", "a"), Entry("C.ZIP", "HRY\xE1", "c")}),
     2},
    {"a library that is not free is absent from the anonymous listing",
     {Entry("U.EXE", "UTIL", "u"), Entry("A.TXT", "ARTS", "a"), Entry("G.ZIP", "GAMES", "g"), ContinuationLine("g2")},
     {"util", "arts"},
     Section(kArts, {Entry("A.TXT", "ARTS", "a")}) +
         Section(kGames, {Entry("G.ZIP", "GAMES", "g"), ContinuationLine("g2")}) +
         Section(kUtil, {Entry("U.EXE", "UTIL", "u")}),
     Section(kArts, {Entry("A.TXT", "ARTS", "a")}) + Section(kUtil, {Entry("U.EXE", "UTIL", "u")}),
     3},
    {"an empty line ends the entry; a continuation after it belongs to nothing",
     {Entry("A1.TXT", "ARTS", "a"), "", ContinuationLine("sirotek"), Entry("A2.TXT", "ARTS", "a2"),
      ContinuationLine("pod a2"), "", ContinuationLine("sirotek")},
     {"ARTS"},
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), Entry("A2.TXT", "ARTS", "a2"), ContinuationLine("pod a2")}),
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), Entry("A2.TXT", "ARTS", "a2"), ContinuationLine("pod a2")}),
     1},
    {"a short line not beginning with a blank ends the entry",
     {Entry("A1.TXT", "ARTS", "a"), "POZNAMKA 1234", ContinuationLine("sirotek"), Entry("A2.TXT", "ARTS", "a2"),
      ContinuationLine("pod a2"), "X", ContinuationLine("sirotek")},
     {"ARTS"},
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), Entry("A2.TXT", "ARTS", "a2"), ContinuationLine("pod a2")}),
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), Entry("A2.TXT", "ARTS", "a2"), ContinuationLine("pod a2")}),
     1},
    {"a short line beginning with a blank continues the entry",
     {Entry("A1.TXT", "ARTS", "a"), " x", " ", ContinuationLine("dal"), Entry("B1.TXT", "BOOKS", "b")},
     {"ARTS"},
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), " x", " ", ContinuationLine("dal")}) +
         Section(kBooks, {Entry("B1.TXT", "BOOKS", "b")}),
     Section(kArts, {Entry("A1.TXT", "ARTS", "a"), " x", " ", ContinuationLine("dal")}),
     2},
    {"a 300-character line is written cut to 255",
     {kLong, ContinuationLine("dal"), Entry("A2.TXT", "ARTS", "a2")},
     {"ARTS"},
     Section(kArts, {kLong.substr(0, 255), ContinuationLine("dal"), Entry("A2.TXT", "ARTS", "a2")}),
     Section(kArts, {kLong.substr(0, 255), ContinuationLine("dal"), Entry("A2.TXT", "ARTS", "a2")}),
     1},
    {"a short catalogue name: shorter heading, full underline, never free",
     {"README.TXT   ABC", Entry("FULL.TXT", "ABC", "plny")},
     {"ABC"},
     DosLines({"Knihovna ABC", "==================", "", "README.TXT   ABC", "", ""}) +
         Section("ABC      ", {Entry("FULL.TXT", "ABC", "plny")}),
     Section("ABC      ", {Entry("FULL.TXT", "ABC", "plny")}),
     2},
    {"a body without library fields gives empty listings",
     {ContinuationLine("jen pokracovani"), "", "KRATKY", ContinuationLine("a zase")},
     {"ARTS"},
     "",
     "",
     0},
};

TEST(ListingWriter, SectionsHoldTheirLibrarysLines) {
  for (const ListingCase& c : kCases) {
    // Names the row in each failure message, since all rows share one test.
    SCOPED_TRACE(c.what);
    const Outcome out = Convert(c.body, c.free);
    EXPECT_EQ(out.complete, c.complete);
    EXPECT_EQ(out.anonymous, c.anonymous);
    // Once for the catalogue, once for every section; never for an empty catalogue.
    EXPECT_EQ(out.source_openings, c.libraries + 1);
  }
}

}  // namespace
}  // namespace tridicka
