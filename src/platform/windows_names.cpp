#include "platform/windows_names.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

namespace tridicka {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that only asks for attributes: it opens folders too and never
// waits for another program's locks.
HANDLE OpenForIdentity(const wchar_t* name) {
  return CreateFileW(name, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// `wide` back in the ANSI code page, into `out` with a NUL; false when a
// character has no byte there or it does not fit.
bool NarrowName(const wchar_t* wide, char* out, std::size_t capacity) {
  BOOL lossy = FALSE;
  const int n =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, out, static_cast<int>(capacity), nullptr, &lossy);
  return n > 0 && lossy == FALSE;
}

// A name Windows can never create (a character it refuses, a last name
// longer than 255, a path it cannot parse): its creation fails with its own
// number, so it is told by its text alone, as POSIX tells a name too long.
bool CreationMustFail(DWORD error) {
  return error == ERROR_INVALID_NAME || error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_BAD_PATHNAME ||
         error == ERROR_DIRECTORY;
}

Identity IdentifyByText(std::string_view name, FileIdentity* identity) {
  const std::size_t slash = name.find_last_of("\\/");
  const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t n = leaf.size() < sizeof identity->leaf - 1 ? leaf.size() : sizeof identity->leaf - 1;
  std::memcpy(identity->leaf, leaf.data(), n);
  return Identity::kCreateFails;
}

// A name not there yet: the folder that would hold it, and its name there.
Identity IdentifyNewName(std::string_view name, const wchar_t* wide, FileIdentity* identity, NameBuffers& buffers) {
  // A name that is there but cannot be opened (a link to a file that is
  // missing) may be created elsewhere: it is not guessed at.
  if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) return Identity::kUnresolved;
  wchar_t(&full)[kWideNameSize] = buffers.new_name;
  wchar_t* leaf = nullptr;
  const DWORD n = GetFullPathNameW(wide, kWideNameSize, full, &leaf);
  if (n == 0 || n >= kWideNameSize || leaf == nullptr || *leaf == L'\0') return Identity::kUnresolved;
  // No file system of Windows holds a last name longer than this.
  constexpr std::size_t kLongestLeaf = 255;
  if (std::wcslen(leaf) > kLongestLeaf) return IdentifyByText(name, identity);
  if (!NarrowName(leaf, identity->leaf, sizeof identity->leaf)) return Identity::kUnresolved;
  const wchar_t kept = *leaf;
  *leaf = L'\0';
  HANDLE folder = OpenForIdentity(full);
  *leaf = kept;
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Identity::kNoFolder : Identity::kUnresolved;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(folder, &info) != FALSE;
  CloseHandle(folder);
  if (!known) return Identity::kUnresolved;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Identity::kNoFolder;
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return Identity::kKnown;
}

// A device is told by its full name (\\.\NUL), with no volume and no index.
Identity IdentifyDevice(const wchar_t* wide, FileIdentity* identity, NameBuffers& buffers) {
  wchar_t(&full)[kWideNameSize] = buffers.device;
  const DWORD n = GetFullPathNameW(wide, kWideNameSize, full, nullptr);
  if (n == 0 || n >= kWideNameSize || !NarrowName(full, identity->leaf, sizeof identity->leaf)) {
    return Identity::kUnresolved;
  }
  return Identity::kKnown;
}

}  // namespace

bool WidenName(std::string_view name, wchar_t (&wide)[kWideNameSize]) {
  if (name.empty() || name.size() >= kWideNameSize) return false;
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), wide,
                                    static_cast<int>(kWideNameSize - 1));
  if (n <= 0) return false;
  wide[n] = L'\0';
  return true;
}

bool SameNameOnWindows(const char* a, const char* b, NameBuffers& buffers) {
  wchar_t(&wide_a)[sizeof FileIdentity::leaf] = buffers.leaf_a;
  wchar_t(&wide_b)[sizeof FileIdentity::leaf] = buffers.leaf_b;
  const int n = MultiByteToWideChar(CP_ACP, 0, a, -1, wide_a, static_cast<int>(std::size(wide_a)));
  const int m = MultiByteToWideChar(CP_ACP, 0, b, -1, wide_b, static_cast<int>(std::size(wide_b)));
  if (n <= 0 || m <= 0) return std::strcmp(a, b) == 0;
  return CompareStringOrdinal(wide_a, -1, wide_b, -1, TRUE) == CSTR_EQUAL;
}

bool IdentifyHandle(void* handle, FileIdentity* identity) {
  *identity = FileIdentity{};
  if (GetFileType(handle) != FILE_TYPE_DISK) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == FALSE) return false;
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

Identity IdentifyName(std::string_view name, FileIdentity* identity, NameBuffers& buffers) {
  *identity = FileIdentity{};
  wchar_t(&wide)[kWideNameSize] = buffers.name;
  if (!WidenName(name, wide)) return Identity::kUnresolved;
  HANDLE file = OpenForIdentity(wide);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_PATH_NOT_FOUND) return Identity::kNoFolder;
    if (CreationMustFail(error)) return IdentifyByText(name, identity);
    return error == ERROR_FILE_NOT_FOUND ? IdentifyNewName(name, wide, identity, buffers) : Identity::kUnresolved;
  }
  const DWORD type = GetFileType(file);
  const bool known = IdentifyHandle(file, identity);
  CloseHandle(file);
  if (known) return Identity::kKnown;
  return type == FILE_TYPE_CHAR ? IdentifyDevice(wide, identity, buffers) : Identity::kUnresolved;
}

}  // namespace tridicka
