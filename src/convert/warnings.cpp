/*
 * Words the diagnostics that several input phases share and trims blank-filled fields for them. A
 * phase asks its tally before each warning and finishes it after the last; the two file checks
 * stay silent when their sign is absent.
 */
#include "convert/warnings.h"

namespace tridicka {

void WarningTally::Finish(TextIo& io, WarningClass kind, std::string_view what) const {
  // With 13 warnings counted, 10 were admitted and the closing line reports 3.
  if (count_ <= kLimit) return;
  io.standard_error().Diagnose(
      {Warning(kind), "dalsich ", Decimal(count_ - kLimit), " varovani tohoto druhu neuvedeno (", what, ")"});
}

void WarnLoneLineFeeds(TextIo& io, std::string_view name, const LoneLineFeeds& line_feeds) {
  if (line_feeds.Count() == 0) return;
  io.standard_error().Diagnose(
      {Warning(WarningClass::kLineFeeds), Data(name), ": ", Decimal(line_feeds.Count()),
       "x samotny znak LF spojil radky (konce radku z Linuxu?), poprve v radku ", Decimal(line_feeds.FirstLine()),
       "; spojene radky se ctou jako jeden a zkracuji na 255 znaku; prevedte soubor: unix2dos ", Data(name)});
}

void WarnByteOrderMark(TextIo& io, std::string_view name, std::string_view first_line) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  // A line shorter than the mark gives a shorter piece, which compares unequal.
  if (first_line.substr(0, kMark.size()) != kMark) return;
  io.standard_error().Diagnose(
      {Warning(WarningClass::kByteOrderMark), Data(name),
       ": zacina znackou poradi bajtu UTF-8 (BOM, bajty EF BB BF), ktera se cte jako text prvniho radku; "
       "ulozte soubor bez ni a v CP852, napr. sed -i '1s/^\\xEF\\xBB\\xBF//' ",
       Data(name)});
}

// The result points into the caller's text; blanks alone give an empty view.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace tridicka
