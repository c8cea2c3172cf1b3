# Cross build for Linux on every Raspberry Pi (ARMv6 and later) with Debian's
# arm-linux-gnueabi toolchain: ARMv5TE code, which the ARMv6 boards (Pi 1,
# Zero, Zero W) run as well as the later ones. The preset links it
# statically, as an armhf system has no armel C library. Tests run under
# qemu-user as an ARM1176, which refuses ARMv7-only instructions, and with
# none of the target's libraries, so only a static binary starts. The rest
# (search paths, 64-bit off_t and time_t) is as for armhf.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-armhf.cmake)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm1176)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
