// The operating system as the run sees it: a handful of DOS-style file
// services whose failures carry DOS error numbers, grouped by who calls them.
// The program uses the host's implementation (POSIX or Windows); the tests an
// in-memory one that can fail any file call.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tridicka {

/// A DOS error number; 0 means success.
using ErrorNumber = std::uint16_t;

/// DOS error numbers the platform reports for host failures.
namespace dos {
inline constexpr ErrorNumber kFileNotFound = 2;
inline constexpr ErrorNumber kPathNotFound = 3;
inline constexpr ErrorNumber kTooManyOpenFiles = 4;
inline constexpr ErrorNumber kAccessDenied = 5;
inline constexpr ErrorNumber kDiskFull = 101;
/// 150 + the critical-error code.
inline constexpr ErrorNumber kDeviceFault = 150;
inline constexpr ErrorNumber kWriteProtected = kDeviceFault + 0;
inline constexpr ErrorNumber kDriveNotReady = kDeviceFault + 2;
inline constexpr ErrorNumber kGeneralFailure = kDeviceFault + 12;
/// Host errors an operator meets, with the numbers a POSIX host passes on
/// (errno); every platform reports these events with them, and the layers
/// above name no other host number.
inline constexpr ErrorNumber kBadHandle = 9;    // standard output closed
inline constexpr ErrorNumber kBrokenPipe = 32;  // the pipe's reader has gone
inline constexpr ErrorNumber kNameTooLong = 36;
inline constexpr ErrorNumber kTooManyLinks = 40;  // a chain of links too long to follow
}  // namespace dos

/// Bytes a text file hands over with one Write when its buffer is full, and
/// the most the in-memory platform lends at once by default. A host's blocks
/// are whole multiples of it, so full buffers fill them exactly.
inline constexpr std::size_t kTextBlock = 128;

using Handle = int;
inline constexpr Handle kStandardInput = 0;
inline constexpr Handle kStandardOutput = 1;
inline constexpr Handle kStandardError = 2;

struct Date {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t day_of_week = 0;  // 0 is Sunday
};

/// What tells one version of a file from another: a file renamed over it has
/// another inode, one rewritten in place another size or modification time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  // The inode's change time: moved by a rewrite that puts the old
  // modification time back, and by a mere chmod or attribute as well.
  std::int64_t changed_seconds = 0;
  std::int64_t changed_nanoseconds = 0;

  bool operator==(const FileStamp&) const = default;
  /// The same version by everything but the change time.
  bool SameButChangeTime(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified_seconds == other.modified_seconds && modified_nanoseconds == other.modified_nanoseconds;
  }
  /// What two hard links of one file share, whatever their inode numbers.
  bool SameSizeAndTimes(const FileStamp& other) const {
    return size == other.size && modified_seconds == other.modified_seconds &&
           modified_nanoseconds == other.modified_nanoseconds && changed_seconds == other.changed_seconds &&
           changed_nanoseconds == other.changed_nanoseconds;
  }
};

/// Identifies a file independently of how its name is spelled. A file that
/// does not exist yet is identified by the folder that would hold it and the
/// name it would have there. Plain data: the platform compares two
/// (Platform::SameFile), as the host compares names.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  char leaf[256] = {};  // empty for an existing file
  // An existing file on a file system whose inode numbers do not identify
  // files (FUSE and CIFS mounts): there one file by two hard links shows two
  // inode numbers, so it is told by what a hard link shares.
  bool weak_inode = false;
  std::uint64_t links = 0;
  FileStamp version;

  bool Exists() const { return leaf[0] == '\0'; }
};

/// Where inode numbers do not identify files: whether `a` and `b`, both
/// existing on one device, may be one file by two hard links (one of them has
/// more than one link, and size, modification and change times are equal).
/// It cannot be told otherwise, so such names count as one.
inline bool MayBeHardLinks(const FileIdentity& a, const FileIdentity& b) {
  return (a.weak_inode || b.weak_inode) && a.Exists() && b.Exists() && a.device == b.device &&
         (a.links > 1 || b.links > 1) && a.version.SameSizeAndTimes(b.version);
}

/// One file: the same device and inode, and for files not there yet the same
/// name in that folder regardless of ASCII letter case, since a
/// case-insensitive file system would create them as one; or two that may be
/// hard links of one file where inode numbers do not tell. The comparison of
/// a host that knows no other rule.
inline bool SameFileIgnoringAsciiCase(const FileIdentity& a, const FileIdentity& b) {
  if (MayBeHardLinks(a, b)) return true;
  if (a.device != b.device || a.inode != b.inode) return false;
  // ASCII letters only: 0x80..0xFF compare as they are.
  const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < sizeof a.leaf; ++i) {
    if (up(a.leaf[i]) != up(b.leaf[i])) return false;
    if (a.leaf[i] == '\0') return true;
  }
  return true;
}

/// What can be told of the file a name stands for.
enum class Identity : std::uint8_t {
  kKnown,       // the identity is filled in
  kNoFolder,    // the folder that would hold it does not exist: it cannot be created
  kUnresolved,  // it cannot be told, and creating it might still work
  // It cannot be told for a reason that creating it meets too (a name too
  // long, a loop of links, a folder that cannot be searched). The identity
  // holds the folder that would hold it where that folder exists (0 and 0
  // where not) and its last name as far as it fits.
  kCreateFails,
};

/// Create's refusal of a name that leads to a file the run protects: the
/// refusal's own exit code, above every DOS and host error number.
inline constexpr ErrorNumber kProtectedFile = 204;
/// Create's refusal of an output that another run of this program holds
/// locked: the refusal's own exit code.
inline constexpr ErrorNumber kOutputLocked = 208;
/// The byte every host locks an output on: one past any end a file reaches,
/// so no reader or writer of its data ever meets the lock, and the same on
/// every host, so runs on a POSIX host and on Windows see each other's locks
/// on a shared folder.
inline constexpr std::int64_t kLockedByte = 0x7FFF'FFFF'FFFF'FFFE;
/// A host error whose own number the program gives a meaning of its own
/// (Linux's 101 to 105): passed up as this one number, which no other rule
/// gives, with the host's name for it kept by the platform.
inline constexpr ErrorNumber kCollidingHostError = 199;

/// Bytes that every POSIX host writes to a pipe in one piece (PIPE_BUF is at
/// least this).
inline constexpr std::size_t kAtomicWrite = 512;

/// A folder's names as ListFolder hands them out.
struct FolderListing {
  char folder[4096] = {};
  char name[256] = {};
  std::uint64_t listed = 0;  // names handed out so far
};

/// The run's file operations: the in-memory platform counts each one, logs it
/// and can fail it with any error number (but a write of standard error).
class FileCalls {
 public:
  /// Opens an existing file read-only. A directory is refused with 5.
  virtual ErrorNumber Open(std::string_view name, Handle* handle) = 0;
  /// Creates an ordinary file, or cuts an existing one to length 0. A name
  /// that leads to a protected file is refused with kProtectedFile before
  /// anything is cut. An ordinary file is locked for the run before it is
  /// cut (an advisory lock on one byte past any end, which blocks no reader
  /// or writer and goes with the process): one that another run holds is
  /// refused with kOutputLocked, whole; a lock the host cannot take for any
  /// other reason leaves the file unlocked and is no failure.
  virtual ErrorNumber Create(std::string_view name, Handle* handle) = 0;
  /// Lends a view of the next bytes of an open file: *got of them at *bytes,
  /// which count as read; 0 means the physical end of the file. The view
  /// stays valid until the next Lend or Close of that handle.
  virtual ErrorNumber Lend(Handle handle, const char** bytes, std::size_t* got) = 0;
  /// Writes `size` bytes; *taken may fall short only for a character device.
  virtual ErrorNumber Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) = 0;
  /// Releases a handle other than the standard ones.
  virtual ErrorNumber Close(Handle handle) = 0;
  /// Writes what the platform holds for an ordinary file out and flushes the
  /// file's data to the device, so a device's write error is told here; never
  /// retried. Anything but an ordinary file, or a file system that cannot
  /// flush, gives 0.
  virtual ErrorNumber Flush(Handle handle) = 0;

 protected:
  ~FileCalls() = default;
};

/// What the text files, the guards and the listing's stamps ask of files and
/// names: never a file operation of the run, so the in-memory platform neither
/// counts nor fails them.
class FileQueries {
 public:
  /// True for a character device (terminal, null device, printer).
  virtual bool IsDevice(Handle handle) = 0;
  /// True for an ordinary file, which can be read again from its start; false
  /// for a pipe, a FIFO, a socket or a device.
  virtual bool IsRegularFile(Handle handle) = 0;
  /// The stamp of the file open as `handle`; false when it cannot be told.
  /// Asked of a file just opened, before any other file call, it may be the
  /// stamp the opening saw.
  virtual bool Stamp(Handle handle, FileStamp* stamp) = 0;
  /// The identity of the file a name stands for, existing or about to be
  /// created, following symbolic links as far as the host would.
  virtual Identity Identify(std::string_view name, FileIdentity* identity) = 0;
  /// The identity of the file standard output writes, when it is an ordinary
  /// file; false for a terminal, a pipe, a device or a closed output.
  virtual bool IdentifyStandardOutput(FileIdentity* identity) = 0;
  /// As IdentifyStandardOutput, for standard error.
  virtual bool IdentifyStandardError(FileIdentity* identity) = 0;
  /// Whether two identities are one file, as the host compares names.
  virtual bool SameFile(const FileIdentity& a, const FileIdentity& b) = 0;
  /// Protects an existing file from Create for the rest of the run.
  virtual void Protect(const FileIdentity& identity) = 0;
  /// Whether `name` is a symbolic link, or a chain of them, one of which is
  /// owned neither by the run's user nor by the owner of the folder it
  /// stands in: a link another user planted, which the run never follows
  /// (Open refuses it with 5, Create with kProtectedFile).
  virtual bool PlantedLink(std::string_view name) = 0;
  /// How many bytes at the start of `name` name its folder, as the host
  /// spells names: up to and including its last separator; 0 for a name in
  /// the current folder.
  virtual std::size_t FolderPartLength(std::string_view name) = 0;
  /// The stamp of the ordinary file a name stands for, following links as
  /// an opening would; false for a missing file, a folder, a FIFO, a device,
  /// or when it cannot be told. The file is not opened, so a FIFO cannot
  /// hold up the run.
  virtual bool StampOf(std::string_view name, FileStamp* stamp) = 0;

 protected:
  ~FileQueries() = default;
};

/// What standard error asks for its diagnostics: never a file operation of
/// the run, so the in-memory platform neither counts nor fails them.
class ErrorChannel {
 public:
  /// Whether standard error writes the very file or pipe that standard output
  /// writes (the same device and inode, as after 2>&1).
  virtual bool ErrorSharesOutput() = 0;
  /// Lists the folder that would hold `name`, one name at a time: a call with
  /// `listing.listed` 0 starts over and fills `listing.folder` with the
  /// folder's absolute path (empty when it cannot be told); each call that
  /// returns true puts the next name of the folder into `listing.name`.
  virtual bool ListFolder(std::string_view name, FolderListing& listing) = 0;
  /// Writes `size` bytes (fewer than kAtomicWrite) to `handle` with one call,
  /// only when a poll that does not wait says the stream takes them now: it
  /// never blocks and is never retried, and what cannot be written is lost.
  virtual void WriteIfReady(Handle handle, const char* bytes, std::size_t size) = 0;
  /// The host's name for the error last passed up as kCollidingHostError
  /// (ENETUNREACH, ...); empty when none.
  virtual std::string_view CollidingHostError() = 0;

 protected:
  ~ErrorChannel() = default;
};

/// The operating system of one run: its file calls, its queries, standard
/// error's channel, and the process itself.
class Platform : public FileCalls, public FileQueries, public ErrorChannel {
 public:
  virtual ~Platform() = default;

  /// Today's local date.
  virtual Date Today() = 0;
  /// Becomes nonzero once the keyboard interrupt (Ctrl-C) has been pressed.
  /// Read after every call, so it is a flag rather than a call of its own.
  virtual const volatile std::sig_atomic_t& InterruptFlag() = 0;
  /// Ends the process with `code`. The in-memory platform records it and
  /// returns, so callers must return at once after calling it.
  virtual void Exit(int code) = 0;
};

}  // namespace tridicka
