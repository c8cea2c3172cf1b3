// Reads of any size served from a platform's lends, for tests that read a
// file back: each lend is copied at once, so no view is kept past the lend
// of another handle, and its bytes are handed out over as many reads as they
// take.
#pragma once

#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "platform/platform.h"

namespace tridicka {

class LentReads {
 public:
  explicit LentReads(FileCalls& platform) : platform_(platform) {}

  /// Up to `size` bytes of `handle`; none got is the end of the file.
  ErrorNumber Read(Handle handle, char* buffer, std::size_t size, std::size_t* got) {
    *got = 0;
    std::string& rest = rest_[handle];
    if (rest.empty()) {
      const char* bytes = nullptr;
      std::size_t lent = 0;
      if (const ErrorNumber error = platform_.Lend(handle, &bytes, &lent)) return error;
      rest.assign(bytes, lent);
    }
    *got = size < rest.size() ? size : rest.size();
    std::memcpy(buffer, rest.data(), *got);
    rest.erase(0, *got);
    return 0;
  }

 private:
  FileCalls& platform_;
  std::map<Handle, std::string> rest_;
};

}  // namespace tridicka
