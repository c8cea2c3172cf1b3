/*
 * Writes the news letter: its dated header, then the lines of new entries as the listing supplies
 * them, and at the end warnings for listed new files that were not matched. NewsCheck takes the
 * line that starts an entry and leaves its answer in EntryIsNew; NewsWrite goes by that answer for
 * this line and the continuation lines under it, so the check must come first. The marks in
 * `found` outlast the entry, and the closing warnings hold only once the listing has been read.
 */
#include "convert/news_file.h"

#include "convert/warnings.h"

// The addresses are the build's settings alone (CMakeLists.txt).
#if !defined(TRIDICKA_WEB_ADDRESS) || !defined(TRIDICKA_FTP_ADDRESS)
#error "TRIDICKA_WEB_ADDRESS and TRIDICKA_FTP_ADDRESS come from the build"
#endif

namespace tridicka {

std::string_view WebAddress() { return TRIDICKA_WEB_ADDRESS; }
std::string_view FtpAddress() { return TRIDICKA_FTP_ADDRESS; }

namespace {

constexpr std::string_view kGreeting = "Vazeni uzivatele,\r\n\r\npredkladame Vam seznam novinek FTP Orvanixu ze dne ";
constexpr std::string_view kDateSeparator = ". ";
// Blank-filled to the 9 characters of a library field.
constexpr std::string_view kExcludedLibrary = "MAIN     ";

}  // namespace

// True does not by itself mean that a header was written: the caller has to look at `refused` too.
bool WriteNewsHeader(TextIo& io, NewsFile& news, bool& refused) {
  if (!io.OpenWriteUnlessProtected(news.file, refused)) return false;
  if (refused) return true;
  if (!io.Write(news.file).Text(kGreeting).Done()) return false;
  const Date today = io.platform().Today();
  if (!io.Write(news.file)
           .Number(today.day)
           .Text(kDateSeparator)
           .Number(today.month)
           .Text(kDateSeparator)
           .Number(today.year)
           .Line()) {
    return false;
  }
  if (!io.Write(news.file).Line()) return false;
  // One constant text of at most 255 characters, as the letter always had.
  const String addresses = Concat(Concat(Concat("Adresa serveru:\r\n", news.web_address), "\r\n"), news.ftp_address);
  if (!io.Write(news.file).Text(addresses).Line()) return false;
  return io.Write(news.file).Line();
}

void NewsCheck(NewsFile& news, std::string_view line, std::string_view library_field) {
  const int n = news.NewFilesPresent ? FindNewFile(*news.index, line, library_field) : 0;
  news.EntryIsNew = n != 0;
  // Entry numbers start at 1, so n = 3 marks found[2]. Of a file listed twice, only the entry that
  // the lookup returned is marked.
  if (n != 0) news.found[static_cast<std::size_t>(n - 1)] = true;
}

bool NewsWrite(TextIo& io, NewsFile& news, std::string_view line, std::string_view library_field) {
  if (!news.EntryIsNew) return true;
  if (!library_field.empty() && library_field.front() == '_') return true;
  if (EqualUpCased(library_field, kExcludedLibrary)) return true;
  // Columns 28 to 33 never reach the news: the line is its first 27
  // columns and what follows column 33, taken where it lies.
  const std::string_view head = line.substr(0, 27);
  // The test keeps substr from throwing on a line shorter than 33 characters.
  const std::string_view rest = line.size() > 33 ? line.substr(33) : std::string_view{};
  // A blank in column 1 means a continuation line, which adds only its text from column 34; any
  // other line opens an entry with an empty line, its head and its rest.
  if (!head.empty() && head.front() == ' ') return io.Write(news.file).Text(rest).Line();
  if (!io.Write(news.file).Line()) return false;
  if (!io.Write(news.file).Text(head).Line()) return false;
  return io.Write(news.file).Text(rest).Line();
}

void WarnUnmatchedNewFiles(TextIo& io, const NewsFile& news) {
  if (!news.NewFilesPresent) return;
  const NewFilesIndex& index = *news.index;
  WarningTally tally;
  for (int n = 0; n < index.NewFileCount; ++n) {
    if (news.found[n]) continue;
    // A file listed twice is told once, at its first entry, and not at all
    // when a line matched either entry.
    bool told_elsewhere = false;
    for (int m = 0; m < index.NewFileCount && !told_elsewhere; ++m) {
      // With equal entries 1 and 3, entry 3 is silent because entry 1 comes first, and entry 1 is
      // silent if entry 3 was found.
      told_elsewhere = m != n && (m < n || news.found[m]) &&
                       Equal(index.entries[m].file_name, index.entries[n].file_name) &&
                       Equal(index.entries[m].library, index.entries[n].library);
    }
    // Admit comes last, since it counts each call: a repeated entry must not use up the limit.
    if (told_elsewhere || !tally.Admit()) continue;
    io.standard_error().Diagnose({Warning(WarningClass::kNewFileNotListed), kNewFilesListName, ", radek ",
                                  Decimal(index.line_numbers[static_cast<std::size_t>(n)]), ": soubor ",
                                  Data(WithoutTrailingBlanks(index.entries[n].library.View())), "\\",
                                  Data(WithoutTrailingBlanks(index.entries[n].file_name.View())),
                                  " neni ve zdrojovem souboru pod svou knihovnou"});
  }
  tally.Finish(io, WarningClass::kNewFileNotListed, "soubory NOVE.TXT, ktere nejsou ve zdrojovem souboru");
}

}  // namespace tridicka
