// Whole runs of the program on the real host, each in a child process with
// its own PosixPlatform, the write-behind switched on and off: the same
// console, exit, error location and bytes in every file for a normal run, a
// disk that fills at any point, a file size limit, writes that fail from a
// full block on and standard error into the console's file; and at random moments of a large run, SIGINT, SIGTERM and
// SIGHUP lose nothing that was reported taken.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_runs.h"
#include "platform/posix_platform.h"
#include "text/text_file.h"

namespace tridicka {
namespace {

// A normal run in `folder` both ways: the same bytes, and every closed file
// holds the same data blocks as the directly written one, nothing past its
// end. Where the file system maps no extents (tmpfs) the whole allocated size
// is compared; an extent tree's own blocks (ext4) are not data.
void ExpectNormalRunsAlike(const fs::path& folder) {
  const Inputs inputs = MakeInputs(400 * 1024, 12, 1);
  fs::create_directories(folder / "direct");
  fs::create_directories(folder / "behind");
  PutInputs(folder / "direct", inputs);
  PutInputs(folder / "behind", inputs);
  RunSetup direct = SetupIn(folder / "direct");
  direct.write_behind = WriteBehind::kOff;
  const RunSetup behind = SetupIn(folder / "behind");
  const Outcome a = RunOnce(direct);
  const Outcome b = RunOnce(behind);
  ASSERT_EQ(a.exit_code, 0) << a.console;
  ASSERT_NE(a.files.at("NOVINKY.TXT"), std::nullopt);
  ExpectSameRun(a, b);
  for (const std::string name : {"KOMPLET.TXT", "ANONYM.TXT", "NOVINKY.TXT", "CONSOLE.TXT"}) {
    SCOPED_TRACE(name);
    const Extents x = ExtentsOf(direct.folder / name);
    const Extents y = ExtentsOf(behind.folder / name);
    EXPECT_EQ(y.past_end, 0u) << "a reservation is left past the end";
    if (x.mapped && y.mapped) {
      EXPECT_EQ(y.data, x.data) << "data blocks allocated";
    } else {
      EXPECT_EQ(AllocatedBytes(behind.folder / name), AllocatedBytes(direct.folder / name)) << "allocated size";
    }
  }
}

TEST_F(WriteBehindTest, NormalRunWritesTheSameFilesInTheSameRoom) { ExpectNormalRunsAlike(scratch_.path()); }

TEST_F(WriteBehindTest, NormalRunOnTmpfsWritesTheSameFilesInTheSameRoom) {
  std::string why;
  const auto mount = Mount::Memory(PathOf("mnt"), "tmpfs", "size=8m", why);
  if (!mount) GTEST_SKIP() << why;
  ExpectNormalRunsAlike(mount->dir());
}

// Standard error into the console's file (2>&1) gets its line where direct
// writes put it: after the console text handed over before it.
TEST_F(WriteBehindTest, StandardErrorIntoTheConsoleFileKeepsTheOrderOfDirectWrites) {
  const Inputs inputs = MakeInputs(20 * 1024, 4, 2);
  std::map<WriteBehind, Outcome> outcomes = RunBothWays(
      inputs,
      [](RunSetup& setup, const fs::path& folder) {
        setup.console = folder / "LOG.TXT";
        setup.outputs = {"KOMPLET.TXT", "KOMPLET.TXT"};  // refused after the console's first blocks: a diagnostic
        setup.error_to_console = true;
      },
      false);
  const Outcome& direct = outcomes[WriteBehind::kOff];
  ASSERT_NE(direct.console.find("tridicka: "), std::string::npos) << direct.console;
  ASSERT_GT(direct.console.find("tridicka: "), 0u) << "the diagnostic came first: the case proves nothing";
  ExpectSameRun(direct, outcomes[WriteBehind::kOn]);
}

std::uintmax_t DirectorySize(const fs::path& folder) {
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
}

// Fills the directory block of `folder` but for one entry of an 8.3 name: the
// console takes that one, and the run's first output needs a block of its own.
// Found by adding entries to a directory holding the same names until it grows.
void LeaveOneEntry(const fs::path& folder, const fs::path& probe) {
  fs::create_directories(probe);
  for (const char* name : {"TRIDICKA.LIB", "NOVE.TXT"}) Spill(probe / name, "");
  const auto filler = [](int i) {
    char name[16];
    std::snprintf(name, sizeof name, "V%06d.TXT", i);  // as long as CONSOLE.TXT
    return std::string(name);
  };
  const std::uintmax_t size = DirectorySize(probe);
  int fit = 0;
  while (DirectorySize(probe) == size && fit < 100000) Spill(probe / filler(fit++), "");
  fs::remove_all(probe);
  for (int i = 0; i + 2 < fit; ++i) Spill(folder / filler(i), "");
}

// The console without the fatal error report, if there is one.
std::string ProgressOf(const Outcome& outcome) {
  return outcome.console.substr(0, outcome.console.find("Runtime error "));
}

// What a write-behind run shares with the direct run at its level however
// the file system's bookkeeping went (`slack` bytes of room more or less):
// the same end, unless the bookkeeping decides whether the run ends at all
// (`near_the_end`); the same progress lines; a failure at a handover or a
// closing, and nowhere else; every file holding exactly what it was reported
// to take, and the start of what the complete run (`whole`) writes; and the
// room the outputs took.
void ExpectSameEndGivenTheBookkeeping(const Outcome& direct, const Outcome& behind, const Outcome& whole,
                                      std::uint64_t slack, bool near_the_end) {
  if (!near_the_end) {
    EXPECT_EQ(behind.exit_code, direct.exit_code) << behind.console;
  }
  EXPECT_TRUE(behind.exit_code == 0 || behind.exit_code == dos::kDiskFull) << behind.console;
  EXPECT_EQ(ProgressOf(behind).substr(0, ProgressOf(direct).size()),
            ProgressOf(direct).substr(0, ProgressOf(behind).size()));
  if (behind.exit_code != 0) {
    EXPECT_NE(behind.Failure(), "") << "the run failed elsewhere than at a handover or a closing";
  }
  std::uint64_t direct_bytes = 0;
  std::uint64_t behind_bytes = 0;
  for (const auto& [name, bytes] : behind.files) {
    SCOPED_TRACE(name);
    const std::optional<std::string>& other = direct.files.at(name);
    EXPECT_EQ(bytes.has_value(), other.has_value()) << "the file exists in one run only";
    if (!bytes || !other) continue;
    const std::string& complete = *whole.files.at(name);
    EXPECT_TRUE(complete.compare(0, bytes->size(), *bytes) == 0) << "not the start of the complete run's file";
    for (int i = 0; i < behind.record.count; ++i) {
      if (name == behind.record.names[i]) {
        EXPECT_EQ(bytes->size(), behind.record.taken[i]) << "not what it took";
      }
    }
    behind_bytes += bytes->size();
    direct_bytes += other->size();
  }
  EXPECT_LE(behind_bytes, direct_bytes + slack) << "the outputs took more room than direct writes had";
  EXPECT_LE(direct_bytes, behind_bytes + slack) << "the outputs took less room than direct writes had";
}

// Each of the file system's blocks (or pages) that the run needs, counted,
// from none free to all of them: at every level the run ends where direct
// writes end it (on an image, as far as the file system's own bookkeeping
// lets two runs end alike). `step` thins the levels; the first and the last
// few are always taken. With `shared_log`, standard output and standard error
// go to one log in the full folder (>LOG.TXT 2>&1) and every phase warns, so
// the console is handed over early, in pieces, before each warning.
void SweepFullFolder(const fs::path& host, Mount& mount, std::uint64_t step, bool shared_log = false) {
  // Inputs sized so that the outputs pass several windows, NOVINKY.TXT needs
  // blocks of its own, and the complete listing's last handover at closing
  // begins a block. The source listing lies outside the full folder.
  Inputs inputs = MakeInputs(160 * 1024, 10, 3);
  if (shared_log) {
    inputs.free_list += "NIKDE1\r\nNIKDE2\r\n";
    inputs.new_files += "C:/BBS/FILES/LIB10/F.ZIP\r\nC:\\BBS\\FILES\\LIB10\\CHYBI.ZIP\r\n";
  }
  const fs::path roomy = host / "roomy";
  fs::create_directories(roomy);
  PutInputs(roomy, inputs);
  RunSetup reference = SetupIn(roomy);
  reference.write_behind = WriteBehind::kOff;
  const Outcome first = RunOnce(reference);
  ASSERT_EQ(first.exit_code, 0) << first.console;
  PadComplete(inputs, first.files.at("KOMPLET.TXT")->size(), 4096, 50);
  PutInputs(roomy, inputs);
  ClearOutputs(reference);
  const Outcome padded = RunOnce(reference);
  ASSERT_EQ(padded.exit_code, 0) << padded.console;
  ASSERT_EQ(padded.files.at("KOMPLET.TXT")->size() % 4096, 50u);
  ASSERT_GT(padded.files.at("NOVINKY.TXT")->size(), 16384u);
  Spill(host / "SEZNAM.TXT", inputs.source);

  // The run in a folder of its own, the filler beside it.
  const fs::path folder = mount.dir() / "run";
  const fs::path filler = mount.dir() / "FILLER";
  fs::create_directories(folder);
  Spill(folder / "TRIDICKA.LIB", inputs.free_list);
  Spill(folder / "NOVE.TXT", inputs.new_files);
  // Creating an output then needs a block while the console holds a
  // reservation; a file system without blocks for directories (tmpfs) has
  // no such block.
  if (mount.IsImage()) LeaveOneEntry(folder, mount.dir() / "probe");
  RunSetup setup = SetupIn(folder);
  setup.source = (host / "SEZNAM.TXT").string();
  if (shared_log) {
    setup.console = folder / "LOG.TXT";
    setup.error_to_console = true;
  }
  const std::uint64_t block = BlockSize(folder);
  // Images are restored for every run, so both runs start from the same blocks.
  const fs::path base = host / "base.img";
  const fs::path level_image = host / "level.img";
  ASSERT_TRUE(!mount.IsImage() || (mount.Settle() && mount.Save(base)));
  // The room that root may use, found by filling it (statfs counts blocks
  // that file systems keep back even from root).
  const std::uint64_t room = Fill(filler, ~std::uint64_t{0}) / block;
  fs::remove(filler);
  ASSERT_TRUE(!mount.IsImage() || mount.Restore(base));
  // What the run needs, measured by a direct run.
  const std::uint64_t before = FreeBytes(folder);
  const std::uintmax_t directory = DirectorySize(folder);
  setup.write_behind = WriteBehind::kOff;
  const Outcome measured = RunOnce(setup);
  ASSERT_EQ(measured.exit_code, 0) << measured.console;
  ASSERT_TRUE(!mount.IsImage() || DirectorySize(folder) > directory)
      << "the outputs found room in the folder's directory block: the case proves nothing";
  if (shared_log) {
    // The first warning follows the console line of its phase: a hand-over of
    // less than a block came before it.
    EXPECT_EQ(measured.console.substr(0, measured.console.find("tridicka: ")),
              "\r\nPrevadim:\r\n  - soubor NOVE.TXT nalezen, vytvarim si seznam novych souboru.\r\n");
  }
  ASSERT_TRUE(!mount.IsImage() || mount.Settle());
  const std::uint64_t need = (before - FreeBytes(folder)) / block;
  ClearOutputs(setup);
  ASSERT_TRUE(!mount.IsImage() || mount.Restore(base));
  ASSERT_GT(room, need + 8) << "the file system is too small for the run";

  std::set<std::string> failures;
  std::vector<std::uint64_t> levels;
  for (std::uint64_t free = 0; free + 4 < need; free += step) levels.push_back(free);
  // File systems differ a little in what they keep back near the end.
  for (std::uint64_t free = need > 4 ? need - 4 : 0; free <= need + 8; ++free) levels.push_back(free);
  // Around one window: the console's reservation takes the last room before
  // the outputs are created.
  const std::uint64_t window = static_cast<std::uint64_t>(PosixPlatform::kWindow) / block;
  for (std::uint64_t free = window > 2 ? window - 2 : 0; free <= window + 6 && free < need; ++free) {
    levels.push_back(free);
  }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  // The image with `level` blocks free, saved for the runs at that level.
  const auto make_level = [&](std::uint64_t level) {
    if (mount.IsImage() && !mount.Restore(base)) return false;
    Fill(filler, level == 0 ? ~std::uint64_t{0} : (room - level) * block);
    return !mount.IsImage() || mount.Save(level_image);
  };
  const auto run = [&](WriteBehind mode) {
    Outcome outcome;
    if (mount.IsImage() && !mount.Restore(level_image)) return outcome;
    setup.write_behind = mode;
    outcome = RunOnce(setup);
    ClearOutputs(setup);
    return outcome;
  };
  // On an image the file system's own bookkeeping is not the same in every
  // run: a sync() of another process in the middle of a run has its delayed
  // blocks allocated early, which gives its files more extents and so an
  // extent block; and where the free blocks lie decides how many extents a
  // reserved window takes. A pair that ends apart is run again; one that
  // still does must share all that the bookkeeping, up to an extent block for
  // each file the run writes, leaves alike.
  constexpr std::uint64_t kBookkeeping = 4;
  for (const std::uint64_t free : levels) {
    SCOPED_TRACE(testing::Message() << free << " of the " << need << " blocks of " << block
                                    << " bytes that the run needs are free");
    ASSERT_TRUE(make_level(free));
    Outcome direct = run(WriteBehind::kOff);
    Outcome behind = run(WriteBehind::kOn);
    ASSERT_TRUE(direct.exit_code == 0 || direct.exit_code == dos::kDiskFull)
        << "exit " << direct.exit_code << ": " << direct.console;
    const std::string first_end = direct.exit_code == 0 ? "none" : direct.Failure();
    for (int again = 0; again < 2 && mount.IsImage() && !SameRun(direct, behind); ++again) {
      std::printf("%llu free blocks: the runs ended apart; running both again\n",
                  static_cast<unsigned long long>(free));
      direct = run(WriteBehind::kOff);
      behind = run(WriteBehind::kOn);
    }
    std::error_code error;
    fs::remove(filler, error);
    if (SameRun(direct, behind) || !mount.IsImage()) {
      ExpectSameRun(direct, behind);
    } else {
      std::printf("%llu free blocks: the runs still end apart; comparing what the bookkeeping leaves alike\n",
                  static_cast<unsigned long long>(free));
      // Each file's last block may be partly used in one run and not the other.
      const std::uint64_t slack = 2 * kBookkeeping * block;
      ExpectSameEndGivenTheBookkeeping(direct, behind, padded, slack, free + kBookkeeping >= need);
    }
    if (testing::Test::HasFailure()) return;
    failures.insert(first_end);
    failures.insert(direct.exit_code == 0 ? "none" : direct.Failure());
  }
  if (shared_log) {
    // The log's few lines fit in the first block the run gets, so it never
    // fails first; the outputs do.
    EXPECT_EQ(failures.count("none"), 1u);
    EXPECT_EQ(failures.count("KOMPLET.TXT"), 1u);
    return;
  }
  // Every phase of the run met the full disk at some level.
  std::string met;
  for (const std::string& failure : failures) met += " [" + failure + "]";
  for (const std::string phase :
       {"console", "KOMPLET.TXT", "ANONYM.TXT", "NOVINKY.TXT", "closing KOMPLET.TXT", "none"}) {
    EXPECT_EQ(failures.count(phase), 1u) << "no level of the sweep ended at " << phase << "; met:" << met;
  }
}

TEST_F(WriteBehindTest, FullTmpfsEndsTheRunWhereDirectWritesEndIt) {
  std::string why;
  const auto mount = Mount::Memory(PathOf("mnt"), "tmpfs", "size=1m", why);
  if (!mount) GTEST_SKIP() << why;
  SweepFullFolder(scratch_.path(), *mount, 1);
}

TEST_F(WriteBehindTest, FullTmpfsWithWarningsInOneLogEndsTheRunWhereDirectWritesEndIt) {
  std::string why;
  const auto mount = Mount::Memory(PathOf("mnt"), "tmpfs", "size=1m", why);
  if (!mount) GTEST_SKIP() << why;
  SweepFullFolder(scratch_.path(), *mount, 1, true);
}

TEST_F(WriteBehindTest, FullExt4ImageEndsTheRunWhereDirectWritesEndIt) {
  if (const char* emulator = std::getenv("TRIDICKA_EMULATOR"); emulator != nullptr && *emulator != '\0') {
    GTEST_SKIP() << "under " << emulator
                 << " a run is some 20 times slower, and the kernel's writeback and "
                    "journal commits during it move where a nearly full ext4 image refuses a block: runs of one "
                    "level end apart (the x86-64 release build does so under qemu-x86_64 too)";
  }
  std::string why;
  const auto mount = Mount::Image(PathOf("mnt"), "mkfs.ext4 -q -F", 8, "", why);
  if (!mount) GTEST_SKIP() << why;
  SweepFullFolder(scratch_.path(), *mount, 7);
}

// A file size limit anywhere in the complete listing, its last handover at
// closing included, ends the run where direct writes end it.
TEST_F(WriteBehindTest, FileSizeLimitEndsTheRunWhereDirectWritesEndIt) {
  Inputs inputs = MakeInputs(300 * 1024, 8, 4);
  fs::create_directories(PathOf("first"));
  PutInputs(PathOf("first"), inputs);
  const Outcome first = RunOnce(SetupIn(PathOf("first")));
  ASSERT_EQ(first.exit_code, 0) << first.console;
  PadComplete(inputs, first.files.at("KOMPLET.TXT")->size(), 4096, 50);
  PutInputs(PathOf("first"), inputs);
  const Outcome padded = RunOnce(SetupIn(PathOf("first")));
  ASSERT_EQ(padded.exit_code, 0) << padded.console;
  const std::uint64_t size = padded.files.at("KOMPLET.TXT")->size();
  ASSERT_EQ(size % 4096, 50u) << "the last handover at closing is 50 bytes";
  struct LimitCase {
    std::uint64_t limit;
    const char* failure;  // "" for a normal end
  };
  const LimitCase cases[] = {
      {1000, "KOMPLET.TXT"},
      {65536, "KOMPLET.TXT"},
      {65537, "KOMPLET.TXT"},
      {3 * 65536 + 77, "KOMPLET.TXT"},
      {size / 2, "KOMPLET.TXT"},
      {size - 20, "closing KOMPLET.TXT"},
      {size, ""},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "file size limit " << c.limit);
    std::map<WriteBehind, Outcome> outcomes = RunBothWays(
        inputs, [&c](RunSetup& setup, const fs::path&) { setup.file_size_limit = c.limit; }, true);
    const Outcome& direct = outcomes[WriteBehind::kOff];
    EXPECT_EQ(direct.Failure(), c.failure) << direct.console;
    EXPECT_EQ(direct.exit_code, c.failure[0] == '\0' ? 0 : dos::kDiskFull);
    ExpectSameRun(direct, outcomes[WriteBehind::kOn]);
  }
}

// Runs one case both ways, the outputs' files set by the callable it is given.
using RunBoth = std::function<std::map<WriteBehind, Outcome>(const Inputs&,
                                                             const std::function<void(RunSetup&, const fs::path&)>&)>;

// An output whose writes all fail from the handover that fills a block on
// (a file system shut down, a disk gone) ends the run at that handover, as
// with direct writes: the full block's failed write-out is that statement's
// error, not one hand-over later. Held bytes are lost there, so only where
// and how the run ended compare. With `image`, the outputs lie on an ext4
// image of their own for each run, which is shut down.
void ExpectWritesFailingFromAFullBlockEndAlike(const RunBoth& run_both, bool image) {
  const Inputs inputs = MakeInputs(300 * 1024, 8, 6);
  constexpr std::uint64_t kBlock = PosixPlatform::kWriteBlock;
  const struct {
    const char* output;
    std::uint64_t at;
  } cases[] = {
      {"KOMPLET.TXT", kBlock}, {"KOMPLET.TXT", 2 * kBlock}, {"KOMPLET.TXT", 3 * kBlock}, {"ANONYM.TXT", kBlock}};
  const std::string on = image ? "mnt/" : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.output << " fails from byte " << c.at);
    std::vector<std::unique_ptr<Mount>> mounts;  // unmounted after the case
    std::string why;
    const auto fail = [&](RunSetup& setup, const fs::path& folder) {
      if (image) {
        mounts.push_back(Mount::Image(folder / "mnt", "mkfs.ext4 -q -F", 8, "", why));
        setup.outputs = {on + "KOMPLET.TXT", on + "ANONYM.TXT"};
        setup.shut_down = true;
      }
      setup.writes_fail_in = on + c.output;
      setup.writes_fail_at = c.at;
    };
    std::map<WriteBehind, Outcome> outcomes = run_both(inputs, fail);
    for (const std::unique_ptr<Mount>& mount : mounts) ASSERT_NE(mount, nullptr) << why;
    const Outcome& direct = outcomes[WriteBehind::kOff];
    const Outcome& behind = outcomes[WriteBehind::kOn];
    ASSERT_EQ(direct.Failure(), on + c.output) << direct.console;
    ASSERT_EQ(direct.record.failed_at + kTextBlock, c.at);
    EXPECT_EQ(behind.Failure(), direct.Failure());
    EXPECT_EQ(behind.record.failed_at, direct.record.failed_at) << "the handover that failed";
    EXPECT_EQ(behind.exit_code, direct.exit_code);
    EXPECT_EQ(behind.signal, direct.signal);
    EXPECT_EQ(behind.console, direct.console);
  }
}

TEST_F(WriteBehindTest, WritesFailingFromAFullBlockOnEndTheRunWhereDirectWritesEndIt) {
  ExpectWritesFailingFromAFullBlockEndAlike(
      [this](const Inputs& inputs, const auto& fail) { return RunBothWays(inputs, fail, true); }, false);
}

TEST_F(WriteBehindTest, Ext4ImageShutDownAtAFullBlockEndsTheRunWhereDirectWritesEndIt) {
  if (const char* emulator = std::getenv("TRIDICKA_EMULATOR"); emulator != nullptr && *emulator != '\0') {
    GTEST_SKIP() << "under " << emulator << " the file system's shutdown request is not passed on";
  }
  std::string why;
  if (!Mount::Image(PathOf("probe"), "mkfs.ext4 -q -F", 8, "", why)) GTEST_SKIP() << why;
  ExpectWritesFailingFromAFullBlockEndAlike(
      [this](const Inputs& inputs, const auto& fail) { return RunBothWays(inputs, fail, true); }, true);
}

/// Whether the first bytes of `reference` are the file at `path`, read in pieces.
bool IsPrefixOf(const fs::path& path, const fs::path& reference) {
  std::ifstream a(path, std::ios::binary);
  std::ifstream b(reference, std::ios::binary);
  std::vector<char> x(1 << 20);
  std::vector<char> y(1 << 20);
  for (;;) {
    a.read(x.data(), static_cast<std::streamsize>(x.size()));
    const std::streamsize n = a.gcount();
    if (n == 0) return true;
    b.read(y.data(), n);
    if (b.gcount() != n || std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0) return false;
  }
}

// SIGINT, SIGTERM and SIGHUP at random moments of a large run: every file
// holds exactly what it was reported to take, in whole blocks, as the start
// of what the complete run writes, nothing is reserved past its end, and the
// process ends by the signal (SIGTERM, SIGHUP) or with 255 (SIGINT).
TEST_F(WriteBehindTest, SignalsAtRandomMomentsLoseNothingReportedTaken) {
#if defined(__OPTIMIZE__)
  constexpr std::size_t kListing = std::size_t{100} << 20;
#else
  constexpr std::size_t kListing = std::size_t{10} << 20;  // an unoptimized build (the sanitizers) is far slower
#endif
  {
    const Inputs inputs = MakeInputs(kListing, 5, 5);
    fs::create_directories(PathOf("complete"));
    fs::create_directories(PathOf("cut"));
    PutInputs(PathOf("complete"), inputs);
    PutInputs(PathOf("cut"), inputs);
  }
  // The complete run's files, written directly, are what every cut run's
  // must begin with; a complete run with the write-behind gives the time the
  // signals are spread over.
  const auto run_whole = [](const RunSetup& setup) {
    SharedRecord record;
    return record.get() == nullptr ? Outcome{} : Finish(StartRun(setup, record.get()), setup, *record.get(), false);
  };
  RunSetup reference = SetupIn(PathOf("complete"));
  reference.write_behind = WriteBehind::kOff;
  ASSERT_EQ(run_whole(reference).exit_code, 0);
  const std::string console = Slurp(reference.console);
  const auto start = std::chrono::steady_clock::now();
  const RunSetup timed = SetupIn(PathOf("cut"));
  ASSERT_EQ(run_whole(timed).exit_code, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ClearOutputs(timed);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGTERM, SIGINT, SIGTERM};
  int cut = 0;
  for (std::size_t k = 0; k < std::size(signals); ++k) {
    const int signal = signals[k];
    // Each at a random moment of its own slice of the run.
    const double share = (static_cast<double>(k) + std::uniform_real_distribution<double>(0, 1)(random)) /
                         static_cast<double>(std::size(signals));
    const double delay = seconds * 0.9 * share;
    SCOPED_TRACE(testing::Message() << "signal " << signal << " after " << delay << " s of a run of " << seconds
                                    << " s (seed " << seed << ")");
    const RunSetup setup = SetupIn(PathOf("cut"));
    SharedRecord record;
    ASSERT_NE(record.get(), nullptr);
    const pid_t child = StartRun(setup, record.get());
    ASSERT_GT(child, 0);
    while (record.get()->started == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    kill(child, signal);
    const Outcome outcome = Finish(child, setup, *record.get(), false);
    const bool finished = outcome.exit_code == 0;
    if (!finished) {
      ++cut;
      if (signal == SIGINT) {
        EXPECT_EQ(outcome.exit_code, 255);
      } else {
        EXPECT_EQ(outcome.signal, signal);
      }
    }
    // The console: whole lines of the complete run's, no report.
    const std::string text = Slurp(setup.console);
    EXPECT_EQ(console.compare(0, text.size(), text), 0) << text;
    EXPECT_TRUE(text.empty() || text.ends_with("\r\n")) << text;
    // A signal after the last line but before the exit cuts a run whose
    // files were all closed before that line: whole files, not an exit of 0.
    const bool reported_done = text == console;
    if (finished) {
      EXPECT_TRUE(reported_done) << text;
    }
    // Every file: what it took, a start of the complete run's, in whole blocks unless closed.
    const Record& taken = *record.get();
    for (int i = 0; i < taken.count; ++i) {
      const std::string name = taken.names[i];
      SCOPED_TRACE(name);
      const fs::path path = name == "console" ? setup.console : setup.folder / name;
      const fs::path whole_file = name == "console" ? reference.console : reference.folder / name;
      const std::uint64_t size = fs::file_size(path);
      EXPECT_EQ(size, taken.taken[i]) << "the file does not hold what it was reported to take";
      EXPECT_TRUE(IsPrefixOf(path, whole_file)) << "the file is not the start of the complete run's";
      if (size != fs::file_size(whole_file)) {
        EXPECT_FALSE(reported_done) << "the run said it was done before the file was whole";
        if (name != "console") {
          EXPECT_EQ(size % kTextBlock, 0u);
        }
      }
      EXPECT_EQ(ExtentsOf(path).past_end, 0u) << "a reservation is left past the end";
    }
    ClearOutputs(setup);
  }
  EXPECT_GT(cut, 0) << "every run ended before its signal";
}

}  // namespace
}  // namespace tridicka
