// Where a checked statement stands in the source: the fatal error report
// names it, so every statement has a location of its own.
#pragma once

#include <cstdint>

namespace tridicka {

/// The place of a checked statement, taken as a default argument, so it is
/// always the caller's place and cannot drift. (std::source_location would
/// do, but clang 14 cannot build it with libstdc++ 12.)
struct Where {
  const char* file = "";
  unsigned line = 0;
  static constexpr Where current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept {
    return {file, line};
  }
};

/// The error location of a statement: a number for its source file (a 16-bit
/// hash of its base name, so it does not depend on the build folder), then its
/// line, each shown as four upper-case hexadecimal digits ("3F2A:0041").
struct ErrorLocation {
  std::uint16_t file = 0;
  std::uint16_t line = 0;
  static ErrorLocation Of(const Where& where);
  /// The nine characters of the report: "XXXX:XXXX".
  void Format(char (&out)[9]) const;
};

}  // namespace tridicka
