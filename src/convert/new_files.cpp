#include "convert/new_files.h"

#include "convert/warnings.h"

namespace tridicka {
namespace {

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
  index.Clear();
  int lines = 0;
  bool linux_line_ends = false;
  for (;;) {
    bool at_end = false;
    if (!io.AtEnd(list, at_end)) return false;
    if (at_end) break;
    if (!io.ReadLine(list, line)) return false;
    linux_line_ends = HasLinuxLineEnds(++lines, line);
    NewFileEntry entry;
    if (!NewFileFromLine(line, entry)) continue;
    if (index.NewFileCount == kTableSize) {
      // Dropping the rest would silently leave new files out of the news.
      if (!io.Say("Chyba: soubor NOVE.TXT obsahuje vice nez 255 novych souboru.")) return false;
      io.Diagnose({kNewFilesListName, ": vice nez 255 novych souboru; rozdelte seznam na vice behu"});
      io.Stop(kExitTooManyNewFiles);
      return false;
    }
    index.Add(entry);
  }
  if (linux_line_ends) WarnLinuxLineEnds(io, kNewFilesListName);
  return true;
}

namespace {

// The bucket of a file-name field; equal fields share one.
int BucketOf(std::string_view file_name) {
  const std::uint32_t hash = Fnv1a(file_name);
  return static_cast<int>((hash ^ (hash >> 16)) & (NewFilesIndex::kBuckets - 1));
}

// Entry n at the head of its bucket's chain: the lookup only asks whether any
// entry matches, so the order within a chain does not matter.
void Chain(NewFilesIndex& index, int n) {
  const int bucket = BucketOf(index.entries[n - 1].file_name);
  index.next_in_bucket[n - 1] = index.first_in_bucket[bucket];
  index.first_in_bucket[bucket] = static_cast<std::uint8_t>(n);
}

bool Matches(const NewFileEntry& entry, std::string_view file_name, std::string_view library_field) {
  // The stored field is upper case, like the catalogue's names.
  return entry.file_name.View() == file_name && EqualUpCased(library_field, entry.library);
}

}  // namespace

void NewFilesIndex::Clear() {
  NewFileCount = 0;
  first_in_bucket.fill(0);
}

void NewFilesIndex::Add(const NewFileEntry& entry) {
  entries[NewFileCount++] = entry;
  Chain(*this, NewFileCount);
}

bool IsNewFile(const NewFilesIndex& index, std::string_view line, std::string_view library_field) {
  return FindNewFile(index, line, library_field) != 0;
}

int FindNewFile(const NewFilesIndex& index, std::string_view line, std::string_view library_field) {
  // The file-name work field: columns 1 to 13, upper-cased.
  char work[13];
  const std::size_t length = line.size() < sizeof work ? line.size() : sizeof work;
  for (std::size_t i = 0; i < length; ++i) work[i] = UpCase(line[i]);
  const std::string_view file_name(work, length);
  for (int n = index.first_in_bucket[BucketOf(file_name)]; n != 0; n = index.next_in_bucket[n - 1]) {
    if (Matches(index.entries[n - 1], file_name, library_field)) return n;
  }
  return 0;
}

}  // namespace tridicka
