// The floor of the design: the source listing read PASSES times from the start
// and scanned for line ends, with nothing else done. Same 64 KiB host reads as
// the program's POSIX platform, so the difference is the program's own work.
//
//   floor FILE PASSES   prints the number of CR bytes seen over all passes
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor FILE PASSES\n");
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
  std::printf("%llu\n", line_ends);
  return 0;
}
