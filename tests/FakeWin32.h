// A scripted stand-in for the Win32 calls, linked into the logic tests in
// place of the system. Each test scripts the version record and the answer for
// every path it expects to be queried; the fake logs every call and message box,
// and fails the test on a call it was not scripted for. ExitProcess ends the
// process, as the system's does, after writing the call log and the number of
// boxes to standard error: it belongs in death tests only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "win32/Win32.h"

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

struct CFakeWin32 {
    // The one instance the fake calls answer from.
    static CFakeWin32& Get();

    // Back to an NT 10.0 system that has GetDiskFreeSpaceExA and no scripted
    // drives.
    void Reset();

    // Scripting helpers.
    void SetVersion(DWORD dwPlatformId, DWORD dwMajor, DWORD dwMinor, DWORD dwBuild,
                    const char* pszServicePack = "");
    void SetFreeBytes(const std::string& strPath, uint64_t nFreeBytes);
    void SetQueryError(const std::string& strPath, DWORD dwError);
    // Makes IsSameVolume answer as the POSIX layer does: by the device of each
    // directory; a directory without one cannot be examined, and is then taken
    // to share the other's volume. Until the first call the
    // drive letters decide, as on Windows.
    void SetDevice(const std::string& strPath, uint64_t nDevice);

    // The paths GetDiskFreeSpaceExA and GetDiskFreeSpaceA were asked about.
    std::vector<std::string> QueriedPaths() const;

    OSVERSIONINFOA m_osvi;
    bool m_bVersionFails;
    bool m_bLoadFails;
    DWORD m_dwLoadError;
    bool m_bProcMissing;
    DWORD m_dwProcError;
    // With the failure flags above: how many calls still succeed before every
    // later one fails (0: from the first), so that a run's second query can
    // fail where its first did not.
    int m_nVersionsBeforeFailure;
    int m_nLoadsBeforeFailure;
    int m_nLookupsBeforeFailure;
    std::map<std::string, FakeDiskAnswer> m_mapDisksEx;
    std::map<std::string, FakeOldDiskAnswer> m_mapDisks;
    bool m_bDevicesDecide;
    std::map<std::string, uint64_t> m_mapDevices;
    DWORD m_dwLastError;
    UINT m_uErrorMode;
    int m_nLoaded;  // loads not yet released

    std::vector<std::string> m_arrCalls;
    std::vector<FakeMessageBox> m_arrBoxes;
};

// Resets the fake before each test and checks afterwards that every library
// load was released.
class CFakeWin32Test : public ::testing::Test {
protected:
    void SetUp() override { Fake().Reset(); }
    void TearDown() override {
        EXPECT_EQ(Fake().m_nLoaded, 0) << "library loads and releases differ";
    }
    static CFakeWin32& Fake() { return CFakeWin32::Get(); }
};
