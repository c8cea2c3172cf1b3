#include "convert/driver.h"
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  tridicka::RunTridicka(tridicka::HostPlatform(), tridicka::CommandLine(argc, argv));
  return 0;  // not reached: the run ends by the platform's Exit
}
