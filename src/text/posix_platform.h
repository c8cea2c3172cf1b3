// The platform on a POSIX host. The only code that includes POSIX headers.
#pragma once

#include "text/platform.h"

namespace tridicka {

/// Files through open/read/write; host failures mapped onto DOS error numbers
/// (see the README's table). Reads are served from 64 KiB host reads, so the
/// text file's 128-byte fetches cost no system call each. Installs a SIGINT
/// handler for the keyboard interrupt (unless the run started with SIGINT
/// ignored) and ignores SIGPIPE and SIGXFSZ, so a closed pipe and a file size
/// limit are ordinary write errors.
class PosixPlatform final : public Platform {
 public:
  PosixPlatform();
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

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
  [[noreturn]] void Exit(int code) override;
};

/// The DOS error number for a host errno; `directory_missing` tells a missing file (2)
/// from a missing directory (3) where the host says ENOENT for both.
ErrorNumber DosErrorFromErrno(int host_error, bool directory_missing);

}  // namespace tridicka
