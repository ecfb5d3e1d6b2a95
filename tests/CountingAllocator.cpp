/*
 * Passes allocations on to the platform's heap through a static function table, with the count
 * kept in file-wide variables because the table's functions receive no instance.
 */
#include "tests/CountingAllocator.h"

#include <cstdlib>

#include "system/Platform.h"

namespace {

long s_nCount = 0;
long s_nFailAt = 0;
const PLATFORM_ALLOCATOR* s_pPrevious = nullptr;
bool s_bInstalled = false;

void* CountingAlloc(size_t nSize) {
    // Counting comes before comparing, so the first allocation is number 1 and a limit of 0
    // matches none.
    if (++s_nCount == s_nFailAt) return nullptr;
    return PlatformHeapAlloc(nSize);
}

const PLATFORM_ALLOCATOR s_countingAllocator = {CountingAlloc, PlatformHeapFree};

}  // namespace

CCountingAllocator::CCountingAllocator() {
    if (s_bInstalled) abort();  // the count would be shared
    s_bInstalled = true;
    Reset();
    s_pPrevious = PlatformSetAllocator(&s_countingAllocator);
}

CCountingAllocator::~CCountingAllocator() {
    PlatformSetAllocator(s_pPrevious);
    s_bInstalled = false;
}

long CCountingAllocator::GetCount() const { return s_nCount; }

void CCountingAllocator::Reset(long nFailAt) {
    s_nCount = 0;
    s_nFailAt = nFailAt;
}
