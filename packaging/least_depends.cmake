# The cross toolchain's packages have shlibs files only, which ask for their
# own version (libc6 (>= 2.36)). The build machine's package of the same name
# has the symbols file, which tells for each symbol and each symbol version
# (GLIBC_2.34) the release that brought it: a dependency asks for the latest
# release of the symbols that the binary takes from it. A symbol version only
# the target has (CXXABI_ARM_1.3.3) is named when the package is made and
# left out; a package without a symbols file keeps what dpkg-shlibdeps gave.
#
# tridicka_least_depends(OUT BINARY DEPENDS): DEPENDS as dpkg-shlibdeps gave
# it ("libc6 (>= 2.36), libstdc++6"), with the least versions in OUT.
function(tridicka_least_depends out binary depends)
  execute_process(COMMAND readelf -W -V --dyn-syms "${binary}" OUTPUT_VARIABLE elf RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf -V --dyn-syms ${binary} failed (${result})")
  endif()
  # No brackets or semicolons, which would keep a CMake list from splitting;
  # '/' for '@', which may not stand in a variable's name.
  string(REGEX REPLACE "[][;]" "" elf "${elf}")
  string(REPLACE "@" "/" elf "${elf}")
  string(REPLACE "\n" ";" elf "${elf}")
  # The library of each needed symbol version ("File: LIB", then its "Name: VERSION"
  # lines), and every symbol the binary takes from a library, as "NAME/VERSION".
  set(file "")
  set(needed "")
  foreach(line IN LISTS elf)
    if(line MATCHES "File: ([^ ]+)")
      set(file "${CMAKE_MATCH_1}")
    elseif(line MATCHES "Name: ([^ ]+)" AND file)
      set("library_of_${CMAKE_MATCH_1}" "${file}")
    elseif(line MATCHES " UND ([^ /]+)/([^ ]+)")
      list(APPEND needed "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
    endif()
  endforeach()

  set(least_depends "")
  string(REPLACE ", " ";" depends "${depends}")
  foreach(dependency IN LISTS depends)
    string(REGEX REPLACE " .*" "" package "${dependency}")
    execute_process(COMMAND dpkg-query --control-path "${package}" symbols OUTPUT_VARIABLE symbols_file
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(least "")
    if(symbols_file AND EXISTS "${symbols_file}")
      # Its libraries ("libc.so.6 libc6 #MINVER#") and the release of each
      # symbol (" memcpy@GLIBC_2.14 2.14").
      file(STRINGS "${symbols_file}" lines)
      set(libraries "")
      foreach(line IN LISTS lines)
        if(line MATCHES "^([^ |*#][^ ]*) ")
          list(APPEND libraries "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^ ([^ @]+)@([^ ]+) ([^ ]+)")
          set("release_${CMAKE_MATCH_1}/${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}")
        endif()
      endforeach()
      foreach(symbol IN LISTS needed)
        string(REGEX REPLACE ".*/" "" version "${symbol}")
        if(NOT "${library_of_${version}}" IN_LIST libraries)
          continue()
        endif()
        # The symbol's own line, else the line of its symbol version, else
        # the release that glibc's and libgcc's versions are named after
        # (GLIBC_2.2 on s390x, GCC_3.5 on ARM, which amd64 lacks).
        if(DEFINED "release_${symbol}")
          set(release "${release_${symbol}}")
        elseif(DEFINED "release_${version}/${version}")
          set(release "${release_${version}/${version}}")
        elseif(version MATCHES "^(GLIBC|GCC)_([0-9.]+)$")
          set(release "${CMAKE_MATCH_2}")
        else()
          message(NOTICE "CPack: ${package}: the symbols file of the build machine does not know ${symbol}; "
                         "the version asked for comes from the binary's other symbols")
          continue()
        endif()
        if(least STREQUAL "" OR release VERSION_GREATER least)
          set(least "${release}")
        endif()
      endforeach()
    endif()
    if(least)
      list(APPEND least_depends "${package} (>= ${least})")
    else()
      list(APPEND least_depends "${dependency}")
    endif()
  endforeach()
  list(JOIN least_depends ", " least_depends)
  set(${out} "${least_depends}" PARENT_SCOPE)
endfunction()
