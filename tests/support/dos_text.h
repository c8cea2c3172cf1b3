// DOS text for tests and fuzzers: files built from lines, source listing
// lines, listing sections, the console of a run and its fatal error report.
// Plain C++, so the fuzzers share it with the tests.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tridicka {

/// The lines as a DOS text file holds them: each one ended by CR LF.
inline std::string DosLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) text.append(line).append("\r\n");
  return text;
}

/// The same for lines held in a vector.
inline std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

/// `count` copies of `line`, each ended by CR LF.
inline std::string RepeatedDosLines(std::string_view line, std::size_t count) {
  std::string text;
  text.reserve((line.size() + 2) * count);
  for (std::size_t i = 0; i < count; ++i) text.append(line).append("\r\n");
  return text;
}

/// A source listing line: `file` in columns 1 to 13 and `library` in 14 to 22,
/// each filled with blanks (or cut) to its width, then `rest` from column 23.
inline std::string SourceLine(std::string_view file, std::string_view library, std::string_view rest = "") {
  std::string line(file.substr(0, 13));
  line.resize(13, ' ');
  line.append(library.substr(0, 9));
  line.resize(22, ' ');
  return line.append(rest);
}

/// A continuation line: blank up to column 33, then `description`.
inline std::string ContinuationLine(std::string_view description) { return std::string(33, ' ').append(description); }

/// One section of a listing: heading for the catalogue name as stored,
/// underline, empty line, the library's lines, two empty lines.
inline std::string Section(std::string_view name, const std::vector<std::string>& lines) {
  std::vector<std::string> all = {"Knihovna " + std::string(name), "==================", ""};
  all.insert(all.end(), lines.begin(), lines.end());
  all.insert(all.end(), {"", ""});
  return DosLines(all);
}

/// The first `count` of the nine console lines of a run that reaches its end;
/// `new_files` tells which of the two NOVE.TXT lines it prints.
inline std::string ConsoleLines(int count, bool new_files = true) {
  const std::string_view lines[] = {
      "",
      "Prevadim:",
      new_files ? "  - soubor NOVE.TXT nalezen, vytvarim si seznam novych souboru." : "  - soubor NOVE.TXT nenalezen.",
      "  - ze zdrojoveho souboru si vytvarim seznam vsech knihoven",
      "  - serazuji seznam knihoven podle abecedy",
      "  - vytvarim si seznam volnych knihoven ze souboru TRIDICKA.LIB",
      "  - vytvarim cilove soubory",
      "Hotovo!",
      "",
  };
  std::string text;
  for (int i = 0; i < count; ++i) text.append(lines[i]).append("\r\n");
  return text;
}

/// Whether the console text ends with the fatal error report of `error`:
/// "Runtime error NNN at XXXX:XXXX." and its line end.
inline bool EndsWithFatalReport(std::string_view console, int error) {
  constexpr std::size_t kLength = 33;
  if (console.size() < kLength) return false;
  const std::string_view report = console.substr(console.size() - kLength);
  const std::string head = "Runtime error " + std::to_string(1000 + error % 1000).substr(1) + " at ";
  if (report.substr(0, 21) != head || report[25] != ':' || report.substr(30) != ".\r\n") return false;
  for (const std::size_t i : {21, 22, 23, 24, 26, 27, 28, 29}) {
    const char c = report[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

}  // namespace tridicka
