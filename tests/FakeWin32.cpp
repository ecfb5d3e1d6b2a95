/*
 * Answers Win32 calls from member state that a test sets beforehand, logging each call before
 * doing anything else. A failing call leaves its code in m_dwLastError for GetLastError to return,
 * and a successful one leaves that value alone. GetDiskFreeSpaceExA is reached in steps:
 * LoadLibraryA raises m_nLoaded, GetProcAddress stores the fake in g_pLookedUpBy and returns a
 * free function that forwards to it, and FreeLibrary lowers the count again.
 */
#include "tests/FakeWin32.h"

#include <cstring>

namespace {

// A function pointer carries no object: the GetDiskFreeSpaceExA that
// GetProcAddress hands out answers for the fake that handed it out last.
CFakeWin32* g_pLookedUpBy = nullptr;

BOOL WINAPI LookedUpGetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpAvailable,
                                        PULARGE_INTEGER lpTotal, PULARGE_INTEGER lpTotalFree) {
    // The destructor clears the pointer, so a late call fails the test here instead of reaching a
    // destroyed object.
    if (g_pLookedUpBy == nullptr) {
        ADD_FAILURE() << "GetDiskFreeSpaceExA called through a pointer of a fake that is gone";
        return FALSE;
    }
    return g_pLookedUpBy->GetDiskFreeSpaceExA(lpDirectoryName, lpAvailable, lpTotal, lpTotalFree);
}

}  // namespace

CFakeWin32::CFakeWin32() { Reset(); }

CFakeWin32::~CFakeWin32() {
    // A later lookup through another fake has replaced the pointer, and that fake's claim must
    // survive this destructor.
    if (g_pLookedUpBy == this) g_pLookedUpBy = nullptr;
}

void CFakeWin32::Reset() {
    // Also zeroes the last byte of szCSDVersion, which SetVersion never writes and relies on as
    // the terminator.
    memset(&m_osvi, 0, sizeof m_osvi);
    SetVersion(VER_PLATFORM_WIN32_NT, 10, 0, 19045);
    m_bVersionFails = false;
    m_bLoadFails = false;
    m_dwLoadError = ERROR_MOD_NOT_FOUND;
    m_bProcMissing = false;
    m_dwProcError = ERROR_PROC_NOT_FOUND;
    m_mapDisksEx.clear();
    m_mapDisks.clear();
    m_dwLastError = ERROR_SUCCESS;
    m_uErrorMode = 0;
    m_nLoaded = 0;
    m_arrCalls.clear();
    m_arrBoxes.clear();
}

void CFakeWin32::SetVersion(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor, DWORD dwBuild,
                            const char* pszServicePack) {
    m_osvi.dwPlatformId = dwPlatformId;
    m_osvi.dwMajorVersion = dwMajor;
    m_osvi.dwMinorVersion = dwMinor;
    m_osvi.dwBuildNumber = dwBuild;
    // Copies at most 127 characters and pads shorter texts with zeros, so nothing remains of a
    // longer text set earlier.
    strncpy(m_osvi.szCSDVersion, pszServicePack, sizeof m_osvi.szCSDVersion - 1);
}

void CFakeWin32::SetFreeBytes(const std::string& strPath, uint64_t nFreeBytes) {
    // One figure serves as caller's quota, total and free bytes. Scripting the same path again
    // replaces its earlier answer, whether success or error.
    m_mapDisksEx[strPath] = FakeDiskAnswer{true, ERROR_SUCCESS, nFreeBytes, nFreeBytes, nFreeBytes};
}

void CFakeWin32::SetQueryError(const std::string& strPath, DWORD dwError) {
    m_mapDisksEx[strPath] = FakeDiskAnswer{false, dwError, 0, 0, 0};
}

void CFakeWin32::Log(const std::string& strCall) { m_arrCalls.push_back(strCall); }

BOOL CFakeWin32::GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    Log("GetVersionExA");
    // The caller must fill in the size first: five DWORDs (20 bytes) plus 128 characters of
    // service pack text make 148.
    EXPECT_EQ(lpVersionInformation->dwOSVersionInfoSize, 148u);
    if (m_bVersionFails) {
        m_dwLastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    // Skips the leading size field, which is zero in m_osvi, so the caller's own 148 survives; the
    // other 144 bytes are overwritten.
    memcpy(reinterpret_cast<char*>(lpVersionInformation) + sizeof(DWORD),
           reinterpret_cast<const char*>(&m_osvi) + sizeof(DWORD),
           sizeof(OSVERSIONINFOA) - sizeof(DWORD));
    return TRUE;
}

BOOL CFakeWin32::GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpAvailable,
                                     PULARGE_INTEGER lpTotal, PULARGE_INTEGER lpTotalFree) {
    Log(std::string("GetDiskFreeSpaceExA ") + lpDirectoryName);
    EXPECT_GT(m_nLoaded, 0) << "GetDiskFreeSpaceExA called with KERNEL32.DLL released";
    auto it = m_mapDisksEx.find(lpDirectoryName);
    // The key must match exactly, including case and trailing backslash. The caller still gets an
    // ordinary failure, so the run can go on after the test is marked failed.
    if (it == m_mapDisksEx.end()) {
        ADD_FAILURE() << "unexpected GetDiskFreeSpaceExA of " << lpDirectoryName;
        m_dwLastError = ERROR_GEN_FAILURE;
        return FALSE;
    }
    const FakeDiskAnswer& answer = it->second;
    if (!answer.bOk) {
        m_dwLastError = answer.dwError;
        return FALSE;
    }
    // The outputs are written on success only; after a failure the caller's variables keep what
    // they held.
    lpAvailable->QuadPart = answer.nAvailableToCaller;
    lpTotal->QuadPart = answer.nTotalBytes;
    lpTotalFree->QuadPart = answer.nTotalFreeBytes;
    return TRUE;
}

BOOL CFakeWin32::GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                                   LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                                   LPDWORD lpTotalNumberOfClusters) {
    Log(std::string("GetDiskFreeSpaceA ") + lpRootPathName);
    // No scripting helper fills this map; a test puts its entries in m_mapDisks directly.
    auto it = m_mapDisks.find(lpRootPathName);
    if (it == m_mapDisks.end()) {
        ADD_FAILURE() << "unexpected GetDiskFreeSpaceA of " << lpRootPathName;
        m_dwLastError = ERROR_GEN_FAILURE;
        return FALSE;
    }
    const FakeOldDiskAnswer& answer = it->second;
    if (!answer.bOk) {
        m_dwLastError = answer.dwError;
        return FALSE;
    }
    *lpSectorsPerCluster = answer.dwSectorsPerCluster;
    *lpBytesPerSector = answer.dwBytesPerSector;
    *lpNumberOfFreeClusters = answer.dwFreeClusters;
    *lpTotalNumberOfClusters = answer.dwTotalClusters;
    return TRUE;
}

HMODULE CFakeWin32::LoadLibraryA(LPCSTR lpLibFileName) {
    Log(std::string("LoadLibraryA ") + lpLibFileName);
    EXPECT_STREQ(lpLibFileName, "KERNEL32.DLL");
    if (m_bLoadFails) {
        m_dwLastError = m_dwLoadError;
        return nullptr;
    }
    // Only successful loads count, so a caller must not release after a failed one.
    ++m_nLoaded;
    // The handle is this fake's own address, so a handle obtained from another fake fails the
    // checks in GetProcAddress and FreeLibrary.
    return KernelHandle();
}

FARPROC CFakeWin32::GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    Log(std::string("GetProcAddress ") + lpProcName);
    EXPECT_EQ(hModule, KernelHandle());
    EXPECT_GT(m_nLoaded, 0);
    EXPECT_STREQ(lpProcName, "GetDiskFreeSpaceExA");
    if (m_bProcMissing) {
        m_dwLastError = m_dwProcError;
        return nullptr;
    }
    g_pLookedUpBy = this;
    // The typed pointer lets the compiler check signature and calling convention before the casts
    // discard them; the caller has to cast back to this same type.
    PFN_GET_DISK_FREE_SPACE_EX_A pfn = &LookedUpGetDiskFreeSpaceExA;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(pfn));
}

BOOL CFakeWin32::FreeLibrary(HMODULE hLibModule) {
    Log("FreeLibrary");
    EXPECT_EQ(hLibModule, KernelHandle());
    EXPECT_GT(m_nLoaded, 0) << "FreeLibrary without a load";
    --m_nLoaded;
    return TRUE;
}

DWORD CFakeWin32::GetLastError() {
    Log("GetLastError");
    return m_dwLastError;
}

UINT CFakeWin32::SetErrorMode(UINT uMode) {
    Log("SetErrorMode " + std::to_string(uMode));
    // Handing back the old mode lets a caller restore it: from 0, setting 1 returns 0, and setting
    // 0 again returns 1.
    UINT uPrevious = m_uErrorMode;
    m_uErrorMode = uMode;
    return uPrevious;
}

int CFakeWin32::MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    Log("MessageBoxA");
    // Of the owner window only its presence is kept.
    m_arrBoxes.push_back(FakeMessageBox{hWnd != nullptr, lpCaption, lpText, uType});
    return IDOK;
}
