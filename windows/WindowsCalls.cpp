#include "windows/WindowsCalls.h"

#include "windows/WindowsSystem.h"

// The looked-up pointer is called as the system declares the function: a
// calling convention that differs (WINAPI is __stdcall on 32-bit Windows)
// would leave the stack unbalanced after every call. Only the declaration's
// type is taken; nothing is imported. (The program's sources name no C++
// library header.)
template <typename T, typename U>
struct CSameType {
    static const bool m_bSame = false;
};
template <typename T>
struct CSameType<T, T> {
    static const bool m_bSame = true;
};
static_assert(CSameType<PFN_GET_DISK_FREE_SPACE_EX_A, decltype(&::GetDiskFreeSpaceExA)>::m_bSame,
              "the looked-up pointer must have the declared type of GetDiskFreeSpaceExA");

namespace {
CWindowsCalls g_calls;
CWindowsSystem g_system(g_calls);
}  // namespace

CSystem& PlatformSystem() { return g_system; }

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

FARPROC CWindowsCalls::GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    return ::GetProcAddress(hModule, lpProcName);
}

BOOL CWindowsCalls::FreeLibrary(HMODULE hLibModule) { return ::FreeLibrary(hLibModule); }

DWORD CWindowsCalls::GetLastError() { return ::GetLastError(); }

UINT CWindowsCalls::SetErrorMode(UINT uMode) { return ::SetErrorMode(uMode); }

int CWindowsCalls::MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    return ::MessageBoxA(hWnd, lpText, lpCaption, uType);
}
