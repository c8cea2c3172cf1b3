#include "convert/warnings.h"

#include <charconv>

namespace tridicka {
namespace {

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool HasLinuxLineEnds(int lines, std::string_view first_line) {
  return lines == 1 && first_line.find('\n') != std::string_view::npos;
}

void WarnLinuxLineEnds(TextIo& io, std::string_view name) {
  io.Diagnose({"varovani: ", name,
               " ma konce radku jen LF (ulozen v Linuxu?) a cte se jako jediny radek; prevedte ho: unix2dos ", name});
}

void WarnUnusedFreeNames(TextIo& io, const Catalogue& catalogue, const FreeNames& free_names) {
  for (int k = 0; k < free_names.FreeNameCount; ++k) {
    const std::string_view name = WithoutTrailingBlanks(free_names.names[k].View());
    if (name.empty()) continue;
    bool used = false;
    for (int i = 0; i < catalogue.LibraryCount && !used; ++i) {
      used = Equal(catalogue.entries[i].name, free_names.names[k]);
    }
    if (used) continue;
    char number[4];
    char* const end = std::to_chars(number, number + sizeof number, k + 1).ptr;
    io.Diagnose({"varovani: ", kFreeListName, ", radek ", std::string_view(number, end - number), ": knihovna '", name,
                 "' neni ve zdrojovem souboru"});
  }
}

void WarnUnmatchedNewFiles(TextIo& io, const NewsFile& news) {
  if (!news.NewFilesPresent) return;
  const NewFilesIndex& index = *news.index;
  for (int n = 0; n < index.NewFileCount; ++n) {
    if (news.found[n]) continue;
    // A file listed twice is told once, at its first entry, and not at all
    // when a line matched either entry.
    bool told_elsewhere = false;
    for (int m = 0; m < index.NewFileCount && !told_elsewhere; ++m) {
      told_elsewhere = m != n && (m < n || news.found[m]) &&
                       Equal(index.entries[m].file_name, index.entries[n].file_name) &&
                       Equal(index.entries[m].library, index.entries[n].library);
    }
    if (told_elsewhere) continue;
    io.Diagnose({"varovani: ", kNewFilesListName, ": soubor ", WithoutTrailingBlanks(index.entries[n].library.View()),
                 "\\", WithoutTrailingBlanks(index.entries[n].file_name.View()),
                 " neni ve zdrojovem souboru pod svou knihovnou"});
  }
}

}  // namespace tridicka
