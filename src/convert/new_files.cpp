#include "convert/new_files.h"

#include <cstring>

#include "convert/warnings.h"

namespace tridicka {
namespace {

constexpr std::string_view kIndexFile = "00-INDEX.TXT ";

// A line that names no last directory, so no library: a bare name, a file in
// a root, a path with forward slashes (a Linux path).
void WarnNoFolder(TextIo& io, std::uint64_t number, std::string_view line) {
  const bool slashes = line.find('/') != std::string_view::npos;
  io.standard_error().Diagnose({Warning(WarningClass::kNoNewFile), kNewFilesListName, ", radek ", Decimal(number),
                                ": '", Data(line), "' neurcuje zadny novy soubor: ",
                                slashes ? "slozky oddeluje zpetne lomitko, ne '/'"
                                        : R"(chybi slozka knihovny (cekam celou cestu, napr. C:\BBS\GAMES\HRA.ZIP))"});
}

constexpr std::size_t kPathChars = PathString::capacity();
constexpr std::size_t kFolderChars = DirString::capacity();

// Only the first 79 characters of a line count: a line whose cut drops more
// than blanks loses the end of its path.
bool CutDropsText(std::string_view line) {
  return line.size() > kPathChars && line.substr(kPathChars).find_first_not_of(' ') != std::string_view::npos;
}

// The directory part (up to the last backslash or colon of the counted
// characters) holds 67 characters: a longer one is cut, and the library is
// then taken from what is left of it.
bool FolderPartCut(std::string_view line) {
  const std::string_view path = line.substr(0, kPathChars);
  const std::size_t separator = path.find_last_of("\\:");
  return separator != std::string_view::npos && separator + 1 > kFolderChars;
}

// The warnings of the two cuts, each with what was kept.
struct CutWarnings {
  WarningTally line_cut;
  WarningTally folder_cut;

  void Tell(TextIo& io, std::uint64_t number, std::string_view line) {
    if (CutDropsText(line) && line_cut.Admit()) {
      io.standard_error().Diagnose({Warning(WarningClass::kNewFileLineCut), kNewFilesListName, ", radek ",
                                    Decimal(number), ": radek je delsi nez 79 znaku a plati z nej jen '",
                                    Data(line.substr(0, kPathChars)), "'; zkratte cestu"});
    }
    if (FolderPartCut(line) && folder_cut.Admit()) {
      io.standard_error().Diagnose({Warning(WarningClass::kNewFileFolderCut), kNewFilesListName, ", radek ",
                                    Decimal(number),
                                    ": cesta ke slozce je delsi nez 67 znaku a knihovna se bere z jejiho zacatku '",
                                    Data(line.substr(0, kFolderChars)), "'; zkratte cestu"});
    }
  }
  void Finish(TextIo& io) const {
    line_cut.Finish(io, WarningClass::kNewFileLineCut, "radky NOVE.TXT delsi nez 79 znaku");
    folder_cut.Finish(io, WarningClass::kNewFileFolderCut, "radky NOVE.TXT s cestou ke slozce delsi nez 67 znaku");
  }
};

}  // namespace

NewFileLine NewFileFromLine(std::string_view line, NewFileEntry& entry) {
  if (line.empty()) return NewFileLine::kEmpty;
  // The path: the line's first 79 characters, upper-cased; the directory
  // part up to its last backslash or colon, cut to 67 characters; the name
  // up to the first dot after it, cut to 8, and the extension from that dot,
  // cut to 4.
  char upper[kPathChars];
  const std::size_t length = line.size() < kPathChars ? line.size() : kPathChars;
  for (std::size_t i = 0; i < length; ++i) upper[i] = UpCase(line[i]);
  const std::string_view path(upper, length);
  std::size_t rest = length;  // just past the separator, 0 when there is none
  while (rest > 0 && path[rest - 1] != '\\' && path[rest - 1] != ':') --rest;
  std::string_view dir = path.substr(0, rest < kFolderChars ? rest : kFolderChars);
  const std::string_view tail = path.substr(rest);
  const std::size_t dot = tail.find('.');
  const std::string_view name = tail.substr(0, dot).substr(0, NameString::capacity());
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view{} : tail.substr(dot, ExtString::capacity());
  // The separator that ends the directory part (or, in a cut one, its last
  // character) goes; the library is what follows the last backslash left.
  if (!dir.empty()) dir.remove_suffix(1);
  const std::size_t backslash = dir.rfind('\\');
  if (backslash == std::string_view::npos) return NewFileLine::kNoFolder;  // no last directory to name the library
  // Both fields blank-filled: the library's 9 characters, the name's and
  // the extension's 13.
  const std::string_view last = dir.substr(backslash + 1);
  char library[decltype(entry.library)::capacity()];
  std::memset(library, ' ', sizeof library);
  std::memcpy(library, last.data(), last.size() < sizeof library ? last.size() : sizeof library);
  char file_name[decltype(entry.file_name)::capacity()];
  static_assert(sizeof file_name > NameString::capacity() + ExtString::capacity());
  std::memset(file_name, ' ', sizeof file_name);
  std::memcpy(file_name, name.data(), name.size());
  if (!ext.empty()) std::memcpy(file_name + name.size(), ext.data(), ext.size());
  if (std::string_view(file_name, sizeof file_name) == kIndexFile) return NewFileLine::kIndexFile;
  entry.file_name = std::string_view(file_name, sizeof file_name);
  entry.library = std::string_view(library, sizeof library);
  return NewFileLine::kEntry;
}

bool BuildNewFilesIndex(TextIo& io, TextFile& list, NewFilesIndex& index, String& line) {
  index.Clear();
  LoneLineFeeds line_feeds;
  io.Watch(list, line_feeds);
  WarningTally tally;
  CutWarnings cuts;
  std::uint64_t lines = 0;
  for (;;) {
    bool at_end = false;
    if (!io.AtEnd(list, at_end)) return false;
    if (at_end) break;
    if (!io.ReadLine(list, line)) return false;
    ++lines;
    if (lines == 1) WarnByteOrderMark(io, kNewFilesListName, line);
    cuts.Tell(io, lines, line);
    NewFileEntry entry;
    const NewFileLine gives = NewFileFromLine(line, entry);
    if (gives != NewFileLine::kEntry) {
      // Empty lines and the index file are left out on purpose, and so is a
      // line of LF bytes alone: empty lines with Linux line ends, such as an
      // LF after the last CR LF.
      const std::string_view text = line;
      const bool line_feeds_only = text.find_first_not_of('\n') == std::string_view::npos;
      if (gives == NewFileLine::kNoFolder && !line_feeds_only && tally.Admit()) WarnNoFolder(io, lines, line);
      continue;
    }
    if (index.NewFileCount == kTableSize) {
      // Dropping the rest would silently leave new files out of the news.
      Refuse(io, "Chyba: soubor NOVE.TXT obsahuje vice nez 255 novych souboru.",
             {kNewFilesListName, ": vice nez 255 novych souboru; rozdelte seznam na vice behu"}, kExitTooManyNewFiles);
      return false;
    }
    index.Add(entry, lines);
  }
  cuts.Finish(io);
  tally.Finish(io, WarningClass::kNoNewFile, "radky NOVE.TXT, ktere neurcuji zadny novy soubor");
  WarnLoneLineFeeds(io, kNewFilesListName, line_feeds);
  return true;
}

namespace {

// The fields' sizes; a line's file-name field is read as two words that
// overlap.
constexpr std::size_t kNameBytes = decltype(NewFileEntry::file_name)::capacity();
constexpr std::size_t kLibraryBytes = decltype(NewFileEntry::library)::capacity();
constexpr std::size_t kTailAt = kNameBytes - 8;

int BucketOf(std::uint64_t hash) {
  static_assert(NewFilesIndex::kBuckets == 512);
  return static_cast<int>(hash >> 55);
}

std::uint64_t FilterBit(std::uint64_t hash, std::size_t* word) {
  static_assert(NewFilesIndex::kFilterBits == 4096);
  const std::size_t bit = static_cast<std::size_t>(hash >> 40) & 4095;
  *word = bit / 64;
  return std::uint64_t{1} << (bit % 64);
}

// Entry n at the head of its bucket's chain: the lookup only asks whether any
// entry matches, so the order within a chain does not matter.
void Chain(NewFilesIndex& index, int n) {
  const std::uint64_t hash = FieldHash(index.entries[n - 1].file_name);
  const int bucket = BucketOf(hash);
  index.next_in_bucket[n - 1] = index.first_in_bucket[bucket];
  index.first_in_bucket[bucket] = static_cast<std::uint8_t>(n);
  std::size_t word;
  const std::uint64_t bit = FilterBit(hash, &word);
  index.filter[word] |= bit;
}

bool Matches(const NewFileEntry& entry, std::string_view file_name, std::string_view library_field) {
  // The stored field is upper case, like the catalogue's names.
  return entry.file_name.View() == file_name && EqualUpCased(library_field, entry.library);
}

}  // namespace

void NewFilesIndex::Clear() {
  NewFileCount = 0;
  first_in_bucket.fill(0);
  filter.fill(0);
}

void NewFilesIndex::Add(const NewFileEntry& entry, std::uint64_t line) {
  line_numbers[NewFileCount] = line;
  entries[NewFileCount++] = entry;
  Chain(*this, NewFileCount);
}

bool IsNewFile(const NewFilesIndex& index, std::string_view line, std::string_view library_field) {
  return FindNewFile(index, line, library_field) != 0;
}

int FindNewFile(const NewFilesIndex& index, std::string_view line, std::string_view library_field) {
  // Entries hold 13 and 9 characters: a shorter line or field matches none.
  if (line.size() < kNameBytes || library_field.size() != kLibraryBytes) return 0;
  // The file-name work field, columns 1 to 13, upper-cased a word at a time
  // (two words that overlap).
  std::uint64_t head;
  std::uint64_t tail;
  std::memcpy(&head, line.data(), sizeof head);
  std::memcpy(&tail, line.data() + kTailAt, sizeof tail);
  head = UpCaseWord(head);
  tail = UpCaseWord(tail);
  char work[kNameBytes];
  std::memcpy(work, &head, sizeof head);
  std::memcpy(work + kTailAt, &tail, sizeof tail);
  const std::string_view file_name(work, sizeof work);
  const std::uint64_t hash = FieldHash(file_name);
  std::size_t word;
  const std::uint64_t bit = FilterBit(hash, &word);
  if ((index.filter[word] & bit) == 0) [[likely]] {
    return 0;
  }
  for (int n = index.first_in_bucket[BucketOf(hash)]; n != 0; n = index.next_in_bucket[n - 1]) {
    if (Matches(index.entries[n - 1], file_name, library_field)) return n;
  }
  return 0;
}

}  // namespace tridicka
