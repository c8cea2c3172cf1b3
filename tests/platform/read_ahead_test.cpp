// The read-ahead on its own, with a scripted host: the bytes lent are the
// host's, in order, whatever sizes the host gives.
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

// Reads all of `handle` by lends; the views must hold the host's bytes.
std::string LendAll(ReadAhead& ahead, Handle handle, ScriptedHost& host) {
  std::string all;
  for (;;) {
    const char* bytes = nullptr;
    std::size_t got = 0;
    EXPECT_EQ(ahead.Lend(handle, &bytes, &got, std::ref(host)), 0);
    if (got == 0) return all;
    EXPECT_LE(got, ReadAhead::kBlockSize);
    all.append(bytes, got);
  }
}

// A lend is the rest of the block, one host read per block, for a handle
// attached at its opening, one that takes a free block at its first lend, and
// one that finds every block taken and is lent the spare.
TEST(ReadAheadTest, LendsAreTheBlocksFilledByOneHostReadEach) {
  const std::string text = RandomBytes(3 * ReadAhead::kBlockSize + 1000);
  for (const int taken_before : {0, ReadAhead::kBlocks - 1, ReadAhead::kBlocks}) {
    SCOPED_TRACE(testing::Message() << taken_before << " blocks taken by other files");
    auto ahead = std::make_unique<ReadAhead>();
    for (Handle h = 10; h < 10 + taken_before; ++h) ahead->Attach(h);
    ScriptedHost host{text};
    EXPECT_EQ(LendAll(*ahead, 7, host), text);
    EXPECT_EQ(host.calls, 5);  // three full blocks, the rest, and the end
    ScriptedHost short_reads{text, 5000};
    ahead->Detach(7);
    EXPECT_EQ(LendAll(*ahead, 7, short_reads), text);
  }
}

// Two handles without a block share the spare: each lend is still that
// handle's own next bytes, since a lend hands out all the block holds.
TEST(ReadAheadTest, HandlesSharingTheSpareKeepTheirOwnBytes) {
  auto ahead = std::make_unique<ReadAhead>();
  for (Handle h = 10; h < 10 + ReadAhead::kBlocks; ++h) ahead->Attach(h);
  ScriptedHost first{RandomBytes(5000), 700};
  ScriptedHost second{"the second file, read in turn with the first", 9};
  std::string got_first;
  std::string got_second;
  for (bool more = true; more;) {
    more = false;
    for (auto [handle, host, got] : {std::tuple{7, &first, &got_first}, std::tuple{8, &second, &got_second}}) {
      const char* bytes = nullptr;
      std::size_t n = 0;
      const int calls = host->calls;
      EXPECT_EQ(ahead->Lend(handle, &bytes, &n, std::ref(*host)), 0);
      EXPECT_EQ(host->calls, calls + 1) << "one host read per lend";
      got->append(bytes, n);
      more = more || n != 0;
    }
  }
  EXPECT_EQ(got_first, first.text);
  EXPECT_EQ(got_second, second.text);
}

// A failed fill lends nothing; the next lend reads on from where the host stands.
TEST(ReadAheadTest, AFailedLendLendsNothing) {
  auto ahead = std::make_unique<ReadAhead>();
  ahead->Attach(7);
  ScriptedHost host{RandomBytes(1000)};
  host.fail_call = 1;
  const char* bytes = nullptr;
  std::size_t got = 99;
  EXPECT_EQ(ahead->Lend(7, &bytes, &got, std::ref(host)), dos::kGeneralFailure);
  EXPECT_EQ(got, 0U);
  EXPECT_EQ(LendAll(*ahead, 7, host), host.text);
}

}  // namespace
}  // namespace tridicka
