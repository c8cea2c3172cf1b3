// The complete and the anonymous listing: one section per catalogue entry, in
// catalogue order, each made by one pass over the source listing.
#pragma once

#include "convert/catalogue.h"
#include "convert/news_file.h"

namespace tridicka {

struct Listings {
  TextFile* source;     // bound by the catalogue phase
  TextFile* complete;   // open for writing
  TextFile* anonymous;  // open for writing
  NewsFile* news;
};

/// One pass per catalogue entry: the heading, underline and empty line, every
/// source line whose library field, upper-cased, equals the name, with the
/// continuation lines under it and all written as read, then two empty lines;
/// the anonymous listing gets the same section for a free entry. New entries
/// go to the news file as they are written. False when the run has ended.
[[nodiscard]] bool WriteListings(TextIo& io, const Catalogue& catalogue, const Listings& files, String& line);

}  // namespace tridicka
