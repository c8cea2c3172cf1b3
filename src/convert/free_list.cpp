/*
 * Reads the list of free library names into a table and sets the free flag on each catalogue entry
 * whose name is in it. The catalogue must already be collected and sorted, because SortCatalogue
 * swaps only names and would leave flags set earlier on the wrong entries. The warnings run last,
 * since they compare the finished table and flags in both directions.
 */
#include "convert/free_list.h"

#include "convert/warnings.h"

namespace tridicka {
namespace {

// A warning for every line that frees no library of the catalogue (blank
// lines excepted), and one when no library is free at all: the anonymous
// listing is then empty.
void WarnUnusedFreeNames(TextIo& io, const Catalogue& catalogue, const FreeNames& free_names) {
  WarningTally tally;
  for (int k = 0; k < free_names.FreeNameCount; ++k) {
    // The trimmed name serves the blank test and the message; the match below needs the padded
    // one.
    const std::string_view name = WithoutTrailingBlanks(free_names.names[k].View());
    if (name.empty()) continue;
    bool used = false;
    for (int i = 0; i < catalogue.LibraryCount && !used; ++i) {
      used = Equal(catalogue.entries[i].name, free_names.names[k]);
    }
    // Admit is reached only for unmatched names, so the tally counts no others.
    if (used || !tally.Admit()) continue;
    io.standard_error().Diagnose({Warning(WarningClass::kUnusedFreeName), kFreeListName, ", radek ",
                                  Decimal(static_cast<std::uint64_t>(k) + 1), ": knihovna '", Data(name),
                                  "' neni ve zdrojovem souboru"});
  }
  tally.Finish(io, WarningClass::kUnusedFreeName, "radky TRIDICKA.LIB, ktere neuvolnuji zadnou knihovnu");
  if (free_names.FreeNameCount == 0) {
    io.standard_error().Diagnose({Warning(WarningClass::kEmptyAnonymous), kFreeListName,
                                  " je prazdny: zadna knihovna neni volna a anonymni seznam je prazdny"});
    return;
  }
  bool any_free = false;
  for (int i = 0; i < catalogue.LibraryCount && !any_free; ++i) any_free = catalogue.entries[i].free;
  // An empty catalogue gets no warning here, as no library could have been freed.
  if (catalogue.LibraryCount != 0 && !any_free) {
    io.standard_error().Diagnose({Warning(WarningClass::kEmptyAnonymous), kFreeListName,
                                  " neuvolnuje zadnou knihovnu zdrojoveho souboru: anonymni seznam je prazdny"});
  }
}

}  // namespace

bool MarkFreeLibraries(TextIo& io, TextFile& list, Catalogue& catalogue, FreeNames& free_names, String& line) {
  if (!io.OpenRead(list)) return false;
  LoneLineFeeds line_feeds;
  io.Watch(list, line_feeds);
  free_names.FreeNameCount = 0;
  for (;;) {
    bool at_end = false;
    if (!io.AtEnd(list, at_end)) return false;
    if (at_end) break;
    // Tested after the end check and before reading: exactly 255 lines pass, and a 256th stops the
    // run.
    if (free_names.FreeNameCount == kTableSize) {
      // Dropping the rest would silently keep libraries out of the anonymous listing.
      Refuse(io, "Chyba: soubor TRIDICKA.LIB obsahuje vice nez 255 radku.",
             {kFreeListName, ": vice nez 255 radku; knihoven je nejvyse 255"}, kExitTooManyFreeNames);
      return false;
    }
    if (!io.ReadLine(list, line)) return false;
    if (free_names.FreeNameCount == 0) WarnByteOrderMark(io, kFreeListName, line);
    // Padding precedes the cut, so "abc" becomes "ABC" and six blanks. A blank line also takes a
    // slot, which keeps index k on line k + 1 for the warnings.
    free_names.names[free_names.FreeNameCount++] = Substring(UpCase(Concat(line, kFourteenBlanks)), 1, 9);
  }
  for (int i = 0; i < catalogue.LibraryCount; ++i) {
    LibraryEntry& entry = catalogue.entries[i];
    entry.free = false;
    for (int k = 0; k < free_names.FreeNameCount && !entry.free; ++k) {
      // Lengths count too, hence the padding to the field's nine columns.
      entry.free = entry.name.View() == free_names.names[k].View();
    }
  }
  if (!io.Close(list)) return false;
  WarnLoneLineFeeds(io, kFreeListName, line_feeds);
  WarnUnusedFreeNames(io, catalogue, free_names);
  return true;
}

}  // namespace tridicka
