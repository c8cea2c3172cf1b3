#include "platform/posix_platform.h"

#include <fcntl.h>
#include <limits.h>  // NOLINT(modernize-deprecated-headers): PATH_MAX is POSIX's
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/linux_calls.h"
#include "platform/posix_errors.h"
#include "platform/posix_signals.h"

namespace tridicka {
namespace {

// A 32-bit host's C library keeps 32-bit sizes and times unless the build asks
// for more (_FILE_OFFSET_BITS=64, _TIME_BITS=64): a listing of 2 GiB would then
// fail to open and today's date would wrap in 2038.
static_assert(sizeof(off_t) >= 8, "a 64-bit off_t: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(std::time_t) >= 8, "a 64-bit time_t: build with -D_TIME_BITS=64");

// Descriptors 0, 1 and 2 as the process found them: true where closed. The
// process's, like its signals: a later platform finds them open on /dev/null.
struct StandardStreams {
  bool taken = false;
  bool closed[3] = {};
};
constinit StandardStreams g_streams;

// Takes every closed standard descriptor, lowest first, so that each open
// below lands on its number, before the run opens anything that could.
void TakeClosedStandardStreams() {
  if (g_streams.taken) return;
  g_streams.taken = true;
  for (int fd = 0; fd < 3; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (held < 0) held = open("/", O_RDONLY);  // any file holds the number
    if (held < 0) continue;
    if (held != fd) {
      dup2(held, fd);
      close(held);
    }
    g_streams.closed[fd] = true;
  }
}

bool ClosedAtStart(int fd) { return fd >= 0 && fd < 3 && g_streams.closed[fd]; }

bool Interrupted() { return InterruptFlag() != 0; }

int OpenForCreate(const char* path) {
  int fd;
  do fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR && !Interrupted());
  return fd;
}

// Locks an output for the run: an open file description's lock where the
// host has one (dropped with the last descriptor, however the process ends;
// honoured over NFS), never waiting. Only a lock that another run holds
// refuses the output; any other failure (no lock service, a file system
// without locks) leaves it unlocked, as before there were locks.
ErrorNumber LockForTheRun(int fd) {
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(kLockedByte);
  lock.l_len = 1;
#if defined(F_OFD_SETLK)
  constexpr int kSetLock = F_OFD_SETLK;
#else
  constexpr int kSetLock = F_SETLK;
#endif
  int locked;
  do locked = fcntl(fd, kSetLock, &lock);
  while (locked != 0 && errno == EINTR && !Interrupted());
  return locked != 0 && (errno == EAGAIN || errno == EACCES) ? kOutputLocked : 0;
}

bool IdentifyStandardStream(int fd, FileIdentity* identity) {
  *identity = FileIdentity{};
  struct stat info;
  if (ClosedAtStart(fd) || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

}  // namespace

PosixPlatform::PosixPlatform(WriteBehind write_behind) : write_behind_(write_behind == WriteBehind::kOn) {
  TakeClosedStandardStreams();
  TakeOverSignals();
}

PosixPlatform::~PosixPlatform() {
  write_behind_.WriteOutAll();
  if (folder_ >= 0) close(folder_);
  GiveSignalsBack();
}

// --- Reading ------------------------------------------------------------------

// One host read, retried after a signal that is not the run's.
ErrorNumber PosixPlatform::ReadHost(int fd, char* into, std::size_t want, std::size_t* got) {
  ssize_t n;
  do n = read(fd, into, want);
  while (n < 0 && errno == EINTR && !Interrupted());
  if (n < 0) return DosErrorFromErrno(errno, false);
  *got = static_cast<std::size_t>(n);
  return 0;
}

ErrorNumber PosixPlatform::Open(std::string_view name, Handle* handle) {
  opened_ = -1;
  if (!ToPath(name, path_)) return DosErrorFromErrno(ENAMETOOLONG, false);
  // A name that is no link opens at once, and no link can be put in its
  // place after a look; a link is looked at first, and one planted by
  // another user refused as the kernel's own rule refuses it.
  int fd;
  do fd = open(path_, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  while (fd < 0 && errno == EINTR && !Interrupted());
  if (fd < 0 && errno == ELOOP) {
    if (identity_.PlantedLink(name)) return dos::kAccessDenied;
    do fd = open(path_, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR && !Interrupted());
  }
  if (fd < 0) {
    const int error = errno;
    return DosErrorFromErrno(error, error == ENOENT && identity_.ParentMissing(path_));
  }
  struct stat info;
  if (fstat(fd, &info) == 0) {
    // Linux opens a directory and fails only at the first read; refuse it here.
    if (S_ISDIR(info.st_mode)) {
      close(fd);
      return dos::kAccessDenied;
    }
    // A file being written is read with every byte reported taken.
    if (const ErrorNumber error = write_behind_.WriteOutFile(static_cast<std::uint64_t>(info.st_dev),
                                                             static_cast<std::uint64_t>(info.st_ino))) {
      close(fd);
      return error;
    }
    opened_ = fd;
    opened_stamp_ = StampOfStatus(info);
  }
  read_ahead_.Attach(fd);
  *handle = fd;
  return 0;
}

ErrorNumber PosixPlatform::Lend(Handle handle, const char** bytes, std::size_t* got) {
  opened_ = -1;
  return read_ahead_.Lend(handle, bytes, got, [this, handle](char* into, std::size_t want, std::size_t* n) {
    return ReadHost(handle, into, want, n);
  });
}

// --- Writing ------------------------------------------------------------------

// Opened without O_TRUNC: what the name leads to is known only once it is
// open (a /dev/fd/N name, a link changed since the guard), and it is cut only
// when it is no file the run protects.
ErrorNumber PosixPlatform::Create(std::string_view name, Handle* handle) {
  opened_ = -1;
  if (!ToPath(name, path_)) return DosErrorFromErrno(ENAMETOOLONG, false);
  if (identity_.PlantedLink(name)) return kProtectedFile;  // planted since the guard
  int fd = OpenForCreate(path_);
  // A new directory entry may need the space a reservation holds.
  if (ErrorNumber error = 0; fd < 0 && write_behind_.GiveRoomBack(errno, &error)) {
    if (error != 0) return error;
    fd = OpenForCreate(path_);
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
  } else if (S_ISREG(info.st_mode) && (error = LockForTheRun(fd)) == 0) {
    // What O_TRUNC would do: only an ordinary file is cut.
    int cut;
    do cut = ftruncate(fd, 0);
    while (cut != 0 && errno == EINTR);
    if (cut != 0) error = DosErrorFromErrno(errno, false);
  }
  if (error == 0) error = write_behind_.Adopt(fd);
  if (error != 0) {
    close(fd);
    return error;
  }
  *handle = fd;
  return 0;
}

ErrorNumber PosixPlatform::Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) {
  opened_ = -1;
  if (write_behind_.HoldsAtOnce(handle, size)) [[likely]] {
    *taken = size;
    return write_behind_.HoldAtOnce(buffer, size);
  }
  return WriteNotAtOnce(handle, buffer, size, taken);
}

// Any other handover: to a file without a write-behind, or one that needs a
// block written out or a new window first.
[[gnu::noinline]] ErrorNumber PosixPlatform::WriteNotAtOnce(Handle handle, const char* buffer, std::size_t size,
                                                            std::size_t* taken) {
  const Handover handover = write_behind_.Hand(handle, buffer, size);
  switch (handover.handed) {
    case Handed::kHeld:
      *taken = size;
      return handover.error;
    case Handed::kFailed:
      *taken = 0;
      return handover.error;
    case Handed::kWriteDirectly:
      break;
  }
  return WriteDirect(handle, buffer, size, taken);
}

ErrorNumber PosixPlatform::WriteDirect(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) {
  *taken = 0;
  if (ClosedAtStart(handle)) return DosErrorFromErrno(EBADF, false);
  // Standard error may write the file that standard output holds (2>&1):
  // what was handed over before goes first.
  if (handle == kStandardError) {
    if (const ErrorNumber error = write_behind_.WriteOutSameFile(handle)) return error;
  }
  while (*taken < size) {
    // After a signal of the run, standard error is no reason to wait: a
    // write blocked on a pipe nobody reads returns, and none follows.
    if (handle == kStandardError && Interrupted()) return DosErrorFromErrno(EINTR, false);
    const ssize_t n = write(handle, buffer + *taken, size - *taken);
    if (n < 0) {
      if (errno == EINTR && !Interrupted()) continue;
      // The room may be held by a reservation for another file: give it back
      // and try once more, as direct writes would have had that room.
      if (ErrorNumber error = 0; write_behind_.GiveRoomBack(errno, &error)) {
        if (error != 0) return error;
        continue;
      }
      return DosErrorFromErrno(errno, false);
    }
    if (n == 0) break;
    *taken += static_cast<std::size_t>(n);
  }
  return 0;
}

ErrorNumber PosixPlatform::Flush(Handle handle) {
  opened_ = -1;
  struct stat info;
  if (ClosedAtStart(handle) || fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  if (const ErrorNumber error = write_behind_.WriteOut(handle)) return error;
  // Never retried: after a failed flush Linux may call lost pages clean.
  if (fdatasync(handle) == 0) return 0;
  const int error = errno;
  // A file that cannot be flushed (a special file system) loses nothing here.
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) return 0;
  return DosErrorFromErrno(error, false);
}

ErrorNumber PosixPlatform::Close(Handle handle) {
  opened_ = -1;
  read_ahead_.Detach(handle);
  ErrorNumber error = write_behind_.Close(handle);
  if (close(handle) != 0 && errno != EINTR && error == 0) error = DosErrorFromErrno(errno, false);
  return error;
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

Identity PosixPlatform::Identify(std::string_view name, FileIdentity* identity) {
  return identity_.Identify(name, identity);
}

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
  if (handle == opened_) {
    *stamp = opened_stamp_;
    opened_ = -1;
    return true;
  }
  *stamp = FileStamp{};
  return !ClosedAtStart(handle) && StampOfDescriptor(handle, stamp);
}

bool PosixPlatform::StampOf(std::string_view name, FileStamp* stamp) {
  *stamp = FileStamp{};
  return ToPath(name, path_) && StampOfOrdinaryFile(path_, stamp);
}

std::size_t PosixPlatform::FolderPartLength(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

Date PosixPlatform::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  return {static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint16_t>(local.tm_mon + 1),
          static_cast<std::uint16_t>(local.tm_mday), static_cast<std::uint16_t>(local.tm_wday)};
}

const volatile std::sig_atomic_t& PosixPlatform::InterruptFlag() { return tridicka::InterruptFlag(); }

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
    char(&path)[kPathSize] = folder_path_;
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
      const std::int64_t n = ReadFolderEntries(folder_, folder_entries_, sizeof folder_entries_);
      if (n <= 0) {
        close(folder_);
        folder_ = -1;
        return false;
      }
      entries_at_ = 0;
      entries_end_ = static_cast<std::size_t>(n);
    }
    const char* const found = FolderEntryName(folder_entries_, entries_at_, &entries_at_);
    if (std::strcmp(found, ".") == 0 || std::strcmp(found, "..") == 0) continue;
    const std::size_t length = strnlen(found, sizeof listing.name - 1);
    std::memcpy(listing.name, found, length);
    listing.name[length] = '\0';
    ++listing.listed;
    return true;
  }
}

void PosixPlatform::WriteIfReady(Handle handle, const char* bytes, std::size_t size) {
  opened_ = -1;
  static_assert(PIPE_BUF >= kAtomicWrite);
  if (size >= kAtomicWrite) return;
  if (handle == kStandardError && write_behind_.WriteOutSameFile(handle) != 0) return;
  struct pollfd stream = {handle, POLLOUT, 0};
  if (poll(&stream, 1, 0) != 1 || (stream.revents & POLLOUT) == 0) return;
  const ssize_t written = write(handle, bytes, size);
  static_cast<void>(written);  // lost when it fails: nothing is left to tell
}

std::string_view PosixPlatform::CollidingHostError() { return LastCollidingError(); }

bool PosixPlatform::PlantedLink(std::string_view name) { return identity_.PlantedLink(name); }

void PosixPlatform::Exit(int code) {
  write_behind_.WriteOutAll();
  // Ended by SIGTERM or SIGHUP: the parent sees that signal, as it would
  // without the handler.
  RaiseEndingSignal();
  _exit(code);
}

}  // namespace tridicka
