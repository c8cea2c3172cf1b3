// Exit codes of the stops where the run refuses its input before creating or
// changing any output. Chosen above every DOS and host error number.
#pragma once

namespace tridicka {

inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 255;
inline constexpr int kExitNoSeparatorLine = 200;
inline constexpr int kExitTooManyLibraries = 201;
inline constexpr int kExitTooManyFreeNames = 202;
inline constexpr int kExitTooManyNewFiles = 203;
inline constexpr int kExitOutputOverlapsFile = 204;
inline constexpr int kExitSourceNotRegularFile = 205;

/// The size of every fixed table of the run.
inline constexpr int kTableSize = 255;

}  // namespace tridicka
