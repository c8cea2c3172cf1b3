// The complete and the anonymous listing: one section per catalogue entry, in
// catalogue order, each made by one pass over the source listing.
#pragma once

#include "convert/catalogue.h"
#include "convert/news_file.h"

namespace tridicka {

/// The listing read once more when only its change time moved: its own
/// file, bound to the listing's name, and the stamp last found the same.
struct SourceRecheck {
  TextFile file;
  FileStamp accepted;
  bool checked = false;
};

struct Listings {
  TextFile* source;     // bound by the catalogue phase
  TextFile* complete;   // open for writing
  TextFile* anonymous;  // open for writing
  NewsFile* news;
  SourceRecheck* recheck;
};

/// One pass per catalogue entry: the heading, underline and empty line, every
/// source line whose library field, upper-cased, equals the name, with the
/// continuation lines under it and all written as read, then two empty lines;
/// the anonymous listing gets the same section for a free entry. New entries
/// go to the news file as they are written. Each pass compares the listing
/// with the catalogue's at its opening and its end: another device, inode,
/// size or modification time stops the run (206); a change time alone has
/// the listing read once more and compared by its checksum. False when the
/// run has ended.
[[nodiscard]] bool WriteListings(TextIo& io, const Catalogue& catalogue, const Listings& files, String& line);

}  // namespace tridicka
