/*
 * Checks how a source listing becomes a sorted list of libraries, with the listing held in memory.
 * CollectLibraries counts the header through the first separator line, then gathers the
 * upper-cased library fields of the body, in order of first occurrence, into a Catalogue;
 * SortCatalogue puts that into byte order. The collecting tests pass their text to a CatalogueRun,
 * call Collect() and compare names, counts, messages and exit code. Most sorting tests fill a
 * Catalogue by hand, and the last one chains both steps.
 */
#include "convert/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "convert/fixtures.h"
#include "convert/refusals.h"

namespace tridicka {
namespace {

constexpr std::string_view kSource = "LISTING.TXT";
constexpr std::string_view kSeparatorLine = "============";

// One catalogue run over a source listing held by a fresh fake.
struct CatalogueRun : FakeTextIo {
  explicit CatalogueRun(std::string text) { fake.Add(std::string(kSource), std::move(text)); }

  // Binds the file, then reads it; false means that the run was stopped. Tests set fake.max_read
  // or fake.fault before this call. Use a new object for each listing, since the names gather in
  // the object's own catalogue.
  bool Collect() {
    io.Bind(source, kSource);
    return CollectLibraries(io, source, catalogue, line);
  }

  // Takes the first LibraryCount entries only. The names keep their trailing blanks, so that
  // padded and bare ones stay apart in comparisons.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < catalogue.LibraryCount; ++i) names.emplace_back(catalogue.entries[i].name.View());
    return names;
  }

  TextFile source;
  Catalogue catalogue;
  String line;
};

// A listing: the header lines, the separator, then the body lines.
std::string Listing(std::initializer_list<std::string_view> header, std::initializer_list<std::string_view> body) {
  std::string text;
  for (const std::string_view h : header) text.append(h).append("\r\n");
  text.append(kSeparatorLine).append("\r\n");
  for (const std::string_view b : body) text.append(b).append("\r\n");
  return text;
}

// Nine characters is the width of the library field; a longer name would be cut.
std::string Padded(std::string_view name) {
  std::string s(name);
  s.resize(9, ' ');
  return s;
}

TEST(HeaderLineCountTest, CountsUpToAndIncludingTheFirstSeparatorLine) {
  const std::string body = SourceLine("A.ZIP", "BODYLIB") + "\r\n";
  // A separator is a line whose first twelve characters are '='; what follows them does not
  // matter. The count includes it: a title, a line of eleven and one of twelve give 3. In the
  // long-line case the '=' stand in columns 256-267, past the 255 that are read, so the next line
  // is the separator and the count is 2.
  const struct {
    const char* what;
    std::string text;
    std::uint64_t header_lines;
  } kCases[] = {
      {"separator first", "============\r\n" + body, 1},
      {"eleven '=' is no separator", DosLines({"TITLE", "===========", "============"}) + body, 3},
      {"blank before the '=' is no separator", DosLines({" ============", "============"}) + body, 2},
      {"another character among the twelve", DosLines({"=====x======", "============"}) + body, 2},
      {"twelve '=' then text is a separator", DosLines({"TITLE", "============ and more text"}) + body, 2},
      {"thirteen '=' is a separator", DosLines({"TITLE", "", "============="}) + body, 3},
      {"a header line that looks like an entry", DosLines({SourceLine("H.ZIP", "HEADLIB"), "============"}) + body, 2},
      // The part of an over-long line beyond 255 is no line of its own.
      {"'=' beyond column 255 of a long line",
       DosLines({std::string(255, 'x') + "============", "============"}) + body, 2},
      {"later '=' lines belong to the body", DosLines({"============", "============"}) + body, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CatalogueRun run(c.text);
    ASSERT_TRUE(run.Collect());
    EXPECT_EQ(run.catalogue.HeaderLineCount, c.header_lines);
    // The body starts right after the separator: header lines give no library.
    EXPECT_EQ(run.Names(), std::vector<std::string>{"BODYLIB  "});
    EXPECT_FALSE(run.io.ended());
  }
}

TEST(HeaderLineCountTest, SeparatorAsLastLineWithoutLineEnd) {
  CatalogueRun run(DosLines({"TITLE"}) + "============");
  ASSERT_TRUE(run.Collect());
  EXPECT_EQ(run.catalogue.HeaderLineCount, 2u);
  EXPECT_EQ(int{run.catalogue.LibraryCount}, 0);
}

TEST(HeaderLineCountTest, HeadersBeyondSixteenBitsAreCountedExactly) {
  // In 16 bits 40000 would turn into -25536 when signed, and 65537 into 1 when unsigned. The
  // repeated lines are one fewer than the count because the separator is counted too.
  for (const std::uint64_t lines : {std::uint64_t{40000}, std::uint64_t{65537}}) {
    SCOPED_TRACE(lines);
    CatalogueRun run(RepeatedDosLines("header text", lines - 1) +
                     DosLines({kSeparatorLine, SourceLine("A.ZIP", "LIB")}));
    ASSERT_TRUE(run.Collect());
    EXPECT_EQ(run.catalogue.HeaderLineCount, lines);
    EXPECT_EQ(run.Names(), std::vector<std::string>{"LIB      "});
  }
}

TEST(CollectLibrariesTest, ListingWithoutSeparatorStopsTheRunBeforeAnyOutput) {
  const struct {
    const char* what;
    std::string text;
  } kCases[] = {
      {"empty file", ""},
      {"only eleven '='", DosLines({"TITLE", "===========", SourceLine("A.ZIP", "LIB")})},
      {"last line unended", DosLines({"TITLE"}) + "==========="},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CatalogueRun run(c.text);
    EXPECT_FALSE(run.Collect());
    ExpectStoppedBeforeAnyOutput(run.io, run.fake, kExitNoSeparatorLine,
                                 "Chyba: zdrojovy soubor nema oddelovaci radek hlavicky (============).");
    // The second listing does have an entry line, but without a separator ahead of it that line
    // gives no library.
    EXPECT_EQ(int{run.catalogue.LibraryCount}, 0);
  }
}

TEST(CollectLibrariesTest, BodyLinesGiveUpperCasedFieldsInOrderOfFirstOccurrence) {
  const std::string kEqualsLine(22, '=');
  // The field is columns 14-22, cut where the line ends. Two blanks at its start mean no library,
  // one blank is part of the name, and a field of a single character counts even if blank:
  // "FILE.ZIP" with six blanks gives " ", with seven it gives nothing. Padding distinguishes
  // names, so a line ending at column 16 gives "ABC" beside "ABC      ". Upper-casing touches a to
  // z only, so the byte 0x8e stays.
  const struct {
    const char* what;
    std::vector<std::string> body;
    std::vector<std::string> names;
  } kCases[] = {
      {"empty body", {}, {}},
      {"only continuation lines", {std::string(33, ' ') + "description goes on", std::string(40, ' ') + "and on"}, {}},
      {"empty and short lines", {"", "SHORT.TXT", "THIRTEEN.CHR "}, {}},
      {"case variants collect as one upper-case name",
       {SourceLine("A.ZIP", "main"), SourceLine("B.ZIP", "MAIN"), SourceLine("C.ZIP", "Main")},
       {"MAIN     "}},
      {"only a to z change", {SourceLine("A.ZIP", "\x8ekniha_1")}, {"\x8eKNIHA_1 "}},
      {"two leading blanks give nothing", {SourceLine("A.ZIP", "  GAMES")}, {}},
      {"one leading blank then a letter is a name", {SourceLine("A.ZIP", " GAMES")}, {" GAMES   "}},
      {"a 14-character line gives its last character", {"FILE.ZIP     X"}, {"X"}},
      {"a 14-character line gives even a blank", {"FILE.ZIP      "}, {" "}},
      {"a 15-character line of two blanks gives nothing", {"FILE.ZIP       "}, {}},
      {"a line ending at column 16 gives the bare name beside the padded one",
       {SourceLine("A.ZIP", "ABC"), "B.ZIP        ABC", SourceLine("C.ZIP", "abc")},
       {"ABC      ", "ABC"}},
      {"'=' line reaching column 22 is a library", {kEqualsLine, std::string(40, '=')}, {"========="}},
      {"'=' line ending before column 14 is no library", {"============="}, {}},
      {"first occurrence decides the order",
       {SourceLine("1.ZIP", "BETA"), SourceLine("2.ZIP", "ALFA"), std::string(33, ' ') + "more",
        SourceLine("3.ZIP", "GAMA"), SourceLine("4.ZIP", "alfa"), SourceLine("5.ZIP", "BETA"),
        SourceLine("6.ZIP", "DELTA")},
       {"BETA     ", "ALFA     ", "GAMA     ", "DELTA    "}},
      // The first column is not looked at: a continuation line with text in
      // column 14 gives a library just as an entry line does.
      {"continuation line with a field", {std::string(13, ' ') + "CONT      text"}, {"CONT     "}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string text = DosLines({"TITLE", std::string(kSeparatorLine)});
    for (const std::string& b : c.body) text.append(b).append("\r\n");
    CatalogueRun run(text);
    ASSERT_TRUE(run.Collect());
    EXPECT_EQ(run.Names(), c.names);
    // Collecting frees nothing: the flag is still false in every entry.
    for (int i = 0; i < run.catalogue.LibraryCount; ++i) EXPECT_FALSE(run.catalogue.entries[i].free);
    EXPECT_FALSE(run.io.ended());
  }
}

// Most body lines are judged where they lie and only the rest are copied,
// so where the lends cut the lines must change nothing the catalogue tells:
// the names, the lines no section holds with the first one's number and
// text, the UTF-8 among them, and the line of a blank-led name.
TEST(CollectLibrariesTest, WhatItTellsDoesNotDependOnWhereTheLendsCutTheLines) {
  const std::string text =
      Listing({"TITLE"},
              {SourceLine("A.ZIP", "alfa", " 12k first"), ContinuationLine("held with its entry"),
               SourceLine("B.ZIP", "BETA"), SourceLine("C.ZIP", "Alfa"), "",
               ContinuationLine("not held: no entry before it"), SourceLine("D.ZIP", " SHIFT"), std::string(300, 'x'),
               SourceLine("E.ZIP", "beta", " 1k \xc4\x8d"), "short", std::string(13, ' ') + "CONT      text",
               SourceLine("F.ZIP", "GAMA"), "", ContinuationLine("caf\xc3\xa9, not held either")});
  CatalogueRun whole(text);
  ASSERT_TRUE(whole.Collect());
  EXPECT_EQ(whole.Names(),
            (std::vector<std::string>{"ALFA     ", "BETA     ", " SHIFT   ", "XXXXXXXXX", "CONT     ", "GAMA     "}));
  const UnheldLines& told = whole.catalogue.unheld;
  EXPECT_EQ(told.count, 3u);
  EXPECT_EQ(told.first_line, 8u);
  EXPECT_EQ(told.first.View(), ContinuationLine("not held: no entry before it"));
  EXPECT_EQ(told.utf8_count, 1u);
  EXPECT_EQ(told.utf8_line, 16u);
  // A lend of 1 splits every line and every CR LF; 13 and 22 are the lengths up to and through the
  // library field; 300 is more than the 255 characters a line keeps.
  for (const std::size_t lend : {1, 2, 7, 13, 21, 22, 23, 64, 300}) {
    SCOPED_TRACE(lend);
    CatalogueRun cut(text);
    cut.fake.max_read = lend;
    ASSERT_TRUE(cut.Collect());
    EXPECT_EQ(cut.Names(), whole.Names());
    EXPECT_EQ(cut.catalogue.unheld.count, told.count);
    EXPECT_EQ(cut.catalogue.unheld.first_line, told.first_line);
    EXPECT_EQ(cut.catalogue.unheld.first.View(), told.first.View());
    EXPECT_EQ(cut.catalogue.unheld.utf8_count, told.utf8_count);
    EXPECT_EQ(cut.catalogue.unheld.utf8_line, told.utf8_line);
    EXPECT_EQ(cut.fake.standard_error, whole.fake.standard_error);
  }
}

TEST(CollectLibrariesTest, OpensAndClosesTheSourceListing) {
  CatalogueRun run(Listing({}, {SourceLine("A.ZIP", "LIB")}));
  ASSERT_TRUE(run.Collect());
  // These are the first and the last call in the log: nothing precedes the open, and nothing
  // follows the close.
  EXPECT_EQ(run.fake.log.front(), "open LISTING.TXT");
  EXPECT_EQ(run.fake.log.back(), "close LISTING.TXT");
}

TEST(CollectLibrariesTest, MissingSourceIsAFatalError) {
  // A CatalogueRun would add a file, so the parts are set up one by one here and the bound name is
  // one the fake does not hold.
  FakeTextIo run;
  TextFile source;
  Catalogue catalogue;
  String line;
  run.io.Bind(source, "NONE.TXT");
  EXPECT_FALSE(CollectLibraries(run.io, source, catalogue, line));
  EXPECT_EQ(run.fake.exit_code, 2);
  EXPECT_TRUE(EndsWithFatalReport(run.fake.standard_output, 2)) << run.fake.standard_output;
}

TEST(CollectLibrariesTest, FailedReadIsAFatalError) {
  CatalogueRun run(Listing({"TITLE"}, {SourceLine("A.ZIP", "LIB")}));
  // The open is call 1 and the read call 2, so the fault must be set before Collect(), and a
  // further platform call ahead of the read would move it to the wrong place.
  run.fake.fault = FakePlatform::Fault{2, 30};  // the first read after the open
  EXPECT_FALSE(run.Collect());
  EXPECT_EQ(run.fake.exit_code, 30);
  EXPECT_TRUE(EndsWithFatalReport(run.fake.standard_output, 30)) << run.fake.standard_output;
}

// Names L001 .. Lnnn, each the whole library field.
std::string ManyLibraries(int count) {
  std::string body;
  for (int i = 1; i <= count; ++i) {
    // Adding 1000 keeps three digits after the letter: 1001 becomes "L001". The names are distinct
    // up to a count of 1000; the next would be "L001" again.
    std::string name = std::to_string(1000 + i);
    name[0] = 'L';
    body.append(SourceLine(name + ".ZIP", name, " 1234 desc")).append("\r\n");
  }
  return body;
}

TEST(CollectLibrariesTest, Takes255DistinctNames) {
  // Repeats and lines without a field after the 255th name are no new names.
  CatalogueRun run(DosLines({kSeparatorLine}) + ManyLibraries(255) +
                   DosLines({SourceLine("X.ZIP", "l001"), SourceLine("Y.ZIP", "L255"), "", std::string(40, ' ')}));
  ASSERT_TRUE(run.Collect());
  ASSERT_EQ(int{run.catalogue.LibraryCount}, 255);
  for (int i = 1; i <= 255; ++i) {
    std::string name = std::to_string(1000 + i) + "     ";
    name[0] = 'L';
    EXPECT_EQ(run.catalogue.entries[i - 1].name.View(), name);
  }
  EXPECT_FALSE(run.io.ended());
}

TEST(CollectLibrariesTest, A256thDistinctNameStopsTheRunBeforeAnyOutput) {
  // Known names in another case before the 256th are no new names.
  CatalogueRun run(DosLines({kSeparatorLine}) + ManyLibraries(255) +
                   DosLines({SourceLine("X.ZIP", "l007"), SourceLine("Y.ZIP", "L200")}) + ManyLibraries(256));
  EXPECT_FALSE(run.Collect());
  ExpectStoppedBeforeAnyOutput(run.io, run.fake, kExitTooManyLibraries,
                               "Chyba: zdrojovy soubor obsahuje vice nez 255 knihoven.");
  // Standard output carries the fixed reason; the name that was one too many, padded to nine
  // characters, goes to standard error.
  EXPECT_NE(run.fake.standard_error.find("256. je 'L256     '"), std::string::npos) << run.fake.standard_error;
}

// A catalogue holding `names` in this order.
Catalogue CatalogueOf(const std::vector<std::string>& names) {
  Catalogue catalogue;
  for (const std::string& name : names) catalogue.entries[catalogue.LibraryCount++] = {LibraryName(name), false};
  return catalogue;
}

std::vector<std::string> NamesOf(const Catalogue& catalogue) {
  std::vector<std::string> names;
  for (int i = 0; i < catalogue.LibraryCount; ++i) names.emplace_back(catalogue.entries[i].name.View());
  return names;
}

TEST(SortCatalogueTest, OrdersByUnsignedBytesShorterFirst) {
  // The names with 0x80 and 0xff come last only when bytes compare as unsigned; as signed values
  // they would lead. "ABC" precedes "ABC      " because it is the beginning of it, and '_' (0x5F)
  // follows 'Z' (0x5A).
  const std::vector<std::string> kSorted = {
      " LEAD    ", "123      ", "9LIVES   ", "=========",    "ABC",          "ABC      ",
      "ABD      ", "Z        ", "_PRIVATE ", "\x80NARODNI ", "\xffKONEC   ",
  };
  // Every rotation and the reverse: the sort must not depend on the start.
  std::vector<std::vector<std::string>> inputs;
  // Rotation 0 is the sorted order itself, so a catalogue that needs no change is covered; eleven
  // rotations and the reverse make twelve inputs.
  for (std::size_t r = 0; r < kSorted.size(); ++r) {
    std::vector<std::string> v = kSorted;
    std::rotate(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(r), v.end());
    inputs.push_back(v);
  }
  inputs.emplace_back(kSorted.rbegin(), kSorted.rend());
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.front());
    Catalogue catalogue = CatalogueOf(input);
    SortCatalogue(catalogue);
    EXPECT_EQ(NamesOf(catalogue), kSorted);
  }
}

TEST(SortCatalogueTest, SortsAFullReversedCatalogue) {
  std::vector<std::string> names;
  // The numbers 1001 to 1255 all have four digits, so byte order equals number order and reversing
  // the list gives the expected result.
  for (int i = 255; i >= 1; --i) names.push_back(Padded(std::string("N").append(std::to_string(1000 + i))));
  Catalogue catalogue = CatalogueOf(names);
  SortCatalogue(catalogue);
  std::reverse(names.begin(), names.end());
  EXPECT_EQ(NamesOf(catalogue), names);
}

TEST(SortCatalogueTest, NoneOrOneEntryStaysAsItIs) {
  Catalogue empty;
  SortCatalogue(empty);
  EXPECT_EQ(int{empty.LibraryCount}, 0);

  Catalogue one = CatalogueOf({"ONLY     "});
  SortCatalogue(one);
  EXPECT_EQ(NamesOf(one), std::vector<std::string>{"ONLY     "});
}

TEST(SortCatalogueTest, SortsWhatCollectLibrariesGathered) {
  // The result relies on the upper-casing done while collecting: 'z' (0x7A) would follow '_'
  // (0x5F), but 'Z' (0x5A) precedes it, so "ZZ" stands before "_UNDER". The third line ends at
  // column 16 and gives the bare "ABC".
  CatalogueRun run(
      Listing({"TITLE"}, {SourceLine("1.ZIP", "zz"), SourceLine("2.ZIP", "_under"), "3.ZIP        ABC",
                          SourceLine("4.ZIP", "ABC"), SourceLine("5.ZIP", " lead"), SourceLine("6.ZIP", "007")}));
  ASSERT_TRUE(run.Collect());
  SortCatalogue(run.catalogue);
  EXPECT_EQ(run.Names(),
            (std::vector<std::string>{" LEAD    ", "007      ", "ABC", "ABC      ", "ZZ       ", "_UNDER   "}));
}

}  // namespace
}  // namespace tridicka
