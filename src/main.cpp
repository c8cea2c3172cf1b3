#include "convert/driver.h"
#include "text/posix_platform.h"

int main(int argc, char** argv) {
  // Static: its read-ahead and write-behind blocks would not fit the small
  // stack the program must run on.
  static tridicka::PosixPlatform platform(tridicka::WriteBehind::kOn);
  tridicka::RunTridicka(platform, tridicka::CommandLine(argc, argv));
  return 0;  // not reached: the run ends by the platform's Exit
}
