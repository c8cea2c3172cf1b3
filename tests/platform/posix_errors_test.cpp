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
      {EHWPOISON, false, static_cast<ErrorNumber>(EHWPOISON)},
      // Linux's network errors that equal a number of the program's own
      // (101 disk full, 102 to 105 the text files' order errors).
      {ENETUNREACH, false, kCollidingHostError},
      {ENETRESET, false, kCollidingHostError},
      {ECONNABORTED, false, kCollidingHostError},
      {ECONNRESET, false, kCollidingHostError},
      {ENOBUFS, false, kCollidingHostError},
      {ENETDOWN, false, static_cast<ErrorNumber>(ENETDOWN)},
      {EISCONN, false, static_cast<ErrorNumber>(EISCONN)},
  };
  for (const ErrnoCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.host << (c.directory_missing ? ", directory missing" : ""));
    EXPECT_EQ(DosErrorFromErrno(c.host, c.directory_missing), c.dos);
    EXPECT_EQ(IsSpaceError(c.host), c.space);
  }
}

// No rule passes 199 on (the mapping's number for those errors), and each
// renumbered error keeps its host name for the explanation.
TEST(DosErrorFromErrnoTest, ErrorsThatCollideWithTheProgramsOwnNumbersKeepTheirNames) {
  for (int host = 1; host <= EHWPOISON; ++host) {  // every Linux errno
    if (host >= 101 && host <= 105) continue;
    EXPECT_NE(DosErrorFromErrno(host, false), kCollidingHostError) << "errno " << host;
  }
  const struct {
    int host;
    const char* name;
  } names[] = {{ENETUNREACH, "ENETUNREACH"},
               {ENETRESET, "ENETRESET"},
               {ECONNABORTED, "ECONNABORTED"},
               {ECONNRESET, "ECONNRESET"},
               {ENOBUFS, "ENOBUFS"}};
  for (const auto& c : names) {
    ASSERT_EQ(DosErrorFromErrno(c.host, false), kCollidingHostError) << c.name;
    EXPECT_EQ(LastCollidingError(), c.name);
    EXPECT_EQ(DosErrorFromErrno(EIO, false), dos::kGeneralFailure);
    EXPECT_EQ(LastCollidingError(), c.name) << "another error kept the name";
  }
}

}  // namespace
}  // namespace tridicka
