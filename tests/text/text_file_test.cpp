/*
 * Runs text reading, writing and error handling against a fake platform that holds files in
 * memory, logs and counts its calls, and can fail or interrupt a chosen one. Reader and Writer
 * join that platform with a TextIo and one opened file. Checked statements such as ReadLine give
 * false once the run has ended, while TextIoProbe reaches the steps beneath them, which leave an
 * error number pending until TakeError fetches and clears it. Faults and interrupts are set by
 * call number, so adding or moving a platform call shifts the place where they strike.
 */
#include "text/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iomanip>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_platform.h"
#include "support/file_rigs.h"
#include "support/text_io_probe.h"

namespace tridicka {
namespace {

// Reading ends in front of this byte, and what stands behind it is not seen. Writing passes it
// through like any other byte.
constexpr char kEndOfFileMark = 0x1A;

using State = TextFile::State;

// DOS text: every line followed by CR LF.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Distinct characters, so a test sees which ones were kept.
std::string Letters(std::size_t n) {
  // The alphabet starts again after 26 letters, so Letters(255) is the beginning of Letters(300),
  // and a line cut at 255 can be compared with the shorter text directly.
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// The width is a minimum, so a value above 0xFFFF would come out longer than the four digits the
// report pattern takes. For example, 1022 gives "03FE".
std::string Hex4(unsigned value) {
  std::ostringstream out;
  out << std::uppercase << std::hex << std::setw(4) << std::setfill('0') << value;
  return out.str();
}

// Group 1 is the error number, group 2 stands for the source file and group 3 is the line in
// hexadecimal. A matching report has 14 + 3 + 4 + 9 + 1 + 2 = 33 bytes, a sum that
// ReportOnTerminalToo relies on.
const std::regex kReport(R"(Runtime error (\d{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\.\r\n)");

// The fatal error report at the very end of the console text, or "" when there is none.
std::string TrailingReport(const std::string& console) {
  // The search runs from the back, and the whole remainder must match the pattern, so any text
  // after the report makes the result "".
  const std::size_t at = console.rfind("Runtime error ");
  if (at == std::string::npos) return "";
  const std::string report = console.substr(at);
  return std::regex_match(report, kReport) ? report : "";
}

// Compares whole log entries, operation and file name together. The result is an int so that it
// compares with the literals and call counts of the tests without a sign warning.
int Count(const std::vector<std::string>& log, const std::string& entry) {
  return static_cast<int>(std::count(log.begin(), log.end(), entry));
}

// ---------------------------------------------------------------------------
// Line reading and the end-of-file test

struct ReadCase {
  const char* what;
  std::string data;
  // What line reading must give: the text without its line end, cut to 255 characters, and nothing
  // for the position after the last line end.
  std::vector<std::string> lines;
};

std::vector<ReadCase> ReadCases() {
  const std::string l255 = Letters(255);
  const std::string l256 = Letters(256);
  const std::string l300 = Letters(300);
  std::string lf_only;
  // LF ends no line here, so these 10 * 8 + 30 * 9 = 350 bytes are one line, of which the first
  // 255 are kept.
  for (int i = 0; i < 40; ++i) lf_only += "radek " + std::to_string(i) + "\n";
  std::string mark_in_tail = l300;
  // Index 269 lies behind the 255 characters kept, in the part that is skipped. The mark must
  // count there too, so NEXT is not reached.
  mark_in_tail[269] = kEndOfFileMark;
  // An LF directly behind a CR belongs to the line end; elsewhere it is data. Past 255 characters
  // a line is dropped up to its CR, and the next line follows normally. The lengths 126 to 128
  // move the line end across the 128-byte fetch: with 127 letters the CR is the last byte of the
  // first block and the LF the first of the second. The case with NUL gives its lengths
  // explicitly, as the literal would otherwise end at the NUL.
  return {
      {"CR LF", Lines({"ONE", "TWO", "THREE"}), {"ONE", "TWO", "THREE"}},
      {"CR only", "ONE\rTWO\rTHREE\r", {"ONE", "TWO", "THREE"}},
      {"CR only, no final CR", "ONE\rTWO", {"ONE", "TWO"}},
      {"LF only is one line", "ONE\nTWO\nTHREE\n", {"ONE\nTWO\nTHREE\n"}},
      {"LF only, longer than 255", lf_only, {lf_only.substr(0, 255)}},
      {"CR CR LF", "ONE\r\r\nTWO\r\n", {"ONE", "", "TWO"}},
      {"CR CR", "ONE\r\rTWO", {"ONE", "", "TWO"}},
      {"LF before CR", "ONE\n\rTWO", {"ONE\n", "TWO"}},
      {"second LF is data", "ONE\r\n\nTWO\r\n", {"ONE", "\nTWO"}},
      {"only a line end", "\r\n", {""}},
      {"empty lines", "\r\n\r\nX\r\n\r\n", {"", "", "X", ""}},
      {"no final line end", "ONE\r\nTWO", {"ONE", "TWO"}},
      {"empty file", "", {}},
      {"only a mark", "\x1A", {}},
      {"mark inside a line", "ONE\r\nTW\x1AO\r\nTHREE\r\n", {"ONE", "TW"}},
      {"mark after the last line end", Lines({"ONE", "TWO"}) + "\x1A" + Lines({"HIDDEN"}), {"ONE", "TWO"}},
      {"mark between CR and LF", "ONE\r\x1A\nTWO\r\n", {"ONE"}},
      {"mark at a line start", "ONE\r\n\x1A\r\nTWO", {"ONE"}},
      {"255 characters", l255 + "\r\nNEXT\r\n", {l255, "NEXT"}},
      {"255 characters, no line end", l255, {l255}},
      {"255 characters, then a mark", l255 + "\x1A", {l255}},
      {"256 characters", l256 + "\r\nNEXT\r\n", {l255, "NEXT"}},
      {"300 characters", l300 + "\r\nNEXT\r\n", {l255, "NEXT"}},
      {"300 characters, CR only", l300 + "\rNEXT\r", {l255, "NEXT"}},
      {"1000 characters", Letters(1000) + "\r\nNEXT", {l255, "NEXT"}},
      {"mark in a dropped tail", mark_in_tail + "\r\nNEXT\r\n", {l255}},
      {"CR LF across the fetch boundary", Letters(127) + "\r\nNEXT\r\n", {Letters(127), "NEXT"}},
      {"CR at the fetch boundary", Letters(128) + "\r\nNEXT\r\n", {Letters(128), "NEXT"}},
      {"CR CR LF across the fetch boundary", Letters(126) + "\r\r\nNEXT", {Letters(126), "", "NEXT"}},
      {"bytes 0x80..0xFF and NUL", std::string("\x80\xE1\xFF\0 z\r\n", 8), {std::string("\x80\xE1\xFF\0 z", 6)}},
  };
}

// Reads a file line by line as the conversion does: an end-of-file test, then a line.
std::vector<std::string> ReadUntilEnd(TextIo& io, TextFile& file) {
  std::vector<std::string> lines;
  // The bound turns an end test that never becomes true into a wrong list of lines instead of a
  // test that hangs. The longest case has four lines.
  for (int guard = 0; guard < 100; ++guard) {
    bool at_end = false;
    // ASSERT_TRUE returns without a value, which a function with a result does not allow, so the
    // failure is added and the loop goes on.
    if (!io.AtEnd(file, at_end)) ADD_FAILURE() << "end-of-file test ended the run";
    if (at_end) break;
    // The old text must be replaced even by an empty line; a ReadLine that left the string alone
    // would show up as "junk".
    String line("junk");
    if (!io.ReadLine(file, line)) ADD_FAILURE() << "line reading ended the run";
    lines.emplace_back(line.View());
  }
  return lines;
}

TEST(LineReadingTest, SplitsLinesAtCrAndStopsAtTheMark) {
  for (const ReadCase& c : ReadCases()) {
    // A limit of 0 leaves the reads at their full block. The small limits split CR from LF, and a
    // line from its end, at many different places, and the lines must come out the same.
    for (const std::size_t max_read : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                       std::size_t{13}, std::size_t{127}}) {
      SCOPED_TRACE(testing::Message() << c.what << ", platform reads of at most " << max_read);
      Reader in(c.data, max_read);
      // The reference makes these names stand for the members of `in` itself, so what the test
      // does through io is seen in fake.
      auto& [fake, io, file, opened] = in;
      ASSERT_TRUE(opened);
      EXPECT_EQ(ReadUntilEnd(io, file), c.lines);

      // At the end nothing more is read, however often one asks.
      for (int i = 0; i < 3; ++i) {
        String line("junk");
        ASSERT_TRUE(io.ReadLine(file, line));
        EXPECT_EQ(line.View(), "");
        bool at_end = false;
        ASSERT_TRUE(io.AtEnd(file, at_end));
        EXPECT_TRUE(at_end);
      }
      // Reading past the end gives empty lines and is no error: the run goes on and no number is
      // pending.
      EXPECT_FALSE(io.ended());
      EXPECT_EQ(TextIoProbe::TakeError(io), 0);
    }
  }
}

TEST(LineReadingTest, ReadingWithoutTheEndTestGivesTheSameLinesThenEmpty) {
  // The end-of-file test only looks; line reading alone must see the same lines.
  for (const ReadCase& c : ReadCases()) {
    for (const std::size_t max_read : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
      SCOPED_TRACE(testing::Message() << c.what << ", platform reads of at most " << max_read);
      Reader in(c.data, max_read);
      auto& [fake, io, file, opened] = in;
      ASSERT_TRUE(opened);
      std::vector<std::string> got;
      std::vector<std::string> expected = c.lines;
      // Three reads more than there are lines, to see that the end gives empty lines again and
      // again.
      for (std::size_t i = 0; i < c.lines.size() + 3; ++i) {
        String line("junk");
        ASSERT_TRUE(io.ReadLine(file, line));
        got.emplace_back(line.View());
      }
      // Pads the expected list with empty strings for the reads past the end.
      expected.resize(c.lines.size() + 3);
      EXPECT_EQ(got, expected);
    }
  }
}

// Any rule that looks at the first `judged` bytes only.
bool KeepByHead(std::string_view head) { return (head.size() + (head.empty() ? 0u : head.back())) % 2 == 0; }

// Every line length at every offset from a fetch boundary, each line end kind,
// and the cases above; heads of several lengths; fetches of several sizes.
void ForEachSearchCase(const std::function<void(const std::string&, std::size_t, std::size_t)>& check) {
  std::string lengths;
  // Gives the lengths 0 to 140 one by one, then 177, 214, 251 and 288, which makes 145 lines.
  // Lengths divisible by 3 end in CR alone, the others in CR LF. As the lines follow one another
  // without padding, their starts drift over the block boundaries.
  for (std::size_t n = 0; n < 300; n += n < 140 ? 1 : 37) lengths += Letters(n) + (n % 3 == 0 ? "\r" : "\r\n");
  // The second input starts inside the third line, which shifts the later lines by five bytes
  // against the blocks. The mark hides the full copy behind it, so a search that runs past the
  // mark would find lines that line reading does not.
  std::vector<std::string> inputs = {lengths, lengths.substr(5) + "\x1A" + lengths};
  for (const ReadCase& c : ReadCases()) inputs.push_back(c.data);
  for (const std::string& data : inputs) {
    // With 0 the head is empty and KeepByHead keeps any line. With 300 the head is the whole line,
    // since no line is longer than 255.
    for (const std::size_t judged :
         {std::size_t{0}, std::size_t{1}, std::size_t{22}, std::size_t{128}, std::size_t{300}}) {
      for (const std::size_t max_read : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{127}}) {
        SCOPED_TRACE(testing::Message() << "judged " << judged << ", reads of at most " << max_read << ": "
                                        << testing::PrintToString(data.substr(0, 40)));
        check(data, judged, max_read);
        // A failed ASSERT inside check leaves only check, so the loops here have to stop by
        // themselves; otherwise one fault would be reported for all remaining combinations.
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// KeepByHead among the lines whose third byte is a 'c' in either case, or
// that are shorter, with that test as its screen.
struct ScreenedKeep {
  // The screen's own test is repeated here, so the answer is the same whether or not a caller
  // asked the screen first. A line it rules out is refused in either case.
  bool operator()(std::string_view head) const { return screen.Admits(head.data(), head.size()) && KeepByHead(head); }
  // Index 2 is the third byte: "abc" is admitted, "abd" is not, and "ab" is admitted because it is
  // too short to judge.
  ByteScreen screen{2, 'C'};
};

// A search for the next kept line, line by line and with FindLine: the same
// lines found, after the same platform calls.
template <class Keep>
void ExpectFindingReadsLikeLineReading(const Keep& keep) {
  ForEachSearchCase([&keep](const std::string& data, std::size_t judged, std::size_t max_read) {
    // Two separate platforms with the same data and read limit, so that their call counts can be
    // compared after each search.
    Reader plain(data, max_read);
    Reader finding(data, max_read);
    ASSERT_TRUE(plain.opened && finding.opened);
    // More searches than the longest input has lines, so the loop is left through the end test.
    // The bound only guards against reading that makes no progress.
    for (int found = 0; found < 400; ++found) {
      bool plain_end = false;
      String expected;
      for (int guard = 0; guard < 1000; ++guard) {
        ASSERT_TRUE(plain.io.AtEnd(plain.file, plain_end));
        if (plain_end) break;
        ASSERT_TRUE(plain.io.ReadLine(plain.file, expected));
        // Only the first `judged` characters go to the rule; substr cuts this to the line's length
        // when the line is shorter.
        if (keep(expected.View().substr(0, judged))) break;
      }
      bool finding_end = false;
      String line("junk");
      for (int guard = 0; guard < 1000; ++guard) {
        ASSERT_TRUE(finding.io.AtEnd(finding.file, finding_end));
        if (finding_end) break;
        bool kept = true;
        // A call may come back with kept false and an empty line. The search then goes on from the
        // end test, just as line reading does after a line it does not want.
        ASSERT_TRUE(finding.io.FindLine(finding.file, line, judged, keep, kept));
        if (kept) break;
        ASSERT_EQ(line.View(), "") << "search " << found;
      }
      ASSERT_EQ(finding_end, plain_end) << "search " << found;
      // Finding may not fetch further ahead or less far than line reading, as a difference would
      // shift the call at which a fault or an interrupt strikes.
      ASSERT_EQ(finding.fake.calls, plain.fake.calls) << "search " << found;
      if (plain_end) break;
      ASSERT_EQ(line.View(), expected.View()) << "search " << found;
    }
  });
}

TEST(LineReadingTest, FindingALineReadsLikeLineReading) {
  // The same comparison runs with a plain function and with an object that carries a screen, so
  // both forms of rule pass through FindLine.
  ExpectFindingReadsLikeLineReading(KeepByHead);
  // A screen only spares the test of the lines it rules out.
  ExpectFindingReadsLikeLineReading(ScreenedKeep{});
}

TEST(LineReadingTest, EndTestIsFalseInFrontOfAnyByteButTheMark) {
  // The NUL string is built with a count, because a literal "\0" would give an empty string and
  // test the end of the file instead.
  for (const std::string& data : {std::string("\r"), std::string("\n"), std::string("x"), std::string(1, '\0')}) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << static_cast<int>(data[0]));
    Reader in(data, 0);
    auto& [fake, io, file, opened] = in;
    ASSERT_TRUE(opened);
    // Set to the wrong answer first, so an end test that leaves the variable untouched is caught.
    bool at_end = true;
    ASSERT_TRUE(io.AtEnd(file, at_end));
    EXPECT_FALSE(at_end);
    ASSERT_TRUE(io.AtEnd(file, at_end));
    EXPECT_FALSE(at_end) << "the test must not consume the byte";
  }
}

TEST(LineReadingTest, FetchesInBlocksOf128Bytes) {
  std::string data;
  for (int i = 0; i < 64; ++i) data += Lines({"0123456789012345678"});  // 64 * 20 = 1280 bytes
  Reader in(data, 0);
  auto& [fake, io, file, opened] = in;
  ASSERT_TRUE(opened);
  EXPECT_EQ(ReadUntilEnd(io, file).size(), 64u);
  // Ten full blocks and the read that finds the end; not one read per line or per byte.
  const int reads = Count(fake.log, "read IN");
  // The range leaves open how many reads it takes to notice the end. A read for each line would
  // already give 64.
  EXPECT_GE(reads, 10);
  EXPECT_LE(reads, 12);
}

TEST(LineReadingTest, OpeningAgainStartsAtTheBeginning) {
  FakePlatform fake;
  fake.Add("IN", Lines({"ONE", "TWO"}));
  TextIo io(fake);
  TextFile file;
  io.Bind(file, "IN");
  String line;
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(testing::Message() << "pass " << pass);
    ASSERT_TRUE(io.OpenRead(file));
    // The second line stays unread in each pass, so a reopening that kept the old buffer or
    // position would give "TWO" next.
    ASSERT_TRUE(io.ReadLine(file, line));
    EXPECT_EQ(line.View(), "ONE");
    // The passes cover both kinds of reopening: pass 1 opens a file that is still open, pass 2 one
    // that was closed here.
    if (pass == 1) {
      ASSERT_TRUE(io.Close(file));
    }
  }
  ASSERT_TRUE(io.Close(file));
  // An open file reopened is closed first; every handle is released.
  EXPECT_EQ(Count(fake.log, "open IN"), 3);
  // One close comes from the reopening in pass 1, one from the Close in that pass and one from the
  // Close after the loop.
  EXPECT_EQ(Count(fake.log, "close IN"), 3);
}

// ---------------------------------------------------------------------------
// Writing

TEST(WritingTest, DiskFileGetsFullBlocksAndTheRestAtClosing) {
  Writer writer;
  ASSERT_TRUE(writer.opened);
  auto& [fake, io, file, opened] = writer;
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(io.Write(file).Text("Knihovna ").Number(i).Text(" ===").Line());
    // Appended piece by piece: GCC 12 warns of an overlap (-Wrestrict) that a
    // literal + std::string concatenation cannot have, on armhf at -O3.
    expected.append("Knihovna ").append(std::to_string(i)).append(" ===\r\n");
    SCOPED_TRACE(testing::Message() << "after statement " << i);
    // The whole blocks within the text so far. A statement here has 16 bytes while the number has
    // one digit, so after statement 7 there are exactly 128 and the block must be out at once, not
    // with the next statement.
    const std::size_t handed = expected.size() / 128 * 128;
    ASSERT_EQ(fake.Content("OUT"), expected.substr(0, handed));
    EXPECT_EQ(Count(fake.log, "write OUT"), static_cast<int>(handed / 128));
  }
  ASSERT_TRUE(io.Close(file));
  EXPECT_EQ(fake.Content("OUT"), expected);
  // Ten statements of 16 bytes and ten of 17 make 330 bytes: two full blocks and one write of the
  // last 74. The + 1 would be wrong for a total divisible by 128.
  EXPECT_EQ(Count(fake.log, "write OUT"), static_cast<int>(expected.size() / 128 + 1));
}

TEST(WritingTest, OneLongStatementIsHandedOverInBlocks) {
  Writer writer;
  ASSERT_TRUE(writer.opened);
  auto& [fake, io, file, opened] = writer;
  const std::string text = Letters(300);
  ASSERT_TRUE(io.Write(file).Text(text).Done());
  // Of the 300 bytes two blocks are out when the statement ends; the other 44 wait for the
  // closing.
  EXPECT_EQ(fake.Content("OUT"), text.substr(0, 256));
  ASSERT_TRUE(io.Close(file));
  EXPECT_EQ(fake.Content("OUT"), text);
}

TEST(WritingTest, DeviceGetsEveryStatementAtOnce) {
  Writer writer("PRN", true);
  ASSERT_TRUE(writer.opened);
  auto& [fake, io, file, opened] = writer;
  std::string expected;
  for (const std::string& text : {std::string("short"), Letters(128), Letters(300), std::string("x")}) {
    ASSERT_TRUE(io.Write(file).Text(text).Line());
    expected += text + "\r\n";
    // Checked without closing the file: on a device the end of the statement hands over what is
    // left, even where it fills no block.
    EXPECT_EQ(fake.Content("PRN"), expected);
  }
  // Done ends the statement without adding CR LF. It has to hand the text over just as Line does,
  // or a prompt without a line end would stay invisible.
  ASSERT_TRUE(io.Write(file).Text("no line end").Done());
  expected += "no line end";
  EXPECT_EQ(fake.Content("PRN"), expected);

  // An empty statement hands nothing over.
  const int calls = fake.calls;
  ASSERT_TRUE(io.Write(file).Text("").Done());
  EXPECT_EQ(fake.calls, calls);
}

TEST(WritingTest, ConsoleOnTerminalShowsEachMessageAtOnce) {
  FakePlatform fake;
  fake.standard_output_is_device = true;
  TextIo io(fake);
  ASSERT_TRUE(io.Say("Prevadim:"));
  EXPECT_EQ(fake.standard_output, "Prevadim:\r\n");
  // Say and a statement on console() write to the same output, so their texts appear in the order
  // of the calls. Line without any text gives a bare CR LF.
  ASSERT_TRUE(io.Write(io.console()).Line());
  EXPECT_EQ(fake.standard_output, "Prevadim:\r\n\r\n");
}

TEST(WritingTest, ConsoleRedirectedToFileGetsBlocksOf128) {
  FakePlatform fake;
  TextIo io(fake);
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    const std::string message = "  - radek konzole cislo " + std::to_string(i);
    ASSERT_TRUE(io.Say(message));
    expected += message + "\r\n";
    SCOPED_TRACE(testing::Message() << "after message " << i);
    // A message with a one-digit number takes 27 bytes, so after message 4 there are 135, of which
    // 128 are out and 7 wait in the buffer.
    ASSERT_EQ(fake.standard_output, expected.substr(0, expected.size() / 128 * 128));
  }
  // Ending the run hands the incomplete last block over; without that the console's last lines
  // would be lost.
  io.Stop(0);
  EXPECT_EQ(fake.standard_output, expected);
}

TEST(WritingTest, NamelessFileWritesStandardOutputAndIsNeverReleased) {
  FakePlatform fake;
  fake.standard_output_is_device = true;
  TextIo io(fake);
  TextFile file;
  io.Bind(file, "");
  ASSERT_TRUE(io.OpenWrite(file));
  ASSERT_TRUE(io.Write(file).Text("na vystup").Line());
  ASSERT_TRUE(io.Close(file));
  EXPECT_EQ(fake.standard_output, "na vystup\r\n");
  // An entry that begins with "close" would give 0 here. Close on a nameless file hands its text
  // over but leaves standard output open, as the console still writes there.
  for (const std::string& entry : fake.log) EXPECT_EQ(entry.rfind("close", 0), std::string::npos) << entry;
}

TEST(WritingTest, NumbersInDecimal) {
  struct NumberCase {
    std::int32_t value;
    const char* text;
  };
  // The smallest value has no positive counterpart in 32 bits, so a conversion that simply negates
  // it would overflow.
  const NumberCase cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {365, "365"},
      {-1, "-1"},
      {-15, "-15"},
      {1000000, "1000000"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  Writer writer("PRN", true);
  ASSERT_TRUE(writer.opened);
  auto& [fake, io, file, opened] = writer;
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Emptying the fake's copy while the file stays open lets each case compare its own digits
    // alone. This relies on the device getting each statement at once.
    fake.files["PRN"].data.clear();
    ASSERT_TRUE(io.Write(file).Number(c.value).Done());
    EXPECT_EQ(fake.Content("PRN"), c.text);
  }
  fake.files["PRN"].data.clear();
  // Texts and numbers join without blanks or padding; a caller who wants a space has to write it.
  ASSERT_TRUE(io.Write(file).Text("Soubor").Number(3).Text("ma").Number(-2).Line());
  EXPECT_EQ(fake.Content("PRN"), "Soubor3ma-2\r\n");
}

TEST(WritingTest, BytesPassUnchanged) {
  Writer writer;
  ASSERT_TRUE(writer.opened);
  auto& [fake, io, file, opened] = writer;
  std::string all;
  // The 256 values include NUL, CR, LF and the end-of-file mark: writing neither expands, drops
  // nor stops at them.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  ASSERT_TRUE(io.Write(file).Text(all).Done());
  ASSERT_TRUE(io.Close(file));
  EXPECT_EQ(fake.Content("OUT"), all);
}

TEST(WritingTest, OpeningForWritingEmptiesAnExistingFile) {
  FakePlatform fake;
  fake.Add("OUT", Lines({"stary obsah", "druhy radek"}));
  TextIo io(fake);
  TextFile file;
  io.Bind(file, "OUT");
  ASSERT_TRUE(io.OpenWrite(file));
  // The old content is gone with the opening itself, before the first write.
  EXPECT_EQ(fake.Content("OUT"), "");
  ASSERT_TRUE(io.Write(file).Text("novy").Line());
  ASSERT_TRUE(io.Close(file));
  EXPECT_EQ(fake.Content("OUT"), "novy\r\n");
}

TEST(WritingTest, ReopeningClosesFirstAndHandsTheBufferOver) {
  FakePlatform fake;
  TextIo io(fake);
  TextFile file;
  io.Bind(file, "DATA");
  ASSERT_TRUE(io.OpenWrite(file));
  ASSERT_TRUE(io.Write(file).Text("prvni").Line());
  EXPECT_EQ(fake.Content("DATA"), "") << "a disk file keeps a short text in its buffer";
  // Opening for reading while the file is open for writing first closes it, which hands over the
  // buffered line. That is why the new reading sees it.
  ASSERT_TRUE(io.OpenRead(file));
  EXPECT_EQ(fake.Content("DATA"), "prvni\r\n");
  String line;
  ASSERT_TRUE(io.ReadLine(file, line));
  EXPECT_EQ(line.View(), "prvni");
  ASSERT_TRUE(io.Close(file));

  std::vector<std::string> opens_and_closes;
  for (const std::string& entry : fake.log) {
    // Reads are left out, since their number depends on how the data is fetched and this test is
    // about the order of the other calls.
    if (entry.rfind("read", 0) != 0) opens_and_closes.push_back(entry);
  }
  // Created and locked; its data flushed to the device before it is closed.
  const std::vector<std::string> expected = {"create DATA", "lock DATA", "write DATA", "flush DATA",
                                             "close DATA",  "open DATA", "close DATA"};
  EXPECT_EQ(opens_and_closes, expected);
}

// ---------------------------------------------------------------------------
// Failures: the pending number, error taking and the state errors

TEST(PendingErrorTest, WhilePendingNothingHappens) {
  FakePlatform fake;
  fake.Add("IN", Lines({"ONE", "TWO"}));
  TextIo io(fake);
  TextFile in;
  TextFile out;
  TextFile missing;
  io.Bind(in, "IN");
  io.Bind(out, "OUT");
  io.Bind(missing, "MISSING");
  ASSERT_TRUE(io.OpenRead(in));
  ASSERT_TRUE(io.OpenWrite(out));
  ASSERT_TRUE(io.Write(out).Text("kept").Done());

  // The missing file leaves number 2 pending and stays closed. Everything up to TakeError then
  // runs with that number set.
  TextIoProbe::Open(io, missing, State::kReading);
  EXPECT_EQ(missing.state, State::kClosed);
  const int calls = fake.calls;
  String line("junk");
  TextIoProbe::ReadLineInto(io, in, line);
  // A skipped read still empties the line, so a caller does not take old text for a new line.
  EXPECT_EQ(line.View(), "");
  // The end test gives true while an error is pending, so a loop that reads until the end stops
  // instead of turning forever.
  EXPECT_TRUE(TextIoProbe::TestEnd(io, in));
  TextIoProbe::WriteText(io, out, "lost");
  TextIoProbe::WriteNumber(io, out, 42);
  TextIoProbe::WriteLineEnd(io, out);
  TextIoProbe::EndStatement(io, out);
  // Failures of their own while one is pending do not replace the first number.
  TextIoProbe::CloseFile(io, missing);
  TextIoProbe::WriteText(io, in, "x");
  TextIoProbe::ReadLineInto(io, out, line);
  EXPECT_EQ(fake.calls, calls) << "nothing reaches the platform while an error is pending";

  // The first number is kept and taking it clears it: the closing, writing and reading above would
  // have given 103, 105 and 104 by themselves.
  EXPECT_EQ(TextIoProbe::TakeError(io), 2);
  EXPECT_EQ(TextIoProbe::TakeError(io), 0);
  EXPECT_FALSE(io.ended());

  // The run goes on where it was: no line was consumed, nothing was buffered.
  ASSERT_TRUE(io.ReadLine(in, line));
  EXPECT_EQ(line.View(), "ONE");
  ASSERT_TRUE(io.Close(out));
  // "kept" waited in the buffer during the pending error. Neither "lost" nor 42 nor the line end
  // joined it.
  EXPECT_EQ(fake.Content("OUT"), "kept");
  EXPECT_EQ(TrailingReport(fake.standard_output), "");
}

TEST(PendingErrorTest, ErrorTakingAfterAnUncheckedOpening) {
  FakePlatform fake;
  TextIo io(fake);
  TextFile list;
  io.Bind(list, "NOVE.TXT");
  TextIoProbe::Open(io, list, State::kReading);
  EXPECT_EQ(TextIoProbe::TakeError(io), 2);
  EXPECT_EQ(TextIoProbe::TakeError(io), 0);
  EXPECT_EQ(list.state, State::kClosed);
  // With the number taken the failed opening leaves no trace: a checked statement succeeds and the
  // run can end with 0.
  ASSERT_TRUE(io.Say("dal"));
  io.Stop(0);
  EXPECT_EQ(fake.standard_output, "dal\r\n");
  EXPECT_EQ(fake.exit_code, 0);
}

TEST(PendingErrorTest, ShortWriteToDiskIsError101) {
  Writer writer;
  ASSERT_TRUE(writer.opened);
  auto& [fake, io, file, opened] = writer;
  ASSERT_TRUE(io.Write(file).Text("abc").Line());
  // The fields are the call that fails, its error number, whether it goes on failing, and whether
  // it takes one byte less instead of failing outright. The call counts from the start of the
  // platform, hence calls + 1 for the next one.
  fake.fault = FakePlatform::Fault{fake.calls + 1, 0, false, true};
  TextIoProbe::CloseFile(io, file);
  EXPECT_EQ(TextIoProbe::TakeError(io), 101);
  // The file is released and closed although handing over failed.
  EXPECT_EQ(file.state, State::kClosed);
  EXPECT_EQ(fake.log.back(), "close OUT");
}

TEST(PendingErrorTest, ShortWriteStopsTheRestOfTheStatement) {
  Writer writer;
  ASSERT_TRUE(writer.opened);
  auto& [fake, io, file, opened] = writer;
  fake.fault = FakePlatform::Fault{fake.calls + 1, 0, false, true};
  const std::string text = Letters(300);
  // The first block falls short, so the remaining text, the number and the line end pass without
  // effect. Line is the call that checks the number and ends the run.
  EXPECT_FALSE(io.Write(file).Text(text).Number(12345).Line());
  EXPECT_EQ(fake.exit_code, 101);
  EXPECT_EQ(fake.Content("OUT"), text.substr(0, 127)) << "the failing block took one byte less; no block followed";
  EXPECT_EQ(Count(fake.log, "write OUT"), 1);
  // The first 17 characters are "Runtime error " and the three digits; the location behind them
  // changes with the source line.
  EXPECT_EQ(TrailingReport(fake.standard_output).substr(0, 17), "Runtime error 101");
}

TEST(PendingErrorTest, ShortWriteToDeviceIsNoError) {
  Writer writer("PRN", true);
  ASSERT_TRUE(writer.opened);
  auto& [fake, io, file, opened] = writer;
  fake.fault = FakePlatform::Fault{fake.calls + 1, 0, false, true};
  EXPECT_TRUE(io.Write(file).Text("abc").Line());
  // The LF that the device did not take is dropped, not sent again: the next statement starts with
  // "def".
  EXPECT_EQ(fake.Content("PRN"), "abc\r");
  EXPECT_TRUE(io.Write(file).Text("def").Line());
  ASSERT_TRUE(io.Close(file));
  EXPECT_FALSE(io.ended());
}

TEST(PendingErrorTest, ShortConsoleWriteToFileIsError101) {
  FakePlatform fake;
  TextIo io(fake);
  // Call 1 is the console's first write, as setting up a TextIo makes no platform call. The
  // message and its CR LF have 132 bytes, so a full block of 128 goes out within the statement and
  // 127 bytes of it arrive.
  fake.fault = FakePlatform::Fault{1, 0, false, true};
  const std::string message = Letters(130);
  EXPECT_FALSE(io.Say(message));
  EXPECT_EQ(fake.exit_code, 101);
  EXPECT_EQ(fake.standard_output.substr(0, 127), message.substr(0, 127));
  EXPECT_EQ(TrailingReport(fake.standard_output).substr(0, 17), "Runtime error 101");
}

TEST(PendingErrorTest, PlatformFailuresKeepTheirNumber) {
  // Where each call fails, counted from the opening of the file.
  struct FaultCase {
    const char* what;
    int call;
    ErrorNumber error;
  };
  const FaultCase cases[] = {
      {"opening", 1, 4},
      {"reading", 2, 162},
      {"closing", 3, 6},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.Add("IN", Lines({"ONE"}));
    fake.fault = FakePlatform::Fault{c.call, c.error, false, false};
    TextIo io(fake);
    TextFile file;
    io.Bind(file, "IN");
    String line;
    // The three steps run unchecked one after another. After a failed opening the reading and
    // closing still follow, and they must not replace its number with their own 104 or 103.
    TextIoProbe::Open(io, file, State::kReading);
    TextIoProbe::ReadLineInto(io, file, line);
    TextIoProbe::CloseFile(io, file);
    EXPECT_EQ(TextIoProbe::TakeError(io), c.error);
  }
}

TEST(PendingErrorTest, RefusedReopeningLeavesTheFileClosed) {
  Reader in(Lines({"ONE"}), 0);
  auto& [fake, io, file, opened] = in;
  ASSERT_TRUE(opened);
  // The reopening closes (call 2), then opens (call 3), which fails.
  fake.fault = FakePlatform::Fault{fake.calls + 2, 4, false, false};
  TextIoProbe::Open(io, file, State::kReading);
  EXPECT_EQ(TextIoProbe::TakeError(io), 4);
  EXPECT_EQ(file.state, State::kClosed);
  // The old handle was already released by the first half of the reopening, so closing once more
  // is a state error and does not release it twice.
  TextIoProbe::CloseFile(io, file);
  EXPECT_EQ(TextIoProbe::TakeError(io), 103);
}

TEST(PendingErrorTest, StateErrors) {
  struct StateCase {
    const char* what;
    // Gets a closed file bound to "IN", which exists. The two cases about unbound files ignore it
    // and make their own.
    std::function<void(TextIo&, TextFile&)> act;
    ErrorNumber error;
  };
  // The number tells which state was missing: 102 a name, 103 an open file to close, 104 a file
  // open for reading and 105 one open for writing. A file open the other way gives the same number
  // as a closed one.
  const StateCase cases[] = {
      {"opening an unbound file for reading",
       [](TextIo& io, TextFile&) {
         TextFile unbound;
         TextIoProbe::Open(io, unbound, State::kReading);
       },
       102},
      {"opening an unbound file for writing",
       [](TextIo& io, TextFile&) {
         TextFile unbound;
         TextIoProbe::Open(io, unbound, State::kWriting);
       },
       102},
      {"closing a closed file", [](TextIo& io, TextFile& f) { TextIoProbe::CloseFile(io, f); }, 103},
      {"closing twice",
       [](TextIo& io, TextFile& f) {
         TextIoProbe::Open(io, f, State::kReading);
         TextIoProbe::CloseFile(io, f);
         TextIoProbe::CloseFile(io, f);
       },
       103},
      {"reading a closed file",
       [](TextIo& io, TextFile& f) {
         String line;
         TextIoProbe::ReadLineInto(io, f, line);
       },
       104},
      {"reading a file open for writing",
       [](TextIo& io, TextFile& f) {
         String line;
         TextIoProbe::Open(io, f, State::kWriting);
         TextIoProbe::ReadLineInto(io, f, line);
       },
       104},
      {"end test on a closed file", [](TextIo& io, TextFile& f) { EXPECT_TRUE(TextIoProbe::TestEnd(io, f)); }, 104},
      {"end test on a file open for writing",
       [](TextIo& io, TextFile& f) {
         TextIoProbe::Open(io, f, State::kWriting);
         EXPECT_TRUE(TextIoProbe::TestEnd(io, f));
       },
       104},
      {"text to a closed file", [](TextIo& io, TextFile& f) { TextIoProbe::WriteText(io, f, "x"); }, 105},
      {"text to a file open for reading",
       [](TextIo& io, TextFile& f) {
         TextIoProbe::Open(io, f, State::kReading);
         TextIoProbe::WriteText(io, f, "x");
       },
       105},
      {"number to a closed file", [](TextIo& io, TextFile& f) { TextIoProbe::WriteNumber(io, f, 0); }, 105},
      {"line end to a file open for reading",
       [](TextIo& io, TextFile& f) {
         TextIoProbe::Open(io, f, State::kReading);
         TextIoProbe::WriteLineEnd(io, f);
       },
       105},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.Add("IN", Lines({"ONE"}));
    TextIo io(fake);
    TextFile file;
    io.Bind(file, "IN");
    c.act(io, file);
    // A fresh platform and file serve each case, so the number taken here comes from this case
    // alone.
    EXPECT_EQ(TextIoProbe::TakeError(io), c.error);
  }
}

TEST(BindingTest, AsksNothingAndStopsAtNul) {
  static constexpr char kName[] = "OUT\0IGNORED";
  FakePlatform fake;
  TextIo io(fake);
  TextFile file;
  // The length is passed explicitly so that the NUL and "IGNORED" really reach Bind; from a plain
  // pointer the view would end at the NUL by itself. The - 1 leaves out the terminator.
  io.Bind(file, std::string_view(kName, sizeof kName - 1));
  EXPECT_EQ(fake.calls, 0);
  EXPECT_EQ(file.state, State::kClosed);
  ASSERT_TRUE(io.OpenWrite(file));
  ASSERT_TRUE(io.Close(file));
  EXPECT_TRUE(fake.Has("OUT"));
  // Binding touches nothing on the platform, so a bad name is noticed at the opening and not here.
  EXPECT_EQ(fake.log.front(), "create OUT");
}

// ---------------------------------------------------------------------------
// The end of the run

TEST(FatalErrorTest, ReportFollowsAllConsoleText) {
  FakePlatform fake;
  TextIo io(fake);
  std::string console;
  for (int i = 0; i < 7; ++i) {
    const std::string message = "  - zprava cislo " + std::to_string(i) + " pred chybou";
    ASSERT_TRUE(io.Say(message));
    console += message + "\r\n";
  }
  // Seven messages of 32 bytes make 224: one block is already out and 96 bytes are still buffered.
  // Only so does the test show that the buffer is emptied before the report.
  ASSERT_GT(console.size(), 128u);
  TextFile file;
  io.Bind(file, "SEZNAM.TXT");
  // The failing statement has to stay on the very next line, as its number is compared with the
  // report. Anything put between the two breaks the test.
  const int line = __LINE__ + 1;
  EXPECT_FALSE(io.OpenRead(file));

  EXPECT_TRUE(io.ended());
  EXPECT_EQ(io.exit_code(), 2);
  EXPECT_EQ(fake.exit_code, 2);
  ASSERT_GT(fake.standard_output.size(), console.size());
  EXPECT_EQ(fake.standard_output.substr(0, console.size()), console);
  const std::string report = fake.standard_output.substr(console.size());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(report, m, kReport)) << report;
  EXPECT_EQ(m[1], "002");
  EXPECT_EQ(m[3], Hex4(static_cast<unsigned>(line))) << "the second group is the statement's line";
}

TEST(FatalErrorTest, ReportOnTerminalToo) {
  FakePlatform fake;
  fake.standard_output_is_device = true;
  TextIo io(fake);
  ASSERT_TRUE(io.Say("Prevadim:"));
  TextFile file;
  io.Bind(file, "TRIDICKA.LIB");
  EXPECT_FALSE(io.OpenRead(file));
  EXPECT_EQ(fake.standard_output.substr(0, 11), "Prevadim:\r\n");
  EXPECT_NE(TrailingReport(fake.standard_output), "");
  // "Prevadim:" with CR LF has 11 bytes and the report 33, so nothing else may appear on the
  // console.
  EXPECT_EQ(fake.standard_output.size(), 11 + 33u);
}

TEST(FatalErrorTest, NumberInThreeDigitsAndExitCodeItsLowByte) {
  struct NumberCase {
    ErrorNumber error;
    const char* digits;
    int exit_code;
  };
  // The report shows the full number, while the exit code keeps the low eight bits: 300 - 256 =
  // 44.
  const NumberCase cases[] = {
      {2, "002", 2}, {5, "005", 5}, {29, "029", 29}, {101, "101", 101}, {162, "162", 162}, {300, "300", 44},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.digits);
    FakePlatform fake;
    fake.Add("IN", "");
    fake.fault = FakePlatform::Fault{1, c.error, false, false};
    TextIo io(fake);
    TextFile file;
    io.Bind(file, "IN");
    EXPECT_FALSE(io.OpenRead(file));
    std::smatch m;
    const std::string report = fake.standard_output;
    ASSERT_TRUE(std::regex_match(report, m, kReport)) << report;
    EXPECT_EQ(m[1], c.digits);
    EXPECT_EQ(fake.exit_code, c.exit_code);
  }
}

// The report on the console is followed on standard error by the file, the
// operation that failed and the reason, and last by the outputs left
// unfinished.
TEST(FatalErrorTest, StandardErrorTellsTheFileTheOperationTheReasonAndTheUnfinishedOutputs) {
  struct Case {
    const char* what;
    bool writing;
    int call;  // counted from the opening
    ErrorNumber error;
    const char* explanation;
    // The outputs opened but not closed whole. An output whose creation failed is not among them,
    // nor is one closed before the console fails.
    const char* unfinished;
  };
  constexpr const char* kNone = "zadne (vystupy jsou uplne, nebo jeste nevznikly)";
  const Case cases[] = {
      {"opening", false, 1, 2,
       "tridicka: IN: nelze otevrit pro cteni: soubor neexistuje (chyba 002)\n"
       "tridicka: IN: hledan ve slozce /srv/bbs, kde neni ani v jine velikosti pismen\n",
       kNone},
      {"reading", false, 2, 162, "tridicka: IN: chyba pri cteni: chyba vstupu nebo vystupu zarizeni (chyba 162)\n",
       kNone},
      {"closing", false, 3, 6, "tridicka: IN: chyba pri zavirani: chyba systemu (chyba 006)\n", kNone},
      {"creating", true, 1, 5,
       "tridicka: OUT: nelze vytvorit: pristup odepren (slozka, soubor jen pro cteni, chranena slozka nebo disk) "
       "(chyba 005)\n",
       kNone},
      {"writing", true, 3, 101,
       "tridicka: OUT: chyba pri zapisu: disk je plny nebo soubor prekrocil povolenou velikost (chyba 101)\n", "OUT"},
      // The device's error, told only when the data goes there, is the closing's.
      {"flushing an output", true, 4, 162,
       "tridicka: OUT: chyba pri zavirani: chyba vstupu nebo vystupu zarizeni (chyba 162)\n", "OUT"},
      {"closing an output", true, 5, 101,
       "tridicka: OUT: chyba pri zavirani: disk je plny nebo soubor prekrocil povolenou velikost (chyba 101)\n", "OUT"},
      {"the console", true, 6, 32, "tridicka: standardni vystup: chyba pri zapisu: roura nema ctenare (chyba 032)\n",
       kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    fake.Add("IN", Lines({"ONE"}));
    // As a device the console hands "Hotovo!" over at once, which makes it call 6. Into a file it
    // would wait in the buffer and that case would not fail in this chain.
    fake.standard_output_is_device = true;
    TextIo io(fake);
    TextFile file;
    io.Bind(file, c.writing ? "OUT" : "IN");
    // The fault strikes once, so the report can still be written afterwards, even where the
    // console itself was what failed.
    fake.fault = FakePlatform::Fault{fake.calls + c.call, c.error, false, false};
    String line;
    if (c.writing) {
      // Call 2 the lock, 3 the full block, 4 the flush, 5 the closing, 6 the console message.
      const bool done = io.OpenWrite(file) && io.Write(file).Text(std::string(128, 'x')).Done() && io.Close(file) &&
                        io.Say("Hotovo!");
      EXPECT_FALSE(done);
    } else {
      const bool done = io.OpenRead(file) && io.ReadLine(file, line) && io.Close(file);
      EXPECT_FALSE(done);
    }
    EXPECT_EQ(fake.exit_code, c.error);
    EXPECT_EQ(fake.standard_error,
              std::string(c.explanation) + "tridicka: beh skoncil chybou; nedokoncene vystupy: " + c.unfinished + "\n");
    EXPECT_NE(TrailingReport(fake.standard_output), "");
  }
}

// Linux's 101 to 105 as the platform passes them up: one number of their
// own, the host's name telling which.
TEST(FatalErrorTest, AHostErrorOfTheProgramsOwnNumberIsNamed) {
  for (const char* name : {"ENETUNREACH", "ENETRESET", "ECONNABORTED", "ECONNRESET", "ENOBUFS"}) {
    SCOPED_TRACE(name);
    FakePlatform fake;
    fake.Add("IN", Lines({"ONE"}));
    fake.colliding_host_error = name;
    TextIo io(fake);
    TextFile file;
    io.Bind(file, "IN");
    // Call 1 from here is the opening and call 2 the read, so the file opens and the failure is
    // told as one of reading.
    fake.fault = FakePlatform::Fault{fake.calls + 2, kCollidingHostError, false, false};
    String line;
    EXPECT_FALSE(io.OpenRead(file) && io.ReadLine(file, line));
    // The number must differ from 101 to 105, which the program uses for its own errors: an exit
    // code of 104, for example, would look like reading a file that is not open.
    EXPECT_EQ(fake.exit_code, 199);
    EXPECT_EQ(fake.standard_error, "tridicka: IN: chyba pri cteni: chyba systemu " + std::string(name) +
                                       " (chyba 199)\ntridicka: beh skoncil chybou; nedokoncene vystupy: zadne "
                                       "(vystupy jsou uplne, nebo jeste nevznikly)\n");
  }
}

TEST(FatalErrorTest, StateErrorsAreReportedToo) {
  // Both ways of reading a line from a file that was never opened.
  const std::function<bool(TextIo&, TextFile&, String&)> reads[] = {
      [](TextIo& io, TextFile& file, String& line) { return io.ReadLine(file, line); },
      [](TextIo& io, TextFile& file, String& line) {
        // Starts as true, so FindLine must clear it on failure; a caller that looks at it first
        // would otherwise take an old text for a line found.
        bool found = true;
        const bool done = io.FindLine(file, line, 22, KeepByHead, found);
        EXPECT_FALSE(found);
        return done;
      },
  };
  for (const auto& read : reads) {
    FakePlatform fake;
    TextIo io(fake);
    TextFile file;
    io.Bind(file, "IN");
    String line("junk");
    EXPECT_FALSE(read(io, file, line));
    EXPECT_EQ(line.View(), "");
    EXPECT_EQ(fake.exit_code, 104);
    EXPECT_EQ(TrailingReport(fake.standard_output).substr(0, 17), "Runtime error 104");
  }
}

// Runs one failing statement on a fresh platform and returns its location.
std::string LocationOf(const std::function<bool(TextIo&, TextFile&)>& statement) {
  FakePlatform fake;
  TextIo io(fake);
  TextFile file;
  io.Bind(file, "MISSING");
  EXPECT_FALSE(statement(io, file));
  std::smatch m;
  const std::string report = fake.standard_output;
  // The text returned here is not 9 characters long, so the caller's length check fails and prints
  // what the console really held.
  if (!std::regex_match(report, m, kReport)) return "no report: " + report;
  return m[2].str() + ":" + m[3].str();
}

TEST(FatalErrorTest, EveryStatementHasItsOwnLocation) {
  // The location is made of the source file and the line, so these statements must stay on
  // separate lines. The first two are alike in all else and differ by their line alone.
  const std::string a = LocationOf([](TextIo& io, TextFile& f) { return io.OpenRead(f); });
  const std::string b = LocationOf([](TextIo& io, TextFile& f) { return io.OpenRead(f); });
  const std::string c = LocationOf([](TextIo& io, TextFile& f) { return io.Close(f); });
  const std::string d = LocationOf([](TextIo& io, TextFile& f) { return io.Write(f).Text("x").Line(); });
  const std::string e = LocationOf([](TextIo& io, TextFile& f) {
    bool at_end = false;
    return io.AtEnd(f, at_end);
  });
  const std::vector<std::string> all = {a, b, c, d, e};
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Four digits, a colon and four digits. This also catches the "no report" text, which would
    // differ between statements and could slip through the comparison below.
    EXPECT_EQ(all[i].size(), 9u) << all[i];
    for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]) << "statements " << i << " and " << j;
  }
  // One source file, one first group.
  EXPECT_EQ(a.substr(0, 4), e.substr(0, 4));
  // The same statement run again gives the same location.
  const auto same = [](TextIo& io, TextFile& f) { return io.OpenRead(f); };
  // Two runs of one lambda share its source line, so the location depends on where the statement
  // stands and not on the run.
  EXPECT_EQ(LocationOf(same), LocationOf(same));
}

TEST(FatalErrorTest, LocationOfDistinctLinesDiffers) {
  // This line and the one below must stay neighbours, as the check expects their numbers to differ
  // by exactly 1.
  const ErrorLocation first = ErrorLocation::Of(Where::current());
  const ErrorLocation second = ErrorLocation::Of(Where::current());
  EXPECT_EQ(first.file, second.file);
  EXPECT_EQ(second.line, first.line + 1);
}

TEST(EndOfRunTest, KeyboardInterruptEndsWith255AndNoReport) {
  FakePlatform fake;
  fake.Add("IN", Lines({"ONE", "TWO"}));
  TextIo io(fake);
  ASSERT_TRUE(io.Say("Prevadim:"));
  TextFile file;
  io.Bind(file, "IN");
  ASSERT_TRUE(io.OpenRead(file));
  // The next platform call is the fetch for the line, so the interrupt comes in the middle of a
  // checked statement.
  fake.interrupt_at_call = fake.calls + 1;
  String line;
  EXPECT_FALSE(io.ReadLine(file, line));
  EXPECT_TRUE(io.ended());
  EXPECT_EQ(fake.exit_code, 255);
  // The message was still in the buffer. An interrupt hands it over as a normal end does, but adds
  // no report.
  EXPECT_EQ(fake.standard_output, "Prevadim:\r\n");

  // Once ended, every checked statement gives false and the run is not ended again.
  EXPECT_FALSE(io.ReadLine(file, line));
  EXPECT_FALSE(io.Say("po konci"));
  EXPECT_FALSE(io.Close(file));
  EXPECT_EQ(fake.exit_code, 255);
  EXPECT_EQ(fake.standard_output, "Prevadim:\r\n");
}

// A line of any length, or the rest of one being passed over, stops at the
// interrupt, looked for after every block: nothing more is fetched.
TEST(EndOfRunTest, KeyboardInterruptStopsALongLineAtOnce) {
  for (const std::size_t lend : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{65536}}) {
    for (const int lines_before : {0, 1}) {
      SCOPED_TRACE(testing::Message() << lines_before << " lines before, lends of at most " << lend);
      // One million and more characters without a line end, of which 255 would be kept. With a
      // line before it, the first fetches may already hold the start of the long one.
      Reader in(std::string(lines_before, 'A') + (lines_before != 0 ? "\r\n" : "") + std::string(1 << 20, 'x'), lend);
      auto& [fake, io, file, opened] = in;
      ASSERT_TRUE(opened);
      String line;
      if (lines_before != 0) {
        ASSERT_TRUE(io.ReadLine(file, line));
      }
      const int calls = fake.calls;
      fake.interrupt_at_call = calls + 3;  // in the midst of the long line
      EXPECT_FALSE(io.ReadLine(file, line));
      EXPECT_EQ(fake.exit_code, 255);
      // Exactly the interrupted call is the last: no further fetch, no closing and no write follow
      // it.
      EXPECT_EQ(fake.calls, calls + 3);
    }
  }
}

// The one unchecked opening: a failure only means absence, an interrupt
// during it (a FIFO without a writer blocks there) ends the run.
TEST(EndOfRunTest, UncheckedOpeningEndsOnlyAtAnInterrupt) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists);
    FakePlatform fake;
    if (exists) fake.Add("NOVE.TXT", "x");
    TextIo io(fake);
    TextFile file;
    io.Bind(file, "NOVE.TXT");
    // Both results start with values that are wrong or impossible here, so OpenIfPresent has to
    // set them itself.
    bool present = !exists;
    ErrorNumber why = 99;
    EXPECT_TRUE(io.OpenIfPresent(file, present, why));
    EXPECT_EQ(present, exists);
    EXPECT_EQ(why, exists ? 0 : dos::kFileNotFound);
    // The absence is told through `why` and leaves no number pending, so the next checked
    // statement is not ended by it.
    EXPECT_EQ(TextIoProbe::TakeError(io), 0);
    EXPECT_FALSE(io.ended());

    FakePlatform interrupted;
    if (exists) interrupted.Add("NOVE.TXT", "x");
    TextIo io2(interrupted);
    io2.Bind(file, "NOVE.TXT");
    // The opening is the platform's first call. An interrupt there ends the run whether or not the
    // file exists, and the caller gets false instead of an absent file.
    interrupted.interrupt_at_call = 1;
    EXPECT_FALSE(io2.OpenIfPresent(file, present, why));
    EXPECT_EQ(interrupted.exit_code, 255);
    EXPECT_EQ(interrupted.standard_output, "");
  }
}

TEST(EndOfRunTest, KeyboardInterruptWhileAnErrorIsPending) {
  FakePlatform fake;
  TextIo io(fake);
  TextFile file;
  io.Bind(file, "MISSING");
  // The same call both meets a missing file and is interrupted. The interrupt wins: 255 without a
  // report, not 2 with one.
  fake.interrupt_at_call = 1;
  EXPECT_FALSE(io.OpenRead(file));
  EXPECT_EQ(fake.exit_code, 255);
  EXPECT_EQ(TrailingReport(fake.standard_output), "");
}

TEST(EndOfRunTest, StopHandsTheConsoleTextOver) {
  for (const int code : {0, 2, 200, 204, 255}) {
    SCOPED_TRACE(code);
    FakePlatform fake;
    TextIo io(fake);
    ASSERT_TRUE(io.Say("Hotovo!"));
    // The message is shorter than a block, so it is still waiting and Stop is what brings it out.
    EXPECT_EQ(fake.standard_output, "");
    io.Stop(code);
    EXPECT_EQ(fake.standard_output, "Hotovo!\r\n");
    EXPECT_EQ(fake.exit_code, code);
    EXPECT_EQ(io.exit_code(), code);
    // After Stop the run has ended, so a later message is refused and adds nothing to the output.
    EXPECT_FALSE(io.Say("po konci"));
    EXPECT_EQ(fake.standard_output, "Hotovo!\r\n");
  }
}

}  // namespace
}  // namespace tridicka
