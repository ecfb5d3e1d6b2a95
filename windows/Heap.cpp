// The platform's allocator on Windows: the process heap, which every Windows
// system has from the first Windows 95 on, so that the program needs no C
// run-time library; and the end of the process.
#include "system/Platform.h"

void* PlatformAlloc(size_t nSize) { return HeapAlloc(GetProcessHeap(), 0, nSize); }

// HeapFree leaves a null pointer undefined: it is passed over here.
void PlatformFree(void* pv) {
    if (pv != nullptr) HeapFree(GetProcessHeap(), 0, pv);
}

void PlatformEndProcess(UINT uExitCode) { ::ExitProcess(uExitCode); }
