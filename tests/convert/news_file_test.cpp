/*
 * Runs the whole program on a fake platform and compares the news it writes, character for
 * character, with text built from the same column helpers as the input. Convert sets up a listing,
 * the list of new files and the list of free libraries, runs the conversion and hands back the
 * news and both listings. The expected news is the header and then one block per matched entry: an
 * empty line, columns 1 to 27 of the entry line, then column 34 onward of that line and of its
 * continuation lines. Runs share no state, as Convert creates a fresh FakePlatform.
 */
#include "convert/news_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "convert/driver.h"
#include "convert/fixtures.h"
#include "support/fake_platform.h"

namespace tridicka {
namespace {

using Body = std::vector<std::string>;

// Columns 1 to 27 of an entry line: file-name field, library field, five characters of entry data.
std::string Head(std::string_view file, std::string_view library) { return SourceLine(file, library, " 120k"); }

// A full entry line: columns 28 to 33 hold data that the news leaves out.
std::string Entry(std::string_view file, std::string_view library, std::string_view description) {
  // Head's 27 columns and these six digits put the description at column 34, where the news starts
  // reading again. A description of "Sachy!!" thus gives a line of 27 + 6 + 7 = 40 characters.
  return Head(file, library) + "010126" + std::string(description);
}

// The eight header lines, with the addresses this build writes.
std::string Header(std::string_view date) {
  // Taking both addresses from a default NewsFile keeps the expected header right when a build
  // changes them.
  const NewsFile defaults{};
  return DosLines({"Vazeni uzivatele,", "", "predkladame Vam seznam novinek FTP Orvanixu ze dne " + std::string(date),
                   "", "Adresa serveru:", std::string(defaults.web_address), std::string(defaults.ftp_address), ""});
}

// Convert fills the members by position in its braced return. They are all strings, so a swapped
// pair would still compile and compare the wrong outputs.
struct Outcome {
  std::string news;
  std::string complete;
  std::string anonymous;
};

const Date kToday{2026, 12, 22, 2};
constexpr std::string_view kTodayText = "22. 12. 2026";

// Converts `body` with NOVE.TXT holding `new_files` and TRIDICKA.LIB holding `free`.
Outcome Convert(const Body& body, const Body& new_files, const Body& free, Date date = kToday) {
  FakePlatform fake;
  fake.date = date;
  Body source = {"Seznam souboru BBS", "============"};
  source.insert(source.end(), body.begin(), body.end());
  fake.Add("SEZNAM.TXT", DosLines(source));
  // NOVE.TXT is added even for an empty list, so an empty `new_files` means an empty file, not an
  // absent one.
  fake.Add("NOVE.TXT", DosLines(new_files));
  fake.Add("TRIDICKA.LIB", DosLines(free));
  const char* argv[] = {"TRIDICKA", "SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT", nullptr};
  RunTridicka(fake, CommandLine(4, argv));
  EXPECT_EQ(fake.exit_code, 0) << fake.standard_output;
  return {fake.Content("NOVINKY.TXT"), fake.Content("KOMPLET.TXT"), fake.Content("ANONYM.TXT")};
}

TEST(NewsHeader, DateIsWrittenWithoutLeadingZeros) {
  struct Case {
    Date date;
    std::string_view text;
  };
  // One date has a single digit for day and month, the other two digits for both. NOVE.TXT is
  // empty here, which leaves the header as the whole news.
  const Case cases[] = {{{2027, 1, 1, 5}, "1. 1. 2027"}, {{2026, 12, 31, 4}, "31. 12. 2026"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome out = Convert({Entry("CHESS.ZIP", "GAMES", "Sachy")}, {}, {}, c.date);
    EXPECT_EQ(out.news, Header(c.text));
  }
}

TEST(NewsFile, NoMatchingNewFileGivesTheHeaderOnly) {
  struct Case {
    const char* what;
    Body new_files;
  };
  const Case cases[] = {
      {"empty NOVE.TXT", {}},
      {"only empty lines", {"", "", ""}},
      {"files the listing does not hold", {"C:\\BBS\\GAMES\\DAMA.ZIP", "C:\\BBS\\UTIL\\PKZ.EXE"}},
      {"the file under another directory", {"C:\\BBS\\UTIL\\CHESS.ZIP", "C:\\BBS\\GAME\\CHESS.ZIP"}},
  };
  // UTILS is one letter longer than the UTIL of the listed paths, and GAMES one longer than GAME.
  // PKZ.EXE and CHESS.ZIP therefore match by file name alone, and comparing directories by prefix
  // would let them into the news.
  const Body body = {Entry("CHESS.ZIP", "GAMES", "Sachy"), ContinuationLine("pro dva"),
                     Entry("PKZ.EXE", "UTILS", "Zip")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome out = Convert(body, c.new_files, {"games"});
    EXPECT_EQ(out.news, Header(kTodayText));
    EXPECT_EQ(out.complete, Section("GAMES    ", {body[0], body[1]}) + Section("UTILS    ", {body[2]}));
  }
}

TEST(NewsFile, EntriesAreCutToColumnsOneToTwentySevenAndThirtyFourOn) {
  struct Case {
    const char* what;
    Body body;
    Body news;  // after the header
  };
  // The lengths lie on both sides of the two cuts. At 28 characters the added "0" falls into the
  // dropped columns 28 to 33; at 33 nothing is left for the description, which still gives an
  // empty line. The short continuation has 20 + 6 = 26 characters and also becomes an empty line
  // instead of vanishing.
  const Case cases[] = {
      {"entry line of 25 characters",
       {Head("CHESS.ZIP", "GAMES").substr(0, 25)},
       {"", Head("CHESS.ZIP", "GAMES").substr(0, 25), ""}},
      {"entry line of 27 characters", {Head("CHESS.ZIP", "GAMES")}, {"", Head("CHESS.ZIP", "GAMES"), ""}},
      {"entry line of 28 characters", {Head("CHESS.ZIP", "GAMES") + "0"}, {"", Head("CHESS.ZIP", "GAMES"), ""}},
      {"entry line of 33 characters", {Head("CHESS.ZIP", "GAMES") + "010126"}, {"", Head("CHESS.ZIP", "GAMES"), ""}},
      {"entry line of 40 characters",
       {Entry("CHESS.ZIP", "GAMES", "Sachy!!")},
       {"", Head("CHESS.ZIP", "GAMES"), "Sachy!!"}},
      {"continuation line shorter than 34 characters",
       {Entry("CHESS.ZIP", "GAMES", "Sachy"), std::string(20, ' ') + "kratky"},
       {"", Head("CHESS.ZIP", "GAMES"), "Sachy", ""}},
      {"two continuation lines",
       {Entry("CHESS.ZIP", "GAMES", "Sachy"), ContinuationLine("pro dva"), ContinuationLine("hrace")},
       {"", Head("CHESS.ZIP", "GAMES"), "Sachy", "pro dva", "hrace"}},
      {"file name in lower case in the listing",
       {Entry("chess.zip", "GAMES", "Sachy")},
       {"", Head("chess.zip", "GAMES"), "Sachy"}},
      {"library field in lower case in the listing, written as read",
       {Entry("CHESS.ZIP", "games", "Sachy"), ContinuationLine("pro dva")},
       {"", Head("CHESS.ZIP", "games"), "Sachy", "pro dva"}},
      {"library field in mixed case in the listing",
       {Entry("chess.zip", "Games", "Sachy")},
       {"", Head("chess.zip", "Games"), "Sachy"}},
      {"only the new entry of the library",
       {Entry("DAMA.ZIP", "GAMES", "Dama"), ContinuationLine("stara"), Entry("CHESS.ZIP", "GAMES", "Sachy"),
        ContinuationLine("nova"), Entry("GO.ZIP", "GAMES", "Go")},
       {"", Head("CHESS.ZIP", "GAMES"), "Sachy", "nova"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome out = Convert(c.body, {"C:\\BBS\\GAMES\\CHESS.ZIP"}, {"GAMES"});
    EXPECT_EQ(out.news, Header(kTodayText) + DosLines(c.news));
    // The listings get every line whole, though the news cuts it.
    EXPECT_EQ(out.complete, Section("GAMES    ", c.body));
    // The section heading reads GAMES even where the source has games or Games, while the lines
    // under it keep their own letters.
    EXPECT_EQ(out.anonymous, Section("GAMES    ", c.body));
  }
}

// NOVE.TXT names all seven entries, so one that is absent from the news was excluded by its
// library and not for want of a match.
TEST(NewsFile, MainAndUnderscoreLibrariesStayOutOfTheNews) {
  // The exclusions see the library field upper-cased: main is MAIN. MAINX and
  // HRY_2 (an underscore, but not first) are near misses and reach the news.
  const Body body = {Entry("M.TXT", "MAIN", "hlavni"), ContinuationLine("m"), Entry("U.ZIP", "_UPLOAD", "nahrano"),
                     Entry("X.ZIP", "MAINX", "jina"),  ContinuationLine("x"), Entry("G.ZIP", "GAMES", "hra"),
                     Entry("L.TXT", "main", "male"),   ContinuationLine("l"), Entry("Y.ZIP", "_x", "podtrzitko"),
                     Entry("H.ZIP", "HRY_2", "druha")};
  const Outcome out =
      Convert(body,
              {"C:\\BBS\\MAIN\\M.TXT", "C:\\BBS\\_UPLOAD\\U.ZIP", "C:\\BBS\\MAINX\\X.ZIP", "C:\\BBS\\GAMES\\G.ZIP",
               "c:\\bbs\\main\\l.txt", "C:\\BBS\\_X\\Y.ZIP", "C:\\BBS\\HRY_2\\H.ZIP"},
              {"MAIN", "_UPLOAD", "MAINX", "GAMES", "_X", "HRY_2"});
  EXPECT_EQ(out.news, Header(kTodayText) + DosLines({"", Head("G.ZIP", "GAMES"), "hra", "", Head("H.ZIP", "HRY_2"),
                                                     "druha", "", Head("X.ZIP", "MAINX"), "jina", "x"}));
  // The sections stand in byte order of the upper-cased, blank-padded names: a blank sorts before
  // X, so MAIN precedes MAINX, and the underscore sorts after the capital letters. Lines of MAIN
  // and main share one section in source order.
  const std::string listing = Section("GAMES    ", {body[5]}) + Section("HRY_2    ", {body[9]}) +
                              Section("MAIN     ", {body[0], body[1], body[6], body[7]}) +
                              Section("MAINX    ", {body[3], body[4]}) + Section("_UPLOAD  ", {body[2]}) +
                              Section("_X       ", {body[8]});
  EXPECT_EQ(out.complete, listing);
  EXPECT_EQ(out.anonymous, listing);
}

TEST(NewsFile, NewEntryOfALibraryThatIsNotFreeIsNewsButNotAnonymous) {
  const Body body = {Entry("G.ZIP", "GAMES", "hra"), Entry("P.EXE", "UTIL", "nastroj"), ContinuationLine("dalsi")};
  // UTIL is missing from the free list, so the anonymous listing loses it while the news keeps it.
  // GAMES comes first in the news although NOVE.TXT names UTIL first.
  const Outcome out = Convert(body, {"C:\\BBS\\UTIL\\P.EXE", "C:\\BBS\\GAMES\\G.ZIP"}, {"GAMES"});
  EXPECT_EQ(out.news, Header(kTodayText) +
                          DosLines({"", Head("G.ZIP", "GAMES"), "hra", "", Head("P.EXE", "UTIL"), "nastroj", "dalsi"}));
  EXPECT_EQ(out.complete, Section("GAMES    ", {body[0]}) + Section("UTIL     ", {body[1], body[2]}));
  EXPECT_EQ(out.anonymous, Section("GAMES    ", {body[0]}));
}

TEST(NewsFile, FileListedTwiceGivesItsEntryOnce) {
  // The two paths differ in letter case, so comparing them as plain text would not reveal the
  // duplicate.
  const Outcome out =
      Convert({Entry("CHESS.ZIP", "GAMES", "Sachy")}, {"C:\\BBS\\GAMES\\CHESS.ZIP", "c:\\bbs\\games\\chess.zip"}, {});
  EXPECT_EQ(out.news, Header(kTodayText) + DosLines({"", Head("CHESS.ZIP", "GAMES"), "Sachy"}));
}

TEST(NewsFile, FileUnderAnotherDirectoryIsNotNew) {
  // The same name in two libraries: only the one under the listed directory is new.
  const Body body = {Entry("README.TXT", "GAMES", "hry"), Entry("README.TXT", "UTIL", "nastroje")};
  const Outcome out = Convert(body, {"C:\\BBS\\UTIL\\README.TXT"}, {});
  EXPECT_EQ(out.news, Header(kTodayText) + DosLines({"", Head("README.TXT", "UTIL"), "nastroje"}));
}

TEST(NewsFile, EntriesFollowCatalogueOrderNotListOrder) {
  const Body body = {Entry("Z.ZIP", "ZIPS", "z"), Entry("P.EXE", "UTIL", "u"), Entry("A.ZIP", "ARTS", "a"),
                     Entry("B.ZIP", "ARTS", "b")};
  // The listing has ZIPS, UTIL, ARTS and the new files come as Z, B, A, yet the news runs A, B, Z,
  // with libraries sorted by name. P.EXE is not listed as new and stays out.
  const Outcome out = Convert(body, {"C:\\BBS\\ZIPS\\Z.ZIP", "C:\\BBS\\ARTS\\B.ZIP", "C:\\BBS\\ARTS\\A.ZIP"}, {});
  EXPECT_EQ(out.news, Header(kTodayText) + DosLines({"", Head("A.ZIP", "ARTS"), "a", "", Head("B.ZIP", "ARTS"), "b", "",
                                                     Head("Z.ZIP", "ZIPS"), "z"}));
}

}  // namespace
}  // namespace tridicka
