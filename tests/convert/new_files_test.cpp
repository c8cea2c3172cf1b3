/*
 * Checks the way from the lines of a list of new files to the answer whether a line of a listing
 * names one of them. Single lines are parsed first, then whole lists are read into an index from a
 * fake platform, and last the index is asked about listing lines. One table of paths serves the
 * first two steps, so the index must store just what the line parser is expected to give. The
 * lookup is compared with a plain search over the same entries. Too many entries and a failed read
 * are tested as ends of the run.
 */
#include "convert/new_files.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "convert/catalogue.h"
#include "convert/fixtures.h"
#include "convert/refusals.h"

namespace tridicka {
namespace {

// One path from the list and what parsing must make of it. For results other than kEntry the last
// two fields stay empty and are not compared.
struct LineCase {
  const char* what;
  std::string line;
  NewFileLine gives;
  std::string file_name;  // when stored
  std::string library;    // when stored
};

// Pads expected fields to full width, 13 for a file name and 9 for a library: CHESS.ZIP has 9
// characters and takes 4 blanks, GAMES has 5 and takes 4.
std::string Blanks(std::size_t n) { return std::string(n, ' '); }

// Built at the first call and kept until the program ends, so pointers to rows stay valid.
// Expected names are upper-case, with up to 8 characters before the first dot and 3 after it:
// DATA.TAR.GZ gives DATA.TAR, and 00-INDEX.TXT.BAK still counts as the index file. The library is
// what follows the last backslash once the directory part has lost its final character. If no
// backslash is left, as with C:\README.TXT, where "C:" remains, or GAMES\CHESS.ZIP, the result is
// kNoFolder.
const std::vector<LineCase>& LineCases() {
  static const std::vector<LineCase> kCases = {
      {"file in a directory", R"(C:\BBS\FILES\GAMES\CHESS.ZIP)", NewFileLine::kEntry, "CHESS.ZIP" + Blanks(4),
       "GAMES" + Blanks(4)},
      {"lower case, no extension", R"(d:\pub\util\readme)", NewFileLine::kEntry, "README" + Blanks(7),
       "UTIL" + Blanks(5)},
      {"root without a drive", R"(\FILES\DEMO\A.B)", NewFileLine::kEntry, "A.B" + Blanks(10), "DEMO" + Blanks(5)},
      {"dot in the directory, two in the name", R"(C:\BBS\ARCHIVE.OLD\DATA.TAR.GZ)", NewFileLine::kEntry,
       "DATA.TAR" + Blanks(5), "ARCHIVE.O"},
      {"path ending in a backslash", R"(E:\FTP\TEXTS\)", NewFileLine::kEntry, Blanks(13), "TEXTS" + Blanks(4)},
      {"lower case gives the upper-case entry", R"(c:\bbs\files\games\chess.zip)", NewFileLine::kEntry,
       "CHESS.ZIP" + Blanks(4), "GAMES" + Blanks(4)},
      {"long name and extension are cut", R"(C:\DOC\LONGFILENAME.HTML)", NewFileLine::kEntry, "LONGFILE.HTM ",
       "DOC" + Blanks(6)},
      {"directory longer than nine", R"(C:\BBS\VERYLONGDIRECTORY\X.ZIP)", NewFileLine::kEntry, "X.ZIP" + Blanks(8),
       "VERYLONGD"},
      {"near miss of the index file", R"(C:\GAMES\00-INDEX.TX)", NewFileLine::kEntry, "00-INDEX.TX  ",
       "GAMES" + Blanks(4)},
      {"index file name without extension", R"(C:\GAMES\00-INDEX)", NewFileLine::kEntry, "00-INDEX" + Blanks(5),
       "GAMES" + Blanks(4)},
      // Columns 80 on are lost: 16 X, then ".ZIP" from column 77.
      {"line longer than 79", R"(C:\)" + std::string(50, 'A') + R"(\GAMES\)" + std::string(16, 'x') + ".zip",
       NewFileLine::kEntry, "XXXXXXXX.ZI  ", "GAMES" + Blanks(4)},
      // The directory part is 69 long: cut to 67 it ends in "\XYZ", less its
      // last character "\XY".
      {"directory part longer than 67", R"(C:\)" + std::string(60, 'A') + R"(\XYZW\F.ZIP)", NewFileLine::kEntry,
       "F.ZIP" + Blanks(8), "XY" + Blanks(7)},
      {"index file", R"(C:\BBS\FILES\GAMES\00-index.txt)", NewFileLine::kIndexFile, "", ""},
      {"index file in upper case elsewhere", R"(\A\B\00-INDEX.TXT)", NewFileLine::kIndexFile, "", ""},
      {"index file with a further extension", R"(C:\GAMES\00-INDEX.TXT.BAK)", NewFileLine::kIndexFile, "", ""},
      {"empty line", "", NewFileLine::kEmpty, "", ""},
      {"bare name", "README.TXT", NewFileLine::kNoFolder, "", ""},
      {"file in a drive's root", R"(C:\README.TXT)", NewFileLine::kNoFolder, "", ""},
      {"file in the root", R"(\README.TXT)", NewFileLine::kNoFolder, "", ""},
      {"relative to a drive", "C:README.TXT", NewFileLine::kNoFolder, "", ""},
      {"one directory without a root", R"(GAMES\CHESS.ZIP)", NewFileLine::kNoFolder, "", ""},
      {"forward slashes", "C:/BBS/GAMES/CHESS.ZIP", NewFileLine::kNoFolder, "", ""},
  };
  return kCases;
}

TEST(NewFileFromLineTest, TakesFileNameFieldAndLastDirectory) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.what);
    // A new entry for each row, so that fields left by the row before cannot satisfy a check.
    NewFileEntry entry;
    ASSERT_EQ(NewFileFromLine(c.line, entry), c.gives);
    if (c.gives != NewFileLine::kEntry) continue;
    EXPECT_EQ(entry.file_name.View(), c.file_name);
    EXPECT_EQ(entry.library.View(), c.library);
  }
}

// One new-files phase over a NOVE.TXT held by a fresh fake.
struct IndexRun : FakeTextIo {
  // The base class, which brings the fake platform, is constructed before this body runs, so the
  // list is in place before Build opens it.
  explicit IndexRun(std::string text) { fake.Add(std::string(kNewFilesListName), std::move(text)); }

  // False means that opening or reading the list failed; the tests of stopped runs then look at
  // fake and io for the reason.
  bool Build() {
    if (!OpenForReading(list, kNewFilesListName)) return false;
    return BuildNewFilesIndex(io, list, index, line);
  }

  TextFile list;
  NewFilesIndex index;
  // Working buffer that BuildNewFilesIndex takes from its caller.
  String line;
};

// The 22 rows must leave 12 entries, in the order of the rows. Index files, empty lines and paths
// without a folder are passed over and do not end the run.
TEST(BuildNewFilesIndexTest, StoresTheEntriesOfTheLinesInOrder) {
  std::string text;
  std::vector<const LineCase*> stored;
  for (const LineCase& c : LineCases()) {
    text.append(c.line).append("\r\n\r\n");  // and an empty line after each
    if (c.gives == NewFileLine::kEntry) stored.push_back(&c);
  }
  IndexRun run(text);
  ASSERT_TRUE(run.Build());
  EXPECT_FALSE(run.io.ended());
  // Stops at a wrong count, because the loop below reads as many entries as the table expects.
  ASSERT_EQ(std::size_t{run.index.NewFileCount}, stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(stored[i]->what);
    EXPECT_EQ(run.index.entries[i].file_name.View(), stored[i]->file_name);
    EXPECT_EQ(run.index.entries[i].library.View(), stored[i]->library);
  }
}

// Three lists with nothing to store: no text at all, empty lines, and an index file alone. Their
// lengths differ, so the size tells them apart in a failure message.
TEST(BuildNewFilesIndexTest, EmptyListGivesEmptyIndex) {
  for (const std::string& text : {std::string(), RepeatedDosLines("", 5), DosLines({R"(C:\GAMES\00-INDEX.TXT)"})}) {
    SCOPED_TRACE(text.size());
    IndexRun run(text);
    ASSERT_TRUE(run.Build());
    EXPECT_EQ(int{run.index.NewFileCount}, 0);
    EXPECT_FALSE(IsNewFile(run.index, SourceLine("00-INDEX.TXT", "GAMES"), "GAMES    "));
    // Even an empty line with an empty field must find nothing in an index without entries.
    EXPECT_FALSE(IsNewFile(run.index, "", ""));
  }
}

// Equal entries are not merged, even when the paths differ in letter case, so a repeated line
// takes up one more of the 255 places.
TEST(BuildNewFilesIndexTest, KeepsTheSameFileTwice) {
  IndexRun run(DosLines({R"(C:\A\X.ZIP)", R"(c:\a\x.zip)"}));
  ASSERT_TRUE(run.Build());
  ASSERT_EQ(int{run.index.NewFileCount}, 2);
  EXPECT_EQ(run.index.entries[1].file_name.View(), run.index.entries[0].file_name.View());
  EXPECT_EQ(run.index.entries[1].library.View(), run.index.entries[0].library.View());
}

// Lines C:\BBS\LIBnnn\Fnnn.ZIP for nnn from 1 to count.
std::string ManyNewFiles(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    // Three digits with leading zeros: 7 gives 1007 and then 007. Numbers stay distinct up to 999;
    // 1000 would give 000.
    const std::string n = std::to_string(1000 + i).substr(1);
    text.append(R"(C:\BBS\LIB)").append(n).append(R"(\F)").append(n).append(".ZIP\r\n");
  }
  return text;
}

TEST(BuildNewFilesIndexTest, Takes255Entries) {
  // Lines that give no entry after the 255th one are no 256th.
  IndexRun run(ManyNewFiles(255) + DosLines({"", R"(C:\LIB\00-INDEX.TXT)", "README.TXT"}));
  ASSERT_TRUE(run.Build());
  EXPECT_FALSE(run.io.ended());
  ASSERT_EQ(int{run.index.NewFileCount}, 255);
  // Places count from 0, so the 255th entry is at 254.
  EXPECT_EQ(run.index.entries[254].file_name.View(), "F255.ZIP     ");
  EXPECT_EQ(run.index.entries[254].library.View(), "LIB255   ");
}

// One entry over the limit is not dropped quietly: Build returns false, and the run must end with
// its own exit code and message.
TEST(BuildNewFilesIndexTest, A256thEntryStopsTheRunBeforeAnyOutput) {
  IndexRun run(ManyNewFiles(256));
  EXPECT_FALSE(run.Build());
  ExpectStoppedBeforeAnyOutput(run.io, run.fake, kExitTooManyNewFiles,
                               "Chyba: soubor NOVE.TXT obsahuje vice nez 255 novych souboru.");
}

TEST(BuildNewFilesIndexTest, FailedReadIsAFatalError) {
  IndexRun run(ManyNewFiles(3));
  run.fake.fault = FakePlatform::Fault{2, 30};  // the first read after the open
  EXPECT_FALSE(run.Build());
  // The second number of the fault must come back both as the exit code and in the report on
  // standard output.
  EXPECT_EQ(run.fake.exit_code, 30);
  EXPECT_TRUE(EndsWithFatalReport(run.fake.standard_output, 30)) << run.fake.standard_output;
}

// The entries as BuildNewFilesIndex leaves them, and the same entries in a
// list searched one by one, which the hashed lookup must answer alike.
struct LinearIndex {
  std::vector<NewFileEntry> entries;
  // Set by BothIndexes once the entries are in; the search below goes by the vector alone.
  int NewFileCount = 0;
};

// Overload for the plain search, picked by the type of the index. Both fields must match within
// one entry; a name from one and a library from another do not add up.
bool IsNewFile(const LinearIndex& index, std::string_view line, std::string_view library_field) {
  // Entries hold 13 characters, so a shorter line cannot equal one. Taking a substring from
  // position 0 does not throw, even on an empty line.
  const std::string file_name(UpCase(line.substr(0, 13)).View());
  for (const NewFileEntry& entry : index.entries) {
    if (entry.file_name.View() == file_name && EqualUpCased(library_field, entry.library)) return true;
  }
  return false;
}

struct BothIndexes {
  // Text is static, so it can be called before the members exist.
  explicit BothIndexes(const std::vector<std::string>& lines) : run(Text(lines)) {
    // Kept as a flag because ASSERT cannot be used in a constructor. A test has to assert it
    // before using the answers.
    built = run.Build() && !run.io.ended();
    for (const std::string& line : lines) {
      NewFileEntry entry;
      // Entries come from the same line parser that the first test checks, so a difference between
      // the two answers points to the index or its lookup.
      if (NewFileFromLine(line, entry) == NewFileLine::kEntry) by_hand.entries.push_back(entry);
    }
    by_hand.NewFileCount = static_cast<int>(by_hand.entries.size());
  }
  static std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text.append(line).append("\r\n");
    return text;
  }

  IndexRun run;
  bool built = false;
  LinearIndex by_hand;
};

TEST(IsNewFileTest, BothFieldsMustEqualAnEntry) {
  // The path ending in a backslash gives an entry with a blank file name in TEXTS. The
  // continuation line below has a blank name field too, so its library field is what must turn it
  // down.
  const BothIndexes indexes({R"(C:\BBS\GAMES\CHESS.ZIP)", R"(E:\FTP\TEXTS\)", R"(C:\DOC\LongFileName.html)"});
  ASSERT_TRUE(indexes.built);
  ASSERT_EQ(int{indexes.by_hand.NewFileCount}, 3);
  // A library field needs all nine characters: a line cut to 21 leaves a field of 8 and does not
  // match, though the name GAMES is whole.
  const struct {
    const char* what;
    std::string line;
    bool is_new;
  } kCases[] = {
      {"entry line", SourceLine("CHESS.ZIP", "GAMES", " 1234 123456 Chess for two"), true},
      {"exactly 22 characters", SourceLine("CHESS.ZIP", "GAMES"), true},
      {"lower-case file name", SourceLine("chess.zip", "GAMES", " 1234"), true},
      {"mixed-case file name", SourceLine("Chess.Zip", "GAMES"), true},
      {"lower-case library field", SourceLine("CHESS.ZIP", "games", " 1234"), true},
      {"mixed-case file name and library field", SourceLine("Chess.zip", "gAmEs"), true},
      {"another library in lower case", SourceLine("CHESS.ZIP", "util", " 1234"), false},
      {"another library", SourceLine("CHESS.ZIP", "UTIL", " 1234"), false},
      {"library field of 8 characters", SourceLine("CHESS.ZIP", "GAMES").substr(0, 21), false},
      {"line ends after the library name", "CHESS.ZIP    GAMES", false},
      {"file name field only", "CHESS.ZIP    ", false},
      {"name cut as path splitting cuts it", SourceLine("LONGFILE.HTM", "DOC", " 1"), true},
      {"the uncut name", SourceLine("LONGFILENAME.HTML", "DOC", " 1"), false},
      {"blank file-name field", SourceLine("", "TEXTS", " 1"), true},
      {"name in another column", SourceLine(" CHESS.ZIP", "GAMES"), false},
      {"empty line", "", false},
      {"continuation line", std::string(33, ' ') + "chess for two", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The lookup takes the field apart from the line; here both come from the same line, while the
    // next test also passes a field that is not the line's own.
    const String field = LibraryField(c.line);
    EXPECT_EQ(IsNewFile(indexes.run.index, c.line, field), c.is_new);
    EXPECT_EQ(IsNewFile(indexes.by_hand, c.line, field), c.is_new);
  }
}

TEST(IsNewFileTest, FindsEveryEntryOfAFullIndex) {
  // One name in many libraries, and many names: the lookup must tell them apart.
  std::vector<std::string> lines;
  // 100 entries share a file name and the next 155 share a library, which together fill the index
  // to 255.
  for (int i = 1; i <= 100; ++i) lines.push_back(R"(C:\BBS\L)" + std::to_string(i) + R"(\README.TXT)");
  for (int i = 1; i <= 155; ++i) lines.push_back(R"(C:\BBS\MISC\F)" + std::to_string(i) + ".ZIP");
  const BothIndexes indexes(lines);
  ASSERT_TRUE(indexes.built);
  ASSERT_EQ(int{indexes.run.index.NewFileCount}, 255);
  ASSERT_EQ(int{indexes.by_hand.NewFileCount}, 255);
  // Goes one past the stored range: L101 must not be found, although the stored names L1 and L10
  // begin it.
  for (int i = 1; i <= 101; ++i) {
    SCOPED_TRACE(i);
    const std::string library = "L" + std::to_string(i);
    const std::string line = SourceLine("readme.txt", library, " 1234");
    const String field = LibraryField(line);
    EXPECT_EQ(IsNewFile(indexes.run.index, line, field), i <= 100);
    EXPECT_EQ(IsNewFile(indexes.by_hand, line, field), i <= 100);
  }
  // F156.ZIP is again one more than was stored.
  for (int i = 1; i <= 156; ++i) {
    SCOPED_TRACE(i);
    const std::string line = SourceLine("F" + std::to_string(i) + ".ZIP", "MISC", " 1234");
    EXPECT_EQ(IsNewFile(indexes.run.index, line, LibraryField(line)), i <= 155);
    EXPECT_EQ(IsNewFile(indexes.by_hand, line, LibraryField(line)), i <= 155);
    // L1 is in the index with README.TXT, and the F names are there under MISC, but no entry joins
    // the two.
    EXPECT_FALSE(IsNewFile(indexes.run.index, line, "L1       "));
  }
}

}  // namespace
}  // namespace tridicka
