// Line reading and the end-of-file test against the reference reader, over
// the in-memory platform with reads cut to any size.
//
// A second reader of the same file searches now and then for the next line
// that a rule on its first bytes accepts; it must find the line that line
// reading finds and make the same platform calls at every step.
//
// Input: byte 0 sets the largest read (0: whole 128-byte blocks), byte 1 the
// order of operations; the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "reference_lines.h"
#include "support/fake_platform.h"
#include "support/file_rigs.h"
#include "text/line_buffer.h"
#include "text/text_file.h"

namespace {

using tridicka::FakePlatform;
using tridicka::Reader;
using tridicka::String;
using tridicka::TextFile;
using tridicka::TextIo;
using tridicka::fuzz::ReferenceReader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t max_read = data[0] % 130;  // 128 and 129 cover "more than asked"
  std::uint32_t order = data[1] * 2654435761u + 1u;
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);

  Reader plain(content, max_read);
  Reader finding(content, max_read);
  FUZZ_CHECK(plain.opened && finding.opened);
  const std::size_t judged = data[1] % 40;
  const auto keep = [](std::string_view head) { return (head.size() + (head.empty() ? 0u : head.back())) % 2 == 0; };

  ReferenceReader reference(content);
  String line;
  // One line read by both readers and the reference.
  const auto read_line = [&] {
    FUZZ_CHECK(plain.io.ReadLine(plain.file, line));
    const std::string expected = reference.ReadLine();
    FUZZ_CHECK(line.View() == expected);
    String other("junk");
    FUZZ_CHECK(finding.io.ReadLine(finding.file, other));
    FUZZ_CHECK(other.View() == expected);
  };
  // Past the end, line reading must go on yielding empty lines without error.
  int past_end = 3;
  int operations = 0;
  const int limit = static_cast<int>(2 * content.size()) + 16;
  while (past_end > 0) {
    FUZZ_CHECK(++operations <= limit);
    if (reference.AtEnd()) --past_end;
    order = order * 1103515245u + 12345u;
    const unsigned kind = (order >> 16) % 4;
    if (kind == 0) {
      for (Reader* reader : {&plain, &finding}) {
        bool at_end = false;
        FUZZ_CHECK(reader->io.AtEnd(reader->file, at_end));
        FUZZ_CHECK(at_end == reference.AtEnd());
      }
    } else if (kind == 3) {
      // A search for the next kept line: line by line, and with FindLine;
      // the same line found after the same calls.
      bool at_end = false;
      bool found = false;
      for (;;) {
        FUZZ_CHECK(plain.io.AtEnd(plain.file, at_end));
        if (at_end) break;
        FUZZ_CHECK(plain.io.ReadLine(plain.file, line));
        const std::string expected = reference.ReadLine();
        FUZZ_CHECK(line.View() == expected);
        if (keep(std::string_view(expected).substr(0, judged))) {
          found = true;
          break;
        }
      }
      bool finding_end = false;
      String kept_line("junk");
      bool kept = false;
      for (;;) {
        FUZZ_CHECK(finding.io.AtEnd(finding.file, finding_end));
        if (finding_end) break;
        FUZZ_CHECK(finding.io.FindLine(finding.file, kept_line, judged, keep, kept));
        if (kept) break;
        FUZZ_CHECK(kept_line.Empty());
      }
      FUZZ_CHECK(finding_end == at_end && kept == found);
      if (found) FUZZ_CHECK(kept_line.View() == line.View());
      if (reference.AtEnd()) past_end = 0;
    } else {
      read_line();
    }
    FUZZ_CHECK(finding.fake.calls == plain.fake.calls);
  }
  // Every read fetched at least one byte until the end, and at the end each
  // operation asks at most twice.
  const std::size_t step = max_read == 0 || max_read > 128 ? 128 : max_read;
  FUZZ_CHECK(static_cast<std::size_t>(plain.fake.calls) <= 1 + content.size() / step + 1 + 2 * operations);

  // Opening again starts at the beginning.
  FUZZ_CHECK(plain.io.OpenRead(plain.file));
  ReferenceReader again(content);
  FUZZ_CHECK(plain.io.ReadLine(plain.file, line));
  FUZZ_CHECK(line.View() == again.ReadLine());
  FUZZ_CHECK(plain.io.Close(plain.file));
  FUZZ_CHECK(!plain.fake.exit_code.has_value());

  // The lone LF count, fed in pieces of the reads' size, against the rule
  // byte by byte: an LF not after a CR, followed by a byte other than a CR,
  // in front of the first end-of-file mark.
  const std::string_view readable = std::string_view(content).substr(0, content.find('\x1a'));
  std::uint64_t count = 0;
  std::uint64_t first_line = 0;
  std::uint64_t crs = 0;
  for (std::size_t i = 0; i < readable.size(); ++i) {
    if (readable[i] == '\r') ++crs;
    const bool joins = readable[i] == '\n' && (i == 0 || readable[i - 1] != '\r') && i + 1 < readable.size() &&
                       readable[i + 1] != '\r';
    if (joins && ++count == 1) first_line = crs + 1;
  }
  tridicka::LoneLineFeeds line_feeds;
  for (std::size_t at = 0; at < content.size(); at += step) {
    line_feeds.Scan(content.data() + at, std::min(step, content.size() - at));
  }
  FUZZ_CHECK(line_feeds.Count() == count && line_feeds.FirstLine() == first_line);
  return 0;
}
