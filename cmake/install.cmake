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
configure_file(${PROJECT_SOURCE_DIR}/doc/tridicka.1.in ${PROJECT_BINARY_DIR}/tridicka.1 @ONLY)

install(TARGETS tridicka RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/tridicka.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(TRIDICKA_PACKAGE_MAINTAINER "TRIDICKA maintainers <maintainers@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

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
# tridicka_1.0.0-1_amd64.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
