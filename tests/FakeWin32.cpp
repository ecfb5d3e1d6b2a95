#include "tests/FakeWin32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char g_chKernelModule;
HMODULE KernelHandle() { return reinterpret_cast<HMODULE>(&g_chKernelModule); }

// Whether a call scripted to fail fails this time; counts down the calls that
// still succeed first.
bool FailsNow(bool bFails, int& nBeforeFailure) {
    if (!bFails) return false;
    if (nBeforeFailure > 0) {
        --nBeforeFailure;
        return false;
    }
    return true;
}

BOOL WINAPI FakeGetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpAvailable,
                                    PULARGE_INTEGER lpTotal, PULARGE_INTEGER lpTotalFree) {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back(std::string("GetDiskFreeSpaceExA ") + lpDirectoryName);
    EXPECT_GT(fake.m_nLoaded, 0) << "GetDiskFreeSpaceExA called with KERNEL32.DLL released";
    auto it = fake.m_mapDisksEx.find(lpDirectoryName);
    if (it == fake.m_mapDisksEx.end()) {
        ADD_FAILURE() << "unexpected GetDiskFreeSpaceExA of " << lpDirectoryName;
        fake.m_dwLastError = ERROR_GEN_FAILURE;
        return FALSE;
    }
    const FakeDiskAnswer& answer = it->second;
    if (!answer.bOk) {
        fake.m_dwLastError = answer.dwError;
        return FALSE;
    }
    lpAvailable->QuadPart = answer.nAvailableToCaller;
    lpTotal->QuadPart = answer.nTotalBytes;
    lpTotalFree->QuadPart = answer.nTotalFreeBytes;
    return TRUE;
}

}  // namespace

CFakeWin32& CFakeWin32::Get() {
    static CFakeWin32 s_fake;
    return s_fake;
}

void CFakeWin32::Reset() {
    *this = CFakeWin32();
    memset(&m_osvi, 0, sizeof m_osvi);
    SetVersion(VER_PLATFORM_WIN32_NT, 10, 0, 19045);
    m_bVersionFails = false;
    m_bLoadFails = false;
    m_dwLoadError = ERROR_MOD_NOT_FOUND;
    m_bProcMissing = false;
    m_dwProcError = ERROR_PROC_NOT_FOUND;
    m_nVersionsBeforeFailure = 0;
    m_nLoadsBeforeFailure = 0;
    m_nLookupsBeforeFailure = 0;
    m_bDevicesDecide = false;
    m_dwLastError = ERROR_SUCCESS;
    m_uErrorMode = 0;
    m_nLoaded = 0;
}

void CFakeWin32::SetVersion(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor, DWORD dwBuild,
                            const char* pszServicePack) {
    m_osvi.dwPlatformId = dwPlatformId;
    m_osvi.dwMajorVersion = dwMajor;
    m_osvi.dwMinorVersion = dwMinor;
    m_osvi.dwBuildNumber = dwBuild;
    strncpy(m_osvi.szCSDVersion, pszServicePack, sizeof m_osvi.szCSDVersion - 1);
}

void CFakeWin32::SetFreeBytes(const std::string& strPath, uint64_t nFreeBytes) {
    m_mapDisksEx[strPath] = FakeDiskAnswer{true, ERROR_SUCCESS, nFreeBytes, nFreeBytes, nFreeBytes};
}

void CFakeWin32::SetQueryError(const std::string& strPath, DWORD dwError) {
    m_mapDisksEx[strPath] = FakeDiskAnswer{false, dwError, 0, 0, 0};
}

void CFakeWin32::SetDevice(const std::string& strPath, uint64_t nDevice) {
    m_bDevicesDecide = true;
    m_mapDevices[strPath] = nDevice;
}

std::vector<std::string> CFakeWin32::QueriedPaths() const {
    std::vector<std::string> arrPaths;
    for (const std::string& strCall : m_arrCalls) {
        if (strCall.rfind("GetDiskFreeSpace", 0) == 0)
            arrPaths.push_back(strCall.substr(strCall.find(' ') + 1));
    }
    return arrPaths;
}

int IsSameVolume(LPCSTR pszDir1, LPCSTR pszDir2) {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back(std::string("IsSameVolume ") + pszDir1 + " " + pszDir2);
    if (!fake.m_bDevicesDecide) {
        auto upper = [](char ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; };
        return upper(pszDir1[0]) == upper(pszDir2[0]) ? 1 : 0;
    }
    auto it1 = fake.m_mapDevices.find(pszDir1);
    auto it2 = fake.m_mapDevices.find(pszDir2);
    // A directory that cannot be examined gives no reason to think otherwise.
    if (it1 == fake.m_mapDevices.end() || it2 == fake.m_mapDevices.end()) return 1;
    return it1->second == it2->second ? 1 : 0;
}

extern "C" {

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back("GetVersionExA");
    EXPECT_EQ(lpVersionInformation->dwOSVersionInfoSize, 148u);
    if (FailsNow(fake.m_bVersionFails, fake.m_nVersionsBeforeFailure)) {
        fake.m_dwLastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    memcpy(reinterpret_cast<char*>(lpVersionInformation) + sizeof(DWORD),
           reinterpret_cast<const char*>(&fake.m_osvi) + sizeof(DWORD),
           sizeof(OSVERSIONINFOA) - sizeof(DWORD));
    return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster,
                              LPDWORD lpBytesPerSector, LPDWORD lpNumberOfFreeClusters,
                              LPDWORD lpTotalNumberOfClusters) {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back(std::string("GetDiskFreeSpaceA ") + lpRootPathName);
    auto it = fake.m_mapDisks.find(lpRootPathName);
    if (it == fake.m_mapDisks.end()) {
        ADD_FAILURE() << "unexpected GetDiskFreeSpaceA of " << lpRootPathName;
        fake.m_dwLastError = ERROR_GEN_FAILURE;
        return FALSE;
    }
    const FakeOldDiskAnswer& answer = it->second;
    if (!answer.bOk) {
        fake.m_dwLastError = answer.dwError;
        return FALSE;
    }
    *lpSectorsPerCluster = answer.dwSectorsPerCluster;
    *lpBytesPerSector = answer.dwBytesPerSector;
    *lpNumberOfFreeClusters = answer.dwFreeClusters;
    *lpTotalNumberOfClusters = answer.dwTotalClusters;
    return TRUE;
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back(std::string("LoadLibraryA ") + lpLibFileName);
    EXPECT_STREQ(lpLibFileName, "KERNEL32.DLL");
    if (FailsNow(fake.m_bLoadFails, fake.m_nLoadsBeforeFailure)) {
        fake.m_dwLastError = fake.m_dwLoadError;
        return nullptr;
    }
    ++fake.m_nLoaded;
    return KernelHandle();
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back(std::string("GetProcAddress ") + lpProcName);
    EXPECT_EQ(hModule, KernelHandle());
    EXPECT_GT(fake.m_nLoaded, 0);
    EXPECT_STREQ(lpProcName, "GetDiskFreeSpaceExA");
    if (FailsNow(fake.m_bProcMissing, fake.m_nLookupsBeforeFailure)) {
        fake.m_dwLastError = fake.m_dwProcError;
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&FakeGetDiskFreeSpaceExA));
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back("FreeLibrary");
    EXPECT_EQ(hLibModule, KernelHandle());
    EXPECT_GT(fake.m_nLoaded, 0) << "FreeLibrary without a load";
    --fake.m_nLoaded;
    return TRUE;
}

DWORD WINAPI GetLastError() {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back("GetLastError");
    return fake.m_dwLastError;
}

void WINAPI SetLastError(DWORD dwErrCode) { CFakeWin32::Get().m_dwLastError = dwErrCode; }

UINT WINAPI SetErrorMode(UINT uMode) {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back("SetErrorMode " + std::to_string(uMode));
    UINT uPrevious = fake.m_uErrorMode;
    fake.m_uErrorMode = uMode;
    return uPrevious;
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    CFakeWin32& fake = CFakeWin32::Get();
    fake.m_arrCalls.push_back("MessageBoxA");
    fake.m_arrBoxes.push_back(FakeMessageBox{hWnd != nullptr, lpCaption, lpText, uType});
    return IDOK;
}

// Ends the process with the status, as the system does, after one line on
// standard error for a death test to read: the calls made before this one and
// the number of message boxes shown.
void WINAPI ExitProcess(UINT uExitCode) {
    CFakeWin32& fake = CFakeWin32::Get();
    std::string strCalls;
    for (const std::string& strCall : fake.m_arrCalls) {
        if (!strCalls.empty()) strCalls += ", ";
        strCalls += strCall;
    }
    fprintf(stderr, "ExitProcess %u after: %s; message boxes: %u\n", uExitCode, strCalls.c_str(),
            static_cast<unsigned>(fake.m_arrBoxes.size()));
    fflush(stderr);
    std::_Exit(static_cast<int>(uExitCode));
}

}  // extern "C"
