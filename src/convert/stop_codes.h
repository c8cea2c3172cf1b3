// The exit codes that the conversion gives itself: the usage stop, and the
// refusals that end the run, all but the last before any output is written.
// The codes of refusals lie above every DOS and host error number.
#pragma once

#include "platform/platform.h"

namespace tridicka {

inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoSeparatorLine = 200;
inline constexpr int kExitTooManyLibraries = 201;
inline constexpr int kExitTooManyFreeNames = 202;
inline constexpr int kExitTooManyNewFiles = 203;
inline constexpr int kExitOutputOverlapsFile = 204;
inline constexpr int kExitSourceNotRegularFile = 205;
/// The source listing changed between or during the passes: the outputs
/// hold what the passes before wrote.
inline constexpr int kExitSourceChanged = 206;
/// The source listing is one this program wrote: the arguments are swapped.
inline constexpr int kExitOwnListing = 207;
/// An output that another run of this program holds locked: the outputs
/// created before it stand empty.
inline constexpr int kExitOutputLocked = kOutputLocked;

}  // namespace tridicka
