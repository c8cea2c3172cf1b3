// The write-behind of a POSIX host: handovers to ordinary files held in
// blocks, inside room the file system has reserved for them beforehand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace tridicka {

/// What became of a handover.
enum class Handed : std::uint8_t {
  kHeld,           // taken into a block; its error, if any, is of the full block written out
  kWriteDirectly,  // not held: the caller writes it to the host itself
  kFailed,         // nothing taken: the error is the handover's
};

/// A handover's answer, small enough to come back in a register.
struct Handover {
  Handed handed = Handed::kHeld;
  ErrorNumber error = 0;
};

/// Holds handovers to ordinary files on file systems that keep reserved
/// space (ext2/3/4, XFS, tmpfs), in one 64 KiB block per file, and reports
/// them taken only inside a window reserved for the file beforehand, so that
/// reporting them taken is true. A full block is written with one call.
///
/// The fallback is one policy: a refused reservation, the file size limit, a
/// file system that may not keep reserved space, or a failed write-out writes
/// out every block, gives back every unused reservation and answers
/// kWriteDirectly for every handle from then on.
class PosixWriteBehind {
 public:
  /// Bytes of a block, written out with one call when full.
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
  /// Bytes reserved for a file at a time, ahead of what it holds.
  static constexpr std::int64_t kWindow = std::int64_t{64} * 1024;
  static_assert(kBlockSize % kTextBlock == 0 && kWindow % kTextBlock == 0,
                "whole text-file blocks fill a block and a window");

  explicit PosixWriteBehind(bool on) : on_(on) {
    for (int i = 0; i < kSlots; ++i) slots_[i].data = blocks_[i];
  }
  PosixWriteBehind(const PosixWriteBehind&) = delete;
  PosixWriteBehind& operator=(const PosixWriteBehind&) = delete;

  /// Whether handovers may still be held.
  bool On() const { return on_; }

  /// Gives a file just created (or standard output, at its first handover) a
  /// block when it is an ordinary file whose file system keeps reservations;
  /// an ordinary file elsewhere falls back.
  ErrorNumber Adopt(int fd);

  /// Whether `size` bytes for `handle` are held at once: the file written
  /// last, and room for them in its block and its window. The common case,
  /// so its test stays inline.
  bool HoldsAtOnce(Handle handle, std::size_t size) const { return last_->fd == handle && Fits(*last_, size); }
  /// Holds them, after HoldsAtOnce said so; the error of the full block
  /// written out, if it fills the block.
  ErrorNumber HoldAtOnce(const char* bytes, std::size_t size) {
    Slot& slot = *last_;
    // A full text-file buffer, copied by a fixed-size move.
    if (size == kTextBlock) {
      std::memcpy(slot.data + slot.count, bytes, kTextBlock);
    } else {
      std::memcpy(slot.data + slot.count, bytes, size);
    }
    slot.count += size;
    return slot.count == kBlockSize ? WriteOutOrFallBack(slot) : 0;
  }
  /// Takes `size` bytes for `handle`: held, to be written directly, or
  /// failed. Where HoldsAtOnce says no, it may write out a block, reserve a
  /// new window or fall back first.
  Handover Hand(Handle handle, const char* bytes, std::size_t size);

  /// Writes out what is held for the file of the given device and inode, so
  /// that a reading of it sees every byte reported taken.
  ErrorNumber WriteOutFile(std::uint64_t device, std::uint64_t inode);
  /// Writes out what is held for the file `fd` writes (standard error after
  /// 2>&1), and drops its window: the host's offset moves past it with the
  /// write that follows.
  ErrorNumber WriteOutSameFile(int fd);
  /// Writes out what is held for `fd`, to be flushed; a failure falls back.
  ErrorNumber WriteOut(int fd);
  /// Writes out and gives back what is held for `fd`, which is closing.
  ErrorNumber Close(int fd);
  /// Where a host call failed for want of room that a reservation may hold:
  /// falls back, so the call may be tried once more, as direct writes would
  /// have had that room. False when there is nothing to give back.
  bool GiveRoomBack(int host_error, ErrorNumber* error);
  /// Writes out every block and gives back unused reservations; for the end.
  void WriteOutAll();

 private:
  // The block of one output. Its bytes land at `at` (where the host's file
  // offset stands) and fit in the window reserved up to `window_end`.
  struct Slot {
    int fd = -1;
    bool append = false;  // O_APPEND: bytes land at the file's end
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t at = 0;
    std::int64_t window_end = 0;    // 0: no window; the next handover reserves one
    std::int64_t reserved_end = 0;  // the furthest reservation asked for, to give back
    std::uint64_t size_limit = 0;   // the file size limit when adopted (0 when unknown: no window)
    std::size_t count = 0;
    char* data = nullptr;  // its block in blocks_
  };
  // The three outputs and standard output.
  static constexpr int kSlots = 4;

  // The one fit test: room in the block and inside the window.
  static bool Fits(const Slot& slot, std::size_t size) {
    return size <= kBlockSize - slot.count && slot.at + static_cast<std::int64_t>(slot.count + size) <= slot.window_end;
  }

  Slot* SlotOf(Handle handle);
  bool Reserve(Slot& slot);
  static ErrorNumber WriteOut(Slot& slot);
  static void GiveBack(Slot& slot);
  void Release(Slot& slot);
  bool HoldsReservation() const;
  // The fallback policy: every block written out, every reservation given
  // back, direct writes from now on. The first write-out's error.
  ErrorNumber FallBack();
  ErrorNumber WriteOutOrFallBack(Slot& slot);

  Slot slots_[kSlots];
  // The blocks apart from the slots, with no initializer: a block's pages
  // are touched only when its file is written.
  char blocks_[kSlots][kBlockSize];
  Slot* last_ = &slots_[0];  // the slot the last handover used
  bool on_;
  bool output_seen_ = false;  // standard output has been adopted or left direct
};

}  // namespace tridicka
