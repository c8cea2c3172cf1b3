// The platform on Windows. With the other windows_* files of this folder, the
// only code that includes Windows headers; this header includes none.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "platform/read_ahead.h"

namespace tridicka {

/// Files through CreateFileW, ReadFile and WriteFile. Names are the bytes of
/// the ANSI code page, opened through their UTF-16 form; the console gets
/// its bytes unchanged. Host failures are mapped onto DOS error numbers
/// (DosErrorFromWin32). Reads are served from 64 KiB host reads.
///
/// Handovers are written at once: the POSIX platform's write-behind reports
/// a held block taken only inside room the file system has reserved for the
/// file (fallocate), and Windows keeps no such room that a later write could
/// not fail to get, so a block held here could be lost to a full disk after
/// it was reported written.
///
/// Ctrl-C and Ctrl-Break end the run at its next check with 255, also from a
/// read that blocks; a console close, logoff or shutdown ends it the same
/// way, and Exit then gives the status Windows gives a process those end.
class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform();
  /// Closes what is still open and gives the console events back.
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  ErrorNumber Open(std::string_view name, Handle* handle) override;
  ErrorNumber Create(std::string_view name, Handle* handle) override;
  ErrorNumber Read(Handle handle, char* buffer, std::size_t size, std::size_t* got) override;
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override;
  ErrorNumber Close(Handle handle) override;
  bool IsDevice(Handle handle) override;
  bool IsRegularFile(Handle handle) override;
  Identity Identify(std::string_view name, FileIdentity* identity) override;
  bool IdentifyStandardOutput(FileIdentity* identity) override;
  Date Today() override;
  const volatile std::sig_atomic_t& InterruptFlag() override;
  /// Ends the process with ExitStatus(code).
  [[noreturn]] void Exit(int code) override;

  /// The status Exit gives the process: `code`, or after a console close,
  /// logoff or shutdown STATUS_CONTROL_C_EXIT.
  std::uint32_t ExitStatus(int code);

 private:
  // Open files beside the three standard handles; one more is refused with 4.
  static constexpr int kFiles = 16;
  static constexpr Handle kFirstFile = 3;

  void* HostHandle(Handle handle) const;
  ErrorNumber Adopt(void* host, Handle* handle);
  // The flag the text files poll is written here, on the run's own thread
  // only: after every call, from the event the handler recorded.
  void SeeEvents();

  void* standard_[3] = {};
  void* files_[kFiles] = {};
  ReadAhead read_ahead_;
  volatile std::sig_atomic_t interrupted_ = 0;
};

}  // namespace tridicka
