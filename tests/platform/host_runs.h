// Helpers for the tests that run on the real host: scratch folders, small
// file systems mounted for one test, filling them, the extents of a file,
// generated inputs, and whole runs of the program in child processes with a
// PosixPlatform each, recorded so that two runs can be compared.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix_platform.h"

namespace tridicka {

namespace fs = std::filesystem;

// --- Files, folders, file systems ------------------------------------------------

std::string Slurp(const fs::path& path);
void Spill(const fs::path& path, const std::string& data);

/// A folder of its own under the temporary directory, removed at the end.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

/// A small file system mounted on a folder for one test, unmounted however
/// the test ends. Made only by root; `why` says what stood in the way.
class Mount {
 public:
  /// A file system without a device: `type` "tmpfs" or "ramfs", with mount
  /// options such as "size=1m".
  static std::unique_ptr<Mount> Memory(const fs::path& at, const std::string& type, const std::string& options,
                                       std::string& why);
  /// An image of `megabytes` made by `mkfs` (a command taking the image's
  /// name last), loop-mounted with `options` (none when empty).
  static std::unique_ptr<Mount> Image(const fs::path& at, const std::string& mkfs, int megabytes,
                                      const std::string& options, std::string& why);
  ~Mount();
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  const fs::path& dir() const { return at_; }
  bool IsImage() const { return !image_.empty(); }
  /// An image: what was written settled, as an unmount settles it.
  bool Settle() { return Detach() && Attach(); }
  /// An image: its blocks copied to `to`.
  bool Save(const fs::path& to);
  /// An image: its blocks replaced by those saved in `from`.
  bool Restore(const fs::path& from);

 private:
  Mount(fs::path at, fs::path image, std::string options = {})
      : at_(std::move(at)), image_(std::move(image)), options_(std::move(options)), mounted_(image_.empty()) {}
  bool Detach();
  bool Attach();
  fs::path at_;
  fs::path image_;  // empty without a device
  std::string options_;
  bool mounted_;
};

/// Free bytes of the file system holding `path`, as statfs counts them.
std::uint64_t FreeBytes(const fs::path& path);
/// The file system's block (or page) size.
std::uint64_t BlockSize(const fs::path& path);

/// A file that takes `bytes` of the file system's room, or all of it; how
/// many it took. A refusal is tried again in smaller pieces once what was
/// written is allocated, since a file system may refuse room that delayed
/// allocation still holds.
std::uint64_t Fill(const fs::path& path, std::uint64_t bytes);

/// A file's data blocks as the file system maps them (after allocating what
/// is delayed), and how many of their bytes lie past the block holding its
/// last byte. Not mapped where the file system maps no extents (tmpfs).
struct Extents {
  bool mapped = false;
  std::uint64_t data = 0;
  std::uint64_t past_end = 0;
};
Extents ExtentsOf(const fs::path& path);

/// st_blocks in bytes: data and the file system's own blocks for the file.
std::uint64_t AllocatedBytes(const fs::path& path);

/// Whether a PosixPlatform holds handovers in `folder` at all: its file
/// system keeps reservations and takes them.
bool WritesBehindIn(const fs::path& folder);

// --- Inputs ----------------------------------------------------------------------

struct Inputs {
  std::string source;     // the source listing
  std::string free_list;  // TRIDICKA.LIB
  std::string new_files;  // NOVE.TXT
};

/// A listing of about `bytes` with `libraries` libraries, every other one
/// free, and up to 255 of its files in NOVE.TXT. The same arguments give the
/// same bytes.
Inputs MakeInputs(std::size_t bytes, int libraries, unsigned seed);

/// Appends lines to the listing so that its complete listing, now `complete`
/// bytes, ends `residue` bytes past a multiple of `modulus`: with a modulus of
/// a file system's block, the last handover at closing then begins a block.
void PadComplete(Inputs& inputs, std::size_t complete, std::size_t modulus, std::size_t residue);

/// SEZNAM.TXT, TRIDICKA.LIB and NOVE.TXT in `folder`.
void PutInputs(const fs::path& folder, const Inputs& inputs);

// --- Runs in child processes -----------------------------------------------------

inline constexpr int kTracked = 8;

/// What a run handed over, in memory that the child shares with the test.
struct Record {
  int handles[kTracked];
  char names[kTracked][64];        // the name created, or "console"
  std::uint64_t taken[kTracked];   // bytes reported taken
  std::uint64_t handed[kTracked];  // bytes handed over, taken or not
  int count = 0;
  int failed = -1;              // which of them failed first
  std::uint64_t failed_at = 0;  // bytes it was handed before the handover that failed
  bool failed_closing = false;  // at the text file's closing
  int started = 0;              // the run has made its platform and taken over the signals
};

/// One run of the program.
struct RunSetup {
  fs::path folder;     // the current directory: TRIDICKA.LIB, NOVE.TXT, NOVINKY.TXT
  std::string source;  // argument 1
  fs::path console;    // standard output goes here, created anew
  WriteBehind write_behind = WriteBehind::kOn;
  rlim_t file_size_limit = RLIM_INFINITY;
  bool error_to_console = false;  // 2>&1
  std::vector<std::string> outputs = {"KOMPLET.TXT", "ANONYM.TXT"};
  // When set, every write of this output fails from the handover that brings
  // what it was handed to `writes_fail_at` bytes: its descriptor swapped for
  // one that takes no writes, or with `shut_down` the ext4 file system that
  // holds it shut down, so that every write there fails with EIO.
  std::string writes_fail_in;
  std::uint64_t writes_fail_at = 0;
  bool shut_down = false;
};

/// A run whose inputs and console are in `folder`.
RunSetup SetupIn(const fs::path& folder);

struct Outcome {
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
  std::string console;
  Record record{};
  std::map<std::string, std::optional<std::string>> files;  // the outputs and NOVINKY.TXT; none when absent

  /// Which file failed first, and how: "console", "KOMPLET.TXT", "closing
  /// ANONYM.TXT", or "" when none did.
  std::string Failure() const;
};

/// Shared memory for a child's Record.
class SharedRecord {
 public:
  SharedRecord();
  ~SharedRecord();
  SharedRecord(const SharedRecord&) = delete;
  SharedRecord& operator=(const SharedRecord&) = delete;
  Record* get() const { return record_; }

 private:
  Record* record_;
};

/// Starts the run in a child process, which ends by the platform's Exit as
/// the program does. Every platform call goes through a recorder that notes
/// in `record` what each file was reported to take; its date is fixed, so
/// runs on different days compare.
pid_t StartRun(const RunSetup& setup, Record* record);
/// Waits for the run; `read_files` reads the console and the outputs.
Outcome Finish(pid_t child, const RunSetup& setup, const Record& record, bool read_files = true);
/// Both at once.
Outcome RunOnce(const RunSetup& setup);
/// Removes what a run made in its folder.
void ClearOutputs(const RunSetup& setup);

/// Whether every observable of two runs is alike: exit, console (so the report
/// and its location), the failing file, and every output's bytes.
bool SameRun(const Outcome& a, const Outcome& b);
/// The same as expectations, each difference told.
void ExpectSameRun(const Outcome& direct, const Outcome& behind);

/// How a child process ended.
struct Ending {
  int exit_code = -1;
  int signal = 0;
};
Ending Wait(pid_t child);

/// Tests in a scratch folder where the write-behind is used; skipped where
/// the temporary directory's file system gives it no reservations.
class WriteBehindTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!WritesBehindIn(scratch_.path())) {
      GTEST_SKIP() << "the temporary directory's file system does not keep reservations (or refuses them), so "
                      "nothing is held there";
    }
  }
  fs::path PathOf(const std::string& name) const { return scratch_.path() / name; }
  /// The same run with the write-behind off and on, each in a folder of its
  /// own that holds `inputs`; `adjust` sets what the case needs. The outputs
  /// are cleared after each run when `clear`.
  template <class Adjust>
  std::map<WriteBehind, Outcome> RunBothWays(const Inputs& inputs, const Adjust& adjust, bool clear) {
    std::map<WriteBehind, Outcome> outcomes;
    for (const WriteBehind mode : {WriteBehind::kOff, WriteBehind::kOn}) {
      const fs::path folder = PathOf(mode == WriteBehind::kOn ? "on" : "off");
      fs::create_directories(folder);
      PutInputs(folder, inputs);
      RunSetup setup = SetupIn(folder);
      adjust(setup, folder);
      setup.write_behind = mode;
      outcomes[mode] = RunOnce(setup);
      if (clear) ClearOutputs(setup);
    }
    return outcomes;
  }
  Scratch scratch_;
};

}  // namespace tridicka
