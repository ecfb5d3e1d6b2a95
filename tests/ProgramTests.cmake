# The built program from the outside, as CTest tests of the build that makes
# it: the glibc build with its test helpers, and the shipped musl programs with
# the helpers of a glibc build (they are made for this machine, whatever the
# program's target). A program of another architecture runs under the build's
# runner (qemu-user), which the end-to-end script puts before each run.
#
# roomgauge_program_tests(PIPE_HELPER SPLIT_HELPER [TEST_FS]): the end-to-end
# script with the standard-error pipe helper and the FUSE file system (without
# it the script skips those cases), the checks of the documents (the recipes
# with the helper that splits a Windows command line), and the room test.
function(roomgauge_program_tests pipe_helper split_helper)
  # The script bounds each step; this bounds the whole.
  add_test(NAME roomgauge_end_to_end
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/end_to_end.sh $<TARGET_FILE:roomgauge>
                   ${pipe_helper} ${ARGN})
  set_tests_properties(roomgauge_end_to_end PROPERTIES TIMEOUT 600)
  # The documents held to what they say: the manual page's exit statuses are
  # the README's, and the recipes and shell examples of the usage document,
  # taken from it, give what the program answers.
  add_test(NAME roomgauge_documents_statuses
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/documents.sh statuses)
  add_test(NAME roomgauge_documents_recipes
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/documents.sh recipes $<TARGET_FILE:roomgauge>
                   ${split_helper})
  add_test(NAME roomgauge_documents_examples
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/documents.sh examples $<TARGET_FILE:roomgauge>)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(roomgauge_end_to_end roomgauge_documents_recipes roomgauge_documents_examples
                         PROPERTIES ENVIRONMENT "ROOMGAUGE_RUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}")
  else()
    # Every "enough" on real file systems proven by writing it, as root and
    # as an unprivileged user (root only; loop devices, tmpfs, an overlay).
    # Not under a runner: qemu-user hands statvfs to this machine's kernel
    # unchanged, so the figures it proves are the same for every program's
    # architecture, and what an arm64 program makes of them the end-to-end
    # rows show.
    # Labelled "room": the tests preset leaves it out. It runs on the shipped
    # program (the musl x86-64 preset) and under the sanitizers (the
    # sanitize preset, also a glibc build); on the tests preset's program it
    # would only say again what those two say.
    add_test(NAME roomgauge_room_by_writing
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/room_by_writing.sh $<TARGET_FILE:roomgauge>)
    set_tests_properties(roomgauge_room_by_writing PROPERTIES TIMEOUT 1800 LABELS room)
    # The rows on a full Debian kernel, booted in qemu with this program
    # (tests/guest/run.sh): for the shipped x86-64 program alone, the one
    # static program of the builds. Labelled "guest": its own test preset and
    # stage run it.
    if(MUSL_TRIPLET STREQUAL "x86_64-linux-musl")
      add_test(NAME roomgauge_guest COMMAND bash ${PROJECT_SOURCE_DIR}/tests/guest/run.sh
                                            $<TARGET_FILE:roomgauge>)
      set_tests_properties(roomgauge_guest PROPERTIES TIMEOUT 1500 LABELS guest)
    endif()
  endif()
endfunction()
