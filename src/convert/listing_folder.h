// The fixed files beside a source listing in another folder. The run reads
// TRIDICKA.LIB and NOVE.TXT from the current folder only; a listing named by
// a path into another folder that holds its own is most likely a run started
// in the wrong folder.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "text/text_file.h"

namespace tridicka {

/// What the listing's folder holds of a fixed file, against the current one.
enum class Beside : std::uint8_t {
  kNothing,      // the same folder, or nothing there that matters
  kMissingHere,  // there, and not in the current folder
  kNewerThere,   // in both, and the one there is newer and differs
};

/// The work of one comparison: names and identities, off the small stack.
/// The name and the folders are scratch, each written before it is read, so
/// a run that finds nothing beside the listing never touches their pages.
struct BesideWork {
  char name[4096 + 16];  // the fixed name in the listing's folder
  std::size_t length = 0;
  FileIdentity here;
  FileIdentity there;
  FolderListing listing;
  char folder_here[sizeof FolderListing::folder];  // filled only for an answer other than kNothing
  char folder_there[sizeof FolderListing::folder];
};

/// Compares `fixed` in the current folder with the file of that name in the
/// folder of the source listing `source`, by identity, never by the text of
/// the names. Fills the two folders' names when the answer is not kNothing.
/// Reads the two files only when both are ordinary files of one size and the
/// one there is newer; asks nothing of the host when `source` names no folder.
Beside CompareBeside(Platform& platform, std::string_view source, std::string_view fixed, BesideWork& work);

/// The warning for kMissingHere and kNewerThere, naming both folders. For a
/// `required` file that is missing here the line is kept instead for the
/// explanation of its failed opening, as that ends the run.
void WarnBeside(TextIo& io, std::string_view fixed, Beside found, const BesideWork& work, bool required);

}  // namespace tridicka
