// The framework's platform allocator on Windows: the process heap, which every
// Windows system has from the first Windows 95 on, so that the program needs
// no C run-time library; and the end of the process.
#include "framework/Memory.h"
#include "win32/Win32.h"

void* AfxPlatformAlloc(size_t nSize) { return HeapAlloc(GetProcessHeap(), 0, nSize); }

// HeapFree leaves a null pointer undefined: it is passed over here.
void AfxPlatformFree(void* pv) {
    if (pv != nullptr) HeapFree(GetProcessHeap(), 0, pv);
}

void Win32EndProcess(UINT uExitCode) { ::ExitProcess(uExitCode); }
