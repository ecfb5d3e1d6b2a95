/*
 * Sends each allocation and release through one replaceable pointer to an allocator, which is
 * never null.
 */
#include "framework/Memory.h"

#include "system/Platform.h"

namespace {
// Constant-initialised: in place before any static constructor allocates.
const AFX_ALLOCATOR s_platformAllocator = {PlatformAlloc, PlatformFree};
const AFX_ALLOCATOR* s_pAllocator = &s_platformAllocator;
}  // namespace

void* AfxAlloc(size_t nSize) { return s_pAllocator->pfnAlloc(nSize); }

void AfxFree(void* pv) { s_pAllocator->pfnFree(pv); }

const AFX_ALLOCATOR* AfxSetAllocator(const AFX_ALLOCATOR* pAllocator) {
    const AFX_ALLOCATOR* pPrevious = s_pAllocator;
    // The returned pointer can be passed back later to restore the earlier allocator.
    s_pAllocator = pAllocator != nullptr ? pAllocator : &s_platformAllocator;
    return pPrevious;
}
