/*
 * Runs the free-library phase over an in-memory platform and checks which catalogue entries it
 * flags, what it keeps of TRIDICKA.LIB and how it ends on failure. A test builds a FreeListRun
 * from catalogue names, puts the file's text into run.fake, calls Mark() and then looks at the
 * flags, the stored names, the call log or the console output. The file has to be added before
 * Mark(), because the phase opens and reads it inside that call.
 */
#include "convert/free_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "convert/catalogue.h"
#include "convert/fixtures.h"
#include "convert/refusals.h"

namespace tridicka {
namespace {

// One free-library phase over a catalogue and, when given, a TRIDICKA.LIB.
struct FreeListRun : FakeTextIo {
  // Entries are appended in the order given, without sorting, so a caller that needs a sorted
  // catalogue passes sorted names. Each flag starts false.
  explicit FreeListRun(const std::vector<std::string>& names) {
    for (const std::string& name : names) catalogue.entries[catalogue.LibraryCount++] = {LibraryName(name), false};
  }

  // Returns the phase's own result: true when the list was read to its end, false when the run was
  // ended.
  bool Mark() {
    io.Bind(list, kFreeListName);
    return MarkFreeLibraries(io, list, catalogue, free_names, line);
  }

  // The names whose flag is set, in catalogue order.
  std::vector<std::string> Free() const {
    std::vector<std::string> names;
    for (int i = 0; i < catalogue.LibraryCount; ++i) {
      // Names are copied with their trailing blanks, so expected values must spell out the
      // padding.
      if (catalogue.entries[i].free) names.emplace_back(catalogue.entries[i].name.View());
    }
    return names;
  }

  TextFile list;
  Catalogue catalogue;
  FreeNames free_names;
  String line;
};

// Sorted, as the phase gets it: names with and without a leading blank, one
// short name and its padded form, nine-letter names.
const std::vector<std::string> kCatalogue = {
    " MAIN    ", "ABC", "ABC      ", "GAMES    ", "MAIN     ", "PROGRAMME", "UTIL     ",
};

// Each line is cut or blank-filled to nine characters before the comparison. "programmer" becomes
// "PROGRAMME" and matches, while "ABC x" becomes "ABC X    " and differs from "ABC      ". The
// three-character catalogue name "ABC" can never equal a nine-character one.
TEST(MarkFreeLibrariesTest, FreeWhenTheFirstNineCharactersFilledAndUpperCasedEqualTheName) {
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> free;
    // Lines kept, not matches: empty lines, repeats and unknown names count too.
    int lines;
  } kCases[] = {
      {"lower case", DosLines({"main"}), {"MAIN     "}, 1},
      {"a ten-letter word counts by its first nine", DosLines({"programmer"}), {"PROGRAMME"}, 1},
      {"anything after the ninth character is ignored", DosLines({"GAMES    free for all"}), {"GAMES    "}, 1},
      {"text after the name inside nine characters", DosLines({"ABC x", "UTIL #ok"}), {}, 2},
      {"a leading blank is part of the name", DosLines({" main"}), {" MAIN    "}, 1},
      {"empty and blank lines match nothing but count", DosLines({"", "         ", "   "}), {}, 3},
      {"a name twice is the same as once", DosLines({"util", "UTIL", "Util"}), {"UTIL     "}, 3},
      {"a short catalogue name is never free", DosLines({"ABC"}), {"ABC      "}, 1},
      {"a name not in the catalogue has no effect", DosLines({"NOSUCHLIB", "games"}), {"GAMES    "}, 2},
      {"last line without a line end", DosLines({"games"}) + "main", {"GAMES    ", "MAIN     "}, 2},
      {"empty file", "", {}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A new run for each row, as flags, stored names and the ended state would otherwise carry
    // over.
    FreeListRun run(kCatalogue);
    run.fake.Add(std::string(kFreeListName), c.text);
    ASSERT_TRUE(run.Mark());
    EXPECT_EQ(run.Free(), c.free);
    EXPECT_EQ(int{run.free_names.FreeNameCount}, c.lines);
    for (int i = 0; i < run.free_names.FreeNameCount; ++i) EXPECT_EQ(run.free_names.names[i].Length(), 9);
    EXPECT_FALSE(run.io.ended());
  }
}

TEST(MarkFreeLibrariesTest, KeepsEveryLineCutFilledAndUpperCasedInFileOrder) {
  FreeListRun run({});
  // The byte \xe9 lies outside ASCII and is kept as it is, while the letters after it are
  // upper-cased.
  run.fake.Add(std::string(kFreeListName), DosLines({"main", "", "programmer", " x", "\xe9tude"}));
  ASSERT_TRUE(run.Mark());
  const std::vector<std::string> kExpected = {"MAIN     ", "         ", "PROGRAMME", " X       ", "\xe9TUDE    "};
  // Fatal on a mismatch, since the loop below indexes the table by the expected size.
  ASSERT_EQ(std::size_t{run.free_names.FreeNameCount}, kExpected.size());
  for (std::size_t i = 0; i < kExpected.size(); ++i) EXPECT_EQ(run.free_names.names[i].View(), kExpected[i]) << i;
}

TEST(MarkFreeLibrariesTest, SetsEveryFlagAfresh) {
  FreeListRun run(kCatalogue);
  // With all seven flags set beforehand, a phase that only ever set flags would leave the other
  // six true.
  for (int i = 0; i < run.catalogue.LibraryCount; ++i) run.catalogue.entries[i].free = true;
  run.fake.Add(std::string(kFreeListName), DosLines({"games"}));
  ASSERT_TRUE(run.Mark());
  EXPECT_EQ(run.Free(), std::vector<std::string>{"GAMES    "});
}

TEST(MarkFreeLibrariesTest, EmptyCatalogueStillReadsAndClosesTheFile) {
  FreeListRun run({});
  run.fake.Add(std::string(kFreeListName), DosLines({"main", "games"}));
  ASSERT_TRUE(run.Mark());
  EXPECT_EQ(int{run.free_names.FreeNameCount}, 2);
  // First and last log entries: nothing is called before the open or after the close.
  EXPECT_EQ(run.fake.log.front(), "open TRIDICKA.LIB");
  EXPECT_EQ(run.fake.log.back(), "close TRIDICKA.LIB");
}

TEST(MarkFreeLibrariesTest, MissingFileIsAFatalError) {
  // The outcome must not depend on the catalogue: with no names to mark, the missing file still
  // ends the run.
  for (const auto& names : {std::vector<std::string>{}, kCatalogue}) {
    SCOPED_TRACE(names.size());
    FreeListRun run(names);
    EXPECT_FALSE(run.Mark());
    EXPECT_TRUE(run.io.ended());
    EXPECT_EQ(run.fake.exit_code, 2);
    EXPECT_EQ(run.io.exit_code(), 2);
    EXPECT_TRUE(EndsWithFatalReport(run.fake.standard_output, 2)) << run.fake.standard_output;
    EXPECT_EQ(run.fake.standard_output.size(), 33u);  // the report alone
    EXPECT_EQ(run.fake.calls_after_exit, 0);
  }
}

TEST(MarkFreeLibrariesTest, FailedReadIsAFatalError) {
  FreeListRun run(kCatalogue);
  run.fake.Add(std::string(kFreeListName), DosLines({"main"}));
  // The open is call 1, so the fault strikes call 2, and its error number 30 becomes the exit
  // code.
  run.fake.fault = FakePlatform::Fault{2, 30};  // the first read after the open
  EXPECT_FALSE(run.Mark());
  EXPECT_EQ(run.fake.exit_code, 30);
  EXPECT_TRUE(EndsWithFatalReport(run.fake.standard_output, 30)) << run.fake.standard_output;
}

TEST(MarkFreeLibrariesTest, Takes255Lines) {
  // The one matching name is the 255th: the search goes to the end of the table.
  FreeListRun run(kCatalogue);
  run.fake.Add(std::string(kFreeListName), RepeatedDosLines("nothing", 254) + DosLines({"util"}));
  ASSERT_TRUE(run.Mark());
  EXPECT_EQ(int{run.free_names.FreeNameCount}, 255);
  EXPECT_EQ(run.Free(), std::vector<std::string>{"UTIL     "});
  EXPECT_FALSE(run.io.ended());
}

TEST(MarkFreeLibrariesTest, A256thLineStopsTheRunBeforeAnyOutput) {
  // Empty lines use up the limit just as names do.
  for (const std::string_view line : {"nothing", ""}) {
    SCOPED_TRACE(line);
    FreeListRun run(kCatalogue);
    // 1 + 255 = 256 lines, one over the limit; the first would match a catalogue name, yet the run
    // still stops.
    run.fake.Add(std::string(kFreeListName), RepeatedDosLines("main", 1) + RepeatedDosLines(line, 255));
    EXPECT_FALSE(run.Mark());
    ExpectStoppedBeforeAnyOutput(run.io, run.fake, kExitTooManyFreeNames,
                                 "Chyba: soubor TRIDICKA.LIB obsahuje vice nez 255 radku.");
  }
}

}  // namespace
}  // namespace tridicka
