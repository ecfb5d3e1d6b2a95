// The Windows answer to the program's Win32 calls: the system's own.
#pragma once

#include "win32/Win32.h"

class CWindowsApi : public CWin32Api {
public:
    BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) override;
    BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                           LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                           LPDWORD lpTotalNumberOfClusters) override;
    HMODULE LoadLibraryA(LPCSTR lpLibFileName) override;
    FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) override;
    BOOL FreeLibrary(HMODULE hLibModule) override;
    DWORD GetLastError() override;
    UINT SetErrorMode(UINT uMode) override;
    int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) override;
    // One drive letter is one volume; the directories are not looked at further.
    int IsSameVolume(LPCSTR pszDir1, LPCSTR pszDir2) override;
};
