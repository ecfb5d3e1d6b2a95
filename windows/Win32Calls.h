// CWin32Calls: the raw Win32 calls that the Windows answer to CSystem makes,
// as one interface, so that the answer runs over a fake of them on any
// system. Only the Windows program answers it with the system (CWindowsCalls).
#pragma once

// The system's declarations on Windows, our own elsewhere: CMake puts the
// one or the other on the include path.
#include "Win32Api.h"

// GetDiskFreeSpaceExA as GetProcAddress gives it. The early Windows 95
// systems lack it, so it is never imported, only looked up.
typedef BOOL(WINAPI* PFN_GET_DISK_FREE_SPACE_EX_A)(LPCSTR lpDirectoryName,
                                                   PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                                   PULARGE_INTEGER lpTotalNumberOfBytes,
                                                   PULARGE_INTEGER lpTotalNumberOfFreeBytes);

// The calls, with the arguments, results and last-error behaviour of the
// Win32 functions of the same names. GetProcAddress is asked only for
// GetDiskFreeSpaceExA and its answer is called as PFN_GET_DISK_FREE_SPACE_EX_A.
class CWin32Calls {
public:
    virtual ~CWin32Calls() = default;

    virtual BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) = 0;
    virtual BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                   LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                   LPDWORD lpTotalNumberOfClusters) = 0;
    virtual HMODULE LoadLibraryA(LPCSTR lpLibFileName) = 0;
    virtual FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) = 0;
    virtual BOOL FreeLibrary(HMODULE hLibModule) = 0;
    virtual DWORD GetLastError() = 0;
    virtual UINT SetErrorMode(UINT uMode) = 0;
    virtual int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) = 0;

protected:
    constexpr CWin32Calls() = default;
    CWin32Calls(const CWin32Calls&) = default;
    CWin32Calls& operator=(const CWin32Calls&) = default;
};
