/*
 * Stateless wrappers over Linux calls on an open descriptor: folder entries come in blocks walked
 * by offset, and file space is reserved ahead and freed again.
 */
#include "platform/linux_calls.h"

#include <dirent.h>  // getdents64: a folder read without allocation
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <cerrno>

namespace tridicka {

std::int64_t ReadFolderEntries(int fd, char* block, std::size_t size) { return getdents64(fd, block, size); }

const char* FolderEntryName(const char* block, std::size_t at, std::size_t* next) {
  const auto* entry = reinterpret_cast<const dirent64*>(block + at);
  *next = at + entry->d_reclen;
  // Points into the block, so the name lasts only until the block is refilled.
  return entry->d_name;
}

bool KeepsReservations(int fd) {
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
}

bool ReserveSpace(int fd, std::int64_t at, std::int64_t size) {
  int result;
  do result = fallocate(fd, FALLOC_FL_KEEP_SIZE, at, size);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

void FreeReservedSpace(int fd, std::int64_t at, std::int64_t size) {
  // Punching a hole also drops data already written there, so the range must hold none still
  // wanted.
  fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, size);
}

}  // namespace tridicka
