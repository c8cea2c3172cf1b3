/*
 * Sets up conditions on a real Linux host, runs the program in a forked child under them and
 * gathers what it did for comparison. A test usually makes a folder, perhaps on a file system
 * mounted for it, writes generated inputs there and describes the run in a RunSetup. The child
 * forwards its platform calls through a Recorder, which writes into a Record in shared memory, so
 * the parent can still read it once the child is gone. The record must therefore be mapped before
 * the fork, and the parent copies it after waiting. Exit codes 120 to 124 mark a child whose setup
 * went wrong, not a result of the program.
 */
#include "platform/host_runs.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "convert/driver.h"
#include "text/text_file.h"

namespace tridicka {

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty has to check for the file itself, as Finish does for the outputs.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode keeps the "\r\n" of the listings as they are given. The folder must exist already,
// since opening a stream creates none.
void Spill(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

Scratch::Scratch() {
  // There is a current test only while gtest runs one, so a Scratch must be made inside a test or
  // as a fixture's member, not as a global.
  const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
  path_ = fs::temp_directory_path() / ("tridicka-wb-" + test + "-" + std::to_string(getpid()));
  // A process that was killed may have left a folder under the same test name and a reused pid;
  // its files must not show up in this test.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

Scratch::~Scratch() {
  std::error_code error;
  // The overload with an error code reports a failed removal there instead of throwing out of a
  // destructor.
  fs::remove_all(path_, error);
}

namespace {

// Writes back what the file system at `at` holds and nothing else: sync()
// would write back every other file system too, and so the delayed blocks of
// another test's run in the middle of it.
void SyncOnly(const fs::path& at) {
  const int fd = open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncfs(fd);
  close(fd);
}

// Gives the command's exit code, or -1 when it was ended by a signal or could not be started, so
// callers need only compare with 0.
int Shell(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::unique_ptr<Mount> Mount::Memory(const fs::path& at, const std::string& type, const std::string& options,
                                     std::string& why) {
  if (geteuid() != 0) {
    why = "mounting needs root";
    return nullptr;
  }
  fs::create_directories(at);
  if (mount("tridicka-test", at.c_str(), type.c_str(), 0, options.c_str()) != 0) {
    why = "cannot mount " + type + ": " + std::string(std::strerror(errno));
    return nullptr;
  }
  // An empty image makes the constructor set mounted_ to true, so the object may be built only
  // once mount() has succeeded; its destructor will unmount `at`.
  return std::unique_ptr<Mount>(new Mount(at, {}));
}

std::unique_ptr<Mount> Mount::Image(const fs::path& at, const std::string& mkfs, int megabytes,
                                    const std::string& options, std::string& why) {
  if (geteuid() != 0) {
    why = "mounting needs root";
    return nullptr;
  }
  const fs::path image = at.string() + ".img";
  // The truncate gives the file its size without writing blocks, and mkfs then formats it. The
  // single quotes keep a path with spaces in one piece for the shell.
  if (Shell("truncate -s " + std::to_string(megabytes) + "M '" + image.string() + "' && " + mkfs + " '" +
            image.string() + "'") != 0) {
    why = "cannot make the image with " + mkfs;
    return nullptr;
  }
  // With an image the object starts unmounted, and it owns the image from here on: if Attach
  // fails, the destructor removes both the image and the mount folder.
  auto made = std::unique_ptr<Mount>(new Mount(at, image, options));
  if (!made->Attach()) {
    why = "cannot loop-mount the image (mount -o loop)";
    return nullptr;
  }
  return made;
}

Mount::~Mount() {
  if (mounted_) {
    SyncOnly(at_);
    // A plain unmount fails while something still has a file open there. MNT_DETACH then takes the
    // mount out of the tree at once and lets the kernel finish when the last user is gone.
    if (umount2(at_.c_str(), 0) != 0) umount2(at_.c_str(), MNT_DETACH);
  }
  std::error_code error;
  if (!image_.empty()) fs::remove(image_, error);
  // Removes the folder only when it is empty, so files are not deleted through a mount that is
  // still in place.
  fs::remove(at_, error);
}

// Unmounting first brings the image file up to date with what was written. This suits an image
// only: a memory file system loses its contents when it is unmounted.
bool Mount::Save(const fs::path& to) {
  if (!Detach()) return false;
  std::error_code error;
  fs::copy_file(image_, to, fs::copy_options::overwrite_existing, error);
  // Attach comes first in the expression so that the file system is mounted again even when the
  // copy failed; the other order would skip it.
  return Attach() && !error;
}

// The blocks are swapped while nothing is mounted, because a mounted file system would go on
// working from what it has cached of the old ones.
bool Mount::Restore(const fs::path& from) {
  if (!Detach()) return false;
  std::error_code error;
  fs::copy_file(from, image_, fs::copy_options::overwrite_existing, error);
  return Attach() && !error;
}

bool Mount::Detach() {
  if (!mounted_) return true;
  SyncOnly(at_);
  // Fails while a file or a current directory is still in use on the mount, so tests must close
  // theirs first. mounted_ then stays true and the destructor still unmounts.
  if (umount2(at_.c_str(), 0) != 0) return false;
  mounted_ = false;
  return true;
}

bool Mount::Attach() {
  if (mounted_) return true;
  fs::create_directories(at_);
  const std::string options = options_.empty() ? "loop" : "loop," + options_;
  // Tests that mount images at the same time race for a free loop device;
  // the loser tries again.
  for (int attempt = 0; attempt < 10 && !mounted_; ++attempt) {
    // Ten attempts with nine pauses of 100 ms between them, so a mount that cannot work costs
    // about a second before Attach gives up.
    if (attempt > 0) usleep(100000);
    mounted_ = Shell("mount -o " + options + " '" + image_.string() + "' '" + at_.string() + "' 2>/dev/null") == 0;
  }
  return mounted_;
}

std::uint64_t FreeBytes(const fs::path& path) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return 0;
  // f_bfree counts the blocks reserved for root too, unlike f_bavail, and is in units of f_frsize:
  // 100 free blocks of 4096 give 409600. A failed call gives 0, the same as a full file system.
  return static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
}

std::uint64_t BlockSize(const fs::path& path) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return 0;
  return info.f_frsize;
}

// Writes zeros in pieces of 64 KiB, so 100000 bytes go as 65536 and 34464. A short write is
// counted and the loop goes on with the rest.
std::uint64_t Fill(const fs::path& path, std::uint64_t bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 0;
  static const char zeros[64 * 1024] = {};
  std::uint64_t took = 0;
  std::size_t piece = sizeof zeros;
  while (bytes > 0) {
    const std::size_t n = bytes < piece ? static_cast<std::size_t>(bytes) : piece;
    const ssize_t written = write(fd, zeros, n);
    if (written <= 0) {
      // The piece size also tells whether the retry has been used. The first refusal flushes and
      // drops to 512 bytes for the rest of the file; a refusal at 512 means that the room is gone.
      if (piece == 512) break;
      fsync(fd);
      piece = 512;
      continue;
    }
    bytes -= static_cast<std::uint64_t>(written);
    took += static_cast<std::uint64_t>(written);
  }
  fsync(fd);
  close(fd);
  return took;
}

// Asks for the extent map in batches of 512, each beginning where the last extent of the previous
// batch ended, and adds up the lengths.
Extents ExtentsOf(const fs::path& path) {
  Extents extents;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return extents;
  fsync(fd);
  struct stat info {};
  fstat(fd, &info);
  const std::uint64_t block = static_cast<std::uint64_t>(info.st_blksize);
  // Rounds the size up to whole blocks: 5000 bytes with blocks of 4096 end at 8192. An empty file
  // ends at 0, so whatever is allocated to it counts as past the end.
  const std::uint64_t end = (static_cast<std::uint64_t>(info.st_size) + block - 1) / block * block;
  constexpr std::uint32_t kCount = 512;
  // The kernel writes the extents straight behind the header, so the buffer holds one header and
  // room for kCount of them.
  std::vector<char> space(sizeof(fiemap) + kCount * sizeof(fiemap_extent));
  std::uint64_t start = 0;
  for (;;) {
    auto* map = reinterpret_cast<fiemap*>(space.data());
    std::memset(map, 0, space.size());
    map->fm_start = start;
    map->fm_length = ~std::uint64_t{0} - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kCount;
    if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) break;
    extents.mapped = true;
    // A batch without extents has none to carry the LAST flag, so it must end the loop by itself.
    bool last = map->fm_mapped_extents == 0;
    for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
      const fiemap_extent& e = map->fm_extents[i];
      extents.data += e.fe_length;
      const std::uint64_t e_end = e.fe_logical + e.fe_length;
      // Only the part beyond `end` counts. With end at 8192, an extent from 0 to 16384 adds 8192,
      // and one from 12288 to 16384 adds its whole 4096.
      if (e_end > end) extents.past_end += e_end - std::max<std::uint64_t>(e.fe_logical, end);
      start = e_end;
      last = last || (e.fe_flags & FIEMAP_EXTENT_LAST) != 0;
    }
    if (last) break;
  }
  close(fd);
  return extents;
}

std::uint64_t AllocatedBytes(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  // st_blocks is in units of 512 bytes whatever the block size of the file system: one block of
  // 4096 shows as 8.
  return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

// Finds out by trying: one byte is written to a probe file and the platform is asked before the
// file is closed. A probe that cannot be created counts as no.
bool WritesBehindIn(const fs::path& folder) {
  PosixPlatform platform(WriteBehind::kOn);
  Handle handle = -1;
  if (platform.Create((folder / "probe").string(), &handle) != 0) return false;
  std::size_t taken = 0;
  platform.Write(handle, "x", 1, &taken);
  const bool behind = platform.WritesBehind();
  platform.Close(handle);
  fs::remove(folder / "probe");
  return behind;
}

namespace {

std::string LibraryName(int i) {
  std::string name = "LIB" + std::to_string(10 + i);
  // Pads to a column of nine, so "LIB10" gets four blanks and what follows lines up in each entry.
  name.resize(9, ' ');
  return name;
}

}  // namespace

// Draws straight from the generator, whose sequence the standard fixes, and not through a
// distribution, whose results differ between libraries. A change in the number or order of draws
// changes the inputs of every seed. `libraries` must be above 0, being a divisor.
Inputs MakeInputs(std::size_t bytes, int libraries, unsigned seed) {
  std::mt19937 random(seed);
  static const char* const kWords[] = {"program", "pro",   "praci", "se",      "soubory", "archivy", "hra",
                                       "editor",  "verze", "demo",  "ovladac", "tisk",    "fonty",   "modem"};
  Inputs inputs;
  inputs.source = "Orvanix BBS - seznam souboru\r\n" + std::string(44, '=') + "\r\n";
  inputs.source.reserve(bytes + 4096);
  std::vector<std::string> paths;
  for (int n = 0; inputs.source.size() < bytes; ++n) {
    const int library = static_cast<int>(random() % static_cast<unsigned>(libraries));
    char file[16];
    std::snprintf(file, sizeof file, "F%07d.ZIP", n);
    std::string line = file;
    line.resize(13, ' ');
    // The name takes 13 columns, the library 9 and this text 11, so descriptions begin at column
    // 33, the same indent that the continuation lines use.
    line += LibraryName(library) + "01/97  12k ";
    const std::size_t length = 50 + random() % 40;
    while (line.size() < length) line += std::string(kWords[random() % std::size(kWords)]) + " ";
    inputs.source += line + "\r\n";
    if (random() % 4 == 0) inputs.source += std::string(33, ' ') + "Pokracovani popisu souboru\r\n";
    // The draw comes before the size check, so one is made for each entry even when the list is
    // full, and the later entries do not depend on the limit.
    if (random() % 8 == 0 && paths.size() < 255) {
      paths.push_back("C:\\BBS\\FILES\\LIB" + std::to_string(10 + library) + "\\" + file);
    }
  }
  // Steps by two, so LIB10 and LIB12 are free while LIB11 is not; PadComplete relies on that for
  // its entry.
  for (int i = 0; i < libraries; i += 2) inputs.free_list += LibraryName(i) + "\r\n";
  for (const std::string& path : paths) inputs.new_files += path + "\r\n";
  return inputs;
}

void PadComplete(Inputs& inputs, std::size_t complete, std::size_t modulus, std::size_t residue) {
  // The distance to the next length with the wanted remainder. For 10000 bytes, modulus 4096 and
  // residue 0, 10000 leaves 1808, so 2288 are added and the total is 12288, three times 4096.
  std::size_t add = (residue + modulus - complete % modulus) % modulus;
  // The shortest entry takes 24 bytes (13 + 9 and the line end) and the shortest continuation 36
  // (33 blanks, one letter and the line end). A smaller distance goes one modulus further, which
  // is enough when the modulus is at least 60.
  if (add < 24 + 36) add += modulus;
  // An entry of a library that is not free, then continuation lines.
  std::string entry = "PADDING.ZIP";
  entry.resize(13, ' ');
  entry += LibraryName(1);
  // Holds back 36 bytes so that a continuation line always fits behind the entry. With 2288 to
  // add, the entry takes 200, then come ten lines of 200 and one of 88.
  const std::size_t first = std::min<std::size_t>(add - 36, 200);
  entry.resize(first - 2, 'x');
  inputs.source += entry + "\r\n";
  add -= first;
  while (add > 0) {
    const std::size_t n = add > 236 ? 200 : add;  // leaves no piece too short for a continuation line
    inputs.source += std::string(33, ' ') + std::string(n - 35, 'y') + "\r\n";
    add -= n;
  }
}

void PutInputs(const fs::path& folder, const Inputs& inputs) {
  Spill(folder / "SEZNAM.TXT", inputs.source);
  Spill(folder / "TRIDICKA.LIB", inputs.free_list);
  Spill(folder / "NOVE.TXT", inputs.new_files);
}

namespace {

// Forwards every call to the real platform and notes what each file was
// reported to take. Its date is fixed, so runs on different days compare.
class Recorder final : public Platform {
 public:
  // Keeps references, so the platform, the record and the setup must outlive it.
  Recorder(Platform& real, Record& record, const RunSetup& setup) : real_(real), record_(record), setup_(setup) {}

  ErrorNumber Open(std::string_view name, Handle* handle) override { return real_.Open(name, handle); }
  ErrorNumber Create(std::string_view name, Handle* handle) override {
    const ErrorNumber error = real_.Create(name, handle);
    // Files past the first kTracked are forwarded without an entry, and Index gives -1 for them.
    // The name is copied with a length because a string_view need not end in a zero.
    if (error == 0 && record_.count < kTracked) {
      const int i = record_.count++;
      record_.handles[i] = *handle;
      std::snprintf(record_.names[i], sizeof record_.names[i], "%.*s", static_cast<int>(name.size()), name.data());
    }
    return error;
  }
  ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got) override {
    return real_.Lend(handle, bytes, got);
  }
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override {
    const int i = Index(handle);
    // Puts the fault in place once, before the handover that reaches the limit. With
    // writes_fail_at 10000 and handovers of 4096, the first two bring 8192 and pass; the third
    // would bring 12288 and meets it.
    if (i >= 0 && !broken_ && !setup_.writes_fail_in.empty() && setup_.writes_fail_in == record_.names[i] &&
        record_.handed[i] + size >= setup_.writes_fail_at) {
      if (setup_.shut_down) {
        // EXT4_IOC_SHUTDOWN, without flushing the journal: as if the disk had gone.
        std::uint32_t no_log_flush = 2;
        broken_ = ioctl(handle, _IOR('X', 125, std::uint32_t), &no_log_flush) == 0;
      } else {
        // Writes of a read-only descriptor fail; everything else about it still answers.
        const int refusing = open("/dev/null", O_RDONLY);
        broken_ = refusing >= 0 && dup2(refusing, handle) == handle;
        if (refusing >= 0) close(refusing);
      }
      // A run whose fault could not be set up ends here, or its success would be taken for the
      // program coping with the failure.
      if (!broken_) _exit(124);
    }
    const ErrorNumber error = real_.Write(handle, buffer, size, taken);
    if (i >= 0) {
      record_.taken[i] += *taken;
      // Only the first failure is kept, since later ones often follow from it. failed_at is read
      // before this handover is added below, so it tells where the failing one began.
      if (error != 0 && record_.failed < 0) {
        record_.failed = i;
        record_.failed_at = record_.handed[i];
        // A text file hands over less than a block only at its closing.
        record_.failed_closing = size < kTextBlock;
      }
      record_.handed[i] += size;
    }
    return error;
  }
  ErrorNumber Close(Handle handle) override {
    const int i = Index(handle);
    const ErrorNumber error = real_.Close(handle);
    if (i >= 0) {
      if (error != 0 && record_.failed < 0) {
        record_.failed = i;
        record_.failed_closing = true;
      }
      record_.handles[i] = -1;  // the number may be given to another file
    }
    return error;
  }
  ErrorNumber Flush(Handle handle) override {
    const ErrorNumber error = real_.Flush(handle);
    if (const int i = Index(handle); i >= 0 && error != 0 && record_.failed < 0) {
      record_.failed = i;
      record_.failed_closing = true;
    }
    return error;
  }
  bool IsDevice(Handle handle) override { return real_.IsDevice(handle); }
  bool IsRegularFile(Handle handle) override { return real_.IsRegularFile(handle); }
  Identity Identify(std::string_view name, FileIdentity* identity) override { return real_.Identify(name, identity); }
  bool IdentifyStandardOutput(FileIdentity* identity) override { return real_.IdentifyStandardOutput(identity); }
  Date Today() override { return {2026, 12, 22, 2}; }
  const volatile std::sig_atomic_t& InterruptFlag() override {
    record_.started = 1;  // asked for when the run begins, after the platform has taken over the signals
    return real_.InterruptFlag();
  }
  void Exit(int code) override { real_.Exit(code); }
  bool ErrorSharesOutput() override { return real_.ErrorSharesOutput(); }
  bool ListFolder(std::string_view name, FolderListing& listing) override { return real_.ListFolder(name, listing); }
  void WriteIfReady(Handle handle, const char* bytes, std::size_t size) override {
    real_.WriteIfReady(handle, bytes, size);
  }
  std::string_view CollidingHostError() override { return real_.CollidingHostError(); }
  bool PlantedLink(std::string_view name) override { return real_.PlantedLink(name); }
  std::size_t FolderPartLength(std::string_view name) override { return real_.FolderPartLength(name); }
  bool StampOf(std::string_view name, FileStamp* stamp) override { return real_.StampOf(name, stamp); }

 private:
  // Finds the open file's entry. Standard output is not made through Create, so it gets its entry,
  // named "console", on first use.
  int Index(Handle handle) {
    for (int i = 0; i < record_.count; ++i) {
      if (record_.handles[i] == handle) return i;
    }
    if (handle == kStandardOutput && record_.count < kTracked) {
      const int i = record_.count++;
      record_.handles[i] = handle;
      std::snprintf(record_.names[i], sizeof record_.names[i], "console");
      return i;
    }
    return -1;
  }
  Platform& real_;
  Record& record_;
  const RunSetup& setup_;
  bool broken_ = false;
  bool IdentifyStandardError(FileIdentity* identity) override { return real_.IdentifyStandardError(identity); }
  bool SameFile(const FileIdentity& a, const FileIdentity& b) override { return real_.SameFile(a, b); }
  void Protect(const FileIdentity& identity) override { real_.Protect(identity); }
  bool Stamp(Handle handle, FileStamp* stamp) override { return real_.Stamp(handle, stamp); }
};

}  // namespace

RunSetup SetupIn(const fs::path& folder) {
  RunSetup setup;
  setup.folder = folder;
  setup.source = "SEZNAM.TXT";
  // The child opens this after changing into `folder`, so `folder` should be an absolute path; a
  // relative one would be looked up inside itself.
  setup.console = folder / "CONSOLE.TXT";
  return setup;
}

std::string Outcome::Failure() const {
  if (record.failed < 0) return "";
  return std::string(record.failed_closing ? "closing " : "") + record.names[record.failed];
}

SharedRecord::SharedRecord() {
  // Shared and anonymous: after fork both processes see the same pages, where ordinary memory
  // would leave the child writing to its own copy.
  void* memory = mmap(nullptr, sizeof(Record), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  record_ = memory == MAP_FAILED ? nullptr : static_cast<Record*>(memory);
  // The mapping comes zeroed, but `failed` must start at -1, as 0 would name the first file as
  // failed.
  if (record_ != nullptr) *record_ = Record{};
}

SharedRecord::~SharedRecord() {
  if (record_ != nullptr) munmap(record_, sizeof(Record));
}

pid_t StartRun(const RunSetup& setup, Record* record) {
  const pid_t child = fork();
  // The parent returns here with the child's pid, or with -1 when fork failed.
  if (child != 0) return child;
  // The child: nothing here may return into the test.
  if (chdir(setup.folder.c_str()) != 0) _exit(120);
  const int console = open(setup.console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (console < 0 || dup2(console, kStandardOutput) < 0) _exit(121);
  // Both descriptors share one file offset, so errors and output follow each other in the file and
  // do not overwrite one another.
  if (setup.error_to_console && dup2(console, kStandardError) < 0) _exit(121);
  close(console);
  if (setup.file_size_limit != RLIM_INFINITY) {
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Lowers the soft limit alone. A write past it raises SIGXFSZ, or fails with EFBIG where that
    // signal is ignored; the console file is bound by it too.
    limit.rlim_cur = setup.file_size_limit;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
  }
  std::vector<const char*> argv = {"tridicka", setup.source.c_str()};
  for (const std::string& output : setup.outputs) argv.push_back(output.c_str());
  argv.push_back(nullptr);
  auto* platform = new PosixPlatform(setup.write_behind);  // lives until the process ends
  auto* recorder = new Recorder(*platform, *record, setup);
  // The count leaves out the closing null: with the two default outputs argv holds five pointers
  // and the count is 4.
  RunTridicka(*recorder, CommandLine(static_cast<int>(argv.size()) - 1, argv.data()));
  _exit(123);  // not reached: the run ends by Exit
}

Outcome Finish(pid_t child, const RunSetup& setup, const Record& record, bool read_files) {
  Outcome outcome;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return outcome;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  // Copied after the wait, when the child can no longer write to it, so the outcome stays valid
  // once the shared memory is unmapped.
  outcome.record = record;
  if (!read_files) return outcome;
  outcome.console = Slurp(setup.console);
  std::vector<std::string> names = setup.outputs;
  names.emplace_back("NOVINKY.TXT");
  for (const std::string& name : names) {
    const fs::path path = setup.folder / name;
    // An absent file is kept apart from an empty one, since a run that creates an empty output
    // differs from one that creates none.
    outcome.files[name] = fs::exists(path) ? std::optional<std::string>(Slurp(path)) : std::nullopt;
  }
  return outcome;
}

// A run that could not be started gives the default outcome, exit code -1 with signal 0, which no
// finished child produces.
Outcome RunOnce(const RunSetup& setup) {
  SharedRecord record;
  if (record.get() == nullptr) return {};
  const pid_t child = StartRun(setup, record.get());
  if (child < 0) return {};
  return Finish(child, setup, *record.get());
}

// The inputs stay, so the folder can serve another run. Files that are not there are no error.
void ClearOutputs(const RunSetup& setup) {
  std::error_code error;
  for (const std::string& name : setup.outputs) fs::remove(setup.folder / name, error);
  fs::remove(setup.folder / "NOVINKY.TXT", error);
  fs::remove(setup.console, error);
}

// The byte counts in the records are not compared, so runs that differ only in how much was
// reported taken still pass as alike.
bool SameRun(const Outcome& a, const Outcome& b) {
  return a.exit_code == b.exit_code && a.signal == b.signal && a.console == b.console && a.Failure() == b.Failure() &&
         a.files == b.files;
}

void ExpectSameRun(const Outcome& direct, const Outcome& behind) {
  EXPECT_EQ(behind.exit_code, direct.exit_code);
  EXPECT_EQ(behind.signal, direct.signal);
  EXPECT_EQ(behind.console, direct.console);
  EXPECT_EQ(behind.Failure(), direct.Failure());
  for (const auto& [name, bytes] : direct.files) {
    const auto other = behind.files.find(name);
    ASSERT_NE(other, behind.files.end()) << name;
    EXPECT_EQ(other->second.has_value(), bytes.has_value()) << name << " exists in one run only";
    if (bytes && other->second) {
      EXPECT_EQ(other->second->size(), bytes->size()) << name;
      // Compared as a plain truth, because EXPECT_EQ would print both files in full on a
      // difference.
      EXPECT_TRUE(*other->second == *bytes) << name << ": the bytes differ";
    }
  }
}

// A child can be waited for once, so use either this or Finish for it. When the wait fails, the
// ending keeps -1 and 0.
Ending Wait(pid_t child) {
  int status = 0;
  Ending ending;
  if (waitpid(child, &status, 0) != child) return ending;
  if (WIFEXITED(status)) ending.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  return ending;
}

}  // namespace tridicka
