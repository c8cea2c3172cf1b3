#include "platform/windows_errors.h"

#include <windows.h>

namespace tridicka {
namespace {

// Win32 numbers the critical errors of DOS: 19 is code 0, 31 code 12.
constexpr std::uint32_t kFirstCriticalError = ERROR_WRITE_PROTECT;
constexpr std::uint32_t kLastCriticalError = ERROR_GEN_FAILURE;
// Win32 codes that MinGW's headers do not name.
constexpr std::uint32_t kVirusInfected = 225;
constexpr std::uint32_t kVirusDeleted = 226;
constexpr std::uint32_t kElevationRequired = 740;
constexpr std::uint32_t kDiskQuotaExceeded = 1295;
// Below this, Win32's codes are DOS's extended errors.
constexpr std::uint32_t kFirstNonDosError = 100;

}  // namespace

ErrorNumber DosErrorFromWin32(std::uint32_t host_error) {
  switch (host_error) {
    case ERROR_SUCCESS:
      return 0;
    // A name no file can have: a character Windows refuses, or a byte the
    // ANSI code page does not define.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return dos::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return dos::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return dos::kTooManyOpenFiles;
    // A file another program holds without sharing is as closed to the run
    // as one it may not open.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANT_ACCESS_FILE:
    case kElevationRequired:
    case kVirusInfected:
    case kVirusDeleted:
    case ERROR_USER_MAPPED_FILE:
      return dos::kAccessDenied;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case kDiskQuotaExceeded:
      return dos::kDiskFull;
    case ERROR_INVALID_HANDLE:
      return dos::kBadHandle;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return dos::kBrokenPipe;
    case ERROR_FILENAME_EXCED_RANGE:
      return dos::kNameTooLong;
    case ERROR_CANT_RESOLVE_FILENAME:
      return dos::kTooManyLinks;
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return dos::kDriveNotReady;
    default:
      break;
  }
  if (host_error >= kFirstCriticalError && host_error <= kLastCriticalError) {
    return static_cast<ErrorNumber>(dos::kDeviceFault + (host_error - kFirstCriticalError));
  }
  if (host_error < kFirstNonDosError) return static_cast<ErrorNumber>(host_error);
  return dos::kGeneralFailure;
}

}  // namespace tridicka
