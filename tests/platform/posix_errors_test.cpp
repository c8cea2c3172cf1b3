// Host reasons as the DOS numbers the layers above see: the events they name
// come out as those names whatever the host's own numbers are; and which of
// them are a lack of room.
#include "platform/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tridicka {
namespace {

TEST(DosErrorFromErrnoTest, HostReasonsMapOntoDosNumbers) {
  // `space`: room that a reservation holds may meet it, so reservations are
  // given back and the write tried again (a full disk, a user's quota); a
  // file size limit is no lack of room.
  struct ErrnoCase {
    int host;
    bool directory_missing;
    ErrorNumber dos;
    bool space = false;
  };
  const ErrnoCase cases[] = {
      {0, false, 0},
      {ENOENT, false, 2},
      {ENOENT, true, 3},
      {ENOTDIR, false, 3},
      {EMFILE, false, 4},
      {ENFILE, false, 4},
      {EACCES, false, 5},
      {EPERM, false, 5},
      {EROFS, false, 5},
      {EISDIR, false, 5},
      {ETXTBSY, false, 5},
      {ENOSPC, false, 101, true},
#ifdef EDQUOT
      {EDQUOT, false, 101, true},
#endif
      {EFBIG, false, 101},
      {EIO, false, 162},
      {ENXIO, false, 152},
      {ENODEV, false, 152},
      {EBADF, false, dos::kBadHandle},
      {EPIPE, false, dos::kBrokenPipe},
      {ENAMETOOLONG, false, dos::kNameTooLong},
      {ELOOP, false, dos::kTooManyLinks},
      // Anything else is passed on as the host's number.
      {EXDEV, false, static_cast<ErrorNumber>(EXDEV)},
      {EAGAIN, false, static_cast<ErrorNumber>(EAGAIN)},
  };
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.host << (c.directory_missing ? ", directory missing" : ""));
    EXPECT_EQ(DosErrorFromErrno(c.host, c.directory_missing), c.dos);
    EXPECT_EQ(IsSpaceError(c.host), c.space);
  }
}

}  // namespace
}  // namespace tridicka
