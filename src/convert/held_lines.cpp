/*
 * Tallies the body lines that no library holds, and those whose UTF-8 bytes may have shifted the
 * columns, then reports both tallies. HeldLines::Next feeds Take and TakeShifted in source order,
 * so the first line recorded is also the lowest numbered. WarnUnheldLines only reads the totals,
 * so it belongs after the last line.
 */
#include "convert/held_lines.h"

#include "text/warning_class.h"

namespace tridicka {

bool HoldsUtf8(std::string_view text) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lead byte, then as many bytes 0x80..0xBF as it announces.
    const unsigned lead = byte(i);
    const std::size_t more = lead >= 0xC2 && lead <= 0xDF   ? 1
                             : lead >= 0xE0 && lead <= 0xEF ? 2
                             : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                            : 0;
    // The last byte needed is at i + more: a lead 0xC4 at index 4 of a 5-byte text needs index 5,
    // so a sequence cut off by the end does not count.
    if (more == 0 || i + more >= text.size()) continue;
    bool sequence = true;
    for (std::size_t k = 1; k <= more && sequence; ++k) sequence = (byte(i + k) & 0xC0) == 0x80;
    if (sequence) return true;
  }
  return false;
}

void UnheldLines::Take(std::string_view line, std::uint64_t number) {
  // Empty lines and blank ones (an LF left after the last line end among
  // them) lose nothing.
  if (line.find_first_not_of(" \t\n") == std::string_view::npos) return;
  if (count++ == 0) {
    first_line = number;
    first = line;
  }
  TakeShifted(line, number);
}

void UnheldLines::TakeShifted(std::string_view line, std::uint64_t number) {
  // The test order matters: utf8_count rises only for lines that hold UTF-8, and its old value 0
  // marks the first.
  if (HoldsUtf8(line) && utf8_count++ == 0) utf8_line = number;
}

void WarnUnheldLines(TextIo& io, std::string_view source_name, const UnheldLines& unheld) {
  constexpr std::string_view kUnheld =
      "x radek, ktery neni v zadne knihovne seznamu (sloupce 14 az 22 nenesou knihovnu a radek nepokracuje "
      "zaznam), poprve v radku ";
  constexpr std::string_view kConvert =
      "; sloupce se pocitaji v bajtech a vicebajtove znaky posunou knihovnu; prevedte soubor do CP852: iconv -f "
      "UTF-8 -t CP852 ";
  if (unheld.count != 0) {
    io.standard_error().Diagnose({Warning(WarningClass::kUnheldLines), Data(source_name), ": ", Decimal(unheld.count),
                                  kUnheld, Decimal(unheld.first_line), ": '", Data(unheld.first), "'"});
  }
  // Independent of the count above: held lines passed to TakeShifted can raise utf8_count while
  // count stays 0.
  if (unheld.utf8_count != 0) {
    io.standard_error().Diagnose({Warning(WarningClass::kUtf8), Data(source_name), ": ", Decimal(unheld.utf8_count),
                                  "x radek se znaky UTF-8, poprve v radku ", Decimal(unheld.utf8_line), kConvert,
                                  Data(source_name)});
  }
}

}  // namespace tridicka
