// An allocation failure during the check run ends it at once with status 8
// (ERROR_NOT_ENOUGH_MEMORY) and shows no box. The run's allocations go through
// the framework's allocator, which the test replaces with one that counts them
// and fails the one it is told to; the fake system and GoogleTest allocate
// with new, outside it.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/CountingAllocator.h"
#include "tests/FakeSystem.h"
#include "tests/RunProgram.h"

namespace {

// Runs the program over the fake system with allocation nFailAt of the run
// failing (0: none) and returns the exit status and the run's allocations.
int RunCounted(CSystem& rSystem, const std::vector<std::string>& arrArgs, long nFailAt,
               long* pnAllocations = nullptr) {
    CCountingAllocator allocator;
    allocator.Reset(nFailAt);
    int nStatus = RunProgram(rSystem, arrArgs);
    if (pnAllocations) *pnAllocations = allocator.GetCount();
    return nStatus;
}

// A fake whose message box, once m_bBoxEndsRun is set, ends the process with a
// status of its own: a run that shows a box can then never end with 8.
class CBoxEndsRunFake : public CFakeSystem {
public:
    static const int BOX_SHOWN_STATUS = 77;
    void ShowMessageBox(const char* pszCaption, const char* pszText) override {
        if (m_bBoxEndsRun) std::_Exit(BOX_SHOWN_STATUS);
        CFakeSystem::ShowMessageBox(pszCaption, pszText);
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
    EXPECT_EXIT(RunCounted(Fake(), {"500", "c:\\", "7"}, 0),
                testing::ExitedWithCode(CBoxEndsRunFake::BOX_SHOWN_STATUS), "");
}

// The first allocation is the first argument's copy: the run ends before any
// query, with no box. The fake echoes each call to standard error.
TEST_F(OutOfMemoryDeathTest, FirstAllocationEndsTheRunWithStatus8BeforeAnything) {
    Fake().m_bEchoCalls = true;
    EXPECT_EXIT(RunCounted(Fake(), {"500", "d:\\data"}, 1), testing::ExitedWithCode(8),
                "^call: PrepareProcess\n$");
}

struct RunCase {
    const char* pszName;
    std::vector<std::string> arrArgs;
    int nStatus;  // without an allocation failure
};

// Whichever allocation of a run fails, the run ends with 8 and no box: also
// where the box text is being built, and on the usage path.
TEST_F(OutOfMemoryDeathTest, EveryAllocationOfARunEndsItWithStatus8AndNoBox) {
    const RunCase arrCases[] = {
        {"two drives pass", {"500", "c:\\data", "7", "d:\\"}, 0},
        {"failed query shows its code", {"500", "e:\\"}, 21},
        {"failed query shows its reason", {"500", "f:\\x"}, 5},
        {"usage error", {"500", "c:\\", "7"}, 99},
    };
    auto ScriptDrives = [this] {
        Fake() = CBoxEndsRunFake();
        Fake().SetSameVolume(false);
        Fake().SetFreeBytes("c:\\data", 600000000);
        Fake().SetFreeBytes("d:\\", 7000000);
        Fake().SetQueryError("e:\\", ERROR_NOT_READY);
        Fake().SetQueryError("f:\\x", ERROR_ACCESS_DENIED, "Permission denied");
    };
    for (const RunCase& c : arrCases) {
        ScriptDrives();
        long nAllocations = 0;
        ASSERT_EQ(RunCounted(Fake(), c.arrArgs, 0, &nAllocations), c.nStatus) << c.pszName;
        ASSERT_GT(nAllocations, 0) << c.pszName;
        for (long nFailAt = 1; nFailAt <= nAllocations; ++nFailAt) {
            ScriptDrives();
            Fake().m_bBoxEndsRun = true;
            EXPECT_EXIT(RunCounted(Fake(), c.arrArgs, nFailAt), testing::ExitedWithCode(8), "")
                << c.pszName << ", allocation " << nFailAt << " of " << nAllocations;
            Fake().m_bBoxEndsRun = false;
        }
    }
}

}  // namespace
