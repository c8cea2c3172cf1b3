// The calls of the POSIX platform that only Linux has: the folder read into a
// block of the caller's, the file system's type and its reservations. Linux
// is the POSIX host the program is built and tested on; this seam is what
// another POSIX host would replace. Its source is the only code with Linux
// headers; this header includes none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tridicka {

/// Reads the next entries of the open folder `fd` into `block`: the bytes
/// read, 0 at the end, negative on failure (errno set).
std::int64_t ReadFolderEntries(int fd, char* block, std::size_t size);

/// The name of the entry at `at` of a block that ReadFolderEntries filled;
/// `*next` is set to where the entry after it starts.
const char* FolderEntryName(const char* block, std::size_t at, std::size_t* next);

/// Whether the file system of `fd` keeps space reserved for the writes that
/// follow. Copy-on-write and network file systems may need new space for
/// every write, so a reservation there promises nothing.
bool KeepsReservations(int fd);

/// Reserves `size` bytes of `fd` from `at` on, leaving the file's size as it
/// is; false (errno set) when refused.
bool ReserveSpace(int fd, std::int64_t at, std::int64_t size);

/// Frees what is reserved of `fd` from `at` on, `size` bytes, where the file
/// system frees so (best effort).
void FreeReservedSpace(int fd, std::int64_t at, std::int64_t size);

}  // namespace tridicka
