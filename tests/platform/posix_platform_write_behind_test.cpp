// The write-behind of the POSIX platform on the real host, the platform
// alone: handovers held in blocks and windows, written out at closing and by
// Exit, the process ended by the signal that came, standard output held in a
// file and not in a pipe, files filling a disk together, and file systems
// that refuse or may not keep reservations.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/host_runs.h"
#include "platform/posix_platform.h"
#include "support/lent_reads.h"
#include "text/text_file.h"

namespace tridicka {
namespace {

// Handovers are held until a block is full, then written with one call; the
// rest reaches the file at closing. Switched off, each reaches it at once.
TEST_F(WriteBehindTest, HandoversAreHeldUntilTheBlockIsFullAndTheRestAtClosing) {
  std::string data(3 * PosixPlatform::kWriteBlock + 300, '\0');
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random() & 0xFF);
  for (const WriteBehind mode : {WriteBehind::kOn, WriteBehind::kOff}) {
    SCOPED_TRACE(mode == WriteBehind::kOn ? "write-behind on" : "write-behind off");
    PosixPlatform platform(mode);
    Handle handle = -1;
    ASSERT_EQ(platform.Create(PathOf("OUT.TXT").string(), &handle), 0);
    for (std::size_t at = 0; at < data.size(); at += kTextBlock) {
      const std::size_t n = std::min(kTextBlock, data.size() - at);
      std::size_t taken = 0;
      ASSERT_EQ(platform.Write(handle, data.data() + at, n, &taken), 0);
      ASSERT_EQ(taken, n);
      const std::size_t handed = at + n;
      const std::size_t expected =
          mode == WriteBehind::kOn ? handed / PosixPlatform::kWriteBlock * PosixPlatform::kWriteBlock : handed;
      ASSERT_EQ(fs::file_size(PathOf("OUT.TXT")), expected) << "after " << handed << " bytes handed over";
    }
    ASSERT_EQ(platform.Close(handle), 0);
    EXPECT_TRUE(Slurp(PathOf("OUT.TXT")) == data) << "the bytes differ";
    const Extents extents = ExtentsOf(PathOf("OUT.TXT"));
    EXPECT_EQ(extents.past_end, 0u) << "a reservation is left past the end";
  }
}

// Several outputs at once, closed in the middle of a window, each keep their own
// bytes, and a file being written is read with every byte taken.
TEST_F(WriteBehindTest, OutputsWrittenTogetherKeepTheirOwnBytes) {
  PosixPlatform platform(WriteBehind::kOn);
  const std::size_t sizes[] = {200000, 70000, 128, 65536 + 1};
  std::vector<Handle> handles;
  std::vector<std::string> data;
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    Handle handle = -1;
    ASSERT_EQ(platform.Create(PathOf("OUT" + std::to_string(i)).string(), &handle), 0);
    handles.push_back(handle);
    std::string bytes(sizes[i], '\0');
    for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<char>('a' + (i * 7 + j) % 26);
    data.push_back(bytes);
  }
  for (std::size_t at = 0;; at += kTextBlock) {
    bool any = false;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      if (at >= sizes[i]) continue;
      any = true;
      const std::size_t n = std::min(kTextBlock, sizes[i] - at);
      std::size_t taken = 0;
      ASSERT_EQ(platform.Write(handles[i], data[i].data() + at, n, &taken), 0);
    }
    if (!any) break;
  }
  // Read back while still open for writing: what was taken is there.
  Handle reader = -1;
  ASSERT_EQ(platform.Open(PathOf("OUT0").string(), &reader), 0);
  std::string read;
  LentReads reads(platform);
  for (;;) {
    char buffer[kTextBlock];
    std::size_t got = 0;
    ASSERT_EQ(reads.Read(reader, buffer, sizeof buffer, &got), 0);
    if (got == 0) break;
    read.append(buffer, got);
  }
  EXPECT_EQ(platform.Close(reader), 0);
  EXPECT_TRUE(read == data[0]) << "an open output read back misses bytes it took: " << read.size() << " of "
                               << data[0].size();
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(platform.Close(handles[i]), 0);
    EXPECT_TRUE(Slurp(PathOf("OUT" + std::to_string(i))) == data[i]) << "the bytes differ";
    EXPECT_EQ(ExtentsOf(PathOf("OUT" + std::to_string(i))).past_end, 0u) << "a reservation is left past the end";
  }
}

// Exit writes out every block and gives back every reservation, and after
// SIGTERM or SIGHUP ends the process by that signal; SIGINT leaves the exit
// code to the run. A signal ignored when the platform was made stays ignored.
TEST_F(WriteBehindTest, ExitWritesOutEverythingThenEndsByTheSignalThatCame) {
  struct SignalCase {
    int signal;  // 0: none
    bool ignored_at_start;
    bool flag;  // the interrupt flag is set after it
    Ending ending;
  };
  const SignalCase cases[] = {
      {0, false, false, {7, 0}},           {SIGINT, false, true, {7, 0}}, {SIGTERM, false, true, {-1, SIGTERM}},
      {SIGHUP, false, true, {-1, SIGHUP}}, {SIGINT, true, false, {7, 0}}, {SIGTERM, true, false, {7, 0}},
      {SIGHUP, true, false, {7, 0}},
  };
  const std::string text(3000, 'k');
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.ignored_at_start ? " ignored at the start" : ""));
    const fs::path path = PathOf("OUT.TXT");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.ignored_at_start) signal(c.signal, SIG_IGN);
      auto* platform = new PosixPlatform(WriteBehind::kOn);
      Handle handle = -1;
      if (platform->Create(path.string(), &handle) != 0) _exit(100);
      for (std::size_t at = 0; at < text.size(); at += kTextBlock) {
        std::size_t taken = 0;
        platform->Write(handle, text.data() + at, std::min(kTextBlock, text.size() - at), &taken);
      }
      struct stat info {};
      if (fstat(handle, &info) != 0 || info.st_size != 0) _exit(101);  // it must be held, or the test proves nothing
      if (c.signal != 0) raise(c.signal);
      if ((platform->InterruptFlag() != 0) != c.flag) _exit(102);
      platform->Exit(7);
    }
    const Ending ending = Wait(child);
    EXPECT_EQ(ending.exit_code, c.ending.exit_code);
    EXPECT_EQ(ending.signal, c.ending.signal);
    EXPECT_EQ(Slurp(path), text) << "what was taken did not reach the file";
    EXPECT_EQ(ExtentsOf(path).past_end, 0u) << "a reservation is left past the end";
  }
}

// Standard output into an ordinary file is held like any output; into a pipe
// each handover reaches the reader at once.
TEST_F(WriteBehindTest, StandardOutputIsHeldInAFileAndNotInAPipe) {
  const std::string block(kTextBlock, 'c');
  // Into a file: held until Exit.
  {
    const fs::path path = PathOf("CONSOLE.TXT");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, kStandardOutput) < 0) _exit(100);
      auto* platform = new PosixPlatform(WriteBehind::kOn);
      std::size_t taken = 0;
      platform->Write(kStandardOutput, block.data(), block.size(), &taken);
      struct stat info {};
      fstat(kStandardOutput, &info);
      platform->Exit(info.st_size == 0 ? 0 : 101);
    }
    const Ending ending = Wait(child);
    EXPECT_EQ(ending.exit_code, 0) << "standard output into a file was not held (101) or the child failed";
    EXPECT_EQ(Slurp(path), block);
  }
  // Into a pipe: the reader has it before the writer ends.
  {
    int to_test[2];
    int to_child[2];
    ASSERT_EQ(pipe(to_test), 0);
    ASSERT_EQ(pipe(to_child), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(to_test[1], kStandardOutput);
      close(to_test[0]);
      auto* platform = new PosixPlatform(WriteBehind::kOn);
      std::size_t taken = 0;
      platform->Write(kStandardOutput, block.data(), block.size(), &taken);
      char go = 0;
      if (read(to_child[0], &go, 1) != 1) _exit(100);  // waits until the test has read the block
      platform->Exit(0);
    }
    close(to_test[1]);
    std::string got(block.size(), '\0');
    std::size_t have = 0;
    while (have < got.size()) {
      const ssize_t n = read(to_test[0], got.data() + have, got.size() - have);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, block) << "the pipe's reader did not get the handover while the writer lived";
    ASSERT_EQ(write(to_child[1], "g", 1), 1);
    EXPECT_EQ(Wait(child).exit_code, 0);
    close(to_test[0]);
    close(to_child[0]);
    close(to_child[1]);
  }
}

// Handovers to several files on a nearly full tmpfs, in a fixed order: each
// handover is made to file i % files, `weight[i % files]` blocks at a time.
// Returns, for comparing, which handover failed first with what, and every
// file's bytes.
struct Script {
  const char* what;
  int files;
  int weights[5];
  std::uint64_t free_pages;
  int handovers;
};

std::string Scripted(const fs::path& folder, const Script& script, WriteBehind mode) {
  PosixPlatform platform(mode);
  std::vector<Handle> handles;
  std::string result;
  for (int i = 0; i < script.files; ++i) {
    Handle handle = -1;
    if (platform.Create((folder / ("OUT" + std::to_string(i))).string(), &handle) != 0) return "create failed";
    handles.push_back(handle);
  }
  char block[kTextBlock];
  for (int n = 0; n < script.handovers && result.empty(); ++n) {
    const int file = n % script.files;
    for (int w = 0; w < script.weights[file] && result.empty(); ++w) {
      std::memset(block, 'a' + file, sizeof block);
      std::size_t taken = 0;
      const ErrorNumber error = platform.Write(handles[static_cast<std::size_t>(file)], block, sizeof block, &taken);
      if (error != 0 || taken != sizeof block) {
        result = "handover " + std::to_string(n) + "." + std::to_string(w) + " to file " + std::to_string(file) +
                 ": error " + std::to_string(error) + ", " + std::to_string(taken) + " taken";
      }
    }
  }
  for (const Handle handle : handles) {
    if (const ErrorNumber error = platform.Close(handle)) result += "; closing: error " + std::to_string(error);
  }
  for (int i = 0; i < script.files; ++i) {
    const fs::path path = folder / ("OUT" + std::to_string(i));
    result += "; file " + std::to_string(i) + ": " + std::to_string(fs::file_size(path)) + " bytes";
    const std::string bytes = Slurp(path);
    if (bytes != std::string(bytes.size(), static_cast<char>('a' + i))) result += " (wrong bytes)";
    fs::remove(path);
  }
  return result;
}

// Files filling a small tmpfs together fail at the handover, with the bytes,
// that direct writes give: every file's reservation counts, and a file
// written directly (more files than write-behinds) gets the room they held.
TEST_F(WriteBehindTest, FilesFillingADiskTogetherFailAtTheHandoverDirectWritesFailAt) {
  std::string why;
  const auto mount = Mount::Memory(PathOf("mnt"), "tmpfs", "size=1m", why);
  if (!mount) GTEST_SKIP() << why;
  const Script scripts[] = {
      // Two outputs: the second's reservation is refused while the first holds one.
      {"two outputs, 20 pages", 2, {2, 1}, 20, 4000},
      {"two outputs, 33 pages", 2, {2, 1}, 33, 4000},
      {"two outputs, 47 pages", 2, {1, 3}, 47, 4000},
      {"two outputs, 100 pages", 2, {3, 1}, 100, 4000},
      {"two outputs, room for all", 2, {1, 1}, 200, 1000},
      // Four reservations take 64 pages; the fifth file, written directly, needs them back.
      {"five outputs, 70 pages", 5, {1, 1, 1, 1, 40}, 70, 60},
      {"five outputs, 90 pages", 5, {1, 1, 1, 1, 40}, 90, 200},
  };
  const std::uint64_t page = BlockSize(mount->dir());
  const std::uint64_t room = Fill(mount->dir() / "FILLER", ~std::uint64_t{0}) / page;
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.what);
    Fill(mount->dir() / "FILLER", (room - script.free_pages) * page);
    const std::string direct = Scripted(mount->dir(), script, WriteBehind::kOff);
    const std::string behind = Scripted(mount->dir(), script, WriteBehind::kOn);
    EXPECT_EQ(behind, direct);
  }
}

// A file system that refuses reservations (ext2 has no fallocate) or may not
// keep them (ramfs is on no allow-list) gets direct writes: each handover is
// in the file at once, and the platform holds nothing from then on.
TEST_F(WriteBehindTest, RefusedOrUnkeptReservationsMeanDirectWrites) {
  struct FileSystemCase {
    const char* what;
    bool image;
    const char* make;  // mkfs command or file system type
  };
  const FileSystemCase cases[] = {
      {"ext2, which refuses fallocate", true, "mkfs.ext2 -q -F"},
      {"ramfs, which keeps no reservation", false, "ramfs"},
  };
  const std::string block(kTextBlock, 'r');
  for (const FileSystemCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    const auto mount =
        c.image ? Mount::Image(PathOf("mnt"), c.make, 8, "", why) : Mount::Memory(PathOf("mnt"), c.make, "", why);
    if (!mount) {
      std::printf("SKIP %s: %s\n", c.what, why.c_str());
      continue;
    }
    PosixPlatform platform(WriteBehind::kOn);
    Handle held = -1;
    Handle direct = -1;
    // One output where reservations hold, then one where they do not.
    ASSERT_EQ(platform.Create(PathOf("HELD.TXT").string(), &held), 0);
    std::size_t taken = 0;
    ASSERT_EQ(platform.Write(held, block.data(), block.size(), &taken), 0);
    ASSERT_EQ(fs::file_size(PathOf("HELD.TXT")), 0u) << "the first output is not held: the case proves nothing";
    ASSERT_EQ(platform.Create((mount->dir() / "DIRECT.TXT").string(), &direct), 0);
    for (int i = 1; i <= 3; ++i) {
      ASSERT_EQ(platform.Write(direct, block.data(), block.size(), &taken), 0);
      EXPECT_EQ(fs::file_size(mount->dir() / "DIRECT.TXT"), i * block.size()) << "handover " << i << " was held";
    }
    EXPECT_FALSE(platform.WritesBehind());
    EXPECT_EQ(fs::file_size(PathOf("HELD.TXT")), block.size()) << "what the first output held was not written out";
    ASSERT_EQ(platform.Write(held, block.data(), block.size(), &taken), 0);
    EXPECT_EQ(fs::file_size(PathOf("HELD.TXT")), 2 * block.size()) << "the first output is still held";
    EXPECT_EQ(platform.Close(held), 0);
    EXPECT_EQ(platform.Close(direct), 0);
    EXPECT_EQ(ExtentsOf(PathOf("HELD.TXT")).past_end, 0u) << "its reservation was not given back";
  }
}

}  // namespace
}  // namespace tridicka
