// Line reading and the end-of-file test against the reference reader, over
// the in-memory platform with reads cut to any size.
//
// A second reader of the same file reads some lines selectively, keeping only
// those a rule on their first bytes accepts; it must make the same platform
// calls at every step.
//
// Input: byte 0 sets the largest read (0: whole 128-byte blocks), byte 1 the
// order of operations; the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "reference_lines.h"
#include "text/fake_platform.h"
#include "text/text_file.h"

namespace {

using tridicka::FakePlatform;
using tridicka::String;
using tridicka::TextFile;
using tridicka::TextIo;
using tridicka::fuzz::ReferenceReader;

// One file "F" on its own in-memory platform, open for reading.
struct Reader {
  Reader(const std::string& content, std::size_t max_read) {
    fake.max_read = max_read;
    fake.Add("F", content);
    io.Bind(file, "F");
    FUZZ_CHECK(io.OpenRead(file));
  }
  FakePlatform fake;
  TextIo io{fake};
  TextFile file;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t max_read = data[0] % 130;  // 128 and 129 cover "more than asked"
  std::uint32_t order = data[1] * 2654435761u + 1u;
  const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);

  Reader plain(content, max_read);
  Reader selective(content, max_read);
  const std::size_t judged = data[1] % 40;
  const auto keep = [](std::string_view head) { return (head.size() + (head.empty() ? 0u : head.back())) % 2 == 0; };

  ReferenceReader reference(content);
  String line;
  // Past the end, line reading must go on yielding empty lines without error.
  int past_end = 3;
  int operations = 0;
  const int limit = static_cast<int>(2 * content.size()) + 16;
  while (past_end > 0) {
    FUZZ_CHECK(++operations <= limit);
    if (reference.AtEnd()) --past_end;
    order = order * 1103515245u + 12345u;
    if ((order >> 16) % 3 == 0) {
      bool at_end = false;
      FUZZ_CHECK(plain.io.AtEnd(plain.file, at_end));
      FUZZ_CHECK(at_end == reference.AtEnd());
      FUZZ_CHECK(selective.io.AtEnd(selective.file, at_end));
      FUZZ_CHECK(at_end == reference.AtEnd());
    } else {
      FUZZ_CHECK(plain.io.ReadLine(plain.file, line));
      const std::string expected = reference.ReadLine();
      FUZZ_CHECK(line.View() == expected);
      String selected("junk");
      bool kept = false;
      FUZZ_CHECK(selective.io.ReadLineIf(selective.file, selected, judged, keep, kept));
      FUZZ_CHECK(kept == keep(std::string_view(expected).substr(0, judged)));
      FUZZ_CHECK(selected.View() == (kept ? expected : std::string()));
    }
    FUZZ_CHECK(selective.fake.calls == plain.fake.calls);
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
  return 0;
}
