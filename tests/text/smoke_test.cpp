/*
 * Runs the program without arguments on a fake platform and expects exit code 2.
 */
#include <gtest/gtest.h>
#include "text/fake_platform.h"
#include "convert/driver.h"
namespace tridicka {
TEST(Smoke, Usage) {
  FakePlatform p;
  const char* argv[] = {"tridicka"};
  RunTridicka(p, CommandLine(1, argv));
  EXPECT_EQ(p.exit_code, 2);
}
}
