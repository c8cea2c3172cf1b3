#include "convert/new_files.h"

namespace tridicka {
namespace {

constexpr std::string_view kFourteenBlanks = "              ";
constexpr std::string_view kIndexFile = "00-INDEX.TXT ";

}  // namespace

bool NewFileFromLine(std::string_view line, NewFileEntry& entry) {
  if (line.empty()) return false;
  const PathString path(UpCase(line));
  DirString dir;
  NameString name;
  ExtString ext;
  SplitPath(path, dir, name, ext);
  Delete(dir, dir.Length(), 1);  // the separator that ends the directory part
  int backslash = dir.Length();
  while (backslash > 0 && dir.At(backslash) != '\\') --backslash;
  if (backslash == 0) return false;  // no last directory to name the library
  dir = Substring(dir, backslash + 1, dir.Length() - backslash);
  dir = Concat(dir, kFourteenBlanks);
  const String library = Substring(dir, 1, 9);
  const String file_name = Substring(Concat(Concat(name, ext), kFourteenBlanks), 1, 13);
  if (file_name == kIndexFile) return false;
  entry.file_name = file_name;
  entry.library = library;
  return true;
}

bool BuildNewFilesIndex(TextIo& io, TextFile& list, NewFilesIndex& index, String& line) {
  index.NewFileCount = 0;
  for (;;) {
    bool at_end = false;
    if (!io.AtEnd(list, at_end)) return false;
    if (at_end) return true;
    if (!io.ReadLine(list, line)) return false;
    NewFileEntry entry;
    if (!NewFileFromLine(line, entry)) continue;
    if (index.NewFileCount == kTableSize) {
      // Dropping the rest would silently leave new files out of the news.
      if (!io.Say("Chyba: soubor NOVE.TXT obsahuje vice nez 255 novych souboru.")) return false;
      io.Stop(kExitTooManyNewFiles);
      return false;
    }
    index.entries[index.NewFileCount++] = entry;
  }
}

bool IsNewFile(const NewFilesIndex& index, std::string_view line, std::string_view library_field) {
  const String file_name = UpCase(Substring(line, 1, 13));
  for (int i = 0; i < index.NewFileCount; ++i) {
    const NewFileEntry& entry = index.entries[i];
    if (entry.file_name.View() == file_name.View() && entry.library.View() == library_field) return true;
  }
  return false;
}

}  // namespace tridicka
