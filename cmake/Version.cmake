# The version a build names itself by, read before project():
#   ROOMGAUGE_RELEASE   the version of CHANGELOG.md's top released section
#                       ("## 1.0.0 (2026-12-15)"), the project's VERSION
#   ROOMGAUGE_VERSION   that version for a build of the commit that wrote
#                       the section's heading, or of sources outside git;
#                       RELEASE+N.gHASH for a build N commits later, HASH the
#                       commit's abbreviated name (from git; uncommitted
#                       changes are not counted, so two clones of one commit
#                       name themselves alike)
#   ROOMGAUGE_VERSION_BUILD   N, the fourth number of the Windows version record
# The configure runs again when CHANGELOG.md changes or HEAD moves.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md roomgauge_heading
     REGEX "^## [0-9]+\\.[0-9]+\\.[0-9]+ " LIMIT_COUNT 1)
if(NOT roomgauge_heading MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) ")
  message(FATAL_ERROR "CHANGELOG.md has no released section (## X.Y.Z (date))")
endif()
set(ROOMGAUGE_RELEASE ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)

set(ROOMGAUGE_VERSION ${ROOMGAUGE_RELEASE})
set(ROOMGAUGE_VERSION_BUILD 0)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%H -S${roomgauge_heading} -- CHANGELOG.md
                  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} RESULT_VARIABLE roomgauge_git_status
                  OUTPUT_VARIABLE roomgauge_release_commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(roomgauge_git_status EQUAL 0 AND roomgauge_release_commit)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count ${roomgauge_release_commit}..HEAD
                    COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                    OUTPUT_VARIABLE ROOMGAUGE_VERSION_BUILD OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT ROOMGAUGE_VERSION_BUILD EQUAL 0)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
                      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                      OUTPUT_VARIABLE roomgauge_head OUTPUT_STRIP_TRAILING_WHITESPACE)
      set(ROOMGAUGE_VERSION ${ROOMGAUGE_RELEASE}+${ROOMGAUGE_VERSION_BUILD}.g${roomgauge_head})
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
                    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                    OUTPUT_VARIABLE roomgauge_head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${roomgauge_head_log}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${roomgauge_head_log})
    endif()
  endif()
endif()
# Read by scripts/release.sh.
set(ROOMGAUGE_VERSION ${ROOMGAUGE_VERSION} CACHE INTERNAL "The version this build names itself by")
