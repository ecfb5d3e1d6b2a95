# The golden copy of the program's message texts, tests/messages/ (one file a
# caption or text, ending in one line feed that is not part of it), made into
# a header for the tests and the fuzzers: ${PROJECT_BINARY_DIR}/generated/
# tests/MessageTexts.h. The scripts read the same files. A change to a file
# configures the build again.
set(ROOMGAUGE_MESSAGES_DIR ${PROJECT_SOURCE_DIR}/tests/messages)
foreach(pair USAGE_CAPTION:usage-caption USAGE_TEXT:usage ERROR_CAPTION:error-caption
             NOT_ABSOLUTE_TEXT:not-absolute QUERY_FAILED_TEMPLATE:query-failed
             QUERY_FAILED_REASON_TEMPLATE:query-failed-reason)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  set(path ${ROOMGAUGE_MESSAGES_DIR}/${file}.txt)
  file(READ ${path} text)
  string(REGEX REPLACE "\n$" "" ${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/tests/MessageTexts.h.in
               ${PROJECT_BINARY_DIR}/generated/tests/MessageTexts.h @ONLY)
set(ROOMGAUGE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
