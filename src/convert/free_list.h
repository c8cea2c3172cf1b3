// The free-library list TRIDICKA.LIB: the libraries anonymous users may reach.
#pragma once

#include <array>
#include <cstdint>

#include "convert/catalogue.h"

namespace tridicka {

inline constexpr std::string_view kFreeListName = "TRIDICKA.LIB";

using FreeName = BoundedString<15>;

struct FreeNames {
  std::array<FreeName, kTableSize> names;  // each exactly nine characters
  std::uint8_t FreeNameCount = 0;
};

/// Reads TRIDICKA.LIB (required; `list`, bound to its name) into the free-name table, each line filled
/// with blanks, upper-cased and cut to nine characters, and sets every
/// catalogue entry's free flag. Stops the run (202) when the file has more
/// than 255 lines, before any output exists. False when the run has ended.
[[nodiscard]] bool MarkFreeLibraries(TextIo& io, TextFile& list, Catalogue& catalogue, FreeNames& free_names,
                                     String& line);

}  // namespace tridicka
