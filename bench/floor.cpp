// The floor of the design: the source listing read PASSES times from the start
// and scanned for line ends, with nothing else done. Same 64 KiB host reads as
// the program's POSIX platform, so the difference is the program's own work.
// Given an output and a byte count, it also writes that many bytes to it in
// writes of BLOCK bytes (default 128, the text file's handover; 65536 is the
// POSIX platform's write-behind block).
//
//   floor FILE PASSES [OUTPUT BYTES [BLOCK]]   prints the number of CR bytes seen
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: floor FILE PASSES [OUTPUT BYTES [BLOCK]]\n");
    return 2;
  }
  const long passes = std::strtol(argv[2], nullptr, 10);
  static char block[64 * 1024];
  unsigned long long line_ends = 0;
  for (long pass = 0; pass < passes; ++pass) {
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
      std::perror(argv[1]);
      return 1;
    }
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
      const char* p = block;
      const char* end = block + got;
      while (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p))) {
        ++line_ends;
        p = static_cast<const char*>(cr) + 1;
      }
    }
    if (got < 0) {
      std::perror(argv[1]);
      return 1;
    }
    close(fd);
  }
  if (argc >= 5) {
    const int fd = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
      std::perror(argv[3]);
      return 1;
    }
    const long long size = argc == 6 ? std::strtoll(argv[5], nullptr, 10) : 128;
    static char text[1 << 20];
    if (size <= 0 || size > static_cast<long long>(sizeof text)) {
      std::fprintf(stderr, "floor: BLOCK must be 1 to %zu\n", sizeof text);
      return 2;
    }
    for (long long left = std::strtoll(argv[4], nullptr, 10); left > 0; left -= size) {
      const std::size_t n = left < size ? static_cast<std::size_t>(left) : static_cast<std::size_t>(size);
      if (write(fd, text, n) != static_cast<ssize_t>(n)) {
        std::perror(argv[3]);
        return 1;
      }
    }
    close(fd);
  }
  std::printf("%llu\n", line_ends);
  return 0;
}
