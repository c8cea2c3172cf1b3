#include "platform/windows_platform.h"

#include <windows.h>

#include "platform/windows_console_events.h"
#include "platform/windows_errors.h"
#include "platform/windows_names.h"

namespace tridicka {
namespace {

// No locks against other programs, as on a POSIX host.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// One host call moves at most this much, well inside a DWORD.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

// Must directly follow the failed call, before another Win32 call replaces the thread's error. A
// code mapped to 0 becomes kGeneralFailure, as callers take 0 for success.
ErrorNumber LastError() {
  const ErrorNumber error = DosErrorFromWin32(GetLastError());
  return error != 0 ? error : dos::kGeneralFailure;
}

// Widening before the shift keeps the high half: high 1 and low 2 give 0x100000002.
std::uint64_t IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
}

// The console, as opposed to another character device (NUL, a printer).
bool IsConsole(HANDLE host) {
  DWORD mode = 0;
  return GetConsoleMode(host, &mode) != FALSE;
}

// A cancelled call is tried again unless an event cancelled it for the run.
bool CancelledForNothing(DWORD error) {
  return error == ERROR_OPERATION_ABORTED && SeeConsoleEvent() == ConsoleEvent::kNone;
}

// CreateFileW on the name's UTF-16 form, made in `wide`.
ErrorNumber OpenHost(std::string_view name, DWORD access, DWORD disposition, DWORD flags, HANDLE* host,
                     wchar_t (&wide)[kWideNameSize]) {
  if (!WidenName(name, wide)) return DosErrorFromWin32(ERROR_INVALID_NAME);
  do *host = CreateFileW(wide, access, kShareAll, nullptr, disposition, flags, nullptr);
  while (*host == INVALID_HANDLE_VALUE && CancelledForNothing(GetLastError()));
  return *host == INVALID_HANDLE_VALUE ? LastError() : 0;
}

// Makes one successful host read, so *got may be less than `want` before the end is reached. A
// finished pipe gives 0 bytes and no error, just as the end of a file does.
ErrorNumber ReadHost(HANDLE host, char* into, std::size_t want, std::size_t* got) {
  *got = 0;
  DWORD n = 0;
  while (ReadFile(host, into, static_cast<DWORD>(want < kLargestCall ? want : kLargestCall), &n, nullptr) == FALSE) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone has come to its end.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    if (!CancelledForNothing(error)) return DosErrorFromWin32(error);
  }
  *got = n;
  return 0;
}

}  // namespace

WindowsPlatform::WindowsPlatform() {
  // A process started without a stream, or with a value that is no open
  // handle, has none: its calls fail as on a closed handle, and a handle the
  // run opens later under that value is never taken for it.
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  // The order of `streams` fixes the numbering: 0 is input, 1 output, 2 error.
  for (Handle handle = 0; handle < kFirstFile; ++handle) {
    HANDLE host = GetStdHandle(streams[handle]);
    DWORD flags = 0;
    const bool open = host != nullptr && host != INVALID_HANDLE_VALUE && GetHandleInformation(host, &flags) != FALSE;
    standard_[handle] = open ? host : nullptr;
  }
  TakeOverConsoleEvents();
}

// Closes only what the platform opened. The standard handles were merely looked up, so they stay
// open.
WindowsPlatform::~WindowsPlatform() {
  for (void*& file : files_) {
    if (file != nullptr) CloseHandle(file);
    file = nullptr;
  }
  CloseFolder();
  GiveBackConsoleEvents();
}

// Handle 5, for example, is files_[2]. Null covers a closed slot and a number out of range alike,
// so callers need one test.
void* WindowsPlatform::HostHandle(Handle handle) const {
  if (handle >= 0 && handle < kFirstFile) return standard_[handle];
  if (handle >= kFirstFile && handle < kFirstFile + kFiles) return files_[handle - kFirstFile];
  return nullptr;
}

// Owns `host` from here on, whatever the outcome: it goes into the lowest free slot, or is closed
// when all are taken. Callers must not close it after an error. Null marks a free slot.
ErrorNumber WindowsPlatform::Adopt(void* host, Handle* handle) {
  for (int i = 0; i < kFiles; ++i) {
    if (files_[i] == nullptr) {
      files_[i] = host;
      *handle = kFirstFile + i;
      return 0;
    }
  }
  CloseHandle(host);
  return dos::kTooManyOpenFiles;
}

// Only ever raises the flag; nothing in the class lowers it again.
void WindowsPlatform::SeeEvents() {
  if (SeeConsoleEvent() != ConsoleEvent::kNone) interrupted_ = 1;
}

ErrorNumber WindowsPlatform::Open(std::string_view name, Handle* handle) {
  HANDLE host = nullptr;
  ErrorNumber error = OpenHost(name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, &host, open_name_);
  if (error == 0) error = Adopt(host, handle);
  if (error == 0) read_ahead_.Attach(*handle);
  SeeEvents();
  return error;
}

// Opened without cutting: what the name leads to is known only once it is
// open (a link or a name changed since the guard), and it is cut only when it
// is no file the run protects.
ErrorNumber WindowsPlatform::Create(std::string_view name, Handle* handle) {
  HANDLE host = nullptr;
  ErrorNumber error = OpenHost(name, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, &host, open_name_);
  if (error == 0 && GetFileType(host) == FILE_TYPE_DISK) {
    error = CutUnlessProtected(host);
    if (error != 0) CloseHandle(host);
  }
  if (error == 0) error = Adopt(host, handle);
  SeeEvents();
  return error;
}

// Locks an output for the run on the byte every host locks, never waiting;
// the lock goes with the handle, however the process ends. Only another
// run's lock refuses the output; any other failure leaves it unlocked.
ErrorNumber LockForTheRun(HANDLE host) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(kLockedByte & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(kLockedByte >> 32);
  if (LockFileEx(host, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != FALSE) return 0;
  return GetLastError() == ERROR_LOCK_VIOLATION ? kOutputLocked : 0;
}

ErrorNumber WindowsPlatform::CutUnlessProtected(void* host) const {
  BY_HANDLE_FILE_INFORMATION opened;
  if (GetFileInformationByHandle(host, &opened) == FALSE) return LastError();
  for (int i = 0; i < protected_count_; ++i) {
    if (protected_[i].volume == opened.dwVolumeSerialNumber && protected_[i].index == IndexOf(opened)) {
      return kProtectedFile;
    }
  }
  if (const ErrorNumber error = LockForTheRun(host)) return error;
  if (SetFilePointerEx(host, LARGE_INTEGER{}, nullptr, FILE_BEGIN) == FALSE || SetEndOfFile(host) == FALSE) {
    return LastError();
  }
  return 0;
}

// Repeats until `size` bytes are taken: 2.5 GiB goes out as 1, 1 and 0.5 GiB. *taken also counts
// what went out before an error.
ErrorNumber WindowsPlatform::Write(Handle handle, const char* buffer, std::size_t size, std::size_t* taken) {
  *taken = 0;
  HANDLE host = HostHandle(handle);
  ErrorNumber error = host == nullptr ? DosErrorFromWin32(ERROR_INVALID_HANDLE) : 0;
  while (error == 0 && *taken < size) {
    const std::size_t want = size - *taken < kLargestCall ? size - *taken : kLargestCall;
    DWORD n = 0;
    if (WriteFile(host, buffer + *taken, static_cast<DWORD>(want), &n, nullptr) == FALSE) {
      const DWORD host_error = GetLastError();
      if (!CancelledForNothing(host_error)) error = DosErrorFromWin32(host_error);
      // The loop condition decides: a real error ends it, a cancelled call without an event sends
      // the same bytes again.
      continue;
    }
    if (n == 0) break;  // a full disk; the text file tells it by what was taken
    *taken += n;
  }
  SeeEvents();
  return error;
}

ErrorNumber WindowsPlatform::Flush(Handle handle) {
  HANDLE host = HostHandle(handle);
  if (host == nullptr || GetFileType(host) != FILE_TYPE_DISK) return 0;
  ErrorNumber error = 0;
  if (FlushFileBuffers(host) == FALSE) {
    const DWORD host_error = GetLastError();
    // A file system that cannot flush loses nothing here.
    if (host_error != ERROR_INVALID_FUNCTION && host_error != ERROR_NOT_SUPPORTED) error = LastError();
  }
  SeeEvents();
  return error;
}

// A standard handle reports success and stays open; an empty slot, as on a second close, gives the
// invalid-handle error.
ErrorNumber WindowsPlatform::Close(Handle handle) {
  ErrorNumber error = 0;
  if (handle >= kFirstFile && handle < kFirstFile + kFiles && files_[handle - kFirstFile] != nullptr) {
    // Detached while the number still belongs to this file, since Adopt may give it to the next
    // one.
    read_ahead_.Detach(handle);
    if (CloseHandle(files_[handle - kFirstFile]) == FALSE) error = LastError();
    files_[handle - kFirstFile] = nullptr;
  } else if (handle >= kFirstFile) {
    error = DosErrorFromWin32(ERROR_INVALID_HANDLE);
  }
  SeeEvents();
  return error;
}

bool WindowsPlatform::IsDevice(Handle handle) {
  HANDLE host = HostHandle(handle);
  const bool device = host != nullptr && GetFileType(host) == FILE_TYPE_CHAR;
  SeeEvents();
  return device;
}

// A pipe is false both here and in IsDevice.
bool WindowsPlatform::IsRegularFile(Handle handle) {
  HANDLE host = HostHandle(handle);
  const bool regular = host != nullptr && GetFileType(host) == FILE_TYPE_DISK;
  SeeEvents();
  return regular;
}

Identity WindowsPlatform::Identify(std::string_view name, FileIdentity* identity) {
  const Identity known = IdentifyName(name, identity, names_);
  SeeEvents();
  return known;
}

bool WindowsPlatform::IdentifyStandardOutput(FileIdentity* identity) {
  *identity = FileIdentity{};
  const bool known = standard_[kStandardOutput] != nullptr && IdentifyHandle(standard_[kStandardOutput], identity);
  SeeEvents();
  return known;
}

Date WindowsPlatform::Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  SeeEvents();
  return {now.wYear, now.wMonth, now.wDay, now.wDayOfWeek};
}

// A reference to the live member, so the caller sees later changes without calling again, but only
// while the platform exists.
const volatile std::sig_atomic_t& WindowsPlatform::InterruptFlag() { return interrupted_; }

bool WindowsPlatform::IdentifyStandardError(FileIdentity* identity) {
  *identity = FileIdentity{};
  const bool known = standard_[kStandardError] != nullptr && IdentifyHandle(standard_[kStandardError], identity);
  SeeEvents();
  return known;
}

bool WindowsPlatform::SameFile(const FileIdentity& a, const FileIdentity& b) {
  if (a.device != b.device || a.inode != b.inode) return false;
  return (a.Exists() && b.Exists()) || SameNameOnWindows(a.leaf, b.leaf, names_);
}

void WindowsPlatform::Protect(const FileIdentity& identity) {
  if (!identity.Exists() || protected_count_ == kProtectedSlots) return;
  // Stored as the volume and index pair that CutUnlessProtected compares.
  protected_[protected_count_++] = {identity.device, identity.inode};
}

namespace {

// The stamp of a file on a disk open as `host`; false when it cannot be told.
bool StampHost(HANDLE host, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (host == nullptr || GetFileType(host) != FILE_TYPE_DISK || GetFileInformationByHandle(host, &info) == FALSE) {
    return false;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  constexpr std::uint64_t kTicksPerSecond = 10'000'000;  // FILETIME counts 100 ns
  const std::uint64_t written =
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  stamp->device = info.dwVolumeSerialNumber;
  stamp->inode = IndexOf(info);
  stamp->size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  stamp->modified_seconds = static_cast<std::int64_t>(written / kTicksPerSecond);
  stamp->modified_nanoseconds = static_cast<std::int64_t>(written % kTicksPerSecond * 100);
  return true;
}

}  // namespace

bool WindowsPlatform::Stamp(Handle handle, FileStamp* stamp) {
  *stamp = FileStamp{};
  return StampHost(HostHandle(handle), stamp);
}

bool WindowsPlatform::StampOf(std::string_view name, FileStamp* stamp) {
  *stamp = FileStamp{};
  // No access asked for: the file's attributes only, whoever holds it.
  HANDLE host = INVALID_HANDLE_VALUE;
  const bool stamped =
      OpenHost(name, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &host, open_name_) == 0 && StampHost(host, stamp);
  if (host != INVALID_HANDLE_VALUE) CloseHandle(host);
  SeeEvents();
  return stamped;
}

std::size_t WindowsPlatform::FolderPartLength(std::string_view name) {
  const std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

// Hands back a pointer instead of filling the caller's buffer. A closed handle leaves *bytes
// untouched, so test the error first.
ErrorNumber WindowsPlatform::Lend(Handle handle, const char** bytes, std::size_t* got) {
  *got = 0;
  HANDLE host = HostHandle(handle);
  const ErrorNumber error =
      host == nullptr ? DosErrorFromWin32(ERROR_INVALID_HANDLE)
                      : read_ahead_.Lend(handle, bytes, got, [host](char* into, std::size_t want, std::size_t* n) {
                          return ReadHost(host, into, want, n);
                        });
  SeeEvents();
  return error;
}

// Answers false when in doubt, going from the handle values to the type and then to volume and
// index.
bool WindowsPlatform::ErrorSharesOutput() {
  HANDLE output = standard_[kStandardOutput];
  HANDLE error = standard_[kStandardError];
  if (output == nullptr || error == nullptr) return false;
  if (output == error) return true;
  const DWORD type = GetFileType(output);
  if (type != GetFileType(error)) return false;
  if (type == FILE_TYPE_CHAR) return IsConsole(output) && IsConsole(error);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) return false;
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  if (GetFileInformationByHandle(output, &a) == FALSE || GetFileInformationByHandle(error, &b) == FALSE) return false;
  // A host that gives pipes no index would make every two pipes one.
  if (type == FILE_TYPE_PIPE && IndexOf(a) == 0) return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && IndexOf(a) == IndexOf(b);
}

// Each true answer gives one name. A caller starts with listing.listed at 0 and passes the same
// listing until false; the platform holds one folder, so a new start drops the listing under way.
bool WindowsPlatform::ListFolder(std::string_view name, FolderListing& listing) {
  if (listing.listed == 0) {
    CloseFolder();
    listing.folder[0] = '\0';
    // The folder part: up to the last separator, or after a drive's colon.
    const std::size_t cut = name.find_last_of("\\/:");
    // C:\BBS\*.TXT gives C:\BBS\, C:X.TXT gives C:, and a bare X.TXT gives the current folder.
    std::string_view folder = cut == std::string_view::npos ? std::string_view(".") : name.substr(0, cut + 1);
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') && folder[folder.size() - 2] != ':') {
      folder.remove_suffix(1);  // C:\ stays the root, C:\BBS\ becomes C:\BBS
    }
    static_assert(kWideSize == kWideNameSize);
    if (!WidenName(folder, folder_wide_)) return false;
    const DWORD n = GetFullPathNameW(folder_wide_, kWideSize, folder_full_, nullptr);
    // A result too long for the buffer returns the size needed, so a large n is a failure too.
    if (n == 0 || n >= kWideSize) return false;
    BOOL lossy = FALSE;
    // Without best-fit letters, a character the code page lacks sets `lossy`. The listing still
    // goes on, as the folder is opened by its UTF-16 path.
    const int ansi = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder_full_, -1, listing.folder,
                                         static_cast<int>(sizeof listing.folder), nullptr, &lossy);
    if (ansi <= 0 || lossy != FALSE) listing.folder[0] = '\0';
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE folder_handle = CreateFileW(folder_full_, FILE_LIST_DIRECTORY, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder_handle == INVALID_HANDLE_VALUE) return false;
    folder_ = folder_handle;
    restart_ = true;
  }
  if (folder_ == nullptr) return false;
  static_assert(alignof(FILE_FULL_DIR_INFO) <= 8, "entries_ is aligned to 8");
  for (;;) {
    // A block can hold several entries, so the host is asked again only once the last is used.
    if (!entries_held_) {
      // The entries are read into the platform's own block: no allocation.
      if (GetFileInformationByHandleEx(folder_, restart_ ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo,
                                       entries_, sizeof entries_) == FALSE) {
        // The end of the folder and a failed read both finish the listing here.
        CloseFolder();
        return false;
      }
      restart_ = false;
      entries_held_ = true;
      entry_at_ = 0;
    }
    const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(entries_ + entry_at_);
    // Steps on before the entry is judged, so each `continue` below meets the next one. The offset
    // counts from this entry, and 0 marks the block's last.
    if (entry->NextEntryOffset == 0) {
      entries_held_ = false;
    } else {
      entry_at_ += entry->NextEntryOffset;
    }
    const wchar_t* const leaf = entry->FileName;
    // The length is in bytes and the name has no NUL: 8 bytes are 4 units.
    const int length = static_cast<int>(entry->FileNameLength / sizeof(wchar_t));
    if ((length == 1 && leaf[0] == L'.') || (length == 2 && leaf[0] == L'.' && leaf[1] == L'.')) continue;
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, leaf, length, listing.name,
                                      static_cast<int>(sizeof listing.name - 1), nullptr, &lossy);
    if (n <= 0 || lossy != FALSE) continue;  // no name of the run can be spelled so
    listing.name[n] = '\0';
    // A count above 0 keeps the next call from starting over.
    ++listing.listed;
    return true;
  }
}

void WindowsPlatform::CloseFolder() {
  if (folder_ != nullptr) CloseHandle(folder_);
  folder_ = nullptr;
  // Keeps leftover entries of one folder out of the next listing.
  entries_held_ = false;
}

// Tries once, without retry or SeeEvents; a piece of kAtomicWrite bytes or more is dropped whole.
void WindowsPlatform::WriteIfReady(Handle handle, const char* bytes, std::size_t size) {
  HANDLE host = HostHandle(handle);
  if (host == nullptr || size >= kAtomicWrite) return;
  const DWORD type = GetFileType(host);
  if (type != FILE_TYPE_DISK && !(type == FILE_TYPE_CHAR && IsConsole(host))) return;
  DWORD written = 0;
  WriteFile(host, bytes, static_cast<DWORD>(size), &written, nullptr);  // lost when it fails: nothing is left to tell
}

// Asks for the event itself, as interrupted_ does not tell which one came.
std::uint32_t WindowsPlatform::ExitStatus(int code) { return ExitStatusAfter(SeeConsoleEvent(), code); }

// ExitProcess does not unwind the stack, so destructors of local objects do not run.
void WindowsPlatform::Exit(int code) { ExitProcess(ExitStatus(code)); }

}  // namespace tridicka
