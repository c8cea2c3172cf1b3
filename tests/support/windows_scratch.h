// What the Windows tests share: a scratch folder of their own that goes at
// the end, and names in the ANSI code page.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tridicka {

/// A fresh folder in the temporary folder, removed with all it holds when
/// the object goes; its path is ASCII, so it is the same in any code page.
class ScratchFolder {
 public:
  ScratchFolder() {
    char temp[MAX_PATH];
    static int count = 0;
    if (GetTempPathA(sizeof temp, temp) == 0) return;
    // A folder left by a test that was killed may hold a name that this
    // process's id gives again: the next count is taken then.
    for (;;) {
      path_ = std::string(temp) + "tridicka-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
      if (CreateDirectoryA(path_.c_str(), nullptr) != FALSE) return;
      if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    path_.clear();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  /// Empty when the folder could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// `wide` in the ANSI code page; empty when the code page lacks a character.
inline std::string Ansi(const wchar_t* wide) {
  char out[256];
  BOOL lossy = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, out, sizeof out, nullptr, &lossy);
  return n > 0 && lossy == FALSE ? std::string(out) : std::string();
}

}  // namespace tridicka
