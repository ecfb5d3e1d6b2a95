// What each platform gives the layers above it: its heap, the end of the
// process, and, where a process starts from main, the arguments as the
// program reads them. Each platform defines them in its own folder; CMake
// links the platform's.
#pragma once

#include <stddef.h>

#include "system/Win32Types.h"

// The platform's allocator: a block of at least nSize bytes (a distinct block
// for 0 too), or null when there is none; PlatformFree releases a block that
// PlatformAlloc gave, and does nothing for null.
void* PlatformAlloc(size_t nSize);
void PlatformFree(void* pv);

// Ends the process at once with uExitCode: no exit handler or destructor runs
// and nothing is flushed, as ExitProcess does on Windows. It ends whatever
// process it is called in, the tests' included.
[[noreturn]] void PlatformEndProcess(UINT uExitCode);

// The argument vector from main as the program reads it (element 0, the
// program's name, stays): the vector itself, or one block from pfnAlloc that
// the program keeps for its whole run; null when pfnAlloc gives none. Defined
// on the systems whose start-up receives its arguments from main.
const char* const* PlatformArguments(int nArgc, const char* const* ppszArgv,
                                     void* (*pfnAlloc)(size_t nSize));
