#include "text/bounded_string.h"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <string_view>

namespace tridicka {
namespace {

// Distinct characters, so a test sees which ones survived, not only how many.
std::string Letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(StoreTest, KeepsTheFirstCharactersThatFit) {
  const std::string hundred = Letters(100);

  PathString path(hundred);
  EXPECT_EQ(path.Length(), 79);
  EXPECT_EQ(path.View(), hundred.substr(0, 79));

  DirString dir(hundred);
  EXPECT_EQ(dir.View(), hundred.substr(0, 67));
  NameString name(hundred);
  EXPECT_EQ(name.View(), "ABCDEFGH");
  ExtString ext(".HTML");
  EXPECT_EQ(ext.View(), ".HTM");
  BoundedString<1> one("XY");
  EXPECT_EQ(one.View(), "X");

  String general(hundred);
  EXPECT_EQ(general.View(), hundred);  // fits: arrives whole
  const std::string long_value = Letters(300);
  String cut(long_value);
  EXPECT_EQ(cut.View(), long_value.substr(0, 255));
}

TEST(StoreTest, ReplacesTheWholeValue) {
  NameString name("ABCDEFGH");
  name = "XY";
  EXPECT_EQ(name.View(), "XY");
  name = "";
  EXPECT_TRUE(name.Empty());
  EXPECT_EQ(name.Length(), 0);

  String untouched;
  EXPECT_TRUE(untouched.Empty());
}

TEST(StoreTest, EveryByteIsAnOrdinaryCharacter) {
  std::string all;
  for (int b = 0; b < 255; ++b) all += static_cast<char>(b);
  String s(all);
  ASSERT_EQ(s.Length(), 255);
  for (int i = 1; i <= 255; ++i) EXPECT_EQ(static_cast<unsigned char>(s.At(i)), i - 1) << "position " << i;
}

TEST(StoreTest, AProducedValueIsCutOnlyWhenFinallyStored) {
  // 67 characters and 14 blanks make 81; the directory part keeps the 67.
  const std::string dir67 = Letters(67);
  const String joined = Concat(dir67, Blanks(14));
  EXPECT_EQ(joined.Length(), 81);
  DirString dir;
  dir = joined;
  EXPECT_EQ(dir.View(), dir67);

  // Cut and then extended differs from extended and then cut.
  NameString name;
  name = Substring(Concat("ABCDEFGHIJ", "KL"), 3, 20);
  EXPECT_EQ(name.View(), "CDEFGHIJ");
}

// A value, a position and a count, and what the operation makes of them.
struct PositionCase {
  std::string value;
  int pos;
  int count;
  std::string expected;
};

TEST(SubstringTest, PositionsAndCountsAtTheEdges) {
  const std::string line13 = Letters(13);
  const std::string line14 = Letters(14);
  const std::string line22 = Letters(22);
  const std::string line40 = Letters(40);
  const std::string line255 = Letters(255);
  const PositionCase cases[] = {
      {"ABCDE", 2, 3, "BCD"},
      // Below 1 counts as 1, and the count is not shortened by it.
      {"ABCDE", 0, 3, "ABC"},
      {"ABCDE", -1, 3, "ABC"},
      {"ABCDE", -32768, 3, "ABC"},
      {"AB", 0, 3, "AB"},
      // The library field of short and long lines.
      {line13, 14, 9, ""},
      {line14, 14, 9, line14.substr(13)},
      {line22, 14, 9, line22.substr(13, 9)},
      {line40, 14, 9, line40.substr(13, 9)},
      // Position L and L + 1.
      {"ABCDE", 5, 1, "E"},
      {"ABCDE", 5, 100, "E"},
      {"ABCDE", 6, 1, ""},
      {"ABCDE", 32767, 1, ""},
      {"", 1, 1, ""},
      {"", 0, 5, ""},
      // A zero or negative count is empty wherever the position lies.
      {"ABCDE", 1, 0, ""},
      {"ABCDE", 3, 0, ""},
      {"ABCDE", 0, 0, ""},
      {"ABCDE", 1, -1, ""},
      {"ABCDE", 0, -1, ""},
      {"ABCDE", 6, -1, ""},
      {"ABCDE", 2, -32768, ""},
      // A length less 27 for a line of 20 characters.
      {Letters(20), 28, 20 - 27, ""},
      {Letters(20), 1, 20 - 27, ""},
      // Counts past the end stop at the end.
      {"ABCDE", 1, 32767, "ABCDE"},
      {line255, 1, 255, line255},
      {line255, 255, 1, "U"},
      {line255, 200, 255, line255.substr(199)},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value of " << c.value.size() << " \"" << c.value << "\", pos " << c.pos
                                    << ", count " << c.count);
    const String result = Substring(c.value, c.pos, c.count);
    EXPECT_EQ(result.View(), c.expected);
  }
}

TEST(SubstringTest, LeavesItsOperandAndCanReplaceIt) {
  String line("ABCDEFGH");
  const String part = Substring(line, 3, 4);
  EXPECT_EQ(part.View(), "CDEF");
  EXPECT_EQ(line.View(), "ABCDEFGH");
  line = Substring(line, 2, 255);
  EXPECT_EQ(line.View(), "BCDEFGH");
}

TEST(ConcatTest, CutsTheResultAt255) {
  const std::string v250 = Letters(250);
  const String joined = Concat(v250, Blanks(14));
  EXPECT_EQ(joined.Length(), 255);
  EXPECT_EQ(joined.View(), v250 + Blanks(5));

  const std::string v255 = Letters(255);
  EXPECT_EQ(Concat(v255, "XYZ").View(), v255);
  EXPECT_EQ(Concat("", v255).View(), v255);
  EXPECT_EQ(Concat(Letters(300), "X").View(), Letters(255));
  EXPECT_EQ(Concat("", "").Length(), 0);
  EXPECT_EQ(Concat("AB", "").View(), "AB");
  EXPECT_EQ(Concat("", "AB").View(), "AB");
  EXPECT_EQ(Concat(std::string_view("A\0B", 3), std::string_view("\0", 1)).View(), std::string_view("A\0B\0", 4));
}

TEST(ConcatTest, SeveralOperandsKeepTheFirst255InOrder) {
  const std::string a = Letters(200);
  const std::string b(40, 'b');
  const std::string c(40, 'c');
  const String joined = Concat(Concat(a, b), c);
  EXPECT_EQ(joined.View(), a + b + std::string(15, 'c'));

  String s("AB");
  s = Concat(s, s);
  EXPECT_EQ(s.View(), "ABAB");
}

TEST(DeleteTest, PositionsAndCountsAtTheEdges) {
  const std::string line30 = Letters(30);
  const std::string line20 = Letters(20);
  const std::string line255 = Letters(255);
  const PositionCase cases[] = {
      {"ABCDEF", 2, 3, "AEF"},
      {"ABCDEF", 1, 1, "BCDEF"},
      // Position 0 is not taken as 1, unlike in the substring.
      {"ABCDEF", 0, 1, "ABCDEF"},
      {"ABCDEF", 0, 3, "ABCDEF"},
      {"ABCDEF", -1, 3, "ABCDEF"},
      {"", 0, 0, ""},
      {"", 0, 1, ""},
      {"", 1, 1, ""},
      // Position L and L + 1.
      {"ABCDEF", 6, 1, "ABCDE"},
      {"ABCDEF", 7, 1, "ABCDEF"},
      {"ABCDEF", 256, 1, "ABCDEF"},
      // A count below 1 changes nothing.
      {"ABCDEF", 2, 0, "ABCDEF"},
      {"ABCDEF", 2, -5, "ABCDEF"},
      // Counts that run past the end remove the tail.
      {line30, 28, 6, line30.substr(0, 27)},
      {line20, 1, 27, ""},
      {"ABCDEF", 3, 32767, "AB"},
      {line255, 1, 300, ""},
      {line255, 2, 1000, "A"},
      {line255, 255, 255, line255.substr(0, 254)},
      {line255, 256, 1, line255},
  };
  for (const PositionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value of " << c.value.size() << " \"" << c.value << "\", pos " << c.pos
                                    << ", count " << c.count);
    String s(c.value);
    Delete(s, c.pos, c.count);
    EXPECT_EQ(s.View(), c.expected);
  }
}

TEST(DeleteTest, WorksOnVariablesOfAnyCapacity) {
  NameString name("ABCDEFGH");
  Delete(name, 8, 1);
  EXPECT_EQ(name.View(), "ABCDEFG");
  Delete(name, 2, 2);
  EXPECT_EQ(name.View(), "ADEFG");
  Delete(name, 6, 1);
  EXPECT_EQ(name.View(), "ADEFG");
}

std::string_view OrderName(std::strong_ordering o) {
  return o == std::strong_ordering::less ? "less" : o == std::strong_ordering::equal ? "equal" : "greater";
}

struct CompareCase {
  std::string a;
  std::string b;
  std::strong_ordering expected;
};

TEST(CompareTest, OrderByUnsignedBytesThenLength) {
  using std::strong_ordering;
  const CompareCase cases[] = {
      {"", "", strong_ordering::equal},
      {"ABC", "ABC", strong_ordering::equal},
      {"ABC", "ABD", strong_ordering::less},
      {"ABD", "ABC", strong_ordering::greater},
      // A proper prefix is less; trailing blanks count.
      {"ABC", "ABCD", strong_ordering::less},
      {"", "A", strong_ordering::less},
      {"", std::string(1, '\0'), strong_ordering::less},
      {"ABC", "ABC ", strong_ordering::less},
      {"MAIN", "MAIN     ", strong_ordering::less},
      {std::string("A\0", 2), "A", strong_ordering::greater},
      // NUL is an ordinary byte, not an end.
      {std::string("A\0B", 3), std::string("A\0A", 3), strong_ordering::greater},
      // Case counts.
      {"abc", "ABC", strong_ordering::greater},
      {"Main", "MAIN", strong_ordering::greater},
      // Blank < digits < upper case < underscore < lower case < 0x80 and above.
      {" ", "0", strong_ordering::less},
      {"9", "A", strong_ordering::less},
      {"ZZZZZZZZZ", "_", strong_ordering::less},
      {"_GAMES", "ZZZZZZZZZ", strong_ordering::greater},
      {"_", "a", strong_ordering::less},
      {"\x80", "\x7F", strong_ordering::greater},
      {"\x80", "zzzz", strong_ordering::greater},
      {"\x80", "_", strong_ordering::greater},
      {"\xFF", "\x80", strong_ordering::greater},
      {"A\x80", "AZ", strong_ordering::greater},
      {"\xA0", "\x7F\x7F\x7F", strong_ordering::greater},
      // The first difference decides, not the length.
      {"B", "AZZZZ", strong_ordering::greater},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.a << "\" vs \"" << c.b << "\"");
    EXPECT_EQ(OrderName(Compare(c.a, c.b)), OrderName(c.expected));
    EXPECT_EQ(OrderName(Compare(c.b, c.a)), OrderName(0 <=> c.expected)) << "reversed";
  }
}

TEST(CompareTest, CapacitiesPlayNoPart) {
  const NameString name("MAIN");
  const String line("MAIN");
  const BoundedString<9> field("MAIN     ");
  EXPECT_EQ(Compare(name, line), std::strong_ordering::equal);
  EXPECT_EQ(Compare(line, name), std::strong_ordering::equal);
  EXPECT_EQ(Compare(name, field), std::strong_ordering::less);
}

TEST(UpCaseTest, OnlyLowerCaseLettersChange) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
    const char c = static_cast<char>(b);
    const int up = static_cast<unsigned char>(UpCase(c));
    if (b >= 0x61 && b <= 0x7A) {
      EXPECT_EQ(up, b - 0x20);
    } else {
      EXPECT_EQ(up, b);
    }
  }
  EXPECT_EQ(UpCase('a'), 'A');
  EXPECT_EQ(UpCase('z'), 'Z');
  EXPECT_EQ(UpCase('_'), '_');
  EXPECT_EQ(UpCase('\xE1'), '\xE1');  // a national letter of any code page
}

TEST(UpCaseTest, StringKeepsItsLengthAndEveryOtherByte) {
  EXPECT_EQ(UpCase("").Length(), 0);
  EXPECT_EQ(UpCase("games_01 x").View(), "GAMES_01 X");
  EXPECT_EQ(UpCase(std::string_view("a\0b", 3)).View(), std::string_view("A\0B", 3));

  std::string low;
  std::string high;
  for (int b = 0; b < 128; ++b) low += static_cast<char>(b);
  for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
  std::string low_expected = low;
  for (char& c : low_expected) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  EXPECT_EQ(UpCase(low).View(), low_expected);
  EXPECT_EQ(UpCase(high).View(), high);

  const std::string v255(255, 'q');
  EXPECT_EQ(UpCase(v255).View(), std::string(255, 'Q'));

  NameString name("chess");
  name = UpCase(name);
  EXPECT_EQ(name.View(), "CHESS");
}

TEST(EqualUpCasedTest, FoldsOnlyTheFirstOperandsLowerCaseLetters) {
  const struct {
    std::string value;
    std::string upper;
    bool equal;
  } cases[] = {
      {"", "", true},
      {"GAMES    ", "GAMES    ", true},
      {"games    ", "GAMES    ", true},
      {"gAmEs_01 ", "GAMES_01 ", true},
      {"main     ", "MAIN     ", true},
      // Length and trailing blanks still count.
      {"games", "GAMES    ", false},
      {"games    ", "GAMES", false},
      {"", "A", false},
      // The second operand is taken as it is.
      {"GAMES", "games", false},
      {"games", "games", false},
      // Neighbours of a..z, whose fold would give the neighbours of A..Z.
      {"`", "@", false},
      {"{", "[", false},
      // No national letters: 0xE1 is not 0xC1.
      {"hry\xE1", "HRY\xC1", false},
      {"hry\xE1", "HRY\xE1", true},
      {std::string("a\0b", 3), std::string("A\0B", 3), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.value << "\" vs \"" << c.upper << "\"");
    EXPECT_EQ(EqualUpCased(c.value, c.upper), c.equal);
  }
}

TEST(EqualUpCasedTest, AgreesWithUpCaseForEveryPairOfBytes) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string value = {'x', static_cast<char>(a)};
      const std::string upper = {'X', static_cast<char>(b)};
      ASSERT_EQ(EqualUpCased(value, upper), UpCase(value).View() == upper) << a << " " << b;
    }
  }
}

struct SplitCase {
  std::string path;
  std::string dir;
  std::string name;
  std::string ext;
};

TEST(SplitPathTest, Parts) {
  const std::string long_dir = "C:\\" + Letters(66) + "\\";  // 70 characters with its separator
  const SplitCase cases[] = {
      {"C:\\BBS\\FILES\\GAMES\\CHESS.ZIP", "C:\\BBS\\FILES\\GAMES\\", "CHESS", ".ZIP"},
      {"D:\\PUB\\README", "D:\\PUB\\", "README", ""},
      {"A:FILE.TXT", "A:", "FILE", ".TXT"},
      {"DIR\\A:B", "DIR\\A:", "B", ""},
      {"\\DIR.OLD\\NOTES", "\\DIR.OLD\\", "NOTES", ""},
      {"C:\\ARC\\DATA.TAR.GZ", "C:\\ARC\\", "DATA", ".TAR"},
      {"C:\\DOC\\LONGFILENAME.HTML", "C:\\DOC\\", "LONGFILE", ".HTM"},
      {"C:\\TMP\\", "C:\\TMP\\", "", ""},
      {"NAME.", "", "NAME", "."},
      {".PROFILE", "", "", ".PRO"},
      {"", "", "", ""},
      // A forward slash is an ordinary character; no case is changed.
      {"C:/pub/x.zip", "C:", "/pub/x", ".zip"},
      {"a/b/c.d", "", "a/b/c", ".d"},
      // A cut name part does not move the extension part.
      {"VERYLONGNAME.TXT", "", "VERYLONG", ".TXT"},
      // A directory part cut at 67 loses its separator; the name still begins after it.
      {long_dir + "AB.TXT", long_dir.substr(0, 67), "AB", ".TXT"},
      {long_dir + "README", long_dir.substr(0, 67), "README", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    const PathString path(c.path);
    ASSERT_EQ(path.View(), c.path);
    // Every part is written, also where it is empty.
    DirString dir("OLD-DIR");
    NameString name("OLD-NAME");
    ExtString ext(".OLD");
    SplitPath(path, dir, name, ext);
    EXPECT_EQ(dir.View(), c.dir);
    EXPECT_EQ(name.View(), c.name);
    EXPECT_EQ(ext.View(), c.ext);
    EXPECT_EQ(path.View(), c.path);
  }
}

TEST(SplitPathTest, PathLongerThan79IsCutBeforeSplitting) {
  // The separator after the 79th character is gone, so the whole is a name.
  const std::string value = Letters(79) + "\\FILE.TXT";
  const PathString path(value);
  DirString dir;
  NameString name;
  ExtString ext;
  SplitPath(path, dir, name, ext);
  EXPECT_EQ(dir.View(), "");
  EXPECT_EQ(name.View(), "ABCDEFGH");
  EXPECT_EQ(ext.View(), "");
}

}  // namespace
}  // namespace tridicka
