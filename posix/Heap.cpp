// The platform's heap on POSIX systems: the C library's; and the end of
// the process.
#include <stdlib.h>
#include <unistd.h>

#include "system/Platform.h"

void* PlatformHeapAlloc(size_t nSize) { return malloc(nSize == 0 ? 1 : nSize); }

void PlatformHeapFree(void* pv) { free(pv); }

void PlatformEndProcess(UINT uExitCode) { _exit(static_cast<int>(uExitCode)); }
