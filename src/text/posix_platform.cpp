#include "text/posix_platform.h"

#include <fcntl.h>
#include <limits.h>  // NOLINT(modernize-deprecated-headers): PATH_MAX is POSIX's
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX's
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace tridicka {
namespace {

volatile sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int /*signal*/) { g_interrupted = 1; }

// Read-ahead for open input files. A run reads one input at a time; a handle
// that finds no free slot is read directly.
constexpr std::size_t kReadAhead = std::size_t{64} * 1024;
constexpr int kSlots = 4;

struct ReadAhead {
  int fd = -1;
  std::size_t pos = 0;
  std::size_t end = 0;
  char data[kReadAhead];
};

ReadAhead g_slots[kSlots];

// The size of the text file's fetches, which the read-ahead serves whole.
constexpr std::size_t kTextFetch = 128;
static_assert(kReadAhead % kTextFetch == 0);

ReadAhead* g_last_slot = &g_slots[0];  // the slot the last read used

ReadAhead* SlotOf(int fd) {
  if (g_last_slot->fd == fd) return g_last_slot;
  for (ReadAhead& slot : g_slots) {
    if (slot.fd == fd) return g_last_slot = &slot;
  }
  return nullptr;
}

// Any other fetch: refills the read-ahead when it is used up, or reads
// straight into the buffer for a file that has no read-ahead.
[[gnu::noinline]] ErrorNumber ReadThroughSlot(int fd, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  ReadAhead* slot = SlotOf(fd);
  char* into = slot != nullptr ? slot->data : buffer;
  const std::size_t want = slot != nullptr ? kReadAhead : size;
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

// Whether the directory that would hold `path` is missing.
bool ParentMissing(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return false;
  static char parent[PATH_MAX];
  const std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(parent, path, n);
  parent[n] = '\0';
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

PosixPlatform::PosixPlatform() {
  // A run started with the keyboard interrupt ignored (a background job of a
  // shell) keeps it ignored.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigaction(SIGINT, nullptr, &action);
  if (action.sa_handler != SIG_IGN) {
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;  // no SA_RESTART: a blocked call returns EINTR
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
  }
  // A closed pipe and a file size limit are write errors, not deaths.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

ErrorNumber PosixPlatform::Open(std::string_view name, Handle* handle) {
  static char path[PATH_MAX];
  if (!ToPath(name, path)) return DosErrorFromErrno(ENAMETOOLONG, false);
  int fd;
  do fd = open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR && g_interrupted == 0);
  if (fd < 0) return OpenError(path);
  // Linux opens a directory and fails only at the first read; refuse it here.
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    return dos::kAccessDenied;
  }
  for (ReadAhead& slot : g_slots) {
    if (slot.fd < 0) {
      slot.fd = fd;
      slot.pos = slot.end = 0;
      break;
    }
  }
  *handle = fd;
  return 0;
}

ErrorNumber PosixPlatform::Create(std::string_view name, Handle* handle) {
  static char path[PATH_MAX];
  if (!ToPath(name, path)) return DosErrorFromErrno(ENAMETOOLONG, false);
  int fd;
  do fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR && g_interrupted == 0);
  if (fd < 0) return DosErrorFromErrno(errno, errno == ENOENT);
  *handle = fd;
  return 0;
}

ErrorNumber PosixPlatform::Read(Handle handle, char* buffer, std::size_t size, std::size_t* got) {
  // The common fetch: a full text-file buffer from the read-ahead of the file
  // read last, copied by a fixed-size move.
  ReadAhead* slot = g_last_slot;
  if (slot->fd == handle && size == kTextFetch && slot->end - slot->pos >= kTextFetch) {
    std::memcpy(buffer, slot->data + slot->pos, kTextFetch);
    slot->pos += kTextFetch;
    *got = kTextFetch;
    return 0;
  }
  return ReadThroughSlot(handle, buffer, size, got);
}

ErrorNumber PosixPlatform::Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) {
  *taken = 0;
  while (*taken < size) {
    const ssize_t n = write(handle, buffer + *taken, size - *taken);
    if (n < 0) {
      if (errno == EINTR && g_interrupted == 0) continue;
      return DosErrorFromErrno(errno, false);
    }
    if (n == 0) break;
    *taken += static_cast<std::size_t>(n);
  }
  return 0;
}

ErrorNumber PosixPlatform::Close(Handle handle) {
  if (ReadAhead* slot = SlotOf(handle)) slot->fd = -1;
  if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, false);
  return 0;
}

bool PosixPlatform::IsDevice(Handle handle) {
  struct stat info;
  return fstat(handle, &info) == 0 && S_ISCHR(info.st_mode);
}

bool PosixPlatform::IsRegularFile(Handle handle) {
  struct stat info;
  return fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
}

Identity PosixPlatform::Identify(std::string_view name, FileIdentity* identity) {
  *identity = FileIdentity{};
  // Static: the run must work on a small stack.
  static char path[PATH_MAX];
  static char target[PATH_MAX];
  static char folder[PATH_MAX];
  if (!ToPath(name, path)) return Identity::kUnresolved;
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
    if (errno != ENOENT) return Identity::kUnresolved;
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n < 0) {
      // Nothing of that name: a file to be created, unless its folder is missing.
      if (errno == ENOENT) {
        if (ParentMissing(path)) return Identity::kNoFolder;
        break;
      }
      return Identity::kUnresolved;
    }
    if (links == kLinkLimit) return Identity::kUnresolved;
    target[n] = '\0';
    const char* slash = std::strrchr(path, '/');
    const std::size_t kept = target[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
    if (kept + static_cast<std::size_t>(n) >= sizeof path) return Identity::kUnresolved;
    std::memmove(path + kept, target, static_cast<std::size_t>(n) + 1);
  }
  // Not there yet: the folder that would hold it, and its name in that folder.
  const char* slash = std::strrchr(path, '/');
  const char* leaf = slash == nullptr ? path : slash + 1;
  const std::size_t leaf_length = std::strlen(leaf);
  if (leaf_length == 0 || leaf_length >= sizeof identity->leaf) return Identity::kUnresolved;
  folder[0] = '.';
  folder[1] = '\0';
  if (slash != nullptr) {
    const std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    std::memcpy(folder, path, n);
    folder[n] = '\0';
  }
  struct stat info;
  if (stat(folder, &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? Identity::kNoFolder : Identity::kUnresolved;
  if (!S_ISDIR(info.st_mode)) return Identity::kNoFolder;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->inode = static_cast<std::uint64_t>(info.st_ino);
  std::memcpy(identity->leaf, leaf, leaf_length + 1);
  return Identity::kKnown;
}

bool PosixPlatform::IdentifyStandardOutput(FileIdentity* identity) {
  *identity = FileIdentity{};
  struct stat info;
  if (fstat(kStandardOutput, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->inode = static_cast<std::uint64_t>(info.st_ino);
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

void PosixPlatform::Exit(int code) { _exit(code); }

}  // namespace tridicka
