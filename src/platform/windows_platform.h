// The platform on Windows. With the other windows_* files of this folder, the
// only code that includes Windows headers; this header includes none.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/read_ahead.h"
#include "platform/windows_names.h"

namespace tridicka {

/// Files through CreateFileW, ReadFile and WriteFile. Names are the bytes of
/// the ANSI code page, opened through their UTF-16 form; the console gets
/// its bytes unchanged. Host failures are mapped onto DOS error numbers
/// (DosErrorFromWin32). A lend is a view of a 64 KiB host read.
///
/// Handovers are written at once: the POSIX platform's write-behind reports
/// a held block taken only inside room the file system has reserved for the
/// file (fallocate), and Windows keeps no such room that a later write could
/// not fail to get, so a block held here could be lost to a full disk after
/// it was reported written.
///
/// Standard handles: one that is NULL, INVALID_HANDLE_VALUE or no open
/// handle at all when the platform is made is closed for the whole run: a
/// read or write fails as on a closed handle (9), and the device, identity
/// and stamp queries answer as for a closed stream. No file of the run can
/// take its place, as the run's handles are numbered by the platform.
///
/// Create opens without cutting, refuses with kProtectedFile a file on a disk
/// whose volume serial number and file index are protected, locks it (a range
/// lock on kLockedByte, refused with kOutputLocked when another run holds it)
/// and only then cuts it.
///
/// Ctrl-C and Ctrl-Break end the run at its next check with 255, also from a
/// read that blocks; a second one ends the process at once with 255; a console close, logoff or shutdown ends it the
/// same way, and Exit then gives the status Windows gives a process those end.
class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform();
  /// Closes what is still open and gives the console events back.
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  ErrorNumber Open(std::string_view name, Handle* handle) override;
  ErrorNumber Create(std::string_view name, Handle* handle) override;
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override;
  ErrorNumber Close(Handle handle) override;
  /// FlushFileBuffers for a file on a disk.
  ErrorNumber Flush(Handle handle) override;
  bool IsDevice(Handle handle) override;
  bool IsRegularFile(Handle handle) override;
  Identity Identify(std::string_view name, FileIdentity* identity) override;
  bool IdentifyStandardOutput(FileIdentity* identity) override;
  Date Today() override;
  const volatile std::sig_atomic_t& InterruptFlag() override;
  /// Ends the process with ExitStatus(code).
  [[noreturn]] void Exit(int code) override;
  bool IdentifyStandardError(FileIdentity* identity) override;
  bool SameFile(const FileIdentity& a, const FileIdentity& b) override;
  void Protect(const FileIdentity& identity) override;
  /// Volume serial number, file index, size and last write time (in 100 ns
  /// units since 1601, as seconds and nanoseconds); false but for a file on a disk.
  bool Stamp(Handle handle, FileStamp* stamp) override;
  ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got) override;
  /// Files on a disk by volume serial number and file index; two console
  /// handles are the one console. Pipes only where the host gives a pipe an
  /// index (GetFileInformationByHandle); Windows and wine give none, so two
  /// pipes count as apart, even after 2>&1.
  bool ErrorSharesOutput() override;
  /// The folder's names, read into a block of the platform
  /// (GetFileInformationByHandleEx, where FindFirstFileW would allocate its
  /// own), in the ANSI code page; a name that the code page cannot spell is
  /// left out, and a folder that it cannot spell is given as empty.
  bool ListFolder(std::string_view name, FolderListing& listing) override;
  /// Writes only where a write cannot wait on a reader: a file on a disk or
  /// the console. A pipe is skipped, as nothing tells without waiting whether
  /// it has room for the line, and a write that only part fits would tear it.
  void WriteIfReady(Handle handle, const char* bytes, std::size_t size) override;
  /// Empty: Windows' errors keep their own mapping.
  std::string_view CollidingHostError() override { return {}; }
  /// False: creating a symbolic link takes a privilege on Windows.
  bool PlantedLink(std::string_view /*name*/) override { return false; }
  std::size_t FolderPartLength(std::string_view name) override;
  bool StampOf(std::string_view name, FileStamp* stamp) override;

  /// The status Exit gives the process: `code`, or after a console close,
  /// logoff or shutdown STATUS_CONTROL_C_EXIT.
  std::uint32_t ExitStatus(int code);

 private:
  // Open files beside the three standard handles; one more is refused with 4.
  static constexpr int kFiles = 16;
  static constexpr Handle kFirstFile = 3;
  // The run's inputs and outputs.
  static constexpr int kProtectedSlots = 8;
  // Room for the longest name Windows opens, in UTF-16 units with the NUL.
  static constexpr std::size_t kWideSize = 32768;

  void* HostHandle(Handle handle) const;
  ErrorNumber Adopt(void* host, Handle* handle);
  // Cuts the file open as `host` (a file on a disk) to length 0, unless it is
  // a protected file: then kProtectedFile, and it is left whole.
  ErrorNumber CutUnlessProtected(void* host) const;
  void CloseFolder();
  // The flag the text files poll is written here, on the run's own thread
  // only: after every call, from the event the handler recorded.
  void SeeEvents();

  void* standard_[3] = {};
  void* files_[kFiles] = {};
  ReadAhead read_ahead_;
  volatile std::sig_atomic_t interrupted_ = 0;
  struct Protected {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
  };
  Protected protected_[kProtectedSlots];
  int protected_count_ = 0;
  // ListFolder's folder, its entries as the host hands them out, and its
  // names: members, off the small stack.
  void* folder_ = nullptr;
  bool restart_ = false;
  bool entries_held_ = false;
  std::size_t entry_at_ = 0;
  alignas(8) unsigned char entries_[4096] = {};
  wchar_t folder_wide_[kWideSize] = {};
  wchar_t folder_full_[kWideSize] = {};
  // The UTF-16 form of the name being opened, and the identities' names.
  wchar_t open_name_[kWideNameSize] = {};
  NameBuffers names_;
};

}  // namespace tridicka
