/*
 * Turns a host errno into a DOS error number through one stateless switch, and separately picks
 * out the failures that freeing reserved space may cure.
 */
#include "platform/posix_errors.h"

#include <cerrno>

namespace tridicka {

ErrorNumber DosErrorFromErrno(int host_error, bool directory_missing) {
  switch (host_error) {
    case 0:
      return 0;
    case ENOENT:
      // Open looks the parent folder up to set the flag; Create sets it for every ENOENT, since
      // O_CREAT would have made a merely missing file.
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
      return static_cast<ErrorNumber>(host_error);
  }
}

// EFBIG is left out although it too becomes kDiskFull: room given back by another file does not
// lift a file size limit.
bool IsSpaceError(int host_error) { return host_error == ENOSPC || host_error == EDQUOT; }

}  // namespace tridicka
