// File names on Windows: the bytes of the ANSI code page, opened through
// their UTF-16 form, and the identity of the file a name stands for.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace tridicka {

/// Room for the longest name Windows opens, in UTF-16 units with the NUL.
inline constexpr std::size_t kWideNameSize = 32768;

/// The names' wide buffers, off the small stack the run must work on: one for
/// each use, as the callers hold one while they fill another. The platform
/// owns them.
struct NameBuffers {
  wchar_t name[kWideNameSize];
  wchar_t new_name[kWideNameSize];
  wchar_t device[kWideNameSize];
  wchar_t leaf_a[sizeof FileIdentity::leaf];
  wchar_t leaf_b[sizeof FileIdentity::leaf];
};

/// `name` (bytes of the ANSI code page) as UTF-16 with a NUL. False for a
/// byte the code page does not define, or a name that does not fit.
bool WidenName(std::string_view name, wchar_t (&wide)[kWideNameSize]);

/// Whether two names in one folder are one file to Windows: ordinal
/// comparison of their UTF-16 forms, ignoring case, so `č.txt` and `Č.TXT`
/// are one name wherever the code page holds both letters.
bool SameNameOnWindows(const char* a, const char* b, NameBuffers& buffers);

/// The identity of the file a name stands for: the volume's serial number and
/// the file's index for an existing file; for one not there yet the folder's
/// and its name there as Windows would create it (trailing dots and blanks
/// dropped), which WindowsPlatform::SameFile compares by SameNameOnWindows. A device (NUL, CON) is told by
/// its name, so two spellings of one are one and it is no other file.
Identity IdentifyName(std::string_view name, FileIdentity* identity, NameBuffers& buffers);

/// The identity of an open handle (HANDLE): false for anything but a file on a disk.
bool IdentifyHandle(void* handle, FileIdentity* identity);

}  // namespace tridicka
