// The command line as the host hands it over.
#pragma once

#include <string_view>

namespace tridicka {

/// The arguments of the command line, as the host split them. Empty ones are
/// no arguments; the others are used whole, blanks included.
class CommandLine {
 public:
  CommandLine(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}
  int Count() const;
  /// The n-th argument (from 1); empty when there are fewer than n.
  std::string_view Argument(int n) const;

 private:
  int argc_;
  const char* const* argv_;
};

}  // namespace tridicka
