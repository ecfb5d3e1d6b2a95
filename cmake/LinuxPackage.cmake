# What the Linux build installs beside the program, and its Debian package.
#
# The manual page and the Debian changelog are installed gzipped, as Debian
# wants them (man reads either); gzip -n leaves name and time out, so the
# bytes repeat. The changelog's date is that of SOURCE_DATE_EPOCH when it is
# set (string(TIMESTAMP) honours it), so a release build repeats as well.

set(ROOMGAUGE_MAINTAINER "roomgauge authors <roomgauge@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

find_program(ROOMGAUGE_GZIP gzip REQUIRED)
function(roomgauge_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND sh -c "\"$1\" -9nc \"$2\" > \"$3\"" sh ${ROOMGAUGE_GZIP} ${source} ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

# The manual page names the build's version in its footer: the source's
# ".Os roomgauge" becomes ".Os roomgauge VERSION" (written again only when
# it changes).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/roomgauge.1)
file(READ ${PROJECT_SOURCE_DIR}/docs/roomgauge.1 roomgauge_page)
string(FIND "${roomgauge_page}" "\n.Os roomgauge\n" roomgauge_footer)
if(roomgauge_footer EQUAL -1)
  message(FATAL_ERROR "docs/roomgauge.1 has no line \".Os roomgauge\" for the version")
endif()
string(REPLACE "\n.Os roomgauge\n" "\n.Os roomgauge ${ROOMGAUGE_VERSION}\n" roomgauge_page
       "${roomgauge_page}")
set(roomgauge_built_page "")
if(EXISTS ${PROJECT_BINARY_DIR}/roomgauge.1)
  file(READ ${PROJECT_BINARY_DIR}/roomgauge.1 roomgauge_built_page)
endif()
if(NOT roomgauge_built_page STREQUAL roomgauge_page)
  file(WRITE ${PROJECT_BINARY_DIR}/roomgauge.1 "${roomgauge_page}")
endif()

string(TIMESTAMP ROOMGAUGE_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/changelog.Debian.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
roomgauge_gzip(${PROJECT_BINARY_DIR}/roomgauge.1 ${PROJECT_BINARY_DIR}/roomgauge.1.gz)
roomgauge_gzip(${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_target(roomgauge_docs ALL
                  DEPENDS ${PROJECT_BINARY_DIR}/roomgauge.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)

install(FILES ${PROJECT_BINARY_DIR}/roomgauge.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME roomgauge)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME roomgauge)
set(CPACK_PACKAGE_VERSION ${ROOMGAUGE_VERSION})
set(CPACK_PACKAGE_VENDOR "the roomgauge authors")
set(CPACK_PACKAGE_CONTACT "${ROOMGAUGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check that a directory's file system has enough free space")
set(CPACK_PACKAGE_DESCRIPTION
    "roomgauge tells a script or an installer, through its exit status, whether
the file system of a directory, and perhaps of a second one, holds at least a
given number of megabytes free. It takes absolute POSIX paths and the Windows
drive-letter form alike, and merges two requests on one file system into one
check of their sum.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ROOMGAUGE_MAINTAINER}")
# The package's architecture is the program's, which cpack would otherwise
# take from this machine (an arm64 program named amd64); for another
# processor, this machine's.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
# The program is static: it depends on no package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# xz keeps no time stamp in its header.
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
