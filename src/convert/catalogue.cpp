#include "convert/catalogue.h"

#include "convert/warnings.h"

#include <compare>
#include <utility>

namespace tridicka {
namespace {

// A field starting with two blanks is a continuation line's: no library.
bool NamesLibrary(std::string_view field) {
  return !field.empty() && !(field.size() >= 2 && field.substr(0, 2) == "  ");
}

}  // namespace

bool CollectLibraries(TextIo& io, TextFile& source, Catalogue& catalogue, String& line) {
  catalogue.LibraryCount = 0;
  catalogue.HeaderLineCount = 0;
  catalogue.SourceStamped = false;
  const std::string_view source_name = source.name;
  if (!io.OpenRead(source)) return false;
  // A pipe, a FIFO or a device would give its text to the first reading only,
  // and every pass reads the listing again from its start.
  if (!io.IsOrdinaryFile(source)) {
    if (!io.Say("Chyba: zdrojovy soubor neni obycejny soubor, nelze ho cist opakovane.")) return false;
    io.Diagnose({source_name,
                 ": neni obycejny soubor (roura, FIFO nebo zarizeni), a kazda knihovna ho cte znovu od zacatku; "
                 "ulozte ho nejdriv do souboru"});
    io.Stop(kExitSourceNotRegularFile);
    return false;
  }
  catalogue.SourceStamped = io.Stamp(source, catalogue.SourceStamp);
  for (;;) {
    bool at_end = false;
    if (!io.AtEnd(source, at_end)) return false;
    if (at_end) {
      // Reading on would yield empty lines for ever.
      if (!io.Say("Chyba: zdrojovy soubor nema oddelovaci radek hlavicky (============).")) return false;
      io.Diagnose({source_name, ": zadny radek nezacina dvanacti znaky '=', ktere ukoncuji hlavicku"});
      if (HasLinuxLineEnds(static_cast<int>(catalogue.HeaderLineCount), line)) WarnLinuxLineEnds(io, source_name);
      io.Stop(kExitNoSeparatorLine);
      return false;
    }
    if (!io.ReadLine(source, line)) return false;
    ++catalogue.HeaderLineCount;
    if (Substring(line, 1, 12) == kSeparator) break;
  }
  // A file of one line that begins with the separator: its body lies behind
  // LF bytes that end no line.
  bool linux_line_ends = HasLinuxLineEnds(static_cast<int>(catalogue.HeaderLineCount), line);
  for (;;) {
    bool at_end = false;
    if (!io.AtEnd(source, at_end)) return false;
    if (at_end) break;
    linux_line_ends = false;
    if (!io.ReadLine(source, line)) return false;
    const std::string_view raw = LibraryField(line);
    if (!NamesLibrary(raw)) continue;  // upper-casing changes no blank
    LibraryName field(raw);            // nine bytes at most: a full-size value per line costs more than the rest
    UpCaseInPlace(field);
    bool known = false;
    for (int i = 0; i < catalogue.LibraryCount && !known; ++i) known = Equal(catalogue.entries[i].name, field);
    if (known) continue;
    if (catalogue.LibraryCount == kTableSize) {
      if (!io.Say("Chyba: zdrojovy soubor obsahuje vice nez 255 knihoven.")) return false;
      io.Diagnose({source_name, ": vice nez 255 ruznych knihoven; 256. je '", field, "'"});
      io.Stop(kExitTooManyLibraries);
      return false;
    }
    catalogue.entries[catalogue.LibraryCount++] = {field, false};
  }
  if (linux_line_ends) WarnLinuxLineEnds(io, source_name);
  return io.Close(source);
}

void SortCatalogue(Catalogue& catalogue) {
  const int n = catalogue.LibraryCount;
  for (int pass = 1; pass < n; ++pass) {
    for (int j = 0; j + 1 < n; ++j) {
      if (std::is_gt(Compare(catalogue.entries[j].name, catalogue.entries[j + 1].name))) {
        std::swap(catalogue.entries[j].name, catalogue.entries[j + 1].name);
      }
    }
  }
}

}  // namespace tridicka
