# The shipped Linux programs: static against musl (Debian's musl-dev, and
# musl-dev:arm64 for arm64), compiled by GCC of the matching glibc target with
# musl's specs file. MUSL_TRIPLET picks the target: x86_64-linux-musl or
# aarch64-linux-musl.
#
# The specs file takes the C library's headers and objects from musl and, with
# -nostdinc, none of the C++ library's headers (they are made for glibc): a
# source of the program that includes one fails to compile. It is given once,
# in the compile flags, which CMake passes when linking too; given twice, gcc
# refuses to define the file's entries a second time.
set(MUSL_TRIPLET "x86_64-linux-musl" CACHE STRING "musl target triplet")
string(REGEX REPLACE "-musl$" "-gnu" musl_gnu_triplet "${MUSL_TRIPLET}")
string(REGEX REPLACE "-.*" "" musl_processor "${MUSL_TRIPLET}")

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${musl_processor})
set(CMAKE_C_COMPILER ${musl_gnu_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${musl_gnu_triplet}-g++)
#
# Small: no unwind tables (the program throws no exception and nothing
# unwinds through its frames), and on x86-64 the read-only data in the
# segment of the code instead of pages of their own (ld's -z separate-code,
# the default there, pads each of three segments to a page: 8 KiB of the
# file). No RELRO segment either: ld pads the data so that its read-only
# part ends on a page (up to 4 KiB of the file), and in a static musl
# program nothing makes that part read-only (only musl's dynamic linker
# does). And the data placed right after the code in the file, at the same
# offset within its page, not on a page of its own (a common page size of
# 64 bytes; the kernel maps it the same).
set(CMAKE_C_FLAGS_INIT "-specs=/usr/lib/${MUSL_TRIPLET}/musl-gcc.specs -fno-asynchronous-unwind-tables")
set(CMAKE_CXX_FLAGS_INIT "-specs=/usr/lib/${MUSL_TRIPLET}/musl-gcc.specs -fno-asynchronous-unwind-tables")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-z,noseparate-code -Wl,-z,norelro -Wl,-z,common-page-size=64")
# CMake's compiler check would link a program with glibc's C++ library, which
# is not there for a foreign target: it builds a library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The linker keeps its target's default maximum page size (64 KiB on arm64),
# so that the program also runs on kernels with 64 KiB pages.

# A program of another architecture runs here under qemu-user (no
# binfmt_misc is needed): the tests of the shipped program run it so.
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL musl_processor)
  find_program(ROOMGAUGE_QEMU qemu-${musl_processor})
  if(ROOMGAUGE_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ROOMGAUGE_QEMU})
  endif()
endif()
