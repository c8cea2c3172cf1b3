// Lines on standard error: the program's own words and the bytes of the data
// they name, quoted, so that a line is always one line of printable text and
// never drives the operator's terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tridicka {

/// One piece of a line on standard error.
struct DiagnosticPart {
  // Implicit, so the program's own words read as plain text at the call.
  DiagnosticPart(std::string_view words) : text(words) {}  // NOLINT(google-explicit-constructor)
  DiagnosticPart(const char* words) : text(words) {}       // NOLINT(google-explicit-constructor)
  std::string_view text;
  bool data = false;  // bytes of a file or of the command line: quoted
};

/// Bytes of the data (a name, a line, a field), shown quoted.
inline DiagnosticPart Data(std::string_view bytes) {
  DiagnosticPart part(bytes);
  part.data = true;
  return part;
}

/// The longest line on standard error, its LF included: what Linux writes to
/// a pipe in one piece (PIPE_BUF), so lines of two processes in one log never
/// mix. Data parts that would make a line longer are cut, each ending in "...".
inline constexpr std::size_t kLongestDiagnostic = 4096;
/// Bytes that one data byte takes at most once quoted.
inline constexpr std::size_t kQuotedByteSize = 4;

/// One byte as it stands in a diagnostic: printable ASCII other than the
/// backslash as is, the backslash as \\, CR, LF and tab as \r, \n and \t,
/// every other byte as \xHH (upper-case digits). Returns the bytes written.
std::size_t QuoteByte(char byte, char (&out)[kQuotedByteSize]);

/// How many bytes `bytes` take once quoted.
std::size_t QuotedSize(std::string_view bytes);

/// `bytes` quoted byte by byte into `out`, which has room for
/// kQuotedByteSize × bytes.size(); returns the length.
std::size_t Quote(std::string_view bytes, char* out);

/// A count or a line number in decimal, for a line on standard error.
class Decimal {
 public:
  explicit Decimal(std::uint64_t value);
  std::string_view View() const { return {digits_ + start_, sizeof digits_ - start_}; }
  operator DiagnosticPart() const { return View(); }  // NOLINT(google-explicit-constructor)

 private:
  char digits_[20] = {};
  std::size_t start_ = sizeof digits_;
};

/// Composes one line on standard error in a buffer of `capacity` bytes:
/// "tridicka: ", the parts, one LF. Where the data parts would not fit once
/// quoted, the longest of them are cut to one length that fits, each ending
/// in "...", so the program's words stay whole; a line whose words alone do
/// not fit is cut and ends in "..." before its LF. So it is one line whatever
/// the parts hold. REQUIRES capacity of at least 64.
std::size_t ComposeDiagnostic(std::initializer_list<DiagnosticPart> parts, char* out, std::size_t capacity);

}  // namespace tridicka
