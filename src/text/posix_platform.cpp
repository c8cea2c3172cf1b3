#include "text/posix_platform.h"

#include <dirent.h>  // getdents64: a folder read without allocation
#include <fcntl.h>
#include <limits.h>  // NOLINT(modernize-deprecated-headers): PATH_MAX is POSIX's
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX's
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "text/text_file.h"

namespace tridicka {
namespace {

// A 32-bit host's C library keeps 32-bit sizes and times unless the build asks
// for more (_FILE_OFFSET_BITS=64, _TIME_BITS=64): a listing of 2 GiB would then
// fail to open and today's date would wrap in 2038.
static_assert(sizeof(off_t) >= 8, "a 64-bit off_t: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(std::time_t) >= 8, "a 64-bit time_t: build with -D_TIME_BITS=64");

volatile sig_atomic_t g_interrupted = 0;
// SIGTERM or SIGHUP, once one has come: Exit ends the process by it.
volatile sig_atomic_t g_ending_signal = 0;

extern "C" void OnSignal(int signal) {
  if (signal != SIGINT) g_ending_signal = signal;
  g_interrupted = 1;
}

// The signals that end the run at its next check, and those that would end the
// process where a write error is what the run needs. The dispositions found
// are kept while any PosixPlatform lives, and restored after the last.
constexpr int kRunSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};
struct sigaction g_found[std::size(kRunSignals) + std::size(kIgnoredSignals)];
int g_platforms = 0;

void TakeOverSignals() {
  if (g_platforms++ > 0) return;
  std::size_t i = 0;
  for (const int signal : kRunSignals) {
    struct sigaction& found = g_found[i++];
    sigaction(signal, nullptr, &found);
    // A run started with a signal ignored (a background job, nohup) keeps it ignored.
    if (found.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;  // no SA_RESTART: a blocked call returns EINTR
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  for (const int signal : kIgnoredSignals) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &g_found[i++]);
  }
}

// Descriptors 0, 1 and 2 as the process found them: true where closed.
bool g_standard_closed[3] = {};

// Takes every closed standard descriptor, lowest first, so that each open
// below lands on its number, before the run opens anything that could.
void TakeClosedStandardStreams() {
  static bool taken = false;
  if (taken) return;
  taken = true;
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held < 0) held = open("/", O_RDONLY);  // any file holds the number
    if (held < 0) continue;
    if (held != fd) {
      dup2(held, fd);
      close(held);
    }
    g_standard_closed[fd] = true;
  }
}

bool ClosedAtStart(int fd) { return fd >= 0 && fd < 3 && g_standard_closed[fd]; }

void GiveSignalsBack() {
  if (--g_platforms > 0) return;
  std::size_t i = 0;
  for (const int signal : kRunSignals) sigaction(signal, &g_found[i++], nullptr);
  for (const int signal : kIgnoredSignals) sigaction(signal, &g_found[i++], nullptr);
}

// The text file's fetches are served whole by a fixed-size move.
constexpr std::size_t kTextFetch = kTextBufferSize;
static_assert(PosixPlatform::kWriteBlock % kTextFetch == 0 && PosixPlatform::kWindow % kTextFetch == 0,
              "whole text-file blocks fill a write-behind block and a window");

// Whether the file system of `fd` keeps space reserved with fallocate for the
// writes that follow. Copy-on-write and network file systems may need new
// space for every write, so a reservation there promises nothing.
bool KeepsReservations(int fd) {
#if defined(__linux__)
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<std::uint64_t>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
#else
  static_cast<void>(fd);
  return false;
#endif
}

// A failure that a reservation held for another file may have caused.
bool IsSpaceError(int host_error) { return host_error == ENOSPC || host_error == EDQUOT; }

// How many symbolic links the host follows in one name before it gives up
// with ELOOP (Linux's limit where the host does not say).
#if defined(SYMLOOP_MAX)
constexpr int kLinkLimit = SYMLOOP_MAX;
#else
constexpr int kLinkLimit = 40;
#endif

// Names are used whole; the host needs them NUL-terminated.
bool ToPath(std::string_view name, char (&path)[PATH_MAX]) {
  if (name.size() >= sizeof path) return false;
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  return true;
}

// Puts the folder part of `path` into `folder` ("." for a bare name) and
// returns the last name.
const char* SplitPath(const char* path, char (&folder)[PATH_MAX]) {
  const char* slash = std::strrchr(path, '/');
  folder[0] = '.';
  folder[1] = '\0';
  if (slash == nullptr) return path;
  const std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(folder, path, n);
  folder[n] = '\0';
  return slash + 1;
}

// Whether the directory that would hold `path` is missing.
bool ParentMissing(const char* path) {
  if (std::strchr(path, '/') == nullptr) return false;
  static char parent[PATH_MAX];
  SplitPath(path, parent);
  struct stat info;
  return stat(parent, &info) != 0 || !S_ISDIR(info.st_mode);
}

ErrorNumber OpenError(const char* path) {
  const int error = errno;
  return DosErrorFromErrno(error, error == ENOENT && ParentMissing(path));
}

}  // namespace

ErrorNumber DosErrorFromErrno(int host_error, bool directory_missing) {
  switch (host_error) {
    case 0:
      return 0;
    case ENOENT:
      return directory_missing ? dos::kPathNotFound : dos::kFileNotFound;
    case ENOTDIR:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return dos::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos::kDiskFull;
    case EIO:
      return dos::kGeneralFailure;
    case ENXIO:
    case ENODEV:
      return dos::kDriveNotReady;
    default:
      return static_cast<ErrorNumber>(host_error);
  }
}

PosixPlatform::PosixPlatform(WriteBehind write_behind) : behind_on_(write_behind == WriteBehind::kOn) {
  TakeClosedStandardStreams();
  TakeOverSignals();
}

PosixPlatform::~PosixPlatform() {
  WriteOutAll();
  if (folder_ >= 0) close(folder_);
  GiveSignalsBack();
}

// --- Reading ------------------------------------------------------------------

PosixPlatform::ReadAhead* PosixPlatform::ReadSlotOf(int fd) {
  if (last_read_->fd == fd) return last_read_;
  for (ReadAhead& slot : read_ahead_) {
    if (slot.fd == fd) return last_read_ = &slot;
  }
  return nullptr;
}

// Any other fetch: refills the read-ahead when it is used up, or reads
// straight into the buffer for a file that has no read-ahead.
[[gnu::noinline]] ErrorNumber PosixPlatform::ReadThroughSlot(int fd, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  if (ClosedAtStart(fd)) return DosErrorFromErrno(EBADF, false);
  ReadAhead* slot = ReadSlotOf(fd);
  char* into = slot != nullptr ? slot->data : buffer;
  const std::size_t want = slot != nullptr ? kReadAheadSize : size;
  if (slot == nullptr || slot->pos == slot->end) {
    ssize_t n;
    do n = read(fd, into, want);
    while (n < 0 && errno == EINTR && g_interrupted == 0);
    if (n < 0) return DosErrorFromErrno(errno, false);
    if (slot == nullptr) {
      *got = static_cast<std::size_t>(n);
      return 0;
    }
    slot->pos = 0;
    slot->end = static_cast<std::size_t>(n);
  }
  const std::size_t n = slot->end - slot->pos < size ? slot->end - slot->pos : size;
  std::memcpy(buffer, slot->data + slot->pos, n);
  slot->pos += n;
  *got = n;
  return 0;
}

ErrorNumber PosixPlatform::Open(std::string_view name, Handle* handle) {
  static char path[PATH_MAX];
  if (!ToPath(name, path)) return DosErrorFromErrno(ENAMETOOLONG, false);
  int fd;
  do fd = open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR && g_interrupted == 0);
  if (fd < 0) return OpenError(path);
  struct stat info;
  if (fstat(fd, &info) == 0) {
    // Linux opens a directory and fails only at the first read; refuse it here.
    if (S_ISDIR(info.st_mode)) {
      close(fd);
      return dos::kAccessDenied;
    }
    // A file being written is read with every byte reported taken.
    for (Behind& file : behind_) {
      if (file.fd >= 0 && file.device == static_cast<std::uint64_t>(info.st_dev) &&
          file.inode == static_cast<std::uint64_t>(info.st_ino)) {
        if (const ErrorNumber error = WriteOut(file)) {
          close(fd);
          return error;
        }
      }
    }
  }
  for (ReadAhead& slot : read_ahead_) {
    if (slot.fd < 0) {
      slot.fd = fd;
      slot.pos = slot.end = 0;
      break;
    }
  }
  *handle = fd;
  return 0;
}

ErrorNumber PosixPlatform::Read(Handle handle, char* buffer, std::size_t size, std::size_t* got) {
  // The common fetch: a full text-file buffer from the read-ahead of the file
  // read last, copied by a fixed-size move.
  static_assert(kReadAheadSize % kTextFetch == 0, "whole fetches fill the read-ahead");
  ReadAhead* slot = last_read_;
  if (slot->fd == handle && size == kTextFetch && slot->end - slot->pos >= kTextFetch) {
    std::memcpy(buffer, slot->data + slot->pos, kTextFetch);
    slot->pos += kTextFetch;
    *got = kTextFetch;
    return 0;
  }
  return ReadThroughSlot(handle, buffer, size, got);
}

ErrorNumber PosixPlatform::Lend(Handle handle, const char** bytes, std::size_t* got) {
  *got = 0;
  ReadAhead* slot = ReadSlotOf(handle);
  if (slot == nullptr) {
    slot = &spare_;
    for (ReadAhead& free : read_ahead_) {
      if (free.fd < 0) {
        slot = last_read_ = &free;
        break;
      }
    }
    if (slot->fd != handle) {
      slot->fd = handle;
      slot->pos = slot->end = 0;
    }
  }
  if (slot->pos == slot->end) {
    ssize_t n;
    do n = read(handle, slot->data, kReadAheadSize);
    while (n < 0 && errno == EINTR && g_interrupted == 0);
    if (n < 0) return DosErrorFromErrno(errno, false);
    slot->pos = 0;
    slot->end = static_cast<std::size_t>(n);
  }
  *bytes = slot->data + slot->pos;
  *got = slot->end - slot->pos;
  slot->pos = slot->end;
  return 0;
}

// --- Writing ------------------------------------------------------------------

namespace {

int OpenForCreate(const char* path) {
  int fd;
  do fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR && g_interrupted == 0);
  return fd;
}

}  // namespace

// Opened without O_TRUNC: what the name leads to is known only once it is
// open (a /dev/fd/N name, a link changed since the guard), and it is cut only
// when it is no file the run protects.
ErrorNumber PosixPlatform::Create(std::string_view name, Handle* handle) {
  static char path[PATH_MAX];
  if (!ToPath(name, path)) return DosErrorFromErrno(ENAMETOOLONG, false);
  int fd = OpenForCreate(path);
  // A new directory entry may need the space a reservation holds.
  if (fd < 0 && IsSpaceError(errno) && HoldsReservation()) {
    if (const ErrorNumber error = FallBack()) return error;
    fd = OpenForCreate(path);
  }
  if (fd < 0) return DosErrorFromErrno(errno, errno == ENOENT);
  struct stat info;
  ErrorNumber error = 0;
  if (fstat(fd, &info) != 0) {
    error = DosErrorFromErrno(errno, false);
  } else if (std::any_of(protected_, protected_ + protected_count_, [&info](const Protected& file) {
               return file.device == static_cast<std::uint64_t>(info.st_dev) &&
                      file.inode == static_cast<std::uint64_t>(info.st_ino);
             })) {
    error = kProtectedFile;
  } else if (S_ISREG(info.st_mode)) {
    // What O_TRUNC would do: only an ordinary file is cut.
    int cut;
    do cut = ftruncate(fd, 0);
    while (cut != 0 && errno == EINTR);
    if (cut != 0) error = DosErrorFromErrno(errno, false);
  }
  if (error == 0) error = Adopt(fd);
  if (error != 0) {
    close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

ErrorNumber PosixPlatform::Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) {
  // The common handover: a text-file block that fits in the window and the
  // block of the file written last.
  Behind* file = last_behind_;
  if (file->fd == handle && size <= kWriteBlock - file->count &&
      file->at + static_cast<std::int64_t>(file->count + size) <= file->window_end) {
    if (size == kTextBufferSize) {
      std::memcpy(file->data + file->count, buffer, kTextBufferSize);
    } else {
      std::memcpy(file->data + file->count, buffer, size);
    }
    file->count += size;
    *taken = size;
    return file->count == kWriteBlock ? WriteFull(*file) : 0;
  }
  return WriteHeld(handle, buffer, size, taken);
}

// Any other handover: to a file without a write-behind, or one that needs a
// block written out or a new window first.
[[gnu::noinline]] ErrorNumber PosixPlatform::WriteHeld(Handle handle, const char* buffer, std::size_t size,
                                                       std::size_t* taken) {
  *taken = 0;
  Behind* file = nullptr;
  if (const ErrorNumber error = BehindOf(handle, &file)) return error;
  if (file == nullptr) return WriteDirect(handle, buffer, size, taken);
  last_behind_ = file;
  const auto fits = [&] {
    return size <= kWriteBlock - file->count &&
           file->at + static_cast<std::int64_t>(file->count + size) <= file->window_end;
  };
  if (!fits()) {
    if (const ErrorNumber error = WriteOut(*file)) {
      FallBack();
      return error;
    }
    // An empty block: the handover fits unless the window is used up (or it
    // is larger than a block, which only a direct write takes).
    if (!fits() && (size > kWriteBlock || !Reserve(*file))) {
      if (const ErrorNumber error = FallBack()) return error;
      return WriteDirect(handle, buffer, size, taken);
    }
  }
  std::memcpy(file->data + file->count, buffer, size);
  file->count += size;
  *taken = size;
  return file->count == kWriteBlock ? WriteFull(*file) : 0;
}

ErrorNumber PosixPlatform::WriteFull(Behind& file) {
  const ErrorNumber error = WriteOut(file);
  if (error != 0) FallBack();
  return error;
}

ErrorNumber PosixPlatform::WriteDirect(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) {
  *taken = 0;
  if (ClosedAtStart(handle)) return DosErrorFromErrno(EBADF, false);
  // Standard error may write the file that standard output holds (2>&1):
  // what was handed over before goes first.
  if (handle == kStandardError) {
    if (const ErrorNumber error = WriteOutSameFile(handle)) return error;
  }
  while (*taken < size) {
    // After a signal of the run, standard error is no reason to wait: a
    // write blocked on a pipe nobody reads returns, and none follows.
    if (handle == kStandardError && g_interrupted != 0) return DosErrorFromErrno(EINTR, false);
    const ssize_t n = write(handle, buffer + *taken, size - *taken);
    if (n < 0) {
      if (errno == EINTR && g_interrupted == 0) continue;
      // The room may be held by a reservation for another file: give it back
      // and try once more, as direct writes would have had that room.
      if (IsSpaceError(errno) && HoldsReservation()) {
        if (const ErrorNumber error = FallBack()) return error;
        continue;
      }
      return DosErrorFromErrno(errno, false);
    }
    if (n == 0) break;
    *taken += static_cast<std::size_t>(n);
  }
  return 0;
}

ErrorNumber PosixPlatform::Close(Handle handle) {
  if (ReadAhead* slot = ReadSlotOf(handle)) slot->fd = -1;
  if (spare_.fd == handle) spare_.fd = -1;
  ErrorNumber error = 0;
  for (Behind& file : behind_) {
    if (file.fd != handle) continue;
    error = WriteOut(file);
    GiveBack(file);
    Release(file);
    if (error != 0) FallBack();
  }
  if (close(handle) != 0 && errno != EINTR && error == 0) error = DosErrorFromErrno(errno, false);
  return error;
}

// The write-behind of `handle`, if it has one. Standard output, which nothing
// creates, is adopted at its first handover.
ErrorNumber PosixPlatform::BehindOf(Handle handle, Behind** behind) {
  *behind = nullptr;
  if (handle == kStandardOutput && !output_seen_) {
    output_seen_ = true;
    if (const ErrorNumber error = Adopt(kStandardOutput)) return error;
  }
  for (Behind& file : behind_) {
    if (file.fd == handle) *behind = &file;
  }
  return 0;
}

// Gives `fd` a write-behind when it is an ordinary file whose file system
// keeps reservations. Devices, pipes, FIFOs and sockets are written directly;
// an ordinary file on any other file system switches the run to direct writes.
ErrorNumber PosixPlatform::Adopt(int fd) {
  if (!behind_on_) return 0;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  if (!KeepsReservations(fd)) return FallBack();
  for (Behind& file : behind_) {
    if (file.fd >= 0) continue;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return 0;
    file.fd = fd;
    file.append = (flags & O_APPEND) != 0;
    file.device = static_cast<std::uint64_t>(info.st_dev);
    file.inode = static_cast<std::uint64_t>(info.st_ino);
    file.at = file.window_end = file.reserved_end = 0;
    file.count = 0;
    return 0;
  }
  return 0;  // no slot left: written directly, and a space error there gives reservations back
}

// Reserves the window that the next handovers land in: from where the host
// will write the next byte, kWindow bytes. False when the file system refuses
// it or the file would pass the file size limit.
bool PosixPlatform::Reserve(Behind& file) {
  file.window_end = 0;
  off_t at;
  if (file.append) {
    struct stat info;
    if (fstat(file.fd, &info) != 0) return false;
    at = info.st_size;
  } else {
    at = lseek(file.fd, 0, SEEK_CUR);
    if (at < 0) return false;
  }
  const std::int64_t end = static_cast<std::int64_t>(at) + kWindow;
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  if (limit.rlim_cur != RLIM_INFINITY && static_cast<std::uint64_t>(end) > limit.rlim_cur) return false;
  // Recorded first: a refused reservation may still have taken part of it.
  if (end > file.reserved_end) file.reserved_end = end;
#if defined(__linux__)
  int result;
  do result = fallocate(file.fd, FALLOC_FL_KEEP_SIZE, at, kWindow);
  while (result != 0 && errno == EINTR);
  if (result != 0) return false;
  file.at = static_cast<std::int64_t>(at);
  file.window_end = end;
  return true;
#else
  return false;
#endif
}

// Writes what the block holds where the host's offset stands, and empties it.
ErrorNumber PosixPlatform::WriteOut(Behind& file) {
  std::size_t done = 0;
  ErrorNumber error = 0;
  while (done < file.count) {
    // Reported taken already: written out even after an interrupt.
    const ssize_t n = write(file.fd, file.data + done, file.count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? DosErrorFromErrno(errno, false) : dos::kDiskFull;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  file.at += static_cast<std::int64_t>(done);
  file.count = 0;
  return error;
}

// Frees what was reserved past the file's end: a hole punched where the file
// system frees that way, and the file cut to its own length for those (ext4)
// that free blocks past the end only so.
void PosixPlatform::GiveBack(Behind& file) {
  if (file.reserved_end == 0) return;
  struct stat info;
  if (fstat(file.fd, &info) == 0 && file.reserved_end > info.st_size) {
#if defined(__linux__)
    fallocate(file.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, info.st_size, file.reserved_end - info.st_size);
#endif
    // Best effort: room left reserved past the end is wasted, nothing is lost.
    const int cut = ftruncate(file.fd, info.st_size);
    static_cast<void>(cut);
  }
  file.reserved_end = 0;
}

void PosixPlatform::Release(Behind& file) {
  if (last_behind_ == &file) last_behind_ = &behind_[0];
  file.fd = -1;
  file.count = 0;
  file.at = file.window_end = file.reserved_end = 0;
}

bool PosixPlatform::HoldsReservation() const {
  return std::ranges::any_of(behind_, [](const Behind& file) { return file.fd >= 0 && file.reserved_end > 0; });
}

// From here on every handle is written directly, with every file holding the
// bytes handed over so far and no reservation beyond them.
ErrorNumber PosixPlatform::FallBack() {
  behind_on_ = false;
  ErrorNumber first = 0;
  for (Behind& file : behind_) {
    if (file.fd < 0) continue;
    const ErrorNumber error = WriteOut(file);
    if (first == 0) first = error;
    GiveBack(file);
    Release(file);
  }
  return first;
}

// Writes out the block of any write-behind on the file `fd` writes, and drops
// its window: the host's offset moves past it with the write that follows.
ErrorNumber PosixPlatform::WriteOutSameFile(int fd) {
  struct stat info;
  const bool any = std::ranges::any_of(behind_, [](const Behind& file) { return file.fd >= 0; });
  if (!any || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  for (Behind& file : behind_) {
    if (file.fd < 0 || file.device != static_cast<std::uint64_t>(info.st_dev) ||
        file.inode != static_cast<std::uint64_t>(info.st_ino)) {
      continue;
    }
    if (const ErrorNumber error = WriteOut(file)) {
      FallBack();
      return error;
    }
    file.window_end = 0;
  }
  return 0;
}

void PosixPlatform::WriteOutAll() {
  for (Behind& file : behind_) {
    if (file.fd < 0) continue;
    WriteOut(file);
    GiveBack(file);
    Release(file);
  }
}

// --- The rest ----------------------------------------------------------------

bool PosixPlatform::IsDevice(Handle handle) {
  struct stat info;
  return !ClosedAtStart(handle) && fstat(handle, &info) == 0 && S_ISCHR(info.st_mode);
}

bool PosixPlatform::IsRegularFile(Handle handle) {
  struct stat info;
  return !ClosedAtStart(handle) && fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// Failures to tell a name that its creation is sure to meet as well, and to
// report by its own number: a name or a part of it too long, a loop of links
// (or a chain longer than the host follows), a folder that cannot be searched.
bool CreateMeetsIt(int host_error) { return host_error == ENAMETOOLONG || host_error == ELOOP || host_error == EACCES; }

// The folder (where it can be told) and the last name of `path`, whose
// creation is sure to fail: two such names that share both are one.
Identity CreateFails(const char* path, FileIdentity* identity) {
  *identity = FileIdentity{};
  static char folder[PATH_MAX];
  const char* leaf = SplitPath(path, folder);
  std::memcpy(identity->leaf, leaf, std::min(std::strlen(leaf), sizeof identity->leaf - 1));
  struct stat info;
  if (stat(folder, &info) == 0 && S_ISDIR(info.st_mode)) {
    identity->device = static_cast<std::uint64_t>(info.st_dev);
    identity->inode = static_cast<std::uint64_t>(info.st_ino);
  }
  return Identity::kCreateFails;
}

}  // namespace

Identity PosixPlatform::Identify(std::string_view name, FileIdentity* identity) {
  *identity = FileIdentity{};
  // Static: the run must work on a small stack.
  static char path[PATH_MAX];
  static char target[PATH_MAX];
  static char folder[PATH_MAX];
  if (!ToPath(name, path)) return Identity::kCreateFails;  // too long for the host, so for its creation too
  // A dangling link names the file it would create: follow the chain as far
  // as the host follows links, and give up where the host would.
  for (int links = 0;; ++links) {
    struct stat info;
    if (stat(path, &info) == 0) {
      identity->device = static_cast<std::uint64_t>(info.st_dev);
      identity->inode = static_cast<std::uint64_t>(info.st_ino);
      return Identity::kKnown;
    }
    if (errno == ENOTDIR) return Identity::kNoFolder;
    if (CreateMeetsIt(errno)) return CreateFails(path, identity);
    if (errno != ENOENT) return Identity::kUnresolved;
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n < 0) {
      // Nothing of that name: a file to be created, unless its folder is missing.
      if (errno == ENOENT) {
        if (ParentMissing(path)) return Identity::kNoFolder;
        break;
      }
      return CreateMeetsIt(errno) ? CreateFails(path, identity) : Identity::kUnresolved;
    }
    if (links == kLinkLimit) return CreateFails(path, identity);  // the host gives ELOOP here
    target[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    const std::size_t kept = target[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (kept + static_cast<std::size_t>(n) >= sizeof path) return Identity::kUnresolved;
    std::memmove(path + kept, target, static_cast<std::size_t>(n) + 1);
  }
  // Not there yet: the folder that would hold it, and its name in that folder.
  const char* leaf = SplitPath(path, folder);
  const std::size_t leaf_length = std::strlen(leaf);
  if (leaf_length == 0) return Identity::kUnresolved;
  if (leaf_length >= sizeof identity->leaf) return CreateFails(path, identity);  // longer than a name may be
  struct stat info;
  if (stat(folder, &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Identity::kNoFolder;
    return CreateMeetsIt(errno) ? CreateFails(path, identity) : Identity::kUnresolved;
  }
  if (!S_ISDIR(info.st_mode)) return Identity::kNoFolder;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->inode = static_cast<std::uint64_t>(info.st_ino);
  std::memcpy(identity->leaf, leaf, leaf_length + 1);
  return Identity::kKnown;
}

namespace {

bool IdentifyStandardStream(int fd, FileIdentity* identity) {
  *identity = FileIdentity{};
  struct stat info;
  if (ClosedAtStart(fd) || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

}  // namespace

bool PosixPlatform::IdentifyStandardOutput(FileIdentity* identity) {
  return IdentifyStandardStream(kStandardOutput, identity);
}

bool PosixPlatform::IdentifyStandardError(FileIdentity* identity) {
  return IdentifyStandardStream(kStandardError, identity);
}

void PosixPlatform::Protect(const FileIdentity& identity) {
  if (!identity.Exists() || protected_count_ == kProtectedSlots) return;
  protected_[protected_count_++] = {identity.device, identity.inode};
}

bool PosixPlatform::Stamp(Handle handle, FileStamp* stamp) {
  *stamp = FileStamp{};
  struct stat info;
  if (ClosedAtStart(handle) || fstat(handle, &info) != 0) return false;
  stamp->device = static_cast<std::uint64_t>(info.st_dev);
  stamp->inode = static_cast<std::uint64_t>(info.st_ino);
  stamp->size = static_cast<std::uint64_t>(info.st_size);
  stamp->modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  stamp->modified_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return true;
}

Date PosixPlatform::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  return {static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
          static_cast<std::uint16_t>(local.tm_mday), static_cast<std::uint16_t>(local.tm_wday)};
}

const volatile std::sig_atomic_t& PosixPlatform::InterruptFlag() { return g_interrupted; }

bool PosixPlatform::ErrorSharesOutput() {
  struct stat output;
  struct stat error;
  return fstat(kStandardOutput, &output) == 0 && fstat(kStandardError, &error) == 0 && output.st_dev == error.st_dev &&
         output.st_ino == error.st_ino;
}

bool PosixPlatform::ListFolder(std::string_view name, FolderListing& listing) {
  static_assert(sizeof listing.folder >= PATH_MAX && sizeof folder_path_ >= PATH_MAX);
  if (listing.listed == 0) {
    if (folder_ >= 0) close(folder_);
    folder_ = -1;
    entries_at_ = entries_end_ = 0;
    listing.folder[0] = '\0';
    char(&path)[PATH_MAX] = folder_path_;
    if (!ToPath(name, path)) return false;
    char* const slash = std::strrchr(path, '/');
    if (slash == nullptr) {
      path[0] = '.';
      path[1] = '\0';
    } else {
      slash[slash == path ? 1 : 0] = '\0';
    }
    // Absolute without realpath, which takes kilobytes of the small stack.
    if (path[0] == '/') {
      std::memcpy(listing.folder, path, std::strlen(path) + 1);
    } else if (getcwd(listing.folder, sizeof listing.folder) != nullptr && std::strcmp(path, ".") != 0) {
      const std::size_t have = std::strlen(listing.folder);
      const std::size_t more = std::strlen(path);
      if (have + 1 + more < sizeof listing.folder) {
        listing.folder[have] = '/';
        std::memcpy(listing.folder + have + 1, path, more + 1);
      }
    }
    folder_ = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (folder_ < 0) return false;
  for (;;) {
    if (entries_at_ == entries_end_) {
      // The folder's entries read into a block of our own: no allocation.
#if defined(__linux__)
      const ssize_t n = getdents64(folder_, folder_entries_, sizeof folder_entries_);
#else
      const ssize_t n = -1;
#endif
      if (n <= 0) {
        close(folder_);
        folder_ = -1;
        return false;
      }
      entries_at_ = 0;
      entries_end_ = static_cast<std::size_t>(n);
    }
#if defined(__linux__)
    const auto* entry = reinterpret_cast<const dirent64*>(folder_entries_ + entries_at_);
    entries_at_ += entry->d_reclen;
    const char* const found = entry->d_name;
    if (std::strcmp(found, ".") == 0 || std::strcmp(found, "..") == 0) continue;
    const std::size_t length = strnlen(found, sizeof listing.name - 1);
    std::memcpy(listing.name, found, length);
    listing.name[length] = '\0';
    ++listing.listed;
    return true;
#endif
  }
}

void PosixPlatform::WriteIfReady(Handle handle, const char* bytes, std::size_t size) {
  static_assert(PIPE_BUF >= kAtomicWrite);
  if (size >= kAtomicWrite) return;
  if (handle == kStandardError && WriteOutSameFile(handle) != 0) return;
  struct pollfd stream = {handle, POLLOUT, 0};
  if (poll(&stream, 1, 0) != 1 || (stream.revents & POLLOUT) == 0) return;
  const ssize_t written = write(handle, bytes, size);
  static_cast<void>(written);  // lost when it fails: nothing is left to tell
}

void PosixPlatform::Exit(int code) {
  WriteOutAll();
  // Ended by SIGTERM or SIGHUP: the parent sees that signal, as it would
  // without the handler.
  if (const int signal = g_ending_signal; signal != 0) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
  }
  _exit(code);
}

}  // namespace tridicka
