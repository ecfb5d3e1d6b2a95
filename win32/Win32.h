// The Win32 types and constants the program uses: from the system's headers
// on Windows, from our own declarations elsewhere (posix/Win32Types.h); and how
// a process ends at once. The program's questions to the system are
// CSystem's (System.h).
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "win32/posix/Win32Types.h"
#endif

// Ends the process at once with uExitCode: no exit handler or destructor runs
// and nothing is flushed, as ExitProcess does on Windows. It ends whatever
// process it is called in, the tests' included.
[[noreturn]] void Win32EndProcess(UINT uExitCode);
