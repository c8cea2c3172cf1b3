#include "convert/driver.h"
#include "platform/host_platform.h"

namespace {

// Static: its blocks would not fit the small stack.
tridicka::HostPlatform g_platform;

}  // namespace

int main(int argc, char** argv) {
  tridicka::RunTridicka(g_platform, tridicka::CommandLine(argc, argv));
  return 0;  // not reached: the run ends by the platform's Exit
}
