// The line a run that ends with an error shows on standard output first.
#pragma once

#include <cstddef>

#include "text/error_location.h"

namespace tridicka {

/// Bytes of the report line, its CR LF included.
inline constexpr std::size_t kFatalReportSize = 33;

/// "Runtime error NNN at XXXX:XXXX." and CR LF: NNN the last three decimal
/// digits of `code`, then the location of the statement that failed.
void FormatFatalReport(int code, const ErrorLocation& where, char (&line)[kFatalReportSize]);

/// The last three decimal digits of `n`, as the report and the explanation
/// of an error show a number.
void PutThreeDigits(char* out, int n);

}  // namespace tridicka
