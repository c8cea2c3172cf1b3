// The conversion driver: one run, from the argument check to the closed
// outputs, in fixed phases announced on the console.
#pragma once

#include "platform/platform.h"
#include "text/text_file.h"

namespace tridicka {

/// Runs the program once over `platform`: prints the usage text (exit 2) with
/// fewer than three arguments, otherwise converts. Ends by the platform's
/// Exit; with the in-memory platform it returns after that.
void RunTridicka(Platform& platform, const CommandLine& arguments);

}  // namespace tridicka
