#include "platform/posix_errors.h"

#include <cerrno>

namespace tridicka {
namespace {

// The host's name for the last errno renumbered, like errno the process's own.
constinit std::string_view g_colliding;

// The text files' own error numbers end here; 101 is the disk full.
constexpr int kLastOwnError = 105;

}  // namespace

std::string_view CollidingErrorName(int host_error) {
  switch (host_error) {
    case ENETUNREACH:
      return "ENETUNREACH";
    case ENETRESET:
      return "ENETRESET";
    case ECONNABORTED:
      return "ECONNABORTED";
    case ECONNRESET:
      return "ECONNRESET";
    case ENOBUFS:
      return "ENOBUFS";
    default:
      return {};
  }
}

std::string_view LastCollidingError() { return g_colliding; }

ErrorNumber DosErrorFromErrno(int host_error, bool directory_missing) {
  switch (host_error) {
    case 0:
      return 0;
    case ENOENT:
      return directory_missing ? dos::kPathNotFound : dos::kFileNotFound;
    case ENOTDIR:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return dos::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return dos::kDiskFull;
    case EIO:
      return dos::kGeneralFailure;
    case ENXIO:
    case ENODEV:
      return dos::kDriveNotReady;
    case EBADF:
      return dos::kBadHandle;
    case EPIPE:
      return dos::kBrokenPipe;
    case ENAMETOOLONG:
      return dos::kNameTooLong;
    case ELOOP:
      return dos::kTooManyLinks;
    default:
      break;
  }
  // Linux's 101 to 105 (the network's errors) would read as the disk full
  // or the text files' own errors.
  if (host_error >= dos::kDiskFull && host_error <= kLastOwnError) {
    g_colliding = CollidingErrorName(host_error);
    return kCollidingHostError;
  }
  return static_cast<ErrorNumber>(host_error);
}

// EFBIG is left out although it too becomes kDiskFull: room given back by another file does not
// lift a file size limit.
bool IsSpaceError(int host_error) { return host_error == ENOSPC || host_error == EDQUOT; }

}  // namespace tridicka
