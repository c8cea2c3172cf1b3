// An in-memory platform for tests: files by name, any date, every call
// counted, and any call made to fail with any error number.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tridicka {

class FakePlatform final : public Platform {
 public:
  struct File {
    std::string data;
    bool device = false;        // a character device: IsDevice is true
    bool read_only = false;     // Create is refused with 5
    bool pipe = false;          // neither a device nor an ordinary file
    std::uint64_t serial = 0;   // a new file renamed over the name gets another
    std::int64_t modified = 0;  // moved by a rewrite in place
    std::int64_t changed = 0;   // the change time: moved by a rewrite and by a chmod
    std::uint64_t links = 1;    // hard links, as the host counts them
  };

  /// What happens at a fallible call (Open, Create, Lend, Write, Close).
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
  std::string standard_output;
  bool standard_output_is_device = false;
  bool standard_error_is_device = false;          // a terminal, say
  std::string standard_output_file;               // when set, standard output is redirected into this file
  std::string standard_error;                     // not a fallible call: never counted, logged or failed
  std::string standard_error_file;                // when set, standard error is redirected into this file
  int standard_error_writes = 0;                  // calls that wrote standard error
  bool error_shares_output = false;               // 2>&1: standard error lands in standard_output
  bool error_not_ready = false;                   // WriteIfReady finds standard error full
  std::string folder = "/srv/bbs";                // the current folder, as ListFolder names it
  bool inodes_identify = true;                    // false: a FUSE or CIFS mount, told so by Identify
  std::set<std::string, std::less<>> unresolved;  // names Identify cannot tell
  // Names whose creation is sure to fail with this error (too long, a loop of
  // links): Identify tells them so, Open and Create fail with it.
  std::map<std::string, ErrorNumber, std::less<>> failing;
  std::set<std::string, std::less<>> protected_files;   // by Protect, as resolved names
  std::set<std::string, std::less<>> locked_elsewhere;  // held locked by another run: Create refuses with 208
  std::set<std::string, std::less<>> locked;            // locked by this run's creations
  std::string colliding_host_error;                     // what CollidingHostError names
  std::set<std::string, std::less<>> planted_links;     // links another user made: Open gives 5, Create 204
  std::size_t max_read = 0;                             // when set, a read or a lend gives at most this many bytes
  Date date{2026, 12, 22, 2};
  std::optional<Fault> fault;
  int interrupt_at_call = 0;  // keyboard interrupt from this call on; 0 never

  int calls = 0;                 // fallible calls made so far
  std::vector<std::string> log;  // "open NAME", "create NAME", "read NAME", ...
  std::optional<int> exit_code;
  int calls_after_exit = 0;

  void Add(const std::string& name, std::string data) { files[name].data = std::move(data); }
  /// Another file with the same name: `data` renamed over it.
  void RenameOver(const std::string& name, std::string data);
  /// The same file with other bytes, as a rewrite in place.
  void Rewrite(const std::string& name, std::string data);
  /// The same file with other bytes and its old modification time put back:
  /// only the change time tells.
  void RewriteKeepingTime(const std::string& name, std::string data);
  /// Its attributes changed (a chmod): only the change time moves.
  void ChangeAttributes(const std::string& name) { ++files[name].changed; }
  /// The keyboard interrupt, at once.
  void Interrupt() { interrupted_ = 1; }
  bool Has(std::string_view name) const { return files.find(name) != files.end(); }
  const std::string& Content(std::string_view name) const;

  ErrorNumber Open(std::string_view name, Handle* handle) override;
  /// Both steps below, as one call of the interface.
  ErrorNumber Create(std::string_view name, Handle* handle) override;
  /// Create's first step, counted as "create NAME": the file opened, or made
  /// when new, and checked, but not cut.
  ErrorNumber CreateUncut(std::string_view name, Handle* handle);
  /// Create's second step: an ordinary file locked, counted as "lock NAME"
  /// (a failure with kOutputLocked, or a name in locked_elsewhere, refuses
  /// it whole and releases the handle; any other failure leaves it
  /// unlocked), then cut. Nothing counted for any other file.
  ErrorNumber LockAndCut(Handle handle);
  ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) override;
  ErrorNumber Close(Handle handle) override;
  /// Counted as "flush NAME" for an ordinary file only, as hosts flush only those.
  ErrorNumber Flush(Handle handle) override;
  bool IsDevice(Handle handle) override;
  bool IsRegularFile(Handle handle) override;
  Identity Identify(std::string_view name, FileIdentity* identity) override;
  bool IdentifyStandardOutput(FileIdentity* identity) override;
  Date Today() override;
  const volatile std::sig_atomic_t& InterruptFlag() override { return interrupted_; }
  void Exit(int code) override;
  bool IdentifyStandardError(FileIdentity* identity) override;
  bool SameFile(const FileIdentity& a, const FileIdentity& b) override { return SameFileIgnoringAsciiCase(a, b); }
  void Protect(const FileIdentity& identity) override;
  bool Stamp(Handle handle, FileStamp* stamp) override;
  /// A read that lends: logged and counted as "read NAME". Each view is a
  /// block of its own, freed at the next lend or close of the handle, so a
  /// sanitizer sees a view used too long or past its end.
  ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got) override;
  /// A lend's bytes when max_read is not set: the text file's old fetch.
  static constexpr std::size_t kLargestLend = kTextBlock;
  bool ErrorSharesOutput() override { return error_shares_output; }
  bool ListFolder(std::string_view name, FolderListing& listing) override;
  void WriteIfReady(Handle handle, const char* bytes, std::size_t size) override;
  std::string_view CollidingHostError() override { return colliding_host_error; }
  bool PlantedLink(std::string_view name) override { return planted_links.count(name) != 0; }
  /// Names are split at their last '/', as ListFolder splits them.
  std::size_t FolderPartLength(std::string_view name) override;
  bool StampOf(std::string_view name, FileStamp* stamp) override;

 private:
  volatile std::sig_atomic_t interrupted_ = 0;
  struct Open_ {
    std::string name;
    std::size_t pos = 0;
    std::unique_ptr<char[]> lent;  // the view of the last lend
  };
  // The fault for the call just counted, if any.
  const Fault* Counted(const std::string& what);
  std::string Resolve(std::string_view name) const;
  void IdentifyExisting(const std::string& real, FileIdentity* identity) const;
  FileStamp StampOfFile(const std::string& real) const;

  std::map<Handle, Open_> open_;
  Handle next_handle_ = 5;
};

}  // namespace tridicka
