// Sizes shared by the conversion's tables and fields.
#pragma once

#include <string_view>

namespace tridicka {

/// The size of every fixed table of the run, each with an 8-bit count.
inline constexpr int kTableSize = 255;

/// Blanks enough to fill any field of a line (the widest, the file-name
/// field, has 13 characters) before it is cut to its width.
inline constexpr std::string_view kFourteenBlanks = "              ";

}  // namespace tridicka
