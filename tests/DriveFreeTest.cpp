// The free-space query, DDriveFree, over the fake of the raw Win32 calls.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/FakeWin32.h"
#include "windows/DriveFree.h"

namespace {

class DriveFreeTest : public CFakeWin32Test {
protected:
    // A successful answer for the older call; DDriveFree has to multiply the three numbers itself
    // to get bytes.
    void SetOldAnswer(const std::string& strPath, DWORD dwSectorsPerCluster, DWORD dwBytesPerSector,
                      DWORD dwFreeClusters) {
        Fake().m_mapDisks[strPath] = FakeOldDiskAnswer{
            true, ERROR_SUCCESS, dwSectorsPerCluster, dwBytesPerSector, dwFreeClusters, 1};
    }
    // Calls DDriveFree with a result that starts non-zero.
    DWORD Query(const char* pszPath, uint64_t& nFreeBytes) {
        // The non-zero start lets the failure tests see that 0 is written on failure, not merely
        // left there.
        nFreeBytes = 0xDEADBEEF;
        return DDriveFree(Fake(), pszPath, nFreeBytes);
    }
};

struct ChoiceCase {
    DWORD dwPlatformId;
    DWORD dwBuildNumber;
    bool bNewerCall;
};

// The build number matters only on VER_PLATFORM_WIN32_WINDOWS, and there only its low word: up to
// 1000 takes the older call, from 1001 the newer. 0x040A03B6 has the low word 0x03B6, 950, so it
// takes the older one though the whole number is far above 1000.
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
        // The call log is compared whole below, so nothing of the previous case may remain in it.
        Fake().Reset();
        Fake().SetVersion(c.dwPlatformId, 4, 0, c.dwBuildNumber);
        // Both calls can answer, with different amounts, so the result shows which one was used:
        // 1234 from the newer, 1 * 512 * 3 = 1536 from the older.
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
    // The last number, the free bytes of the whole disk, is expected; the 1000 is what the caller
    // may use. 7000000000 also needs more than 32 bits, so a cut result would show.
    Fake().m_mapDisksEx["d:\\data"] =
        FakeDiskAnswer{true, ERROR_SUCCESS, 1000, 900000000000, 7000000000};
    uint64_t nFreeBytes;
    EXPECT_EQ(Query("d:\\data", nFreeBytes), 0u);
    EXPECT_EQ(nFreeBytes, 7000000000u);
}

TEST_F(DriveFreeTest, OlderCallMultipliesIn64Bits) {
    Fake().SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950);
    uint64_t nFreeBytes;
    // 64 * 512 * 131072 is 2^32, which 32-bit arithmetic would wrap to 0.
    SetOldAnswer("c:\\", 64, 512, 131072);  // exactly 4 GiB
    EXPECT_EQ(Query("c:\\", nFreeBytes), 0u);
    EXPECT_EQ(nFreeBytes, 4294967296u);
    SetOldAnswer("c:\\", 8, 512, 1000);
    EXPECT_EQ(Query("c:\\", nFreeBytes), 0u);
    EXPECT_EQ(nFreeBytes, 4096000u);
    // Any two of these numbers multiply to a value that still fits in 64 bits; the third makes it
    // overflow, and the result stops at UINT64_MAX instead of wrapping.
    SetOldAnswer("c:\\", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);  // past 2^64: held at the top
    EXPECT_EQ(Query("c:\\", nFreeBytes), 0u);
    EXPECT_EQ(nFreeBytes, UINT64_MAX);
}

// At most one of bLoadFails and bProcMissing is set in a case; with neither, the free-space query
// itself is the failing step, and bOlderCall picks which one.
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
        // Build 950 leads past the library to the older call; without it the fake's version after
        // Reset leads to the newer one.
        if (c.bOlderCall) Fake().SetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950);
        Fake().m_bLoadFails = c.bLoadFails;
        Fake().m_dwLoadError = c.dwError;
        Fake().m_bProcMissing = c.bProcMissing;
        Fake().m_dwProcError = c.dwError;
        // Both queries are scripted to fail with the same code, whichever the version leads to; in
        // the load and lookup cases neither is reached.
        Fake().SetQueryError("e:\\", c.dwError);
        Fake().m_mapDisks["e:\\"] = FakeOldDiskAnswer{false, c.dwError, 0, 0, 0, 0};

        uint64_t nFreeBytes;
        // A code of 0 would read as success to the caller, so ERROR_GEN_FAILURE is expected in its
        // place.
        DWORD dwExpected = c.dwError != 0 ? c.dwError : static_cast<DWORD>(ERROR_GEN_FAILURE);
        EXPECT_EQ(Query("e:\\", nFreeBytes), dwExpected) << c.pszName;
        EXPECT_EQ(nFreeBytes, 0u) << c.pszName;
        EXPECT_EQ(Fake().m_arrCalls, c.arrCalls) << c.pszName;
        EXPECT_EQ(Fake().m_nLoaded, 0) << c.pszName;
    }
}

}  // namespace
