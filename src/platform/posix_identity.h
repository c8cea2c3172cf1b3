// What a name stands for on a POSIX host, existing or about to be created.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace tridicka {

/// Bytes of a path buffer: the host's PATH_MAX or more.
inline constexpr std::size_t kPathSize = 4096;

/// Names are used whole; the host needs them NUL-terminated. False when
/// `name` does not fit.
bool ToPath(std::string_view name, char (&path)[kPathSize]);

/// The stamp of a file by what the host tells of it.
FileStamp StampOfStatus(const struct stat& info);
/// The stamp of the file open as `fd`; false when it cannot be told.
bool StampOfDescriptor(int fd, FileStamp* stamp);
/// The stamp of the ordinary file `path` stands for, following links; false
/// for anything else or when it cannot be told.
bool StampOfOrdinaryFile(const char* path, FileStamp* stamp);

/// Tells files by the names the run gives them. Its path buffers are members,
/// as the run works on a small stack and this object lives in static storage.
class PosixIdentity {
 public:
  /// As Platform::Identify: follows a chain of dangling links as far as the
  /// host follows links, and names a file not there yet by its folder and
  /// last name.
  Identity Identify(std::string_view name, FileIdentity* identity);

  /// Whether the directory that would hold `path` is missing (false for a
  /// bare name).
  bool ParentMissing(const char* path);

  /// As Platform::PlantedLink.
  bool PlantedLink(std::string_view name);

 private:
  bool Follow(char (&path)[kPathSize], std::size_t n);
  Identity CreateFails(const char* path, FileIdentity* identity);

  // Scratch, each written before it is read: no page of it is touched
  // before a run needs it.
  char path_[kPathSize];
  char target_[kPathSize];
  char folder_[kPathSize];
  char parent_[kPathSize];
};

}  // namespace tridicka
