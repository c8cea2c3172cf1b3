/*
 * Scans argv past the program name on each call, skipping empty strings, so both methods number
 * arguments alike.
 */
#include "text/command_line.h"

namespace tridicka {

int CommandLine::Count() const {
  int count = 0;
  for (int i = 1; i < argc_; ++i) count += argv_[i][0] != '\0' ? 1 : 0;
  return count;
}

std::string_view CommandLine::Argument(int n) const {
  for (int i = 1; i < argc_; ++i) {
    if (argv_[i][0] != '\0' && --n == 0) return argv_[i];
  }
  return {};
}

}  // namespace tridicka
