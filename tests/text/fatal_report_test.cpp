// The fatal report's line: its number and its location at their places.
#include "text/fatal_report.h"

#include <gtest/gtest.h>

#include <string>

namespace tridicka {
namespace {

TEST(FatalReportTest, ShowsTheCodeAndTheLocation) {
  const struct {
    int code;
    ErrorLocation where;
    const char* line;
  } cases[] = {
      {2, {0x3F2A, 0x0041}, "Runtime error 002 at 3F2A:0041.\r\n"},
      {101, {0x0000, 0x0000}, "Runtime error 101 at 0000:0000.\r\n"},
      {255, {0xFFFF, 0xABCD}, "Runtime error 255 at FFFF:ABCD.\r\n"},
      // Only the last three digits of a larger number.
      {1234, {0x0102, 0x0304}, "Runtime error 234 at 0102:0304.\r\n"},
  };
  for (const auto& c : cases) {
    char line[kFatalReportSize];
    FormatFatalReport(c.code, c.where, line);
    EXPECT_EQ(std::string(line, sizeof line), c.line);
  }
}

}  // namespace
}  // namespace tridicka
