// Lines on standard error: what an operator's log shows of the data.
#include "text/diagnostic.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/fake_platform.h"
#include "text/text_file.h"

namespace tridicka {
namespace {

using namespace std::string_literals;

// Reserves the worst case of kQuotedByteSize characters for each byte, then shrinks to the length
// that Quote returns. The Diagnose test below builds its expected lines with it, so those hold
// only as far as the Quote table does.
std::string Quoted(std::string_view bytes) {
  std::string out(bytes.size() * kQuotedByteSize, '\0');
  out.resize(Quote(bytes, out.data()));
  return out;
}

// The backslash is the printable exception: it is doubled, so an escape in the output can't be
// mistaken for data. LF, CR and TAB get their letters; other bytes outside 0x20 to 0x7E become \x
// and two upper case digits, as 0x1B gives \x1B.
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
  const std::string huge(3 * kLongestDiagnostic, '\n');
  const std::string accented(kLongestDiagnostic, '\xE9');  // a long name of 8-bit bytes
  const struct {
    const char* what;
    std::initializer_list<DiagnosticPart> parts;
  } cases[] = {
      {"every byte", {"varovani: ", Data(every_byte), " konec"}},
      {"a name of LF bytes longer than is shown", {Data(huge), ": ", Data(huge)}},
      {"many names", {Data(huge), Data(huge), Data(huge), Data(huge), Data(huge), Data(huge)}},
      {"a long name of 8-bit bytes", {Data(accented), ": nelze otevrit pro cteni: soubor neexistuje (chyba 002)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fake;
    TextIo io(fake);
    io.standard_error().Diagnose(c.parts);
    const std::string& line = fake.standard_error;
    EXPECT_EQ(fake.standard_error_writes, 1);
    EXPECT_EQ(line.rfind("tridicka: ", 0), 0u);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // One atomic write to a pipe, so lines of two processes in one log never mix.
    EXPECT_LE(line.size(), kLongestDiagnostic);
    for (const char byte : line.substr(0, line.size() - 1)) {
      EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << static_cast<int>(static_cast<unsigned char>(byte));
    }
    EXPECT_EQ(fake.calls, 0) << "never a counted call";
  }
  FakePlatform fake;
  TextIo io(fake);
  io.standard_error().Diagnose({"varovani: ", Data(every_byte), " konec"});
  EXPECT_EQ(fake.standard_error, "tridicka: varovani: " + Quoted(every_byte) + " konec\n");
  fake.standard_error.clear();
  // The longest fitting piece of the name, whole quoted bytes only.
  io.standard_error().Diagnose({Data(huge)});
  EXPECT_EQ(fake.standard_error,
            "tridicka: " + Quoted(huge.substr(0, (kLongestDiagnostic - 4 - 10 - 3) / 2)) + "...\n");
  // The words stay whole, and a short name beside a long one too.
  fake.standard_error.clear();
  io.standard_error().Diagnose({Data("K.TXT"), " a ", Data(accented), ": jsou jeden soubor"});
  const std::string kept = Quoted(accented.substr(0, (kLongestDiagnostic - 4 - 10 - 5 - 3 - 19 - 3) / 4));
  EXPECT_EQ(fake.standard_error, "tridicka: K.TXT a " + kept + "...: jsou jeden soubor\n");
}

}  // namespace
}  // namespace tridicka
