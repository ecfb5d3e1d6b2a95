# Cross-compiling the Windows program with mingw-w64. MINGW_TRIPLET picks the
# target: i686-w64-mingw32 (32 bits) or x86_64-w64-mingw32 (64 bits).
# MINGW_THREAD_MODEL picks the compiler of a thread model, win32 or posix;
# empty, the system's default one.
set(MINGW_TRIPLET "x86_64-w64-mingw32" CACHE STRING "mingw-w64 target triplet")
set(MINGW_THREAD_MODEL "" CACHE STRING "mingw-w64 thread model: win32, posix or empty")
set(mingw_compiler_suffix "")
if(MINGW_THREAD_MODEL)
  set(mingw_compiler_suffix "-${MINGW_THREAD_MODEL}")
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc${mingw_compiler_suffix})
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++${mingw_compiler_suffix})
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
