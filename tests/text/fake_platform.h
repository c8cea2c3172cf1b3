// An in-memory platform for tests: files by name, any date, every call
// counted, and any call made to fail with any error number.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "text/platform.h"

namespace tridicka {

class FakePlatform final : public Platform {
 public:
  struct File {
    std::string data;
    bool device = false;     // a character device: IsDevice is true
    bool read_only = false;  // Create is refused with 5
    bool pipe = false;       // neither a device nor an ordinary file
  };

  /// What happens at a fallible call (Open, Create, Read, Write, Close).
  struct Fault {
    int call = 0;               // 1-based number of the call
    ErrorNumber error = 0;      // 0 with short_write: the write takes less
    bool from_then_on = false;  // every later call fails too
    bool short_write = false;   // a write takes one byte less, no error
  };

  std::map<std::string, File, std::less<>> files;
  std::set<std::string, std::less<>> directories;         // Open refuses them with 5
  std::map<std::string, std::string, std::less<>> links;  // another name for a file, followed in chains
  static constexpr int kLinkLimit = 40;                   // links followed in one name, as a host would
  static constexpr ErrorNumber kTooManyLinks = 40;        // the host's error beyond that
  std::string standard_output;
  bool standard_output_is_device = false;
  std::string standard_output_file;               // when set, standard output is redirected into this file
  std::string standard_error;                     // not a fallible call: never counted, logged or failed
  int standard_error_writes = 0;                  // calls that wrote standard error
  bool error_shares_output = false;               // 2>&1: standard error lands in standard_output
  bool error_not_ready = false;                   // WriteIfReady finds standard error full
  std::string folder = "/srv/bbs";                // the current folder, as ListFolder names it
  std::set<std::string, std::less<>> unresolved;  // names Identify cannot tell
  std::size_t max_read = 0;                       // when set, a read returns at most this many bytes
  Date date{2026, 12, 22, 2};
  std::optional<Fault> fault;
  int interrupt_at_call = 0;  // keyboard interrupt from this call on; 0 never

  int calls = 0;                 // fallible calls made so far
  std::vector<std::string> log;  // "open NAME", "create NAME", "read NAME", ...
  std::optional<int> exit_code;
  int calls_after_exit = 0;

  void Add(const std::string& name, std::string data) { files[name].data = std::move(data); }
  bool Has(std::string_view name) const { return files.find(name) != files.end(); }
  const std::string& Content(std::string_view name) const;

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
  const volatile std::sig_atomic_t& InterruptFlag() override { return interrupted_; }
  void Exit(int code) override;
  bool ErrorSharesOutput() override { return error_shares_output; }
  bool ListFolder(std::string_view name, FolderListing& listing) override;
  void WriteIfReady(Handle handle, const char* bytes, std::size_t size) override;

 private:
  volatile std::sig_atomic_t interrupted_ = 0;
  struct Open_ {
    std::string name;
    std::size_t pos = 0;
  };
  // The fault for the call just counted, if any.
  const Fault* Counted(const std::string& what);
  std::string Resolve(std::string_view name) const;

  std::map<Handle, Open_> open_;
  Handle next_handle_ = 5;
};

}  // namespace tridicka
