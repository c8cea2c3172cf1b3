// The news file NOVINKY.TXT: a dated letter to the users with the entries of
// the new files, re-cut to columns 1-27 and 34 onwards.
#pragma once

#include <string_view>

#include "convert/fields.h"
#include "convert/new_files.h"
#include "text/text_file.h"

namespace tridicka {

inline constexpr std::string_view kNewsFileName = "NOVINKY.TXT";

/// The service's addresses in the news header, fixed when the program is
/// built (the build settings TRIDICKA_WEB_ADDRESS and TRIDICKA_FTP_ADDRESS).
std::string_view WebAddress();
std::string_view FtpAddress();

struct NewsFile {
  TextFile file;
  bool NewFilesPresent = false;
  bool EntryIsNew = false;
  const NewFilesIndex* index = nullptr;
  /// For entry n of the index at [n - 1]: whether a line of the listing matched it.
  std::array<bool, kTableSize> found{};
  std::string_view web_address = WebAddress();
  std::string_view ftp_address = FtpAddress();
};

/// Creates NOVINKY.TXT (`news.file`, bound to its name) and writes its eight
/// header lines with today's date. When the name leads to a file the
/// platform protects, sets `refused` and writes nothing.
/// False when the run has ended.
[[nodiscard]] bool WriteNewsHeader(TextIo& io, NewsFile& news, bool& refused);

/// The news check: decides from the line that starts an entry whether the
/// entry is new. Always false without a new-files list.
void NewsCheck(NewsFile& news, std::string_view line, std::string_view library_field);

/// The news write: this line's part of a new entry, unless the library field,
/// upper-cased, is MAIN or begins with '_'. False when the run has ended.
[[nodiscard]] bool NewsWrite(TextIo& io, NewsFile& news, std::string_view line, std::string_view library_field);

/// A warning for every file of NOVE.TXT that no entry of the listing matched
/// in the passes, each told once.
void WarnUnmatchedNewFiles(TextIo& io, const NewsFile& news);

}  // namespace tridicka
