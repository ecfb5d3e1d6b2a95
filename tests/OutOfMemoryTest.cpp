// An allocation failure during the check run ends it at once with status 8
// (ERROR_NOT_ENOUGH_MEMORY) and shows no box. The linker routes malloc through
// the wrapper below (-Wl,--wrap=malloc in CMakeLists.txt). The fake system and
// GoogleTest allocate with new, which is answered here from the real
// allocator, so that only the program's own allocations are counted and
// failed, whether the C++ library is linked statically or not.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/SpaceCheckApp.h"
#include "tests/FakeWin32.h"
#include "tests/NewFromRealMalloc.h"

namespace {
long s_nAllocations = 0;
long s_nFailAt = 0;  // the allocation that fails, counted from 1; 0 for none
}  // namespace

extern "C" {
void* __wrap_malloc(size_t nSize) {
    if (++s_nAllocations == s_nFailAt) return nullptr;
    return __real_malloc(nSize);
}
}

// The fake's and GoogleTest's allocations are not the run's.
void NoteNewAllocation() {}

namespace {

// Runs the program over the fake system with allocation nFailAt of the run
// failing (0: none) and returns the exit status and the run's allocations.
int RunProgram(const std::vector<const char*>& arrArgs, long nFailAt,
               long* pnAllocations = nullptr) {
    CSpaceCheckApp app;
    std::vector<const char*> arrArgv{"roomgauge.exe"};
    arrArgv.insert(arrArgv.end(), arrArgs.begin(), arrArgs.end());
    s_nAllocations = 0;
    s_nFailAt = nFailAt;
    int nStatus = AfxWinMain(static_cast<int>(arrArgv.size()), arrArgv.data());
    s_nFailAt = 0;
    if (pnAllocations) *pnAllocations = s_nAllocations;
    return nStatus;
}

class OutOfMemoryDeathTest : public CFakeWin32Test {};

// The first allocation is the first argument's copy: the run ends before any
// query, with no box.
TEST_F(OutOfMemoryDeathTest, FirstAllocationEndsTheRunWithStatus8BeforeAnything) {
    EXPECT_EXIT(RunProgram({"500", "d:\\data"}, 1), testing::ExitedWithCode(8),
                "^ExitProcess 8 after: SetErrorMode 0, SetErrorMode 32769; message boxes: 0\n$");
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
        ASSERT_EQ(RunProgram(c.arrArgs, 0, &nAllocations), c.nStatus) << c.pszName;
        ASSERT_GT(nAllocations, 0) << c.pszName;
        for (long nFailAt = 1; nFailAt <= nAllocations; ++nFailAt) {
            ScriptDrives();
            EXPECT_EXIT(RunProgram(c.arrArgs, nFailAt), testing::ExitedWithCode(8),
                        "message boxes: 0\n$")
                << c.pszName << ", allocation " << nFailAt << " of " << nAllocations;
        }
    }
}

}  // namespace
