// The platform's allocator on POSIX systems: the C library's; and the end of
// the process.
#include <stdlib.h>
#include <unistd.h>

#include "system/Platform.h"

void* PlatformAlloc(size_t nSize) { return malloc(nSize == 0 ? 1 : nSize); }

void PlatformFree(void* pv) { free(pv); }

void PlatformEndProcess(UINT uExitCode) { _exit(static_cast<int>(uExitCode)); }
