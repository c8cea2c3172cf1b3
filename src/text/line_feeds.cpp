#include "text/line_feeds.h"

#include <cstring>

namespace tridicka {

void LoneLineFeeds::Scan(const char* bytes, std::size_t size) {
  if (ended_) return;
  if (const void* mark = std::memchr(bytes, 0x1A, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(mark) - bytes);
    ended_ = true;
  }
  for (std::size_t i = 0; i < size; ++i) {
    const char byte = bytes[i];
    if (pending_) {
      pending_ = false;
      if (byte != '\r' && ++count_ == 1) first_line_ = line_ends_ + 1;
    }
    if (byte == '\r') {
      ++line_ends_;
    } else if (byte == '\n' && !after_cr_) {
      pending_ = true;
    }
    after_cr_ = byte == '\r';
  }
  if (ended_) pending_ = false;  // followed by the mark
}

}  // namespace tridicka
