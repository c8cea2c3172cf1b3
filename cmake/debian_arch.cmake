# The Debian architecture the build is for: it labels the package and chooses
# the flags of dpkg-buildflags. A native build is for the machine dpkg runs
# on; a cross build is for its compiler's target, which dpkg-architecture
# names from the GNU triplet. Empty where dpkg cannot tell (not a Debian
# system, or a target Debian has no architecture for).
set(tridicka_debian_arch "")
find_program(TRIDICKA_DPKG_ARCHITECTURE dpkg-architecture)
if(TRIDICKA_DPKG_ARCHITECTURE)
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE tridicka_triplet
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${TRIDICKA_DPKG_ARCHITECTURE} -t "${tridicka_triplet}" -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE tridicka_debian_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE tridicka_debian_arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
set(TRIDICKA_DEBIAN_ARCH "${tridicka_debian_arch}" CACHE STRING "Debian architecture of the build's target")
