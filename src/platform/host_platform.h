// The platform of the host the program is built for.
#pragma once

#include "text/platform.h"
#if defined(_WIN32)
#include "platform/windows_platform.h"
#else
#include "text/posix_platform.h"
#endif

namespace tridicka {

/// The host's platform, made at the first call. Static: its read-ahead (and
/// on POSIX its write-behind) blocks would not fit the small stack the
/// program must run on.
inline Platform& HostPlatform() {
#if defined(_WIN32)
  static WindowsPlatform platform;
#else
  static PosixPlatform platform(WriteBehind::kOn);
#endif
  return platform;
}

}  // namespace tridicka
