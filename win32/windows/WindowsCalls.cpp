/*
 * Passes each call with its arguments unchanged to the global Win32 function of the same name and
 * keeps no state of its own.
 */
#include "win32/windows/WindowsCalls.h"

BOOL CWindowsCalls::GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    return ::GetVersionExA(lpVersionInformation);
}

BOOL CWindowsCalls::GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                      LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                      LPDWORD lpTotalNumberOfClusters) {
    return ::GetDiskFreeSpaceA(lpRootPathName, lpSectorsPerCluster, lpBytesPerSector,
                               lpNumberOfFreeClusters, lpTotalNumberOfClusters);
}

HMODULE CWindowsCalls::LoadLibraryA(LPCSTR lpLibFileName) { return ::LoadLibraryA(lpLibFileName); }

// The address found is valid only while the module stays loaded, so call it before the matching
// FreeLibrary.
FARPROC CWindowsCalls::GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    return ::GetProcAddress(hModule, lpProcName);
}

BOOL CWindowsCalls::FreeLibrary(HMODULE hLibModule) { return ::FreeLibrary(hLibModule); }

// The code is kept per thread and a later Win32 call may overwrite it, so read it straight after
// the failure.
DWORD CWindowsCalls::GetLastError() { return ::GetLastError(); }

UINT CWindowsCalls::SetErrorMode(UINT uMode) { return ::SetErrorMode(uMode); }

int CWindowsCalls::MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    return ::MessageBoxA(hWnd, lpText, lpCaption, uType);
}
