// Inputs no export should hold: binary garbage, NUL bytes, end-of-file marks
// anywhere, a line of a mebibyte, nothing but separator lines, and tables
// overflowing. Each run ends in its defined or documented way, never a crash,
// a hang or a half-written output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "convert/driver.h"
#include "convert/fixtures.h"
#include "support/fake_platform.h"

namespace tridicka {
namespace {

using namespace std::string_literals;

// A source line: file name in columns 1-13, library in 14-22, date and size
// in 23-33, description from 34.
std::string Entry(std::string_view name, std::string_view library, std::string_view description = "Popis") {
  // Both resizes cut as well as pad: a name keeps at most 13 characters and the library ends at
  // column 22, so "GAMES" turns into the nine-character field "GAMES    " that section headings
  // repeat.
  std::string line(name);
  line.resize(13, ' ');
  line += library;
  line.resize(22, ' ');
  line += "01/97    1k ";
  line += description;
  return line;
}

// The text that either listing holds for one library. The caller passes the name as the field gave
// it, padding included: "GAMES    " for a full field, but "GA" where the text ended after two of
// its characters.
std::string Section(std::string_view name, std::initializer_list<std::string_view> lines) {
  std::string text = "Knihovna "s + std::string(name) + "\r\n==================\r\n\r\n";
  for (const std::string_view line : lines) text += std::string(line) + "\r\n";
  return text + "\r\n\r\n";
}

const std::string kHeader = DosLines({"Seznam souboru", "============"});
constexpr std::string_view kStale = "STARY OBSAH\r\n";

// Bytes of every value, fixed by the seed, so a failure can be replayed.
std::string Garbage(std::size_t size, std::uint32_t seed) {
  // The state wraps modulo 2^32, as unsigned arithmetic does. Only its top byte is used, since the
  // low bits of such a generator repeat early: its lowest byte would start over after at most 256
  // characters.
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

// Inputs() places the files, then ExpectStop() or ExpectSuccess() runs the program and checks it.
// GoogleTest makes a new fixture per test, not per case, so a test with several cases must assign
// a new FakePlatform and call SetUp() again before the next Inputs().
class BadInput : public testing::Test {
 protected:
  // Outputs of an earlier run stand in place: a stop must leave them alone.
  void SetUp() override {
    for (const char* name : {"KOMPLET.TXT", "ANONYM.TXT", "NOVINKY.TXT"}) fake.Add(name, std::string(kStale));
  }

  // Without the third argument no NOVE.TXT is added. The new_files flag given to ExpectStop() or
  // ExpectSuccess() must agree, as it selects the expected console lines.
  void Inputs(std::string source, std::string free_list, std::optional<std::string> new_files = std::nullopt) {
    fake.Add("SEZNAM.TXT", std::move(source));
    fake.Add("TRIDICKA.LIB", std::move(free_list));
    if (new_files) fake.Add("NOVE.TXT", std::move(*new_files));
  }

  int Convert() {
    const std::array<std::string, 3> inputs = {fake.Content("SEZNAM.TXT"), fake.Content("TRIDICKA.LIB"),
                                               fake.Content("NOVE.TXT")};
    const char* argv[] = {"TRIDICKA", "SEZNAM.TXT", "KOMPLET.TXT", "ANONYM.TXT"};
    RunTridicka(fake, CommandLine(4, argv));
    EXPECT_EQ(fake.calls_after_exit, 0);
    EXPECT_EQ(fake.Content("SEZNAM.TXT"), inputs[0]);
    EXPECT_EQ(fake.Content("TRIDICKA.LIB"), inputs[1]);
    EXPECT_EQ(fake.Content("NOVE.TXT"), inputs[2]);
    EXPECT_EQ(fake.standard_output.find("Runtime error"), std::string::npos) << "no I/O failed";
    // A run that never sets an exit code gives -1, which matches none of the codes the tests
    // expect.
    return fake.exit_code.value_or(-1);
  }

  // The run refused its input: the console lines of the phase, then the
  // reason, and no output created or changed.
  void ExpectStop(int code, int lines, bool new_files, std::string_view reason) {
    // The parameter lines tells how far the run came: the tests pass 3 when NOVE.TXT is refused, 4
    // for the source and 6 for TRIDICKA.LIB, while a whole run prints 9. The comparison is exact,
    // so nothing may follow the reason.
    EXPECT_EQ(Convert(), code);
    EXPECT_EQ(fake.standard_output, ConsoleLines(lines, new_files) + std::string(reason) + "\r\n");
    for (const char* name : {"KOMPLET.TXT", "ANONYM.TXT", "NOVINKY.TXT"}) EXPECT_EQ(fake.Content(name), kStale) << name;
    // Unchanged contents would not reveal a file created under another name, so the log must show
    // no create call at all.
    EXPECT_EQ(std::count_if(fake.log.begin(), fake.log.end(),
                            [](const std::string& call) { return call.starts_with("create"); }),
              0);
  }

  void ExpectSuccess(bool new_files) {
    EXPECT_EQ(Convert(), 0);
    EXPECT_EQ(fake.standard_output, ConsoleLines(9, new_files));
  }

  FakePlatform fake;
};

// ExpectStop() compares these messages to the last character and adds the line end itself. In
// order of declaration they go with exit codes 200, 201, 202 and 203.
constexpr std::string_view kNoSeparator = "Chyba: zdrojovy soubor nema oddelovaci radek hlavicky (============).";
constexpr std::string_view kTooManyLibraries = "Chyba: zdrojovy soubor obsahuje vice nez 255 knihoven.";
constexpr std::string_view kTooManyFreeNames = "Chyba: soubor TRIDICKA.LIB obsahuje vice nez 255 radku.";
constexpr std::string_view kTooManyNewFiles = "Chyba: soubor NOVE.TXT obsahuje vice nez 255 novych souboru.";

TEST_F(BadInput, GarbageWithoutASeparatorLineStopsBeforeAnyOutput) {
  std::string garbage = Garbage(64 * 1024, 1);
  std::replace(garbage.begin(), garbage.end(), '=', '-');
  Inputs(garbage, Garbage(4096, 2), Garbage(4096, 3));
  ExpectStop(200, 4, true, kNoSeparator);
}

TEST_F(BadInput, GarbageAfterASeparatorLineIsConverted) {
  // Few CR bytes in garbage, so few lines and few libraries.
  std::string body = Garbage(6 * 1024, 4);
  // The seeds matter: the first 0x1A byte ends the text, so another seed or size could leave no
  // line long enough for a library field, and the check for a heading below would fail.
  Inputs(kHeader + body, Garbage(2048, 5), Garbage(2048, 6));
  ExpectSuccess(true);
  const std::string& complete = fake.Content("KOMPLET.TXT");
  EXPECT_TRUE(complete.starts_with("Knihovna ")) << "at least one library field in the garbage";
  // Every output line is at most 255 bytes and was a line of the input or of
  // the sections' frames.
  for (const char* name : {"KOMPLET.TXT", "ANONYM.TXT"}) {
    const std::string& text = fake.Content(name);
    // Each turn takes the bytes up to the next CR LF and steps over both. Text after the last pair
    // fails the assertion, so the loop also proves that the file ends with a line end.
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << name << " does not end with a line end";
      const std::string_view line(text.data() + start, end - start);
      EXPECT_LE(line.size(), 255u);
      const bool frame = line.empty() || line.starts_with("Knihovna ") || line == "==================";
      if (!frame) {
        EXPECT_NE(body.find(line), std::string::npos) << name << ": a line not in the source";
      }
      start = end + 2;
    }
  }
  EXPECT_TRUE(fake.Content("NOVINKY.TXT").starts_with("Vazeni uzivatele,\r\n"));
}

TEST_F(BadInput, NulBytesAreOrdinaryCharacters) {
  // The s suffix keeps what follows a NUL: this string has three characters, where a plain literal
  // turned into a string would end after the "A".
  const std::string library = "A\0B"s;
  const std::string entry = Entry("X\0Y.ZIP"s, library, "popis\0s nulou"s);
  // Three characters and 30 blanks fill columns 1-33, so the library field is blank and the text
  // starts in column 34: the line continues the entry above it.
  const std::string more = "  \0"s + std::string(30, ' ') + "pokracovani\0"s;
  Inputs(kHeader + DosLines({entry, more}), DosLines({"a\0b"s}), DosLines({"C:\\BBS\\A\0B\\X\0Y.ZIP"s}));
  ExpectSuccess(true);
  const std::string section = Section(library + "      ", {entry, more});
  EXPECT_EQ(fake.Content("KOMPLET.TXT"), section);
  EXPECT_EQ(fake.Content("ANONYM.TXT"), section);
  // The entry is new: the news file carries its columns 1-27 and 34 onwards.
  EXPECT_TRUE(
      fake.Content("NOVINKY.TXT")
          .ends_with("\r\n\r\n" + entry.substr(0, 27) + "\r\n" + entry.substr(33) + "\r\n" + more.substr(33) + "\r\n"))
      << fake.Content("NOVINKY.TXT");
}

TEST_F(BadInput, AnEndOfFileMarkEndsTheTextWhereverItStands) {
  const std::string games = Entry("DOOM.ZIP", "GAMES");
  const std::string util = Entry("ARJ.EXE", "UTIL");
  struct Case {
    const char* where;
    std::string source;
    std::string free_list;
    int code;
    std::string complete;  // when the run succeeds
    std::string anonymous;
  };
  // Cut after 15 characters, the line of DOOM.ZIP keeps "GA" of its library field, which "games"
  // does not free. Cut after 30, the line of ARJ.EXE keeps its whole field, so UTIL still gets a
  // section. A mark ahead of the separator line hides it, hence code 200; one right behind it
  // leaves a valid, empty body.
  const Case cases[] = {
      {"as the first byte", "\x1A" + kHeader + DosLines({games}), DosLines({"games"}), 200, "", ""},
      {"in the header", "Seznam\x1A\r\n============\r\n" + DosLines({games}), DosLines({"games"}), 200, "", ""},
      {"right after the separator line", kHeader + "\x1A" + DosLines({games}), DosLines({"games"}), 0, "", ""},
      {"inside an entry line",
       kHeader + DosLines({games}) + util.substr(0, 30) + "\x1A" + util.substr(30) + "\r\n" + DosLines({games}),
       DosLines({"games"}), 0, Section("GAMES    ", {games}) + Section("UTIL     ", {util.substr(0, 30)}),
       Section("GAMES    ", {games})},
      {"inside the library field", kHeader + games.substr(0, 15) + "\x1A" + games.substr(15) + "\r\n",
       DosLines({"games"}), 0, Section("GA", {games.substr(0, 15)}), ""},
      {"between the names of TRIDICKA.LIB", kHeader + DosLines({games, util}), "games\r\n\x1Autil\r\n", 0,
       Section("GAMES    ", {games}) + Section("UTIL     ", {util}), Section("GAMES    ", {games})},
      {"after the last line end", kHeader + DosLines({games, util}) + "\x1A", DosLines({"util"}) + "\x1A", 0,
       Section("GAMES    ", {games}) + Section("UTIL     ", {util}), Section("UTIL     ", {util})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    fake = FakePlatform();
    SetUp();
    Inputs(c.source, c.free_list);
    if (c.code != 0) {
      ExpectStop(c.code, 4, false, kNoSeparator);
      continue;
    }
    ExpectSuccess(false);
    EXPECT_EQ(fake.Content("KOMPLET.TXT"), c.complete);
    EXPECT_EQ(fake.Content("ANONYM.TXT"), c.anonymous);
  }
}

TEST_F(BadInput, AnEndOfFileMarkInTheNewFilesListEndsIt) {
  const std::string doom = Entry("DOOM.ZIP", "GAMES", "Doom shareware");
  const std::string chess = Entry("SACHY.ZIP", "GAMES", "Sachy proti pocitaci");
  // The literal is split after the mark because a hexadecimal escape takes every hex digit that
  // follows: the "C" of the next path would become part of it.
  Inputs(kHeader + DosLines({doom, chess}), DosLines({"games"}),
         "C:\\BBS\\GAMES\\DOOM.ZIP\r\n\x1A"
         "C:\\BBS\\GAMES\\SACHY.ZIP\r\n");
  ExpectSuccess(true);
  const std::string& news = fake.Content("NOVINKY.TXT");
  EXPECT_NE(news.find("DOOM.ZIP"), std::string::npos);
  EXPECT_EQ(news.find("SACHY.ZIP"), std::string::npos);
}

TEST_F(BadInput, ALineOfAMebibyteCountsAsItsFirst255Characters) {
  const std::string long_entry = Entry("VELKY.ZIP", "GAMES", std::string(1 << 20, 'x'));
  const std::string next = Entry("DALSI.ZIP", "GAMES", "za dlouhym radkem");
  // Each input gets a long line: a header line and an entry, a free name followed by blanks, and a
  // path. The characters past 255 must be dropped and not read as a further line, or the entry
  // after the long one would not follow it directly.
  Inputs(std::string(1 << 20, 'h') + "\r\n" + kHeader + DosLines({long_entry, next}),
         "games" + std::string(1 << 20, ' ') + "\r\n", DosLines({"C:\\BBS\\GAMES\\" + std::string(1 << 20, 'V')}));
  ExpectSuccess(true);
  const std::string section = Section("GAMES    ", {long_entry.substr(0, 255), next});
  EXPECT_EQ(fake.Content("KOMPLET.TXT"), section);
  EXPECT_EQ(fake.Content("ANONYM.TXT"), section);
}

TEST_F(BadInput, AMebibyteWithoutACarriageReturnIsOneLine) {
  // Lone LF bytes are data: the whole file is one line, cut to 255, and no
  // separator line follows.
  std::string text = "Seznam s konci radku LF\n";
  while (text.size() < (1u << 20)) text += "============\n";
  Inputs(text, DosLines({"games"}));
  ExpectStop(200, 4, false, kNoSeparator);
}

TEST_F(BadInput, OnlySeparatorLines) {
  const std::string wide(75, '=');
  // Columns 14-22 of a line of 75 '=' are nine '=', the very name on the free list. The first line
  // serves as the separator, which leaves three of the four as entries.
  Inputs(DosLines({wide, wide, wide, wide}), DosLines({"========="}));
  ExpectSuccess(false);
  // Past the first, a separator line is an entry of the library "=========".
  const std::string section = Section("=========", {wide, wide, wide});
  EXPECT_EQ(fake.Content("KOMPLET.TXT"), section);
  EXPECT_EQ(fake.Content("ANONYM.TXT"), section);

  // Twelve characters leave no library field at all.
  fake = FakePlatform();
  SetUp();
  Inputs(DosLines({"============", "============", "============"}), DosLines({"games"}));
  ExpectSuccess(false);
  EXPECT_EQ(fake.Content("KOMPLET.TXT"), "");
  EXPECT_EQ(fake.Content("ANONYM.TXT"), "");
}

std::string Libraries(int count) {
  std::string body;
  for (int i = 0; i < count; ++i) {
    char library[16];
    // Numbers start at 0, so Libraries(255) ends with L254. The names stay distinct and four
    // characters long up to a count of 1000.
    std::snprintf(library, sizeof library, "L%03d", i);
    body += Entry("F.ZIP", library) + "\r\n";
  }
  return body;
}

TEST_F(BadInput, MoreThan255LibrariesStopBeforeAnyOutput) {
  Inputs(kHeader + Libraries(300), DosLines({"L001"}));
  ExpectStop(201, 4, false, kTooManyLibraries);
}

TEST_F(BadInput, The256thLibraryIsTheOneTooMany) {
  // Freeing the last library shows that the 255th is really held and not merely counted.
  Inputs(kHeader + Libraries(255), DosLines({"L254"}));
  ExpectSuccess(false);
  const std::string& complete = fake.Content("KOMPLET.TXT");
  std::size_t sections = 0;
  for (std::size_t at = complete.find("Knihovna "); at != std::string::npos; at = complete.find("Knihovna ", at + 1)) {
    ++sections;
  }
  EXPECT_EQ(sections, 255u);
  EXPECT_EQ(fake.Content("ANONYM.TXT"), Section("L254     ", {Entry("F.ZIP", "L254")}));

  fake = FakePlatform();
  SetUp();
  Inputs(kHeader + Libraries(256), DosLines({"L254"}));
  ExpectStop(201, 4, false, kTooManyLibraries);
}

std::string Lines(int count, std::string_view line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(line) + "\r\n";
  return text;
}

TEST_F(BadInput, TRIDICKALIBOfMoreThan255LinesStopsBeforeAnyOutput) {
  struct Case {
    const char* what;
    std::string free_list;
    int code;
  };
  // The limit counts lines, not names: 256 empty ones are refused. In the accepted case only the
  // 255th line frees GAMES, so the anonymous section proves that the last permitted line was read.
  const Case cases[] = {
      {"10,000 names", Lines(10000, "games"), 202},
      {"256 empty lines", Lines(256, ""), 202},
      {"255 lines", Lines(254, "util") + Lines(1, "games"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakePlatform();
    SetUp();
    Inputs(kHeader + DosLines({Entry("DOOM.ZIP", "GAMES")}), c.free_list);
    if (c.code != 0) {
      ExpectStop(c.code, 6, false, kTooManyFreeNames);
      continue;
    }
    ExpectSuccess(false);
    EXPECT_EQ(fake.Content("ANONYM.TXT"), Section("GAMES    ", {Entry("DOOM.ZIP", "GAMES")}));
  }
}

std::string Paths(int count, std::string_view directory) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char path[64];
    // A string_view need not end in NUL, so its length is passed as the precision, which must be
    // an int. The other characters number 19; a directory longer than 44 would overrun the
    // buffer's limit and the path would lose its line end.
    std::snprintf(path, sizeof path, "C:\\BBS\\%.*s\\F%04d.ZIP\r\n", static_cast<int>(directory.size()),
                  directory.data(), i);
    text += path;
  }
  return text;
}

TEST_F(BadInput, NOVETXTOfMoreThan255StorableFilesStopsBeforeAnyOutput) {
  const std::string source = kHeader + DosLines({Entry("F0254.ZIP", "GAMES", "Posledni, ktery se vejde")});
  struct Case {
    const char* what;
    std::string new_files;
    int code;
  };
  // Lines that give no entry: empty ones, 00-INDEX.TXT, names without a directory.
  const std::string unstorable = Lines(300, "") + Lines(300, "C:\\BBS\\GAMES\\00-INDEX.TXT") + Lines(145, "README.TXT");
  // The unstorable lines are 300 + 300 + 145 = 745, which 255 paths bring to 1,000. For 256 paths
  // one line must go: the 12 characters cut off are the last "README.TXT" with its CR LF. So both
  // cases have 1,000 lines and differ in the storable ones.
  const Case cases[] = {
      {"1,000 storable paths", Paths(1000, "GAMES"), 203},
      {"256 storable paths among 1,000 lines", unstorable.substr(0, unstorable.size() - 12) + Paths(256, "GAMES"), 203},
      {"255 storable paths among 1,000 lines", unstorable + Paths(255, "GAMES"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake = FakePlatform();
    SetUp();
    Inputs(source, DosLines({"games"}), c.new_files);
    if (c.code != 0) {
      ExpectStop(c.code, 3, true, kTooManyNewFiles);
      continue;
    }
    ExpectSuccess(true);
    EXPECT_NE(fake.Content("NOVINKY.TXT").find("F0254.ZIP"), std::string::npos) << "the 255th new file is in the news";
  }
}

}  // namespace
}  // namespace tridicka
