// Which lines of the listing body the complete listing holds, by the listing
// writer's own rule, told line by line in source order so that the catalogue
// pass can count the lines that no section will hold.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/bounded_string.h"
#include "text/text_file.h"

namespace tridicka {

/// Whether a library field names a library: not empty, and not starting with
/// two blanks (a continuation line's).
inline bool NamesLibrary(std::string_view field) {
  return !field.empty() && !(field.size() >= 2 && field[0] == ' ' && field[1] == ' ');
}

/// Whether a line read after a line of an entry continues that entry: it
/// begins with a blank. An empty line does not.
inline bool ContinuesEntry(std::string_view line) { return !line.empty() && line[0] == ' '; }

/// The body lines that the complete listing does not hold, empty and blank
/// lines left out.
struct UnheldLines {
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;  // the number of the first, in the file
  String first;                  // its text as read
  /// Lines of the body that hold UTF-8 multi-byte sequences and are not held
  /// or name a library beginning with a blank (a shifted column).
  std::uint64_t utf8_count = 0;
  std::uint64_t utf8_line = 0;  // the first of them

  /// Takes a line that the listing does not hold.
  void Take(std::string_view line, std::uint64_t number);
  /// Takes a held line whose library field begins with a blank, for its
  /// UTF-8 only.
  void TakeShifted(std::string_view line, std::uint64_t number);
};

/// The writer's rule, one line at a time, with one bit of state: whether the
/// line before belongs to a held entry. A line that starts a cycle of a pass
/// is held when its library field names a library (the catalogue holds every
/// such field, and the writer compares fields upper-cased); a line that
/// continues a held entry is held with it.
class HeldLines {
 public:
  /// Starts after `header_lines` lines of header.
  explicit HeldLines(std::uint64_t header_lines) : line_(header_lines) {}

  /// The next body line and its library field: counted in `unheld` when the
  /// listing does not hold it. Whether the field names a library.
  bool Next(std::string_view line, std::string_view field, UnheldLines& unheld) {
    ++line_;
    if (NamesLibrary(field)) {
      in_entry_ = true;
      if (field[0] == ' ') [[unlikely]] {
        unheld.TakeShifted(line, line_);
      }
      return true;
    }
    if (!in_entry_ || !ContinuesEntry(line)) [[unlikely]] {
      in_entry_ = false;
      unheld.Take(line, line_);
    }
    return false;
  }
  /// Next's common cases, for a line shown by its head (at least its first
  /// 22 bytes, or the whole of a shorter line) where it lies: a line whose
  /// field names a library that `known` says the catalogue holds, or one that
  /// continues a held entry, is counted as Next would count it, and true.
  /// Any other line is left for Next, and false.
  template <class Known>
  bool PassCommon(std::string_view head, std::string_view field, const Known& known) {
    if (NamesLibrary(field) ? field[0] == ' ' || !known(field) : !in_entry_ || !ContinuesEntry(head)) return false;
    ++line_;
    in_entry_ = true;
    return true;
  }
  /// The number of the line last given, in the file.
  std::uint64_t LineNumber() const { return line_; }

 private:
  std::uint64_t line_;
  bool in_entry_ = false;
};

/// Whether `text` holds a well-formed UTF-8 multi-byte sequence.
bool HoldsUtf8(std::string_view text);

/// The warnings of the catalogue pass over `unheld`: one for the lines the
/// complete listing does not hold, one more when lines hold UTF-8.
void WarnUnheldLines(TextIo& io, std::string_view source_name, const UnheldLines& unheld);

}  // namespace tridicka
