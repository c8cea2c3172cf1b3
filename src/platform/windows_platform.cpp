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

ErrorNumber LastError() { return DosErrorFromWin32(GetLastError()); }

// A cancelled call is tried again unless an event cancelled it for the run.
bool CancelledForNothing(DWORD error) {
  return error == ERROR_OPERATION_ABORTED && SeeConsoleEvent() == ConsoleEvent::kNone;
}

// CreateFileW on the name's UTF-16 form.
ErrorNumber OpenHost(std::string_view name, DWORD access, DWORD disposition, DWORD flags, HANDLE* host) {
  static wchar_t wide[kWideNameSize];  // static: the run must work on a small stack
  if (!WidenName(name, wide)) return DosErrorFromWin32(ERROR_INVALID_NAME);
  do *host = CreateFileW(wide, access, kShareAll, nullptr, disposition, flags, nullptr);
  while (*host == INVALID_HANDLE_VALUE && CancelledForNothing(GetLastError()));
  return *host == INVALID_HANDLE_VALUE ? LastError() : 0;
}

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
  // A process started without a stream has none: its calls fail as on a
  // closed handle.
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (Handle handle = 0; handle < kFirstFile; ++handle) {
    HANDLE host = GetStdHandle(streams[handle]);
    standard_[handle] = host == INVALID_HANDLE_VALUE ? nullptr : host;
  }
  TakeOverConsoleEvents();
}

WindowsPlatform::~WindowsPlatform() {
  for (void*& file : files_) {
    if (file != nullptr) CloseHandle(file);
    file = nullptr;
  }
  GiveBackConsoleEvents();
}

void* WindowsPlatform::HostHandle(Handle handle) const {
  if (handle >= 0 && handle < kFirstFile) return standard_[handle];
  if (handle >= kFirstFile && handle < kFirstFile + kFiles) return files_[handle - kFirstFile];
  return nullptr;
}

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

void WindowsPlatform::SeeEvents() {
  if (SeeConsoleEvent() != ConsoleEvent::kNone) interrupted_ = 1;
}

ErrorNumber WindowsPlatform::Open(std::string_view name, Handle* handle) {
  HANDLE host = nullptr;
  ErrorNumber error = OpenHost(name, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, &host);
  if (error == 0) error = Adopt(host, handle);
  if (error == 0) read_ahead_.Attach(*handle);
  SeeEvents();
  return error;
}

ErrorNumber WindowsPlatform::Create(std::string_view name, Handle* handle) {
  HANDLE host = nullptr;
  ErrorNumber error = OpenHost(name, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, &host);
  if (error == 0) error = Adopt(host, handle);
  SeeEvents();
  return error;
}

ErrorNumber WindowsPlatform::Read(Handle handle, char* buffer, std::size_t size, std::size_t* got) {
  HANDLE host = HostHandle(handle);
  const ErrorNumber error = host == nullptr ? DosErrorFromWin32(ERROR_INVALID_HANDLE)
                                            : read_ahead_.Read(handle, buffer, size, got,
                                                               [host](char* into, std::size_t want, std::size_t* n) {
                                                                 return ReadHost(host, into, want, n);
                                                               });
  SeeEvents();
  return error;
}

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
      continue;
    }
    if (n == 0) break;  // a full disk; the text file tells it by what was taken
    *taken += n;
  }
  SeeEvents();
  return error;
}

ErrorNumber WindowsPlatform::Close(Handle handle) {
  ErrorNumber error = 0;
  if (handle >= kFirstFile && handle < kFirstFile + kFiles && files_[handle - kFirstFile] != nullptr) {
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

bool WindowsPlatform::IsRegularFile(Handle handle) {
  HANDLE host = HostHandle(handle);
  const bool regular = host != nullptr && GetFileType(host) == FILE_TYPE_DISK;
  SeeEvents();
  return regular;
}

Identity WindowsPlatform::Identify(std::string_view name, FileIdentity* identity) {
  const Identity known = IdentifyName(name, identity);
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

const volatile std::sig_atomic_t& WindowsPlatform::InterruptFlag() { return interrupted_; }

std::uint32_t WindowsPlatform::ExitStatus(int code) { return ExitStatusAfter(SeeConsoleEvent(), code); }

void WindowsPlatform::Exit(int code) { ExitProcess(ExitStatus(code)); }

}  // namespace tridicka
