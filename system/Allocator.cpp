// The one allocator that every layer goes through, over the platform's heap,
// with the hook a test installs its own allocator by.
#include "system/Platform.h"

namespace {
// Constant-initialised: in place before any static constructor allocates.
const PLATFORM_ALLOCATOR s_heapAllocator = {PlatformHeapAlloc, PlatformHeapFree};
const PLATFORM_ALLOCATOR* s_pAllocator = &s_heapAllocator;
}  // namespace

void* PlatformAlloc(size_t nSize) { return s_pAllocator->pfnAlloc(nSize); }

void* PlatformAllocOrEnd(size_t nSize) {
    void* pv = PlatformAlloc(nSize);
    if (pv == nullptr) PlatformEndProcess(ERROR_NOT_ENOUGH_MEMORY);
    return pv;
}

void PlatformFree(void* pv) { s_pAllocator->pfnFree(pv); }

const PLATFORM_ALLOCATOR* PlatformSetAllocator(const PLATFORM_ALLOCATOR* pAllocator) {
    const PLATFORM_ALLOCATOR* pPrevious = s_pAllocator;
    s_pAllocator = pAllocator != nullptr ? pAllocator : &s_heapAllocator;
    return pPrevious;
}
