// The platform's heap on Windows: the process heap, which every Windows
// system has from the first Windows 95 on, so that the program needs no C
// run-time library; and the end of the process.
#include "system/Platform.h"

void* PlatformHeapAlloc(size_t nSize) { return HeapAlloc(GetProcessHeap(), 0, nSize); }

// HeapFree leaves a null pointer undefined: it is passed over here.
void PlatformHeapFree(void* pv) {
    if (pv != nullptr) HeapFree(GetProcessHeap(), 0, pv);
}

void PlatformEndProcess(UINT uExitCode) { ::ExitProcess(uExitCode); }
