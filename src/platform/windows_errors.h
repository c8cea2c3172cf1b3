// Windows' error codes as the DOS error numbers the text files report.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tridicka {

/// The DOS error number for a Win32 error code (GetLastError). Codes that
/// mean what a POSIX host's errors mean give the same numbers there (a
/// closed standard output 9, a pipe without a reader 32, a name too long 36),
/// so a script reads the exit code alike on both; the device faults 19..31
/// are DOS's critical errors 0..12 plus 150; other codes below 100 are DOS's
/// own numbers, passed on; any other code is the general failure, 162, as
/// the numbers above 100 belong to the text files and the refusals.
ErrorNumber DosErrorFromWin32(std::uint32_t host_error);

}  // namespace tridicka
