// The framework's platform allocator on POSIX systems: the C library's; and
// the end of the process.
#include <stdlib.h>
#include <unistd.h>

#include "framework/Memory.h"
#include "win32/Win32.h"

void* AfxPlatformAlloc(size_t nSize) { return malloc(nSize == 0 ? 1 : nSize); }

void AfxPlatformFree(void* pv) { free(pv); }

void Win32EndProcess(UINT uExitCode) { _exit(static_cast<int>(uExitCode)); }
