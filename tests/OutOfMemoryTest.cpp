// An allocation failure during the check run ends it at once with status 8
// (ERROR_NOT_ENOUGH_MEMORY) and shows no box. The run's allocations go through
// the framework's allocator, which the test replaces with one that counts them
// and fails the one it is told to; the fake system and GoogleTest allocate
// with new, outside it.
#include <cstdlib>
#include <vector>

#include "app/SpaceCheckApp.h"
#include "tests/CountingAllocator.h"
#include "tests/FakeWin32.h"

namespace {

// Runs the program over the fake system with allocation nFailAt of the run
// failing (0: none) and returns the exit status and the run's allocations.
int RunProgram(CWin32Api& rSystem, const std::vector<const char*>& arrArgs, long nFailAt,
               long* pnAllocations = nullptr) {
    CSpaceCheckApp app;
    std::vector<const char*> arrArgv{"roomgauge.exe"};
    arrArgv.insert(arrArgv.end(), arrArgs.begin(), arrArgs.end());
    CCountingAllocator allocator;
    allocator.Reset(nFailAt);
    int nStatus = AfxWinMain(app, rSystem, static_cast<int>(arrArgv.size()), arrArgv.data());
    if (pnAllocations) *pnAllocations = allocator.GetCount();
    return nStatus;
}

// A fake whose message box, once m_bBoxEndsRun is set, ends the process with a
// status of its own: a run that shows a box can then never end with 8.
class CBoxEndsRunFake : public CFakeWin32 {
public:
    static const int BOX_SHOWN_STATUS = 77;
    int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) override {
        if (m_bBoxEndsRun) std::_Exit(BOX_SHOWN_STATUS);
        return CFakeWin32::MessageBoxA(hWnd, lpText, lpCaption, uType);
    }
    bool m_bBoxEndsRun = false;
};

class OutOfMemoryDeathTest : public ::testing::Test {
protected:
    CBoxEndsRunFake& Fake() { return m_fake; }

private:
    CBoxEndsRunFake m_fake;
};

// The check below can fail: the usage box ends such a run with its own status.
TEST_F(OutOfMemoryDeathTest, ABoxEndsTheRunWithTheFakesOwnStatus) {
    Fake().m_bBoxEndsRun = true;
    EXPECT_EXIT(RunProgram(Fake(), {"500", "c:\\", "7"}, 0),
                testing::ExitedWithCode(CBoxEndsRunFake::BOX_SHOWN_STATUS), "");
}

// The first allocation is the first argument's copy: the run ends before any
// query, with no box. The fake echoes each call to standard error.
TEST_F(OutOfMemoryDeathTest, FirstAllocationEndsTheRunWithStatus8BeforeAnything) {
    Fake().m_bEchoCalls = true;
    EXPECT_EXIT(RunProgram(Fake(), {"500", "d:\\data"}, 1), testing::ExitedWithCode(8),
                "^call: SetErrorMode 0\ncall: SetErrorMode 32769\n$");
}

struct RunCase {
    const char* pszName;
    std::vector<const char*> arrArgs;
    int nStatus;  // without an allocation failure
};

// Whichever allocation of a run fails, the run ends with 8 and no box: also
// where the box text is being built, and on the usage path.
TEST_F(OutOfMemoryDeathTest, EveryAllocationOfARunEndsItWithStatus8AndNoBox) {
    const RunCase arrCases[] = {
        {"two drives pass", {"500", "c:\\data", "7", "d"}, 0},
        {"failed query shows its code", {"500", "e:\\"}, 21},
        {"usage error", {"500", "c:\\", "7"}, 99},
    };
    auto ScriptDrives = [this] {
        Fake().Reset();
        Fake().SetFreeBytes("c:\\data", 600000000);
        Fake().SetFreeBytes("d:\\", 7000000);
        Fake().SetQueryError("e:\\", ERROR_NOT_READY);
    };
    for (const RunCase& c : arrCases) {
        ScriptDrives();
        long nAllocations = 0;
        ASSERT_EQ(RunProgram(Fake(), c.arrArgs, 0, &nAllocations), c.nStatus) << c.pszName;
        ASSERT_GT(nAllocations, 0) << c.pszName;
        for (long nFailAt = 1; nFailAt <= nAllocations; ++nFailAt) {
            ScriptDrives();
            Fake().m_bBoxEndsRun = true;
            EXPECT_EXIT(RunProgram(Fake(), c.arrArgs, nFailAt), testing::ExitedWithCode(8), "")
                << c.pszName << ", allocation " << nFailAt << " of " << nAllocations;
            Fake().m_bBoxEndsRun = false;
        }
    }
}

}  // namespace
