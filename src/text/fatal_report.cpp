/*
 * Copies a fixed template, then overwrites its zeros in place, so the report's length does not
 * depend on the values.
 */
#include "text/fatal_report.h"

#include <cstring>

namespace tridicka {
namespace {

constexpr char kTemplate[] = "Runtime error 000 at 0000:0000.\r\n";
static_assert(sizeof kTemplate - 1 == kFatalReportSize);
// Where the number and the location stand in the line.
constexpr std::size_t kCodeAt = 14;
constexpr std::size_t kLocationAt = 21;

}  // namespace

void PutThreeDigits(char* out, int n) {
  // For 1234 the digits are 2, 3 and 4. A negative n would give characters below '0'.
  out[0] = static_cast<char>('0' + n / 100 % 10);
  out[1] = static_cast<char>('0' + n / 10 % 10);
  out[2] = static_cast<char>('0' + n % 10);
}

void FormatFatalReport(int code, const ErrorLocation& where, char (&line)[kFatalReportSize]) {
  std::memcpy(line, kTemplate, kFatalReportSize);
  PutThreeDigits(line + kCodeAt, code);
  char location[9];
  where.Format(location);
  std::memcpy(line + kLocationAt, location, sizeof location);
}

}  // namespace tridicka
