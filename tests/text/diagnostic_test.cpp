// Lines on standard error and the lone LF count: what an operator's log shows
// of the data, and which line ends the run warns about.
#include "text/diagnostic.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/fake_platform.h"
#include "text/line_feeds.h"
#include "text/text_file.h"

namespace tridicka {
namespace {

using namespace std::string_literals;

std::string Quoted(std::string_view bytes) {
  std::string out(bytes.size() * kQuotedByteSize, '\0');
  out.resize(Quote(bytes, out.data()));
  return out;
}

TEST(QuoteTest, PrintableAsciiStaysEveryOtherByteIsEscaped) {
  const struct {
    std::string bytes;
    const char* quoted;
  } cases[] = {
      {"GAMES    ", "GAMES    "},
      {" !~az09'\"", " !~az09'\""},
      {R"(C:\BBS\X)", R"(C:\\BBS\\X)"},
      {"a\nb\rc\td", R"(a\nb\rc\td)"},
      {"\x1b[2J", R"(\x1B[2J)"},
      {"\0\x01\x1a\x7f"s, R"(\x00\x01\x1A\x7F)"},
      {"\x80\x9f\xac\xff", R"(\x80\x9F\xAC\xFF)"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.bytes), c.quoted) << c.quoted;
}

// Whatever the data holds, a line on standard error is one line of printable
// text in one write, data quoted and the program's words as they are.
TEST(DiagnoseTest, EveryLineIsOneWriteOfPrintableTextEndedByOneLineFeed) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string huge(3 * kShownDataBytes, '\n');
  const struct {
    const char* what;
    std::initializer_list<DiagnosticPart> parts;
  } cases[] = {
      {"every byte", {"varovani: ", Data(every_byte), " konec"}},
      {"a name of LF bytes longer than is shown", {Data(huge), ": ", Data(huge)}},
      {"many names", {Data(huge), Data(huge), Data(huge), Data(huge), Data(huge), Data(huge)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    TextIo io(fake);
    io.Diagnose(c.parts);
    const std::string& line = fake.standard_error;
    EXPECT_EQ(fake.standard_error_writes, 1);
    EXPECT_EQ(line.rfind("tridicka: ", 0), 0u);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    for (const char byte : line.substr(0, line.size() - 1)) {
      EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << static_cast<int>(static_cast<unsigned char>(byte));
    }
    EXPECT_EQ(fake.calls, 0) << "never a counted call";
  }
  FakePlatform fake;
  TextIo io(fake);
  io.Diagnose({"varovani: ", Data(every_byte), " konec"});
  EXPECT_EQ(fake.standard_error, "tridicka: varovani: " + Quoted(every_byte) + " konec\n");
  fake.standard_error.clear();
  io.Diagnose({Data(huge)});
  EXPECT_EQ(fake.standard_error, "tridicka: " + Quoted(huge.substr(0, kShownDataBytes)) + "...\n");
}

struct FeedCase {
  const char* what;
  std::string bytes;
  std::uint64_t count;
  std::uint64_t first_line;
};

std::string Repeated(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

TEST(LoneLineFeedsTest, CountsTheLfBytesThatJoinDataWhereverTheFetchesEnd) {
  const FeedCase cases[] = {
      {"DOS text", "A\r\nB\r\n", 0, 0},
      {"Linux text", "A\nB\nC\n", 2, 1},
      {"a trailing LF after the last CR LF", "A\r\nB\r\n\n", 0, 0},
      {"CR LF LF then data", "A\r\n\nB\r\n", 1, 2},
      {"the second half with LF ends", "H\r\n====\r\nA\r\nB\nC\nD\r\n", 2, 4},
      {"an LF before a CR joins nothing", "A\n\r\nB\r\n", 0, 0},
      {"an LF before the end-of-file mark", "A\n\x1a", 0, 0},
      {"nothing behind the mark is read", "A\r\n\x1a\nB\nC", 0, 0},
      {"CR alone ends lines", "A\rB\rC\nD", 1, 3},
      {"LF LF", "\n\n", 1, 1},
      {"an empty file", "", 0, 0},
      // Long enough to be looked at eight bytes at a time.
      {"CR LF on either side of eight-byte words", "aaaaaaa\r\nbbbbbbbbbbbbbb\r\ncccccc\r\n", 0, 0},
      {"a lone LF deep in DOS text",
       std::string(30, 'x') + "\r\n" + std::string(20, 'y') + "\nz\r\n" + std::string(17, 'w') + "\n" +
           std::string(9, 'v'),
       2, 2},
      // Long enough to be looked at 64 bytes at a time, the LFs at the edges.
      {"Linux text over many 64-byte words", Repeated("abcdefghi\n", 20), 19, 1},
      {"a lone LF ending 64 bytes, data after it", std::string(63, 'a') + "\n" + std::string(20, 'b') + "\r\n", 1, 1},
      {"a lone LF starting 64 bytes after CR LF",
       std::string(62, 'a') + "\r\n\n" + std::string(10, 'c') + "\r\n" + std::string(60, 'd') + "\n\r\n", 1, 2},
      {"a lone LF ending 64 bytes, a CR after it", std::string(63, 'e') + "\n\r\n" + std::string(70, 'f') + "\ng", 1,
       2},
      {"the mark in a long text", std::string(70, 'h') + "\ni\x1a\nj" + std::string(70, 'k'), 1, 1},
  };
  for (const FeedCase& c : cases) {
    for (std::size_t block = 1; block <= c.bytes.size() + 1; ++block) {
      SCOPED_TRACE(testing::Message() << c.what << ", fetched " << block << " bytes at a time");
      LoneLineFeeds feeds;
      for (std::size_t at = 0; at < c.bytes.size(); at += block) {
        feeds.Scan(c.bytes.data() + at, std::min(block, c.bytes.size() - at));
      }
      EXPECT_EQ(feeds.Count(), c.count);
      EXPECT_EQ(feeds.FirstLine(), c.first_line);
    }
  }
}

}  // namespace
}  // namespace tridicka
