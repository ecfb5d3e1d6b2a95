// What the POSIX stand-in offers beyond the Win32 calls.
#pragma once

#include "win32/Win32.h"

// The Win32 error code reported for an errno value: always between 1 and 255
// and never 15, 99 or 250, so that no exit status can be mistaken for another.
DWORD Win32ErrorFromErrno(int nErrno);

// KERNEL32.DLL loads not yet released.
int PosixLoadedKernelCount();
