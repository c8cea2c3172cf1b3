// The source listing's format and the library catalogue: the distinct
// library names of the listing body, upper-cased, then sorted by byte order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "convert/fields.h"
#include "convert/held_lines.h"
#include "convert/refusals.h"
#include "text/bounded_string.h"
#include "text/text_file.h"

namespace tridicka {

/// The library field is columns 14 to 22: it depends on a line's first 22 bytes only.
inline constexpr std::size_t kLibraryFieldStart = 13;
inline constexpr std::size_t kLibraryFieldEnd = 22;

/// Columns 14 to 22 of a source line, in place: fewer when the line ends
/// inside them, empty when it ends before column 14.
inline std::string_view LibraryField(std::string_view line) {
  return line.size() <= kLibraryFieldStart ? std::string_view{}
                                           : line.substr(kLibraryFieldStart, kLibraryFieldEnd - kLibraryFieldStart);
}

inline constexpr std::string_view kSeparator = "============";

/// A section of this program's own listings starts with the heading word and
/// the library name, then the underline: the writer writes them, and the
/// catalogue refuses a source listing that starts so.
inline constexpr std::string_view kHeadingWord = "Knihovna ";
inline constexpr std::string_view kHeadingUnderline = "==================";

using LibraryName = BoundedString<15>;

struct LibraryEntry {
  LibraryName name;
  bool free = false;
};

/// Slots of the catalogue's index: twice the table and more, one for each
/// value of a field hash's top 9 bits.
inline constexpr std::size_t kCatalogueSlots = 512;

struct Catalogue {
  std::array<LibraryEntry, kTableSize> entries;  // entry n is entries[n - 1]
  std::uint8_t LibraryCount = 0;
  /// While the catalogue is collected, and only then (sorting moves the
  /// names): entry n's number in the slot its name hashes to, or the next
  /// free one after it; 0 in a free slot.
  std::array<std::uint8_t, kCatalogueSlots> index{};
  /// Lines of the header block, separator line included; 64 bits wide, so
  /// that a header of any length is counted right.
  std::uint64_t HeaderLineCount = 0;
  /// The listing as it was opened for the catalogue: every pass must read
  /// that same file. Not stamped when that could not be told.
  FileStamp SourceStamp;
  bool SourceStamped = false;
  /// The bytes the catalogue read, summed as they came.
  ByteChecksum SourceChecksum;
  /// The body lines that no section will hold, for the warnings.
  UnheldLines unheld;
};

/// Reads the source listing (`source`, bound to its name) once: counts the
/// header block up to its separator line and collects every distinct
/// upper-cased library field of the body in order of first occurrence. Stops
/// the run (205) when the listing is no ordinary file, (200) when it ends
/// before a separator line, and (201) at a 256th distinct name, before any
/// output exists. Stamps the listing it opened, and counts the body lines
/// that the listings will not hold. False when the run has ended.
[[nodiscard]] bool CollectLibraries(TextIo& io, TextFile& source, Catalogue& catalogue, String& line);

/// Puts the names in ascending byte order, shorter first on a common prefix.
void SortCatalogue(Catalogue& catalogue);

}  // namespace tridicka
