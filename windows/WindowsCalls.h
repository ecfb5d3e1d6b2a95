// The Win32 calls of CWin32Calls, answered by the system itself.
#pragma once

#include "windows/Win32Calls.h"

// Forwards each call unchanged to the global Win32 function of the same name and keeps no state of
// its own, so results and error codes are the system's.
class CWindowsCalls : public CWin32Calls {
public:
    BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) override;
    BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                           LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                           LPDWORD lpTotalNumberOfClusters) override;
    HMODULE LoadLibraryA(LPCSTR lpLibFileName) override;
    FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) override;
    BOOL FreeLibrary(HMODULE hLibModule) override;
    // Ask directly after the failed call: another Win32 call in between, even FreeLibrary, may
    // overwrite the thread's code.
    DWORD GetLastError() override;
    UINT SetErrorMode(UINT uMode) override;
    int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) override;
};
