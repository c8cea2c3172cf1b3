# Install rules and packaging: the binary, its manual page and a Debian package.
include(GNUInstallDirs)

# The manual page carries the version and the addresses this build writes into
# NOVINKY.TXT. roff would read a backslash as an escape and print a plain '-' as
# a typographic hyphen, which breaks a copied URL.
function(tridicka_roff_escape out value)
  string(REPLACE "\\" "\\(rs" value "${value}")
  string(REPLACE "-" "\\-" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
tridicka_roff_escape(TRIDICKA_MAN_WEB_ADDRESS "${TRIDICKA_WEB_ADDRESS}")
tridicka_roff_escape(TRIDICKA_MAN_FTP_ADDRESS "${TRIDICKA_FTP_ADDRESS}")
# Honours SOURCE_DATE_EPOCH, so a reproducible build gets a fixed date.
string(TIMESTAMP TRIDICKA_MAN_DATE "%Y-%m-%d" UTC)
set(TRIDICKA_PLACEHOLDER_MAINTAINER "TRIDICKA maintainers <maintainers@example.org>")
set(TRIDICKA_PACKAGE_MAINTAINER "${TRIDICKA_PLACEHOLDER_MAINTAINER}"
    CACHE STRING "Maintainer field of the Debian package, also the signer of its changelog")
set(TRIDICKA_MAINTAINER_IS_PLACEHOLDER OFF)
if(TRIDICKA_PACKAGE_MAINTAINER STREQUAL TRIDICKA_PLACEHOLDER_MAINTAINER)
  set(TRIDICKA_MAINTAINER_IS_PLACEHOLDER ON)
  message(STATUS "The Debian package names the placeholder maintainer ${TRIDICKA_PLACEHOLDER_MAINTAINER}; "
                 "set the real one with -DTRIDICKA_PACKAGE_MAINTAINER=\"Name <address>\"")
endif()

# Where users report bugs, named by both manual pages: the maintainer unless
# set apart (a list or a tracker's address).
set(TRIDICKA_BUG_ADDRESS "" CACHE STRING "Where users report bugs, named in the manual pages (empty: the maintainer)")
set(tridicka_bug_address "${TRIDICKA_BUG_ADDRESS}")
if(tridicka_bug_address STREQUAL "")
  set(tridicka_bug_address "${TRIDICKA_PACKAGE_MAINTAINER}")
endif()
# A build handed to others names real people: TRIDICKA_RELEASE refuses the placeholder.
option(TRIDICKA_RELEASE "A build handed to others: the maintainer and the bug-report address may not be the placeholder" OFF)
if(TRIDICKA_RELEASE AND (TRIDICKA_MAINTAINER_IS_PLACEHOLDER OR tridicka_bug_address STREQUAL TRIDICKA_PLACEHOLDER_MAINTAINER))
  message(FATAL_ERROR "A release (TRIDICKA_RELEASE=ON) names the real maintainer and bug-report address: "
                      "-DTRIDICKA_PACKAGE_MAINTAINER=\"Name <address>\" (and -DTRIDICKA_BUG_ADDRESS=\"<address>\" "
                      "when reports go elsewhere)")
endif()
tridicka_roff_escape(TRIDICKA_MAN_BUG_ADDRESS "${tridicka_bug_address}")
# The build for Windows leaves out the parts that hold on Linux only.
if(WIN32)
  set(TRIDICKA_MAN_WINDOWS 1)
else()
  set(TRIDICKA_MAN_WINDOWS 0)
endif()
foreach(page tridicka tridicka-publish)
  configure_file(${PROJECT_SOURCE_DIR}/doc/${page}.1.in ${PROJECT_BINARY_DIR}/${page}.1 @ONLY)
endforeach()

if(WIN32)
  # The Windows zip: one folder, tridicka, to unpack where the program is to
  # live and to put on PATH as it is (no version in its name, so a new zip
  # unpacked over it keeps PATH and scheduled tasks right). In it tridicka.exe,
  # README.txt, the publisher tridicka-publish.cmd, the manual as plain text without the Linux-only parts
  # (rendered by groff when the build host has it, else the page's source),
  # doc/WINDOWS.md, the license and the example; every text file with DOS
  # line ends.
  set(tridicka_zip_folder tridicka)
  set(tridicka_zip_texts ${PROJECT_BINARY_DIR}/zip)
  # Writes the text file SOURCE into the zip's text file NAME with CR LF line
  # ends; CMake configures anew when SOURCE changes.
  function(tridicka_zip_text source name)
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${tridicka_zip_texts}/${name} "${text}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  endfunction()
  find_program(TRIDICKA_GROFF groff)
  set(tridicka_manual ${PROJECT_BINARY_DIR}/tridicka.1)
  if(TRIDICKA_GROFF)
    execute_process(COMMAND ${TRIDICKA_GROFF} -man -Tascii -P-cbou ${PROJECT_BINARY_DIR}/tridicka.1
                    OUTPUT_FILE ${PROJECT_BINARY_DIR}/tridicka.txt RESULT_VARIABLE tridicka_groff_result ERROR_QUIET)
    if(tridicka_groff_result EQUAL 0)
      set(tridicka_manual ${PROJECT_BINARY_DIR}/tridicka.txt)
    endif()
  endif()
  tridicka_zip_text(${tridicka_manual} tridicka.txt)
  tridicka_zip_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
  tridicka_zip_text(${PROJECT_SOURCE_DIR}/doc/WINDOWS.md WINDOWS.txt)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt.in ${PROJECT_BINARY_DIR}/README-windows.txt @ONLY)
  tridicka_zip_text(${PROJECT_BINARY_DIR}/README-windows.txt README.txt)
  install(TARGETS tridicka RUNTIME DESTINATION ${tridicka_zip_folder})
  # The publisher beside the program, where it looks for it; kept with CR LF in the tree.
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/publish/tridicka-publish.cmd DESTINATION ${tridicka_zip_folder})
  install(FILES ${tridicka_zip_texts}/README.txt ${tridicka_zip_texts}/tridicka.txt ${tridicka_zip_texts}/WINDOWS.txt
                ${tridicka_zip_texts}/LICENSE.txt DESTINATION ${tridicka_zip_folder})
  install(FILES ${PROJECT_SOURCE_DIR}/examples/SEZNAM.TXT ${PROJECT_SOURCE_DIR}/examples/TRIDICKA.LIB
                ${PROJECT_SOURCE_DIR}/examples/NOVE.TXT DESTINATION ${tridicka_zip_folder}/example)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME tridicka)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME tridicka-${PROJECT_VERSION}-windows-x64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

# The Debian changelog, signed by the package's maintainer.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian.in ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)

# The manual page and the changelog go compressed, as Debian's policy wants
# them: gzip -9n stores no name and no time, so the same text gives the same
# bytes in every build.
find_program(TRIDICKA_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_BINARY_DIR}/NEWS COPYONLY)
foreach(file tridicka.1 tridicka-publish.1 changelog.Debian NEWS)
  execute_process(COMMAND ${TRIDICKA_GZIP} -9n -c ${file} WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/${file}.gz RESULT_VARIABLE tridicka_gzip_result)
  if(NOT tridicka_gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip -9n of ${file} failed (${tridicka_gzip_result})")
  endif()
endforeach()

# The publisher beside the program, where it looks for it.
install(TARGETS tridicka RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/publish/tridicka-publish DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/tridicka.1.gz ${PROJECT_BINARY_DIR}/tridicka-publish.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# share/doc/tridicka: the machine-readable copyright file (the MIT license of
# LICENSE), the package's changelog and the users' NEWS.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
              ${PROJECT_BINARY_DIR}/NEWS.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# lintian's overrides, each with its reason; a static build's own come after them.
set(tridicka_overrides ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)
if(TRIDICKA_STATIC)
  file(READ ${tridicka_overrides} tridicka_overrides_text)
  file(READ ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides-static tridicka_static_overrides)
  set(tridicka_overrides ${PROJECT_BINARY_DIR}/lintian-overrides)
  file(WRITE ${tridicka_overrides} "${tridicka_overrides_text}${tridicka_static_overrides}")
endif()
install(FILES ${tridicka_overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tridicka)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tridicka)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TRIDICKA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Lines of the control file's long description, each under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "TRIDICKA reads the file list that a BBS exports, with the files of all"
  "libraries mixed, and writes two listings with one section per library in"
  "name order: a complete one, and an anonymous one with only the libraries"
  "that TRIDICKA.LIB names as free. When NOVE.TXT lists new files, it also"
  "writes NOVINKY.TXT, a dated letter to the users with the entries of the"
  "new files. All its files are DOS text files (CR LF).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRIDICKA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Depends computed from the binary's shared libraries (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's libraries are the cross toolchain's, which dpkg-shlibdeps
# does not search: its Depends are computed at packaging time from there
# (packaging/cpack_project_config.cmake.in).
set(TRIDICKA_CROSS_LIBRARY_DIRS "")
if(TRIDICKA_STATIC)
  # A static binary needs no library: the package depends on nothing.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
elseif(CMAKE_CROSSCOMPILING AND TRIDICKA_DEBIAN_ARCH)
  foreach(root ${CMAKE_FIND_ROOT_PATH})
    list(APPEND TRIDICKA_CROSS_LIBRARY_DIRS ${root}/lib)
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
endif()
# The target's architecture, also in a cross build: tridicka_1.0.0-1_arm64.deb.
# A static binary may serve another architecture whose machines run its code:
# the ARMv6 build (armel code) is the armhf package.
set(TRIDICKA_PACKAGE_ARCH "${TRIDICKA_DEBIAN_ARCH}" CACHE STRING
    "Architecture label of the Debian package (by default the build's target)")
if(TRIDICKA_PACKAGE_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TRIDICKA_PACKAGE_ARCH})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Read by cpack: repeats the note on the placeholder maintainer when the package is made.
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_project_config.cmake.in
               ${PROJECT_BINARY_DIR}/cpack_project_config.cmake.configured @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/cpack_project_config.cmake
     INPUT ${PROJECT_BINARY_DIR}/cpack_project_config.cmake.configured)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)
include(CPack)
