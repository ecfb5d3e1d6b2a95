// The framework's heap: AfxAlloc and AfxFree, through which the framework
// makes every allocation, call the installed allocator, by default the
// platform's (PlatformAlloc and PlatformFree). A test installs an allocator of
// its own to count or fail allocations.
#pragma once

#include <stddef.h>

// An allocator: pfnAlloc gives a block of at least nSize bytes (a distinct
// block for 0 too), or null when it cannot; pfnFree releases a block that
// pfnAlloc gave, and does nothing for null.
struct AFX_ALLOCATOR {
    void* (*pfnAlloc)(size_t nSize);
    void (*pfnFree)(void* pv);
};

// Through the installed allocator. AfxAlloc returns null on failure: the
// caller decides (the framework calls AfxOutOfMemory).
void* AfxAlloc(size_t nSize);
void AfxFree(void* pv);

// Installs pAllocator (null: the platform's) and returns the one it replaces.
// The allocator must stay valid while installed, and must free what the
// allocators installed before it gave: blocks outlive an installation.
const AFX_ALLOCATOR* AfxSetAllocator(const AFX_ALLOCATOR* pAllocator);
