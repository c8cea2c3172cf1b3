#include "convert/catalogue.h"

#include <compare>
#include <utility>

#include "convert/warnings.h"

namespace tridicka {
namespace {

// The first line of this program's own listings: the heading word and a
// library name of one to nine bytes. No BBS export starts so.
bool IsOwnHeading(std::string_view line) {
  return line.size() > kHeadingWord.size() && line.size() <= kHeadingWord.size() + 9 &&
         line.substr(0, kHeadingWord.size()) == kHeadingWord;
}

// A name that begins with one blank: the line's columns are most likely
// shifted by a byte, and its entry stands in a section of its own.
void WarnBlankLibrary(TextIo& io, std::string_view source_name, std::uint64_t number, std::string_view line,
                      std::string_view name) {
  io.standard_error().Diagnose(
      {Warning(WarningClass::kBlankLibrary), Data(source_name), ", radek ", Decimal(number), ": knihovna '", Data(name),
       "' zacina mezerou a ma v seznamech vlastni oddil (sloupce posunute o znak?): '", Data(line), "'"});
}

// A listing whose last byte ends no line and is no end-of-file mark was most
// likely cut, or is still being written.
void WarnEndsInsideLine(TextIo& io, std::string_view source_name, const LoneLineFeeds& bytes) {
  if (!bytes.EndsInsideLine()) return;
  io.standard_error().Diagnose(
      {Warning(WarningClass::kEndsInsideLine), Data(source_name),
       ": konci uprostred radku (bez CR LF a bez znaku konce souboru); export mozna neni uplny "
       "(zapisuje se jeste?), posledni radek se cte, jak je"});
}

// The index slot a name hashes to.
std::size_t SlotOf(std::string_view name) {
  static_assert(kCatalogueSlots == 512);
  return static_cast<std::size_t>(FieldHash(name) >> 55);
}

// The slot of `name` (upper-cased) in the index: the one that holds it, or
// the free one where it goes.
std::size_t Probe(const Catalogue& catalogue, std::string_view name, bool& known) {
  std::size_t slot = SlotOf(name);
  known = false;
  for (; catalogue.index[slot] != 0; slot = (slot + 1) & (kCatalogueSlots - 1)) {
    if (Equal(catalogue.entries[catalogue.index[slot] - 1].name, name)) {
      known = true;
      break;
    }
  }
  return slot;
}

// The body's lines are looked at where they lie: those that name a library
// already collected, and those that continue a held entry, are only
// counted; any other is copied and taken by the whole rule.
struct NeedsWholeRule {
  bool operator()(std::string_view head) const {
    const auto known = [this](std::string_view field) {
      LibraryName name(field);
      UpCaseInPlace(name);
      bool found = false;
      Probe(*catalogue, name, found);
      return found;
    };
    return !held->PassCommon(head, LibraryField(head), known);
  }

  HeldLines* held;
  const Catalogue* catalogue;
};

}  // namespace

bool CollectLibraries(TextIo& io, TextFile& source, Catalogue& catalogue, String& line) {
  catalogue.LibraryCount = 0;
  catalogue.index.fill(0);
  catalogue.HeaderLineCount = 0;
  catalogue.SourceStamped = false;
  catalogue.unheld = UnheldLines{};
  const std::string_view source_name = source.name;
  if (!io.OpenRead(source)) return false;
  LoneLineFeeds line_feeds;
  io.Watch(source, line_feeds);
  io.Sum(source, catalogue.SourceChecksum);
  // A pipe, a FIFO or a device would give its text to the first reading only,
  // and every pass reads the listing again from its start.
  if (!io.IsOrdinaryFile(source)) {
    Refuse(io, "Chyba: zdrojovy soubor neni obycejny soubor, nelze ho cist opakovane.",
           {Data(source_name),
            ": neni obycejny soubor (roura, FIFO nebo zarizeni), a kazda knihovna ho cte znovu od zacatku; "
            "ulozte ho nejdriv do souboru"},
           kExitSourceNotRegularFile);
    return false;
  }
  catalogue.SourceStamped = io.Stamp(source, catalogue.SourceStamp);
  bool own_heading = false;
  for (;;) {
    bool at_end = false;
    if (!io.AtEnd(source, at_end)) return false;
    if (at_end) {
      // Reading on would yield empty lines for ever.
      if (!io.Say("Chyba: zdrojovy soubor nema oddelovaci radek hlavicky (============).")) return false;
      io.standard_error().Diagnose(
          {Data(source_name), ": zadny radek nezacina dvanacti znaky '=', ktere ukoncuji hlavicku"});
      WarnLoneLineFeeds(io, source_name, line_feeds);
      io.Stop(kExitNoSeparatorLine);
      return false;
    }
    if (!io.ReadLine(source, line)) return false;
    ++catalogue.HeaderLineCount;
    if (catalogue.HeaderLineCount == 1) {
      own_heading = IsOwnHeading(line);
      WarnByteOrderMark(io, source_name, line);
    }
    if (Substring(line, 1, 12) == kSeparator) break;
  }
  // A listing this program wrote, named as the source: its underline passes
  // for the separator, and the outputs would be garbage.
  if (own_heading && catalogue.HeaderLineCount == 2 && line.View() == kHeadingUnderline) {
    Refuse(io, "Chyba: zdrojovy soubor je seznam vytvoreny timto programem, nic nevytvarim.",
           {Data(source_name),
            ": vypada jako seznam, ktery vytvoril tento program (radek 1 'Knihovna ...', radek 2 osmnact '='); "
            "argumenty jsou nejspis prehozene, poradi je ZdrojovySoubor CilovySouborKomplet CilovySouborAnonym"},
           kExitOwnListing);
    return false;
  }
  HeldLines held(catalogue.HeaderLineCount);
  const NeedsWholeRule needs_whole_rule{&held, &catalogue};
  WarningTally blank_names;
  for (;;) {
    bool at_end = false;
    if (!io.AtEnd(source, at_end)) return false;
    if (at_end) break;
    bool whole = false;
    if (!io.FindLine(source, line, kLibraryFieldEnd, needs_whole_rule, whole)) return false;
    if (!whole) continue;
    const std::string_view raw = LibraryField(line);
    if (!held.Next(line, raw, catalogue.unheld)) continue;  // upper-casing changes no blank
    LibraryName field(raw);  // nine bytes at most: a full-size value per line costs more than the rest
    UpCaseInPlace(field);
    bool known = false;
    const std::size_t slot = Probe(catalogue, field, known);
    if (known) continue;
    if (catalogue.LibraryCount == kTableSize) {
      Refuse(io, "Chyba: zdrojovy soubor obsahuje vice nez 255 knihoven.",
             {Data(source_name), ": vice nez 255 ruznych knihoven; 256. je '", Data(field), "'"},
             kExitTooManyLibraries);
      return false;
    }
    if (field.At(1) == ' ' && blank_names.Admit()) WarnBlankLibrary(io, source_name, held.LineNumber(), line, field);
    catalogue.entries[catalogue.LibraryCount++] = {field, false};
    catalogue.index[slot] = catalogue.LibraryCount;
  }
  if (!io.Close(source)) return false;
  WarnLoneLineFeeds(io, source_name, line_feeds);
  WarnEndsInsideLine(io, source_name, line_feeds);
  blank_names.Finish(io, WarningClass::kBlankLibrary, "knihovny zacinajici mezerou");
  WarnUnheldLines(io, source_name, catalogue.unheld);
  return true;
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
