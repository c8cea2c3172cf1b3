#include "convert/warnings.h"

namespace tridicka {

void WarningTally::Finish(TextIo& io, std::string_view kind) const {
  if (count_ <= kLimit) return;
  io.standard_error().Diagnose(
      {"varovani: dalsich ", Decimal(count_ - kLimit), " varovani tohoto druhu neuvedeno (", kind, ")"});
}

void WarnLoneLineFeeds(TextIo& io, std::string_view name, const LoneLineFeeds& line_feeds) {
  if (line_feeds.Count() == 0) return;
  io.standard_error().Diagnose(
      {"varovani: ", Data(name), ": ", Decimal(line_feeds.Count()),
       "x samotny znak LF spojil radky (konce radku z Linuxu?), poprve v radku ", Decimal(line_feeds.FirstLine()),
       "; spojene radky se ctou jako jeden a zkracuji na 255 znaku; prevedte soubor: unix2dos ", Data(name)});
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace tridicka
