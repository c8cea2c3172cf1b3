#include "platform/posix_identity.h"

#include <limits.h>  // NOLINT(modernize-deprecated-headers): PATH_MAX is POSIX's
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tridicka {
namespace {

static_assert(PATH_MAX <= kPathSize);

// How many symbolic links the host follows in one name before it gives up
// with ELOOP (Linux's limit where the host does not say).
#if defined(SYMLOOP_MAX)
constexpr int kLinkLimit = SYMLOOP_MAX;
#else
constexpr int kLinkLimit = 40;
#endif

// Puts the folder part of `path` into `folder` ("." for a bare name) and
// returns the last name.
const char* SplitPath(const char* path, char (&folder)[kPathSize]) {
  const char* slash = std::strrchr(path, '/');
  folder[0] = '.';
  folder[1] = '\0';
  if (slash == nullptr) return path;
  const std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(folder, path, n);
  folder[n] = '\0';
  return slash + 1;
}

// Failures to tell a name that its creation is sure to meet as well, and to
// report by its own number: a name or a part of it too long, a loop of links
// (or a chain longer than the host follows), a folder that cannot be searched.
bool CreateMeetsIt(int host_error) { return host_error == ENAMETOOLONG || host_error == ELOOP || host_error == EACCES; }

// Whether the file system of `path` gives files inode numbers of their own:
// FUSE makes them up per name unless the server passes its own, and CIFS
// where the server gives none, so there a hard link shows two numbers.
bool InodesIdentify(const char* path) {
#if defined(__linux__)
  // CIFS and SMB2's magic numbers, which <linux/magic.h> does not hold.
  constexpr std::uint64_t kCifsMagic = 0xFF534D42;
  constexpr std::uint64_t kSmb2Magic = 0xFE534D42;
  struct statfs info;
  if (statfs(path, &info) != 0) return true;
  switch (static_cast<std::uint64_t>(info.f_type)) {
    case FUSE_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case kCifsMagic:
    case kSmb2Magic:
      return false;
    default:
      return true;
  }
#else
  static_cast<void>(path);
  return true;
#endif
}

// What a hard link shares with its other names, for a file system whose
// inode numbers do not tell.
void TellHardLinks(const char* path, const struct stat& info, FileIdentity* identity) {
  if (InodesIdentify(path)) return;
  identity->weak_inode = true;
  identity->links = static_cast<std::uint64_t>(info.st_nlink);
  identity->version = StampOfStatus(info);
}

}  // namespace

FileStamp StampOfStatus(const struct stat& info) {
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  stamp.modified_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  stamp.changed_seconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
  stamp.changed_nanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
  return stamp;
}

bool StampOfDescriptor(int fd, FileStamp* stamp) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  *stamp = StampOfStatus(info);
  return true;
}

bool StampOfOrdinaryFile(const char* path, FileStamp* stamp) {
  struct stat info;
  if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *stamp = StampOfStatus(info);
  return true;
}

bool ToPath(std::string_view name, char (&path)[kPathSize]) {
  if (name.size() >= sizeof path) return false;
  std::memcpy(path, name.data(), name.size());
  path[name.size()] = '\0';
  return true;
}

bool PosixIdentity::ParentMissing(const char* path) {
  if (std::strchr(path, '/') == nullptr) return false;
  SplitPath(path, parent_);
  struct stat info;
  return stat(parent_, &info) != 0 || !S_ISDIR(info.st_mode);
}

// `path` is a link whose first `n` bytes of target stand in target_: the
// name it leads to, relative to the link's folder. False when it does not fit.
bool PosixIdentity::Follow(char (&path)[kPathSize], std::size_t n) {
  target_[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  const std::size_t kept = target_[0] == '/' || slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
  if (kept + n >= sizeof path) return false;
  std::memmove(path + kept, target_, n + 1);
  return true;
}

bool PosixIdentity::PlantedLink(std::string_view name) {
  char(&path)[kPathSize] = path_;
  if (!ToPath(name, path)) return false;
  for (int links = 0; links <= kLinkLimit; ++links) {
    struct stat link;
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return false;
    SplitPath(path, folder_);
    struct stat folder;
    if (stat(folder_, &folder) != 0) return false;
    // Linux's rule for sticky world-writable folders (protected_symlinks),
    // for every folder: a folder that others may write can hold their links.
    if (link.st_uid != geteuid() && link.st_uid != folder.st_uid) return true;
    const ssize_t n = readlink(path, target_, sizeof target_ - 1);
    if (n < 0 || !Follow(path, static_cast<std::size_t>(n))) return false;
  }
  return false;
}

// The folder (where it can be told) and the last name of `path`, whose
// creation is sure to fail: two such names that share both are one.
Identity PosixIdentity::CreateFails(const char* path, FileIdentity* identity) {
  *identity = FileIdentity{};
  const char* leaf = SplitPath(path, parent_);
  std::memcpy(identity->leaf, leaf, std::min(std::strlen(leaf), sizeof identity->leaf - 1));
  struct stat info;
  if (stat(parent_, &info) == 0 && S_ISDIR(info.st_mode)) {
    identity->device = static_cast<std::uint64_t>(info.st_dev);
    identity->inode = static_cast<std::uint64_t>(info.st_ino);
  }
  return Identity::kCreateFails;
}

Identity PosixIdentity::Identify(std::string_view name, FileIdentity* identity) {
  *identity = FileIdentity{};
  char(&path)[kPathSize] = path_;
  if (!ToPath(name, path)) return Identity::kCreateFails;  // too long for the host, so for its creation too
  // A dangling link names the file it would create: follow the chain as far
  // as the host follows links, and give up where the host would.
  for (int links = 0;; ++links) {
    struct stat info;
    if (stat(path, &info) == 0) {
      identity->device = static_cast<std::uint64_t>(info.st_dev);
      identity->inode = static_cast<std::uint64_t>(info.st_ino);
      TellHardLinks(path, info, identity);
      return Identity::kKnown;
    }
    if (errno == ENOTDIR) return Identity::kNoFolder;
    if (CreateMeetsIt(errno)) return CreateFails(path, identity);
    if (errno != ENOENT) return Identity::kUnresolved;
    const ssize_t n = readlink(path, target_, sizeof target_ - 1);
    if (n < 0) {
      // Nothing of that name: a file to be created, unless its folder is missing.
      if (errno == ENOENT) {
        if (ParentMissing(path)) return Identity::kNoFolder;
        break;
      }
      return CreateMeetsIt(errno) ? CreateFails(path, identity) : Identity::kUnresolved;
    }
    if (links == kLinkLimit) return CreateFails(path, identity);  // the host gives ELOOP here
    if (!Follow(path, static_cast<std::size_t>(n))) return Identity::kUnresolved;
  }
  // Not there yet: the folder that would hold it, and its name in that folder.
  const char* leaf = SplitPath(path, folder_);
  const std::size_t leaf_length = std::strlen(leaf);
  if (leaf_length == 0) return Identity::kUnresolved;
  if (leaf_length >= sizeof identity->leaf) return CreateFails(path, identity);  // longer than a name may be
  struct stat info;
  if (stat(folder_, &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Identity::kNoFolder;
    return CreateMeetsIt(errno) ? CreateFails(path, identity) : Identity::kUnresolved;
  }
  if (!S_ISDIR(info.st_mode)) return Identity::kNoFolder;
  identity->device = static_cast<std::uint64_t>(info.st_dev);
  identity->inode = static_cast<std::uint64_t>(info.st_ino);
  std::memcpy(identity->leaf, leaf, leaf_length + 1);
  return Identity::kKnown;
}

}  // namespace tridicka
