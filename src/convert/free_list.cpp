#include "convert/free_list.h"

#include "convert/warnings.h"

namespace tridicka {

bool MarkFreeLibraries(TextIo& io, TextFile& list, Catalogue& catalogue, FreeNames& free_names, String& line) {
  if (!io.OpenRead(list)) return false;
  free_names.FreeNameCount = 0;
  for (;;) {
    bool at_end = false;
    if (!io.AtEnd(list, at_end)) return false;
    if (at_end) break;
    if (free_names.FreeNameCount == kTableSize) {
      // Dropping the rest would silently keep libraries out of the anonymous listing.
      if (!io.Say("Chyba: soubor TRIDICKA.LIB obsahuje vice nez 255 radku.")) return false;
      io.Diagnose({kFreeListName, ": vice nez 255 radku; knihoven je nejvyse 255"});
      io.Stop(kExitTooManyFreeNames);
      return false;
    }
    if (!io.ReadLine(list, line)) return false;
    free_names.names[free_names.FreeNameCount++] = Substring(UpCase(Concat(line, kFourteenBlanks)), 1, 9);
  }
  if (HasLinuxLineEnds(free_names.FreeNameCount, line)) {
    WarnLinuxLineEnds(io, kFreeListName);
  } else {
    WarnUnusedFreeNames(io, catalogue, free_names);
  }
  for (int i = 0; i < catalogue.LibraryCount; ++i) {
    LibraryEntry& entry = catalogue.entries[i];
    entry.free = false;
    for (int k = 0; k < free_names.FreeNameCount && !entry.free; ++k) {
      entry.free = entry.name.View() == free_names.names[k].View();
    }
  }
  return io.Close(list);
}

}  // namespace tridicka
