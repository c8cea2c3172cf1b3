// The class word of every warning on standard error: fixed and ASCII, so that
// a script tells the warnings apart without matching their Czech words. The
// manual lists them as stable; a word, once shipped, is never reused.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "text/diagnostic.h"

namespace tridicka {

enum class WarningClass : std::uint8_t {
  kLineFeeds,           // lone LF bytes joined lines
  kEmptyAnonymous,      // no library is free: the anonymous listing is empty
  kUnheldLines,         // source lines that the complete listing does not hold
  kUtf8,                // such lines hold UTF-8, which shifts the columns
  kByteOrderMark,       // an input begins with a UTF-8 byte-order mark
  kEndsInsideLine,      // the source listing ends inside a line
  kBlankLibrary,        // a library name that begins with a blank
  kUnusedFreeName,      // a line of TRIDICKA.LIB frees no library
  kNoNewFile,           // a line of NOVE.TXT names no new file
  kNewFileNotListed,    // a new file that no entry of the listing matched
  kNewFileLineCut,      // the 79-character cut dropped part of a NOVE.TXT line
  kNewFileFolderCut,    // a directory part longer than 67 characters
  kOtherLetterCase,     // a fixed file there only in other letter case
  kNewFilesUnreadable,  // NOVE.TXT is there but cannot be opened
  kOtherFolder,         // the listing's folder holds other fixed files
  kExtraArguments,      // arguments after the third
};

/// The start of each class's lines, in the order of WarningClass.
inline constexpr std::array<std::string_view, 16> kWarningStarts = {
    "varovani [lf]: ",         "varovani [prazdny-anonym]: ", "varovani [nezarazene]: ",   "varovani [utf8]: ",
    "varovani [bom]: ",        "varovani [konec]: ",          "varovani [mezera]: ",       "varovani [lib-radek]: ",
    "varovani [nove-radek]: ", "varovani [nove-chybi]: ",     "varovani [nove-zkracen]: ", "varovani [nove-slozka]: ",
    "varovani [pismena]: ",    "varovani [nove-nelze]: ",     "varovani [slozka]: ",       "varovani [argumenty]: ",
};

/// "varovani [WORD]: ", the first part of every warning of `kind`.
inline DiagnosticPart Warning(WarningClass kind) { return kWarningStarts[static_cast<std::size_t>(kind)]; }

/// The class word alone, as the manual lists it.
inline std::string_view WarningWord(WarningClass kind) {
  constexpr std::size_t kBefore = std::string_view("varovani [").size();
  constexpr std::size_t kAfter = std::string_view("]: ").size();
  const std::string_view start = kWarningStarts[static_cast<std::size_t>(kind)];
  return start.substr(kBefore, start.size() - kBefore - kAfter);
}

}  // namespace tridicka
