// Warnings on standard error for the mistakes that would otherwise pass
// silently: they change no output, no console line and no exit code.
#pragma once

#include <string_view>

#include "convert/catalogue.h"
#include "convert/free_list.h"
#include "convert/news_file.h"
#include "text/text_file.h"

namespace tridicka {

/// Whether a file that gave `lines` lines, the first being `first_line`, was
/// saved with Linux line ends: with no CR it is read as one line, and that
/// line holds the LF bytes.
bool HasLinuxLineEnds(int lines, std::string_view first_line);

/// The warning for such a file, naming it and the fix.
void WarnLinuxLineEnds(TextIo& io, std::string_view name);

/// A warning for every line of TRIDICKA.LIB that frees no library of the
/// catalogue (blank lines excepted).
void WarnUnusedFreeNames(TextIo& io, const Catalogue& catalogue, const FreeNames& free_names);

/// A warning for every file of NOVE.TXT that no entry of the listing matched
/// in the passes.
void WarnUnmatchedNewFiles(TextIo& io, const NewsFile& news);

}  // namespace tridicka
