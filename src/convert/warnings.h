// What the warnings on standard error share. A warning changes no output, no
// console line and no exit code; each phase tells those about its own data,
// and this unit holds only what they have in common, so it includes none of
// them.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/line_buffer.h"
#include "text/text_file.h"
#include "text/warning_class.h"

namespace tridicka {

/// At most kLimit warnings of one kind per run; the rest are counted and
/// told in one line, so a bad file cannot bury the log.
class WarningTally {
 public:
  static constexpr int kLimit = 10;
  /// Whether the next warning of this kind is written.
  [[nodiscard]] bool Admit() { return ++count_ <= kLimit; }
  /// The line for the warnings of this kind that were not written, if any,
  /// in their class; `what` says what they were about.
  void Finish(TextIo& io, WarningClass kind, std::string_view what) const;

 private:
  std::uint64_t count_ = 0;
};

/// The warning for a file read to its end in which lone LF bytes joined
/// lines (saved with Linux line ends, whole or in part); none when there were
/// none.
void WarnLoneLineFeeds(TextIo& io, std::string_view name, const LoneLineFeeds& line_feeds);

/// The warning for an input whose first line, as read, begins with a UTF-8
/// byte-order mark; none otherwise.
void WarnByteOrderMark(TextIo& io, std::string_view name, std::string_view first_line);

/// A field without its trailing blanks, as a warning shows it.
std::string_view WithoutTrailingBlanks(std::string_view text);

}  // namespace tridicka
