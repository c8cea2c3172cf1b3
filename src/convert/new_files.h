// The new-files index: the file-name and library fields of every file that
// NOVE.TXT names by its full path.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "convert/fields.h"
#include "convert/refusals.h"
#include "text/bounded_string.h"
#include "text/text_file.h"

namespace tridicka {

inline constexpr std::string_view kNewFilesListName = "NOVE.TXT";

struct NewFileEntry {
  BoundedString<13> file_name;  // name and extension, blank-filled to 13
  BoundedString<9> library;     // last directory, blank-filled to 9
};

struct NewFilesIndex {
  std::array<NewFileEntry, kTableSize> entries;  // entry n is entries[n - 1]
  std::uint8_t NewFileCount = 0;
  // The lookup's chains: entry numbers (0 ends a chain) by a hash of the
  // file-name field.
  static constexpr int kBuckets = 512;
  std::array<std::uint8_t, kBuckets> first_in_bucket{};
  std::array<std::uint8_t, kTableSize> next_in_bucket{};  // for entry n at [n - 1]
  // One bit of 4096 per hash that some entry has, by other bits of it than
  // the bucket's: nearly every entry of a listing is told not new by this
  // one test.
  static constexpr int kFilterBits = 4096;
  std::array<std::uint64_t, kFilterBits / 64> filter{};
  /// The line of the list that gave entry n, at [n - 1], for the warnings.
  std::array<std::uint64_t, kTableSize> line_numbers{};

  /// Empties the index.
  void Clear();
  /// Stores `entry`, read from line `line` of the list, as entry
  /// NewFileCount + 1 and chains it. REQUIRES NewFileCount < 255; entries
  /// stored before are not changed afterwards.
  void Add(const NewFileEntry& entry, std::uint64_t line = 0);
};

/// What one line of the new-files list gives.
enum class NewFileLine : std::uint8_t {
  kEntry,      // an entry, stored in `entry`
  kEmpty,      // an empty line
  kIndexFile,  // 00-INDEX.TXT, never a new file
  kNoFolder,   // a path without a last directory: a bare name, a file in a
               // root, a drive-relative name, one bare directory
};

/// The entry for one line of the new-files list, when it gives one.
NewFileLine NewFileFromLine(std::string_view line, NewFileEntry& entry);

/// Reads the open new-files list to its end into the index, warning of each
/// line that names no last directory or loses text to the cuts of the path. Stops the run (203) at a 256th new
/// file, before any output exists. False when the run has ended.
[[nodiscard]] bool BuildNewFilesIndex(TextIo& io, TextFile& list, NewFilesIndex& index, String& line);

/// Whether the source line is the entry of a new file: its file-name field
/// and `library_field`, both upper-cased, equal an entry's.
bool IsNewFile(const NewFilesIndex& index, std::string_view line, std::string_view library_field);

/// The same lookup, giving the number of an entry that matches, 0 for none.
int FindNewFile(const NewFilesIndex& index, std::string_view line, std::string_view library_field);

}  // namespace tridicka
