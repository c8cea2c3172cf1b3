# Debian's hardening and reproducibility flags for the release build.
#
# With TRIDICKA_DPKG_BUILDFLAGS on (the release preset, and so the package),
# CPPFLAGS, CXXFLAGS and LDFLAGS from dpkg-buildflags are added to every target
# of the build: _FORTIFY_SOURCE, the stack protector, format checks, RELRO and
# immediate binding, and a file-prefix map that keeps the source folder out of
# the binary. The build type's own flags (-O3 -DNDEBUG for Release) come after
# them on the command line, so they keep their effect; -Werror stays in force.
# DEB_BUILD_MAINT_OPTIONS from the environment chooses the features as in a
# Debian package build; when it is unset, hardening=+all is asked for.
# Without dpkg-buildflags (not a Debian system) the build goes on without them.
option(TRIDICKA_DPKG_BUILDFLAGS "Add the flags of dpkg-buildflags (hardening) to the build" OFF)

if(TRIDICKA_DPKG_BUILDFLAGS)
  find_program(TRIDICKA_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
  if(NOT TRIDICKA_DPKG_BUILDFLAGS_PROGRAM)
    message(STATUS "dpkg-buildflags not found: building without Debian's hardening flags")
  else()
    if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
      set(tridicka_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
    else()
      set(tridicka_maint_options "hardening=+all")
    endif()
    set(tridicka_buildflags_env "DEB_BUILD_MAINT_OPTIONS=${tridicka_maint_options}")
    # A cross build gets the flags of its target's architecture.
    if(CMAKE_CROSSCOMPILING AND TRIDICKA_DEBIAN_ARCH)
      list(APPEND tridicka_buildflags_env "DEB_HOST_ARCH=${TRIDICKA_DEBIAN_ARCH}")
    endif()
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      # Run in the source folder: the file-prefix map names the folder it runs in.
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env ${tridicka_buildflags_env}
                ${TRIDICKA_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE tridicka_dpkg_${kind}
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE tridicka_dpkg_result)
      if(NOT tridicka_dpkg_result EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${tridicka_dpkg_result})")
      endif()
    endforeach()
    string(APPEND CMAKE_CXX_FLAGS " ${tridicka_dpkg_CPPFLAGS} ${tridicka_dpkg_CXXFLAGS}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " ${tridicka_dpkg_LDFLAGS}")
    message(STATUS "Flags from dpkg-buildflags (${tridicka_maint_options}): "
                   "${tridicka_dpkg_CPPFLAGS} ${tridicka_dpkg_CXXFLAGS} ${tridicka_dpkg_LDFLAGS}")
  endif()
endif()
