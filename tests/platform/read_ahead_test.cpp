// The read-ahead on its own, with a scripted host: the bytes handed out are
// the host's, in order, whatever the sizes asked for and the host gives.
#include "platform/read_ahead.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>

namespace tridicka {
namespace {

// A file of `text` that the host hands out in reads of sizes of its own
// choosing (up to `most` bytes), and that fails read number `fail_call`.
struct ScriptedHost {
  std::string text;
  std::size_t most = SIZE_MAX;
  int fail_call = -1;
  std::size_t at = 0;
  int calls = 0;
  std::mt19937 random{11};

  ErrorNumber operator()(char* into, std::size_t want, std::size_t* got) {
    if (++calls == fail_call) return dos::kGeneralFailure;
    std::size_t n = std::min({want, text.size() - at, most});
    if (n > 1 && most != SIZE_MAX) n = 1 + random() % n;
    text.copy(into, n, at);
    at += n;
    *got = n;
    return 0;
  }
};

std::string RandomBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::mt19937 random(5);
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Reads all of handle 7 in fetches of the sizes `sizes` gives in turn.
std::string ReadAll(ReadAhead& ahead, ScriptedHost& host, const std::vector<std::size_t>& sizes) {
  std::string all;
  std::string buffer(300000, '\0');
  for (std::size_t i = 0;; ++i) {
    std::size_t got = 0;
    EXPECT_EQ(ahead.Read(7, buffer.data(), sizes[i % sizes.size()], &got, std::ref(host)), 0);
    if (got == 0) return all;
    all.append(buffer.data(), got);
  }
}

TEST(ReadAheadTest, HandsOutTheHostsBytesInOrderWhateverTheSizes) {
  const std::string text = RandomBytes(3 * ReadAhead::kBlockSize + 1000);
  const struct {
    const char* what;
    std::vector<std::size_t> sizes;
    std::size_t host_most;
  } cases[] = {
      {"text-file fetches", {128}, SIZE_MAX},
      {"single bytes", {1}, SIZE_MAX},
      {"mixed, larger than a block", {1, 127, 128, 4096, ReadAhead::kBlockSize + 1, 200000}, SIZE_MAX},
      {"short host reads", {128, 3, 70000}, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ahead = std::make_unique<ReadAhead>();
    ahead->Attach(7);
    ScriptedHost host{text, c.host_most};
    EXPECT_EQ(ReadAll(*ahead, host, c.sizes), text);
  }
}

// The point of it: a text file's fetches cost one host read per block.
TEST(ReadAheadTest, TextFileFetchesCostOneHostReadPerBlock) {
  auto ahead = std::make_unique<ReadAhead>();
  ahead->Attach(7);
  ScriptedHost host{RandomBytes(10 * ReadAhead::kBlockSize)};
  ReadAll(*ahead, host, {128});
  EXPECT_EQ(host.calls, 11);  // ten full blocks and the end of the file
}

// More files than blocks: the last is read straight into the caller's buffer.
TEST(ReadAheadTest, AFileWithoutABlockIsReadDirectly) {
  auto ahead = std::make_unique<ReadAhead>();
  for (Handle h = 10; h < 10 + ReadAhead::kBlocks; ++h) ahead->Attach(h);
  ahead->Attach(7);
  ScriptedHost host{RandomBytes(1000)};
  EXPECT_EQ(ReadAll(*ahead, host, {128}), host.text);
  EXPECT_EQ(host.calls, 9);  // 1000 bytes in fetches of 128, and the end
}

// A failed host read hands out nothing; the reads after it go on from where
// the host stands, and a handle used again after Detach starts afresh.
TEST(ReadAheadTest, AFailureHandsOutNothingAndDetachDropsWhatIsHeld) {
  auto ahead = std::make_unique<ReadAhead>();
  ahead->Attach(7);
  ScriptedHost host{RandomBytes(1000)};
  host.fail_call = 1;
  char buffer[128];
  std::size_t got = 99;
  EXPECT_EQ(ahead->Read(7, buffer, sizeof buffer, &got, std::ref(host)), dos::kGeneralFailure);
  EXPECT_EQ(got, 0U);
  EXPECT_EQ(ahead->Read(7, buffer, sizeof buffer, &got, std::ref(host)), 0);
  EXPECT_EQ(std::string(buffer, got), host.text.substr(0, 128));

  ahead->Detach(7);
  ahead->Attach(7);
  ScriptedHost other{"another file"};
  EXPECT_EQ(ahead->Read(7, buffer, sizeof buffer, &got, std::ref(other)), 0);
  EXPECT_EQ(std::string(buffer, got), "another file");
}

// Lends hand out the block itself, a whole host read each; a handle without
// a block takes a free one, and once none is free the spare, which two such
// handles share in turn with nothing of either lost; a failure lends nothing.
TEST(ReadAheadTest, LendsHandOutWholeHostReadsAndShareTheSpare) {
  auto ahead = std::make_unique<ReadAhead>();
  for (Handle h = 10; h < 10 + ReadAhead::kBlocks; ++h) ahead->Attach(h);
  const std::string text = RandomBytes(2 * ReadAhead::kBlockSize + 300);
  ScriptedHost first{text, 70000};
  ScriptedHost second{text.substr(5), 1000};
  std::string got_first;
  std::string got_second;
  for (bool more = true; more;) {
    more = false;
    for (auto [handle, host, got] : {std::tuple{7, &first, &got_first}, std::tuple{8, &second, &got_second}}) {
      const char* bytes = nullptr;
      std::size_t n = 0;
      const int calls = host->calls;
      ASSERT_EQ(ahead->Lend(handle, &bytes, &n, std::ref(*host)), 0);
      EXPECT_EQ(host->calls, calls + 1) << "one host read per lend";
      got->append(bytes, n);
      more = more || n > 0;
    }
  }
  EXPECT_EQ(got_first, first.text);
  EXPECT_EQ(got_second, second.text);

  ahead->Detach(10);
  ScriptedHost failing{text};
  failing.fail_call = 1;
  const char* bytes = nullptr;
  std::size_t n = 99;
  EXPECT_EQ(ahead->Lend(7, &bytes, &n, std::ref(failing)), dos::kGeneralFailure);
  EXPECT_EQ(n, 0U);
  ASSERT_EQ(ahead->Lend(7, &bytes, &n, std::ref(failing)), 0);
  EXPECT_EQ(n, ReadAhead::kBlockSize) << "a freed block is taken";
  EXPECT_EQ(std::string(bytes, n), text.substr(0, n));
}

}  // namespace
}  // namespace tridicka
