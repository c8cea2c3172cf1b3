// The write-behind on its own, on tmpfs (which keeps reservations): what it
// holds, what it leaves to direct writes, and the one fallback.
#include "platform/posix_write_behind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace tridicka {
namespace {

namespace fs = std::filesystem;

class PosixWriteBehindTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::path("/dev/shm") / ("tridicka-behind-" + std::to_string(std::random_device{}()));
    fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) GTEST_SKIP() << "no tmpfs at /dev/shm";
  }

  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    std::error_code error;
    fs::remove(path_, error);
  }

  std::uint64_t SizeOnHost() const {
    struct stat info;
    return fstat(fd_, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : ~std::uint64_t{0};
  }

  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path path_;
  int fd_ = -1;
  std::unique_ptr<PosixWriteBehind> behind_ = std::make_unique<PosixWriteBehind>(true);
};

// Held in the block until it is full: the full block reaches the host with
// the handover that fills it, the rest at closing.
TEST_F(PosixWriteBehindTest, HoldsUntilTheBlockIsFullAndTheRestAtClosing) {
  ASSERT_EQ(behind_->Adopt(fd_), 0);
  const std::string block(kTextBlock, 'x');
  std::string sent;
  for (std::size_t i = 0; i + 1 < PosixWriteBehind::kBlockSize / kTextBlock; ++i) {
    const Handover handover = behind_->Hand(fd_, block.data(), block.size());
    ASSERT_EQ(handover.handed, Handed::kHeld);
    ASSERT_EQ(handover.error, 0);
    sent += block;
  }
  EXPECT_EQ(SizeOnHost(), 0U);
  const std::string last(kTextBlock, 'y');
  EXPECT_EQ(behind_->Hand(fd_, last.data(), last.size()).handed, Handed::kHeld);
  sent += last;
  EXPECT_EQ(SizeOnHost(), PosixWriteBehind::kBlockSize);
  EXPECT_EQ(behind_->Hand(fd_, "tail", 4).handed, Handed::kHeld);
  sent += "tail";
  EXPECT_EQ(behind_->Close(fd_), 0);
  EXPECT_EQ(Contents(), sent);
  EXPECT_TRUE(behind_->On());
}

// Neither a pipe nor a file of a write-behind that is off is ever held.
TEST_F(PosixWriteBehindTest, PipesAndAnOffWriteBehindAreWrittenDirectly) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(behind_->Adopt(ends[1]), 0);
  EXPECT_EQ(behind_->Hand(ends[1], "line", 4).handed, Handed::kWriteDirectly);
  close(ends[0]);
  close(ends[1]);

  const auto off = std::make_unique<PosixWriteBehind>(false);
  ASSERT_EQ(off->Adopt(fd_), 0);
  EXPECT_EQ(off->Hand(fd_, "line", 4).handed, Handed::kWriteDirectly);
  EXPECT_EQ(SizeOnHost(), 0U);
}

// A handover no block can take is the fallback: what was held is written out
// first, where direct writes would have put it, and nothing is held after.
TEST_F(PosixWriteBehindTest, AHandoverLargerThanABlockFallsBackToDirectWrites) {
  ASSERT_EQ(behind_->Adopt(fd_), 0);
  ASSERT_EQ(behind_->Hand(fd_, "held ", 5).handed, Handed::kHeld);
  const std::string large(PosixWriteBehind::kBlockSize + 1, 'z');
  EXPECT_EQ(behind_->Hand(fd_, large.data(), large.size()).handed, Handed::kWriteDirectly);
  EXPECT_FALSE(behind_->On());
  EXPECT_EQ(Contents(), "held ");
  EXPECT_EQ(behind_->Hand(fd_, "next", 4).handed, Handed::kWriteDirectly);
}

}  // namespace
}  // namespace tridicka
