// The version record, COsVersion, over the fake of the raw Win32 calls.
#include <cstring>
#include <new>

#include "tests/FakeWin32.h"
#include "windows/OsVersion.h"

namespace {

// The first five fields go to the fake's SetVersion unchanged; the last is the exact text expected
// back.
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
    // The NT text keeps the space after the version even without a service pack. The Windows 95
    // text leaves the service pack out and shows only the low 16 bits of the build: 0x040A08AE
    // gives 0x08AE, which is 2222. Win32s gives an empty text.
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
        // A new object for each row, built after the fake has been given that row's version.
        COsVersion osVersion(Fake());
        EXPECT_STREQ(osVersion.GetDescription(), c.pszDescription);
    }
}

TEST_F(OsVersionTest, AccessorsAndPredicates) {
    // The build number packs the version into its high word: 0x04 and 0x5A are 4 and 90, and the
    // low word 0x0BB8 is 3000. GetBuildNumber must return the whole value, GetBuildLow just the
    // low word.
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
    // Placement new needs storage aligned for the class, which a plain byte array does not
    // promise.
    alignas(COsVersion) unsigned char abStorage[sizeof(COsVersion)];
    memset(abStorage, 0xA5, sizeof abStorage);
    COsVersion* pVersion = new (abStorage) COsVersion(Fake());
    EXPECT_EQ(pVersion->IsWin9x(), 0);
    EXPECT_EQ(pVersion->IsWinNT(), 0);
    EXPECT_EQ(pVersion->GetMajorVersion(), 0u);
    EXPECT_EQ(pVersion->GetMinorVersion(), 0u);
    EXPECT_EQ(pVersion->GetBuildNumber(), 0u);
    EXPECT_STREQ(pVersion->GetServicePackText(), "");
    // A failed query must not be taken to mean that the extended free-space function is absent.
    EXPECT_EQ(pVersion->HasFreeSpaceEx(), 1);
    // Platform id 0 is VER_PLATFORM_WIN32s, so a zeroed record has the same empty description as
    // the Win32s row above.
    EXPECT_STREQ(pVersion->GetDescription(), "");
    // An object made by placement new is not destroyed automatically when its storage goes out of
    // scope.
    pVersion->~COsVersion();
}

}  // namespace
