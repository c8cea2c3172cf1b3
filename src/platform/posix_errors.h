// Host failures on a POSIX host as the DOS error numbers the platform passes up.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace tridicka {

/// The DOS error number for a host errno; `directory_missing` tells a missing
/// file (2) from a missing directory (3) where the host says ENOENT for both.
/// The host errors that platform.h names come out as those names; an errno
/// that equals a number the program gives a meaning of its own (101 to 105
/// on Linux) comes out as kCollidingHostError; any other is passed on as it is.
ErrorNumber DosErrorFromErrno(int host_error, bool directory_missing);

/// The host's name for an errno that DosErrorFromErrno renumbers; empty for
/// any other.
std::string_view CollidingErrorName(int host_error);
/// The name of the errno last renumbered; empty when none.
std::string_view LastCollidingError();

/// A failure that a reservation held for another file may have caused.
bool IsSpaceError(int host_error);

}  // namespace tridicka
