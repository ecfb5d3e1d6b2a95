// The Windows answer to CSystem over the fake of the raw Win32 calls: what
// each question becomes in Win32 calls. (The query itself: DriveFreeTest.)
#include <string>
#include <vector>

#include "tests/FakeWin32.h"
#include "windows/WindowsSystem.h"

namespace {

class WindowsSystemTest : public CFakeWin32Test {
protected:
    CWindowsSystem m_system{Fake()};
};

// The error mode keeps what it was and gains the two flags that have a drive
// without a medium fail a query instead of showing a dialog.
TEST_F(WindowsSystemTest, PreparingAddsCriticalErrorFlagsToTheErrorMode) {
    Fake().m_uErrorMode = SEM_NOGPFAULTERRORBOX;
    m_system.PrepareProcess();
    EXPECT_EQ(
        Fake().m_uErrorMode,
        static_cast<UINT>(SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
    EXPECT_EQ(Fake().m_arrCalls,
              (std::vector<std::string>{"SetErrorMode 0", "SetErrorMode 32771"}));
}

TEST_F(WindowsSystemTest, FreeBytesAreTheQueryOfTheDirectoryAsGiven) {
    Fake().SetFreeBytes("D:\\data", 7000000000);
    uint64_t nFreeBytes = 0;
    const char* pszReason = "not set";
    EXPECT_EQ(m_system.GetFreeBytes("D:\\data", nFreeBytes, pszReason), 0u);
    EXPECT_EQ(nFreeBytes, 7000000000u);
    Fake().SetQueryError("e:\\", ERROR_NOT_READY);
    EXPECT_EQ(m_system.GetFreeBytes("e:\\", nFreeBytes, pszReason),
              static_cast<DWORD>(ERROR_NOT_READY));
    EXPECT_EQ(nFreeBytes, 0u);
    // The code is the whole answer: no reason beside it.
    EXPECT_EQ(pszReason, nullptr);
}

// One letter, whatever its case, is one volume; the directories are not
// asked about.
TEST_F(WindowsSystemTest, OneLetterIsOneVolume) {
    const struct {
        const char* pszDir1;
        const char* pszDir2;
        int nSame;
    } arrCases[] = {
        {"d:\\x", "D:\\y", 1},
        {"z:\\", "z:\\mnt\\tiny", 1},
        {"c:\\", "d:\\", 0},
        {"C:\\", "e:\\c", 0},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(m_system.IsSameVolume(c.pszDir1, c.pszDir2), c.nSame)
            << c.pszDir1 << " " << c.pszDir2;
    }
    EXPECT_TRUE(Fake().m_arrCalls.empty());
}

TEST_F(WindowsSystemTest, ABoxHasNoOwnerAndTheErrorIcon) {
    m_system.ShowMessageBox("a caption", "a text");
    ASSERT_EQ(Fake().m_arrBoxes.size(), 1u);
    const FakeMessageBox& box = Fake().m_arrBoxes[0];
    EXPECT_FALSE(box.bHasOwner);
    EXPECT_EQ(box.strCaption, "a caption");
    EXPECT_EQ(box.strText, "a text");
    EXPECT_EQ(box.uType, static_cast<UINT>(MB_ICONERROR));
}

}  // namespace
