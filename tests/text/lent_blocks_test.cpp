// Line reading over lent blocks of every size: the same lines, and a failed
// lend reported by the first statement that needs a byte of that block, as a
// byte-level model of the rules and of the blocks a reader holds tells it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/dos_text.h"
#include "support/fake_platform.h"
#include "text/text_file.h"

namespace tridicka {
namespace {

constexpr char kMark = 0x1A;
constexpr std::size_t kLendSizes[] = {1, 2, 13, 64, 127, 128, 129, 4096, 65536};
constexpr std::size_t kJudged = 22;  // a pass judges a line by its first 22 bytes

bool KeepByHead(std::string_view head) { return (head.size() + (head.empty() ? 0u : head.back())) % 2 == 0; }

// Lines of every length up to 300 with every line end (CR LF, CR alone, CR
// CR LF, a lone LF inside) and random letters, so a search refuses about
// half of them; about `size` bytes.
std::string MixedLines(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data;
  while (data.size() < size) {
    const std::size_t length = random() % 8 == 0 ? random() % 301 : 20 + random() % 60;
    for (std::size_t i = 0; i < length; ++i) data += static_cast<char>(random() % 9 == 0 ? '\n' : 'a' + random() % 26);
    const unsigned end = random() % 6;
    data += end == 0 ? "\r" : end == 1 ? "\r\r\n" : "\r\n";
  }
  return data;
}

// Lines of random letters, each with its CR LF filling `span` bytes (at
// least 2), so that lines end where blocks of a multiple of `span` end.
std::string AlignedLines(std::size_t size, std::size_t span, unsigned seed) {
  std::mt19937 random(seed);
  std::string data;
  while (data.size() < size) {
    for (std::size_t i = 0; i + 2 < span; ++i) data += static_cast<char>('a' + random() % 26);
    data += "\r\n";
  }
  return data;
}

// The rules byte by byte, and the lends of `lend` bytes at most that a reader
// makes: a byte is lent when it is first looked at, and learning that no byte
// is left is a lend of its own each time.
class BlockModel {
 public:
  BlockModel(std::string_view data, std::size_t lend) : data_(data), lend_(lend) {}

  int lends() const { return lends_; }

  bool AtEnd() { return !Look(pos_) || data_[pos_] == kMark; }

  std::string ReadLine() {
    std::string line;
    while (line.size() < 255) {
      if (!Look(pos_)) return line;
      if (data_[pos_] == '\r' || data_[pos_] == kMark) break;
      line += data_[pos_++];
    }
    while (Look(pos_) && data_[pos_] != kMark) {
      if (data_[pos_++] != '\r') continue;
      if (Look(pos_) && data_[pos_] == '\n') ++pos_;
      break;
    }
    return line;
  }

  // Lines until one is kept, going on only while a byte other than the mark
  // waits in the block held.
  bool FindLine(std::string& line) {
    for (;;) {
      line = ReadLine();
      if (KeepByHead(std::string_view(line).substr(0, kJudged))) return true;
      if (pos_ >= held_ || data_[pos_] == kMark) {
        line.clear();
        return false;
      }
    }
  }

 private:
  bool Look(std::size_t at) {
    while (at >= held_ && held_ < data_.size()) {
      ++lends_;
      held_ = std::min(held_ + lend_, data_.size());
    }
    if (at < data_.size()) return true;
    ++lends_;
    return false;
  }

  std::string_view data_;
  std::size_t lend_;
  std::size_t pos_ = 0;
  std::size_t held_ = 0;  // bytes lent so far
  int lends_ = 0;
};

// What one statement gave: its kind and result.
struct Step {
  explicit Step(char of) : kind(of) {}
  char kind;  // 'o'pen, 'e'nd test, 'r'ead, 'f'ind, 'c'lose
  bool flag = false;
  std::string line;
  bool operator==(const Step&) const = default;
};

// The statements of a reader as the conversion writes them: an end test
// before each line, lines read and (with `search`) searched in turn, two
// reads and a test past the end, the closing. `run(step)` runs one statement
// and fills in its result; false ends the script.
template <class Run>
void Script(bool search, const Run& run) {
  Step step('o');
  if (!run(step)) return;
  for (int k = 0;; ++k) {
    step = Step('e');
    if (!run(step)) return;
    if (step.flag) break;
    step = Step(search && k % 3 == 2 ? 'f' : 'r');
    if (!run(step)) return;
  }
  for (const char kind : {'r', 'r', 'e', 'c'}) {
    step = Step(kind);
    if (!run(step)) return;
  }
}

struct Expected {
  std::vector<Step> steps;
  std::vector<int> lends_after;  // lends made once each statement is done
};

Expected Model(std::string_view data, std::size_t lend, bool search = true) {
  BlockModel model(data, lend);
  Expected expected;
  Script(search, [&](Step& step) {
    if (step.kind == 'e') step.flag = model.AtEnd();
    if (step.kind == 'r') step.line = model.ReadLine();
    if (step.kind == 'f') step.flag = model.FindLine(step.line);
    expected.steps.push_back(step);
    expected.lends_after.push_back(model.lends());
    return true;
  });
  return expected;
}

struct Ran {
  std::vector<Step> steps;
  FakePlatform fake;
};

// The script on the text files, with lends of `lend` bytes at most and call
// `fail_call` failing with `error` (0: none); it stops at the first
// statement that ends the run, which is the last of `steps`.
void RunScript(const std::string& data, std::size_t lend, int fail_call, ErrorNumber error, Ran& ran,
               bool search = true) {
  ran.fake.Add("IN", data);
  ran.fake.max_read = lend;
  if (fail_call != 0) ran.fake.fault = FakePlatform::Fault{fail_call, error, false, false};
  TextIo io(ran.fake);
  TextFile file;
  io.Bind(file, "IN");
  String line;
  Script(search, [&](Step& step) {
    bool ok = false;
    switch (step.kind) {
      case 'o':
        ok = io.OpenRead(file);
        break;
      case 'e':
        ok = io.AtEnd(file, step.flag);
        break;
      case 'r':
        ok = io.ReadLine(file, line);
        step.line = line.View();
        break;
      case 'f':
        ok = io.FindLine(file, line, kJudged, KeepByHead, step.flag);
        step.line = line.View();
        break;
      default:
        ok = io.Close(file);
        break;
    }
    ran.steps.push_back(step);
    return ok;
  });
}

TEST(LentBlocksTest, EveryLendSizeReadsTheSameLines) {
  const std::string data = MixedLines(3 * 65536 + 777, 1);
  const std::string with_mark = MixedLines(70000, 2) + "\x1A" + MixedLines(1000, 3);
  for (const std::string* input : {&data, &with_mark}) {
    // Line by line the lines are the same whatever the blocks; a search goes
    // on only through the block it holds, so the model of those blocks says
    // where it stops.
    for (const bool search : {false, true}) {
      for (const std::size_t lend : kLendSizes) {
        SCOPED_TRACE(testing::Message() << "lends of " << lend << ", " << input->size() << " bytes"
                                        << (search ? ", with searches" : ""));
        const Expected expected = Model(*input, search ? lend : 65536, search);
        Ran ran;
        RunScript(*input, lend, 0, 0, ran, search);
        ASSERT_EQ(ran.steps.size(), expected.steps.size());
        for (std::size_t i = 0; i < ran.steps.size(); ++i) {
          ASSERT_EQ(ran.steps[i], expected.steps[i]) << "statement " << i;
        }
        EXPECT_EQ(ran.fake.calls, 2 + Model(*input, lend, search).lends_after.back())
            << "the opening, the lends, the closing";
        EXPECT_FALSE(ran.fake.exit_code.has_value());
      }
    }
  }
}

TEST(LentBlocksTest, FailedLendIsReportedByTheFirstStatementThatNeedsItsBytes) {
  constexpr ErrorNumber kError = dos::kGeneralFailure;
  for (const std::size_t lend : kLendSizes) {
    // At least three blocks and a last one cut short, a file whose lines end
    // where blocks end, and one that ends with the mark; small enough to fail
    // every call in turn.
    const std::size_t span = lend < 2 ? 2 : lend <= 256 ? lend : lend / 256;
    for (const std::string& data : {MixedLines(std::max<std::size_t>(4000, 3 * lend + 100), 4),
                                    AlignedLines(std::max<std::size_t>(2000, 3 * lend), span, 5),
                                    MixedLines(std::max<std::size_t>(1500, 2 * lend), 6) + "\x1A"}) {
      const Expected expected = Model(data, lend);
      const int calls = 2 + expected.lends_after.back();
      for (int call = 1; call <= calls; ++call) {
        SCOPED_TRACE(testing::Message() << "lends of " << lend << ", " << data.size() << " bytes, call " << call
                                        << " of " << calls << " failing");
        // Call 1 opens, the last closes, and lend j is call j + 1.
        std::size_t failing = expected.steps.size() - 1;
        if (call == 1) failing = 0;
        if (call > 1 && call < calls) {
          failing = static_cast<std::size_t>(std::find_if(expected.lends_after.begin(), expected.lends_after.end(),
                                                          [&](int lends) { return lends >= call - 1; }) -
                                             expected.lends_after.begin());
        }
        Ran ran;
        RunScript(data, lend, call, kError, ran);
        ASSERT_EQ(ran.steps.size(), failing + 1) << "the statement that failed";
        EXPECT_EQ(ran.steps.back().kind, expected.steps[failing].kind);
        for (std::size_t i = 0; i < failing; ++i) {
          ASSERT_EQ(ran.steps[i], expected.steps[i]) << "statement " << i << " before the failure";
        }
        EXPECT_EQ(ran.fake.exit_code, kError);
        EXPECT_TRUE(EndsWithFatalReport(ran.fake.standard_output, kError)) << ran.fake.standard_output;
        EXPECT_EQ(ran.fake.calls_after_exit, 0);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace tridicka
