#include "platform/posix_write_behind.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux_calls.h"
#include "platform/posix_errors.h"

namespace tridicka {

ErrorNumber PosixWriteBehind::Adopt(int fd) {
  if (!on_) return 0;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  if (!KeepsReservations(fd)) return FallBack();
  for (Slot& slot : slots_) {
    if (slot.fd >= 0) continue;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return 0;
    slot.fd = fd;
    slot.append = (flags & O_APPEND) != 0;
    slot.device = static_cast<std::uint64_t>(info.st_dev);
    slot.inode = static_cast<std::uint64_t>(info.st_ino);
    slot.at = slot.window_end = slot.reserved_end = 0;
    slot.count = 0;
    // Read once: only the run itself could change it, and it does not.
    struct rlimit limit;
    slot.size_limit = getrlimit(RLIMIT_FSIZE, &limit) != 0 ? 0
                      : limit.rlim_cur == RLIM_INFINITY    ? UINT64_MAX
                                                           : static_cast<std::uint64_t>(limit.rlim_cur);
    return 0;
  }
  return 0;  // no slot left: written directly, and a space error there gives reservations back
}

Handover PosixWriteBehind::Hand(Handle handle, const char* bytes, std::size_t size) {
  if (HoldsAtOnce(handle, size)) return {Handed::kHeld, HoldAtOnce(bytes, size)};
  // Standard output, which nothing creates, is adopted at its first handover.
  if (handle == kStandardOutput && !output_seen_) {
    output_seen_ = true;
    if (const ErrorNumber error = Adopt(kStandardOutput)) return {Handed::kFailed, error};
  }
  Slot* slot = SlotOf(handle);
  if (slot == nullptr) return {Handed::kWriteDirectly};
  last_ = slot;
  if (!Fits(*slot, size)) {
    if (const ErrorNumber error = WriteOutOrFallBack(*slot)) return {Handed::kFailed, error};
    // An empty block: the handover fits unless the window is used up (or it
    // is larger than a block, which only a direct write takes).
    if (!Fits(*slot, size) && (size > kBlockSize || !Reserve(*slot))) {
      if (const ErrorNumber error = FallBack()) return {Handed::kFailed, error};
      return {Handed::kWriteDirectly};
    }
  }
  std::memcpy(slot->data + slot->count, bytes, size);
  slot->count += size;
  return {Handed::kHeld, slot->count == kBlockSize ? WriteOutOrFallBack(*slot) : ErrorNumber{0}};
}

PosixWriteBehind::Slot* PosixWriteBehind::SlotOf(Handle handle) {
  Slot* found = nullptr;
  for (Slot& slot : slots_) {
    if (slot.fd == handle) found = &slot;
  }
  return found;
}

// Reserves the window that the next handovers land in: from where the host
// will write the next byte, kWindow bytes. False when the file system refuses
// it or the file would pass the file size limit.
bool PosixWriteBehind::Reserve(Slot& slot) {
  // After a window, its bytes written out end where the host's offset
  // stands; only a first window, or one after standard error wrote the same
  // file, asks the host.
  const bool offset_known = slot.window_end != 0;
  slot.window_end = 0;
  off_t at;
  if (slot.append) {
    struct stat info;
    if (fstat(slot.fd, &info) != 0) return false;
    at = info.st_size;
  } else if (offset_known) {
    at = static_cast<off_t>(slot.at);
  } else {
    at = lseek(slot.fd, 0, SEEK_CUR);
    if (at < 0) return false;
  }
  const std::int64_t end = static_cast<std::int64_t>(at) + kWindow;
  if (static_cast<std::uint64_t>(end) > slot.size_limit) return false;
  // Recorded first: a refused reservation may still have taken part of it.
  if (end > slot.reserved_end) slot.reserved_end = end;
  if (!ReserveSpace(slot.fd, static_cast<std::int64_t>(at), kWindow)) return false;
  slot.at = static_cast<std::int64_t>(at);
  slot.window_end = end;
  return true;
}

// Writes what the block holds where the host's offset stands, and empties it.
ErrorNumber PosixWriteBehind::WriteOut(Slot& slot) {
  std::size_t done = 0;
  ErrorNumber error = 0;
  while (done < slot.count) {
    // Reported taken already: written out even after an interrupt.
    const ssize_t n = write(slot.fd, slot.data + done, slot.count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? DosErrorFromErrno(errno, false) : dos::kDiskFull;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  slot.at += static_cast<std::int64_t>(done);
  slot.count = 0;
  return error;
}

// Frees what was reserved past the file's end: a hole punched where the file
// system frees that way, and the file cut to its own length for those (ext4)
// that free blocks past the end only so.
void PosixWriteBehind::GiveBack(Slot& slot) {
  if (slot.reserved_end == 0) return;
  struct stat info;
  if (fstat(slot.fd, &info) == 0 && slot.reserved_end > info.st_size) {
    FreeReservedSpace(slot.fd, info.st_size, slot.reserved_end - info.st_size);
    // Best effort: room left reserved past the end is wasted, nothing is lost.
    const int cut = ftruncate(slot.fd, info.st_size);
    static_cast<void>(cut);
  }
  slot.reserved_end = 0;
}

void PosixWriteBehind::Release(Slot& slot) {
  if (last_ == &slot) last_ = &slots_[0];
  slot.fd = -1;
  slot.count = 0;
  slot.at = slot.window_end = slot.reserved_end = 0;
}

bool PosixWriteBehind::HoldsReservation() const {
  return std::ranges::any_of(slots_, [](const Slot& slot) { return slot.fd >= 0 && slot.reserved_end > 0; });
}

ErrorNumber PosixWriteBehind::FallBack() {
  on_ = false;
  ErrorNumber first = 0;
  for (Slot& slot : slots_) {
    if (slot.fd < 0) continue;
    const ErrorNumber error = WriteOut(slot);
    if (first == 0) first = error;
    GiveBack(slot);
    Release(slot);
  }
  return first;
}

ErrorNumber PosixWriteBehind::WriteOutOrFallBack(Slot& slot) {
  const ErrorNumber error = WriteOut(slot);
  if (error != 0) FallBack();
  return error;
}

ErrorNumber PosixWriteBehind::WriteOutFile(std::uint64_t device, std::uint64_t inode) {
  for (Slot& slot : slots_) {
    if (slot.fd >= 0 && slot.device == device && slot.inode == inode) {
      if (const ErrorNumber error = WriteOut(slot)) return error;
    }
  }
  return 0;
}

ErrorNumber PosixWriteBehind::WriteOutSameFile(int fd) {
  struct stat info;
  const bool any = std::ranges::any_of(slots_, [](const Slot& slot) { return slot.fd >= 0; });
  if (!any || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  for (Slot& slot : slots_) {
    if (slot.fd < 0 || slot.device != static_cast<std::uint64_t>(info.st_dev) ||
        slot.inode != static_cast<std::uint64_t>(info.st_ino)) {
      continue;
    }
    if (const ErrorNumber error = WriteOutOrFallBack(slot)) return error;
    slot.window_end = 0;
  }
  return 0;
}

ErrorNumber PosixWriteBehind::WriteOut(int fd) {
  Slot* slot = SlotOf(fd);
  return slot == nullptr ? 0 : WriteOutOrFallBack(*slot);
}

ErrorNumber PosixWriteBehind::Close(int fd) {
  ErrorNumber error = 0;
  for (Slot& slot : slots_) {
    if (slot.fd != fd) continue;
    error = WriteOut(slot);
    GiveBack(slot);
    Release(slot);
    if (error != 0) FallBack();
  }
  return error;
}

bool PosixWriteBehind::GiveRoomBack(int host_error, ErrorNumber* error) {
  if (!IsSpaceError(host_error) || !HoldsReservation()) return false;
  *error = FallBack();
  return true;
}

void PosixWriteBehind::WriteOutAll() {
  for (Slot& slot : slots_) {
    if (slot.fd < 0) continue;
    WriteOut(slot);
    GiveBack(slot);
    Release(slot);
  }
}

}  // namespace tridicka
