/*
 * Hands the Win32 calls unchanged to the system functions of the same name, so results and
 * last-error codes are Windows's own; only the volume comparison is worked out here.
 */
#include "win32/windows/WindowsApi.h"

#include "support/Support.h"

BOOL CWindowsApi::GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    // The leading :: picks the system's function; without it the method would call itself without
    // end.
    return ::GetVersionExA(lpVersionInformation);
}

BOOL CWindowsApi::GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                    LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                    LPDWORD lpTotalNumberOfClusters) {
    return ::GetDiskFreeSpaceA(lpRootPathName, lpSectorsPerCluster, lpBytesPerSector,
                               lpNumberOfFreeClusters, lpTotalNumberOfClusters);
}

HMODULE CWindowsApi::LoadLibraryA(LPCSTR lpLibFileName) { return ::LoadLibraryA(lpLibFileName); }

FARPROC CWindowsApi::GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    return ::GetProcAddress(hModule, lpProcName);
}

BOOL CWindowsApi::FreeLibrary(HMODULE hLibModule) { return ::FreeLibrary(hLibModule); }

DWORD CWindowsApi::GetLastError() { return ::GetLastError(); }

UINT CWindowsApi::SetErrorMode(UINT uMode) { return ::SetErrorMode(uMode); }

int CWindowsApi::MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    return ::MessageBoxA(hWnd, lpText, lpCaption, uType);
}

int CWindowsApi::IsSameVolume(LPCSTR pszDir1, LPCSTR pszDir2) {
    // Folding case first makes c:\a and C:\b give 1, while c:\a and d:\a give 0.
    return AsciiToUpper(pszDir1[0]) == AsciiToUpper(pszDir2[0]) ? 1 : 0;
}

// ExitProcess does not return, so destructors of the callers' locals do not run.
void Win32EndProcess(UINT uExitCode) { ::ExitProcess(uExitCode); }
