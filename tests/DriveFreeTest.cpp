// The free-space query and the version record, over the fake system.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tests/FakeWin32.h"
#include "windows/DriveFree.h"
#include "windows/OsVersion.h"

namespace {

class DriveFreeTest : public CFakeWin32Test {
protected:
    void SetOldAnswer(const std::string& strPath, DWORD dwSectorsPerCluster, DWORD dwBytesPerSector,
                      DWORD dwFreeClusters) {
        Fake().m_mapDisks[strPath] = FakeOldDiskAnswer{
            true, ERROR_SUCCESS, dwSectorsPerCluster, dwBytesPerSector, dwFreeClusters, 1};
    }
    // Calls DDriveFree with a result that starts non-zero.
    DWORD Query(const char* pszPath, uint64_t& nFreeBytes) {
        nFreeBytes = 0xDEADBEEF;
        return DDriveFree(Fake(), pszPath, nFreeBytes);
    }
};

struct ChoiceCase {
    DWORD dwPlatformId;
    DWORD dwBuildNumber;
    bool bNewerCall;
};

TEST_F(DriveFreeTest, VersionChoosesTheCall) {
    const ChoiceCase arrCases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 950, false},
        {VER_PLATFORM_WIN32_WINDOWS, 1000, false},
        {VER_PLATFORM_WIN32_WINDOWS, 1001, true},
        {VER_PLATFORM_WIN32_WINDOWS, 65535, true},
        {VER_PLATFORM_WIN32_WINDOWS, 0x040A03B6, false},  // low word 950
        {VER_PLATFORM_WIN32_WINDOWS, 0xFFFF0000, false},  // low word 0
        {VER_PLATFORM_WIN32_NT, 0, true},
        {VER_PLATFORM_WIN32_NT, 950, true},
        {VER_PLATFORM_WIN32s, 950, true},
        {3, 950, true},
    };
    for (const ChoiceCase& c : arrCases) {
        Fake().Reset();
        Fake().SetVersion(c.dwPlatformId, 4, 0, c.dwBuildNumber);
        Fake().SetFreeBytes("d:\\", 1234);
        SetOldAnswer("d:\\", 1, 512, 3);
        uint64_t nFreeBytes;
        EXPECT_EQ(Query("d:\\", nFreeBytes), 0u);
        std::vector<std::string> arrExpected;
        if (c.bNewerCall) {
            arrExpected = {"GetVersionExA", "LoadLibraryA KERNEL32.DLL",
                           "GetProcAddress GetDiskFreeSpaceExA", "GetDiskFreeSpaceExA d:\\",
                           "FreeLibrary"};
        } else {
            arrExpected = {"GetVersionExA", "GetDiskFreeSpaceA d:\\"};
        }
        EXPECT_EQ(Fake().m_arrCalls, arrExpected) << c.dwPlatformId << " build " << c.dwBuildNumber;
        EXPECT_EQ(nFreeBytes, c.bNewerCall ? 1234u : 1536u);
    }
}

TEST_F(DriveFreeTest, NewerCallGivesTheDiskFreeBytesNotTheCallersShare) {
    Fake().m_mapDisksEx["d:\\data"] =
        FakeDiskAnswer{true, ERROR_SUCCESS, 1000, 900000000000, 7000000000};
    uint64_t nFreeBytes;
    EXPECT_EQ(Query("d:\\data", nFreeBytes), 0u);
    EXPECT_EQ(nFreeBytes, 7000000000u);
}

TEST_F(DriveFreeTest, OlderCallMultipliesIn64Bits) {
    Fake().SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950);
    uint64_t nFreeBytes;
    SetOldAnswer("c:\\", 64, 512, 131072);  // exactly 4 GiB
    EXPECT_EQ(Query("c:\\", nFreeBytes), 0u);
    EXPECT_EQ(nFreeBytes, 4294967296u);
    SetOldAnswer("c:\\", 8, 512, 1000);
    EXPECT_EQ(Query("c:\\", nFreeBytes), 0u);
    EXPECT_EQ(nFreeBytes, 4096000u);
    SetOldAnswer("c:\\", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);  // past 2^64: held at the top
    EXPECT_EQ(Query("c:\\", nFreeBytes), 0u);
    EXPECT_EQ(nFreeBytes, UINT64_MAX);
}

struct FailureCase {
    const char* pszName;
    bool bOlderCall;
    bool bLoadFails;
    bool bProcMissing;
    DWORD dwError;
    std::vector<std::string> arrCalls;
};

// Each failing step returns its error code with the result 0, releases the
// library when it was loaded, reads the error after the release, and tries
// nothing else. A step that leaves no error code is a general failure.
TEST_F(DriveFreeTest, FailureAtEachStep) {
    const std::vector<std::string> arrLoadFails{"GetVersionExA", "LoadLibraryA KERNEL32.DLL",
                                                "GetLastError"};
    const std::vector<std::string> arrProcMissing{"GetVersionExA", "LoadLibraryA KERNEL32.DLL",
                                                  "GetProcAddress GetDiskFreeSpaceExA",
                                                  "FreeLibrary", "GetLastError"};
    const std::vector<std::string> arrExFails{"GetVersionExA",
                                              "LoadLibraryA KERNEL32.DLL",
                                              "GetProcAddress GetDiskFreeSpaceExA",
                                              "GetDiskFreeSpaceExA e:\\",
                                              "FreeLibrary",
                                              "GetLastError"};
    const std::vector<std::string> arrOldFails{"GetVersionExA", "GetDiskFreeSpaceA e:\\",
                                               "GetLastError"};
    const FailureCase arrCases[] = {
        {"load", false, true, false, ERROR_MOD_NOT_FOUND, arrLoadFails},
        {"lookup", false, false, true, ERROR_PROC_NOT_FOUND, arrProcMissing},
        {"newer call", false, false, false, ERROR_NOT_READY, arrExFails},
        {"older call", true, false, false, ERROR_NOT_READY, arrOldFails},
        {"newer call, path", false, false, false, ERROR_PATH_NOT_FOUND, arrExFails},
        {"load, no code", false, true, false, 0, arrLoadFails},
        {"lookup, no code", false, false, true, 0, arrProcMissing},
        {"newer call, no code", false, false, false, 0, arrExFails},
        {"older call, no code", true, false, false, 0, arrOldFails},
    };
    for (const FailureCase& c : arrCases) {
        Fake().Reset();
        if (c.bOlderCall) Fake().SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950);
        Fake().m_bLoadFails = c.bLoadFails;
        Fake().m_dwLoadError = c.dwError;
        Fake().m_bProcMissing = c.bProcMissing;
        Fake().m_dwProcError = c.dwError;
        Fake().SetQueryError("e:\\", c.dwError);
        Fake().m_mapDisks["e:\\"] = FakeOldDiskAnswer{false, c.dwError, 0, 0, 0, 0};

        uint64_t nFreeBytes;
        DWORD dwExpected = c.dwError != 0 ? c.dwError : static_cast<DWORD>(ERROR_GEN_FAILURE);
        EXPECT_EQ(Query("e:\\", nFreeBytes), dwExpected) << c.pszName;
        EXPECT_EQ(nFreeBytes, 0u) << c.pszName;
        EXPECT_EQ(Fake().m_arrCalls, c.arrCalls) << c.pszName;
        EXPECT_EQ(Fake().m_nLoaded, 0) << c.pszName;
    }
}

struct DescriptionCase {
    DWORD dwPlatformId;
    DWORD dwMajor;
    DWORD dwMinor;
    DWORD dwBuild;
    const char* pszServicePack;
    const char* pszDescription;
};

class OsVersionTest : public CFakeWin32Test {};

TEST_F(OsVersionTest, Description) {
    const DescriptionCase arrCases[] = {
        {VER_PLATFORM_WIN32_NT, 10, 0, 19045, "", "Windows NT 10.0 "},
        {VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 3", "Windows NT 5.1 Service Pack 3"},
        {VER_PLATFORM_WIN32_NT, 4294967295u, 10, 0, "", "Windows NT 4294967295.10 "},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A08AE, "A", "Windows 95 4.10 Build 2222"},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0xFFFFFFFF, "", "Windows 95 4.0 Build 65535"},
        {VER_PLATFORM_WIN32s, 3, 10, 0, "", ""},
    };
    for (const DescriptionCase& c : arrCases) {
        Fake().SetVersion(c.dwPlatformId, c.dwMajor, c.dwMinor, c.dwBuild, c.pszServicePack);
        COsVersion osVersion(Fake());
        EXPECT_STREQ(osVersion.GetDescription(), c.pszDescription);
    }
}

TEST_F(OsVersionTest, AccessorsAndPredicates) {
    Fake().SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0x045A0BB8, " A ");
    COsVersion osVersion(Fake());
    EXPECT_EQ(osVersion.IsWin9x(), 1);
    EXPECT_EQ(osVersion.IsWinNT(), 0);
    EXPECT_EQ(osVersion.GetMajorVersion(), 4u);
    EXPECT_EQ(osVersion.GetMinorVersion(), 90u);
    EXPECT_EQ(osVersion.GetBuildNumber(), 0x045A0BB8u);
    EXPECT_EQ(osVersion.GetBuildLow(), 3000);
    EXPECT_EQ(osVersion.IsWin9xLateBuild(), 1);
    EXPECT_EQ(osVersion.HasFreeSpaceEx(), 1);
    EXPECT_STREQ(osVersion.GetServicePackText(), " A ");
}

// Built over memory full of other bytes, so that a record the failed query
// left unfilled cannot read as zeros by chance.
TEST_F(OsVersionTest, FailedVersionQueryReadsAllZero) {
    Fake().m_bVersionFails = true;
    alignas(COsVersion) unsigned char abStorage[sizeof(COsVersion)];
    memset(abStorage, 0xA5, sizeof abStorage);
    COsVersion* pVersion = new (abStorage) COsVersion(Fake());
    EXPECT_EQ(pVersion->IsWin9x(), 0);
    EXPECT_EQ(pVersion->IsWinNT(), 0);
    EXPECT_EQ(pVersion->GetMajorVersion(), 0u);
    EXPECT_EQ(pVersion->GetMinorVersion(), 0u);
    EXPECT_EQ(pVersion->GetBuildNumber(), 0u);
    EXPECT_STREQ(pVersion->GetServicePackText(), "");
    EXPECT_EQ(pVersion->HasFreeSpaceEx(), 1);
    EXPECT_STREQ(pVersion->GetDescription(), "");
    pVersion->~COsVersion();
}

}  // namespace
