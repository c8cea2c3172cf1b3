// The refusals of the run's input and the exit codes that the conversion
// gives itself: the usage stop, and the refusals that end the run, all but
// the last before any output is written. The codes of refusals lie above
// every DOS and host error number.
#pragma once

#include <initializer_list>
#include <string_view>

#include "text/text_file.h"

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

/// A refusal of the run's input: the console line `message`, then its
/// explanation on standard error, then the end of the run with `code`.
void Refuse(TextIo& io, std::string_view message, std::initializer_list<DiagnosticPart> explanation, int code,
            Where where = Where::current());

}  // namespace tridicka
