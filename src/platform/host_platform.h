// The platform of the host the program is built for.
#pragma once

#include "platform/platform.h"
#if defined(_WIN32)
#include "platform/windows_platform.h"
#else
#include "platform/posix_platform.h"
#endif

namespace tridicka {

/// The host's platform. The program makes one, in static storage: its
/// read-ahead (and on POSIX its write-behind) blocks would not fit the small
/// stack the program must run on.
#if defined(_WIN32)
using HostPlatform = WindowsPlatform;
#else
using HostPlatform = PosixPlatform;
#endif

}  // namespace tridicka
