// A scripted answer to the raw Win32 calls of CWin32Calls, handed to the
// free-space query, the version record and the Windows answer to CSystem in
// place of the system. Each test scripts the version record, a failing load
// or lookup, and the answer for every path it expects to be queried; the fake
// logs every call and message box, and fails the test on a call it was not
// scripted for.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "windows/Win32Calls.h"

struct FakeDiskAnswer {
    bool bOk;
    DWORD dwError;  // the last-error value a failure leaves
    uint64_t nAvailableToCaller;
    uint64_t nTotalBytes;
    uint64_t nTotalFreeBytes;
};

struct FakeOldDiskAnswer {
    bool bOk;
    DWORD dwError;
    DWORD dwSectorsPerCluster;
    DWORD dwBytesPerSector;
    DWORD dwFreeClusters;
    DWORD dwTotalClusters;
};

struct FakeMessageBox {
    bool bHasOwner;
    std::string strCaption;
    std::string strText;
    UINT uType;
};

class CFakeWin32 : public CWin32Calls {
public:
    // An NT 10.0 system that has GetDiskFreeSpaceExA and no scripted drives.
    CFakeWin32();
    ~CFakeWin32() override;

    // Back to the state of a new fake.
    void Reset();

    // Scripting helpers.
    void SetVersion(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor, DWORD dwBuild,
                    const char* pszServicePack = "");
    void SetFreeBytes(const std::string& strPath, uint64_t nFreeBytes);
    void SetQueryError(const std::string& strPath, DWORD dwError);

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
    // What GetProcAddress hands out.
    BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpAvailable,
                             PULARGE_INTEGER lpTotal, PULARGE_INTEGER lpTotalFree);

    OSVERSIONINFOA m_osvi;
    bool m_bVersionFails;
    bool m_bLoadFails;
    DWORD m_dwLoadError;
    bool m_bProcMissing;
    DWORD m_dwProcError;
    std::map<std::string, FakeDiskAnswer> m_mapDisksEx;
    std::map<std::string, FakeOldDiskAnswer> m_mapDisks;
    DWORD m_dwLastError;
    UINT m_uErrorMode;
    int m_nLoaded;  // loads not yet released

    std::vector<std::string> m_arrCalls;
    std::vector<FakeMessageBox> m_arrBoxes;

private:
    void Log(const std::string& strCall);
    HMODULE KernelHandle() { return reinterpret_cast<HMODULE>(this); }
};

// Gives each test a new fake, and checks afterwards that every library load
// was released.
class CFakeWin32Test : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(m_fake.m_nLoaded, 0) << "library loads and releases differ";
    }
    CFakeWin32& Fake() { return m_fake; }

private:
    CFakeWin32 m_fake;
};
