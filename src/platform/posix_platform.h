// The platform on a POSIX host: a facade over one unit per concept
// (read-ahead, write-behind, signals, identity, errors). Their sources are
// the only code with POSIX headers; their headers include none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/posix_identity.h"
#include "platform/posix_write_behind.h"
#include "platform/read_ahead.h"

namespace tridicka {

/// Whether handovers to ordinary files may be held in a write-behind block.
enum class WriteBehind : std::uint8_t { kOff, kOn };

/// Files through open/read/write; host failures mapped onto DOS error numbers
/// (see the README's table). A lend is a view of a 64 KiB host read, so the
/// text file scans it in place. An output is locked for the run as it is
/// created and flushed to the device before it is closed; a name that is a
/// link another user planted is never followed.
///
/// With WriteBehind::kOn, a handover to an ordinary file on a file system that
/// keeps reserved space (ext2/3/4, XFS, tmpfs) is copied into a 64 KiB block
/// and reported taken only inside a window that the file system has reserved
/// for the file beforehand, so reporting it taken is true; a full block is
/// written with one call. A refused reservation, the file size limit, a file
/// system that may not keep reserved space, or a space error of any other call
/// writes out every block, gives back every unused reservation and switches
/// every handle to direct writes for the rest of the run: each full disk,
/// quota or size limit is then reported by the statement that direct writes
/// would report it at. Closing and Exit write out what is held and give back
/// what is not used. (PosixWriteBehind holds the blocks.)
///
/// Standard streams: any of descriptors 0, 1 and 2 found closed when the
/// first PosixPlatform is made is opened on /dev/null, so that no file of the
/// run takes its number, and is treated as closed from then on: a read or
/// write fails with dos::kBadHandle, and the device and identity queries answer as
/// for a closed stream. Standard error is written no more once a signal of
/// the run has come, so no warning can block the end of the run.
///
/// Signals: SIGINT, SIGTERM and SIGHUP set the interrupt flag (unless the run
/// started with them ignored), so the run ends at its next check, and give
/// the three their default action, so a second one ends the process; Exit
/// then ends the process by the SIGTERM or SIGHUP that came, with its default
/// action. SIGPIPE and SIGXFSZ are ignored, so a closed pipe and a file size
/// limit are ordinary write errors. The dispositions found are restored when
/// the last PosixPlatform goes.
class PosixPlatform final : public Platform {
 public:
  /// Bytes of a write-behind block, written out with one call when full.
  static constexpr std::size_t kWriteBlock = PosixWriteBehind::kBlockSize;
  /// Bytes reserved for a file at a time, ahead of what it holds.
  static constexpr std::int64_t kWindow = PosixWriteBehind::kWindow;

  explicit PosixPlatform(WriteBehind write_behind = WriteBehind::kOn);
  /// Writes out what is held, as Exit would.
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  ErrorNumber Open(std::string_view name, Handle* handle) override;
  ErrorNumber Create(std::string_view name, Handle* handle) override;
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override;
  ErrorNumber Close(Handle handle) override;
  /// Writes out the file's block and flushes its data (fdatasync).
  ErrorNumber Flush(Handle handle) override;
  bool IsDevice(Handle handle) override;
  bool IsRegularFile(Handle handle) override;
  Identity Identify(std::string_view name, FileIdentity* identity) override;
  bool IdentifyStandardOutput(FileIdentity* identity) override;
  Date Today() override;
  const volatile std::sig_atomic_t& InterruptFlag() override;
  /// Writes out every write-behind block and gives back unused reservations,
  /// then ends the process: by the SIGTERM or SIGHUP that has come, with its
  /// default action, or else with `code`.
  [[noreturn]] void Exit(int code) override;
  bool IdentifyStandardError(FileIdentity* identity) override;
  bool SameFile(const FileIdentity& a, const FileIdentity& b) override { return SameFileIgnoringAsciiCase(a, b); }
  void Protect(const FileIdentity& identity) override;
  bool Stamp(Handle handle, FileStamp* stamp) override;
  /// A view of the file's read-ahead block, refilled by one host read when it
  /// is used up. A handle that found no block at its opening (standard input,
  /// or a third file open at once) takes one that is free, or else a spare
  /// block whose view lasts only until the next lend of such a handle.
  ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got) override;
  bool ErrorSharesOutput() override;
  bool ListFolder(std::string_view name, FolderListing& listing) override;
  /// Writes out first what a write-behind holds for the same file, so the
  /// line stands where direct writes put it.
  void WriteIfReady(Handle handle, const char* bytes, std::size_t size) override;
  std::string_view CollidingHostError() override;
  bool PlantedLink(std::string_view name) override;
  std::size_t FolderPartLength(std::string_view name) override;
  bool StampOf(std::string_view name, FileStamp* stamp) override;

  /// Whether handovers may still be held: false once the run has switched to
  /// direct writes, and from the start with WriteBehind::kOff.
  bool WritesBehind() const { return write_behind_.On(); }

 private:
  // The run's inputs and outputs.
  static constexpr int kProtectedSlots = 8;

  ErrorNumber ReadHost(int fd, char* into, std::size_t want, std::size_t* got);
  ErrorNumber WriteNotAtOnce(Handle handle, const char* buffer, std::size_t size, std::size_t* taken);
  ErrorNumber WriteDirect(Handle handle, const char* buffer, std::size_t size, std::size_t* taken);

  ReadAhead read_ahead_;
  PosixWriteBehind write_behind_;
  PosixIdentity identity_;
  struct Protected {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  Protected protected_[kProtectedSlots];
  int protected_count_ = 0;
  // The stamp of the file Open opened last, as its opening saw it, for the
  // stamp asked of it before any other file call: a pass asks one before it
  // reads a byte, and the one taken at the opening guards the reading as
  // well. -1 when there is none.
  Handle opened_ = -1;
  FileStamp opened_stamp_;
  // The name Open and Create pass to the host (off the small stack);
  // written before every use.
  char path_[kPathSize];
  // ListFolder's folder, its entries as the host hands them out, and the
  // name it opens: scratch, untouched by a run that lists no folder.
  int folder_ = -1;
  std::size_t entries_at_ = 0;
  std::size_t entries_end_ = 0;
  alignas(8) char folder_entries_[4096];
  char folder_path_[kPathSize];
};

}  // namespace tridicka
