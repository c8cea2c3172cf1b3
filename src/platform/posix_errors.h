// Host failures on a POSIX host as the DOS error numbers the platform passes up.
#pragma once

#include "platform/platform.h"

namespace tridicka {

/// The DOS error number for a host errno; `directory_missing` tells a missing
/// file (2) from a missing directory (3) where the host says ENOENT for both.
/// The host errors that platform.h names come out as those names; any other
/// errno is passed on as it is.
ErrorNumber DosErrorFromErrno(int host_error, bool directory_missing);

/// A failure that a reservation held for another file may have caused.
bool IsSpaceError(int host_error);

}  // namespace tridicka
